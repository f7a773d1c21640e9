/*
 * Tests the adapter names a user gave against the usable ones and words the refusal.
 * ApplyAdapterRules alone decides what is usable; the raw list is searched only to explain why a
 * name was refused.
 */
#include "app/adapter_choice.h"

#include <algorithm>

std::vector<std::string> UsableAdapterNames(const std::vector<RAW_ADAPTER>& adapters) {
    LocalAdapterList usable;
    LOCAL_ADAPTER work;
    ApplyAdapterRules(adapters, usable, work);
    std::vector<std::string> names;
    for (const LOCAL_ADAPTER& adapter : usable)
        names.push_back(adapter.name);
    return names;
}

std::string CheckAdapterChoice(const std::vector<std::string>& names,
                               const std::vector<RAW_ADAPTER>& adapters) {
    const std::vector<std::string> usable = UsableAdapterNames(adapters);
    for (const std::string& name : names) {
        if (std::find(usable.begin(), usable.end(), name) != usable.end())
            continue;
        const auto known = std::find_if(adapters.begin(), adapters.end(),
                                        [&](const RAW_ADAPTER& a) { return a.name == name; });
        // The end test must come first, because known may be dereferenced only when the name was
        // found. An adapter that is listed and up falls through to the last reason.
        const char* why = known == adapters.end() ? "no such adapter"
                          : !known->up            ? "down"
                                                  : "no IPv4 address";
        std::string list;
        for (const std::string& u : usable)
            list += (list.empty() ? "" : ", ") + u;
        return "--adapter " + name + ": " + why + "; usable adapters: " + (list.empty() ? "none" : list);
    }
    return {};
}
