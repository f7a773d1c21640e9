// A plan file is outside input: any bytes must be refused with a message or read into entries that
// keep the plan's limits, and the plan as written back must read back to the same plan.
#include "app/batch_plan.h"
#include "base/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<BATCH_ENTRY> plan;
    std::string error;
    if (!ParsePlanCsv(bytes, plan, error)) {
        if (error.empty() || !plan.empty())
            std::abort();
        return 0;
    }
    for (const BATCH_ENTRY& entry : plan) {
        if (!IsMacText(Utf16ToUtf8(entry.mac)) || (entry.keep && entry.dhcp) ||
            entry.label.size() > kPlanLabelMax || entry.location.size() > kPlanLocationMax)
            std::abort();
    }
    const std::string written = FormatPlanCsv(plan);
    std::vector<BATCH_ENTRY> again;
    if (!ParsePlanCsv(written, again, error) || again.size() != plan.size() ||
        FormatPlanCsv(again) != written)
        std::abort();
    return 0;
}
