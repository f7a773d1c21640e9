#include "ui/main/pass_problem.h"

#include "discovery/CMulticastSearch.h"
#include "discovery/packets.h"
#include "discovery/port_holder.h"

#include <unistd.h>
#include <vector>

PASS_PROBLEM ReadPassProblem(ISearch& search, int32_t failedBefore) {
    auto* multicast = dynamic_cast<CMulticastSearch*>(&search);
    if (!multicast) {
        return {};
    }
    const CMulticastSearch::PassProblem problem = multicast->GetLastPassProblem();
    if (multicast->GetFailedPassCount() > failedBefore) {
        if (problem != CMulticastSearch::PassProblem::NoSocket) {
            return {PASS_PROBLEM::Failed, {}};
        }
        // Our own sockets are no answer: the user needs the other program.
        const std::vector<PORT_HOLDER> holders = FindUdpPortHolders(wipcf::kPort, ::getpid());
        std::string names;
        for (const PORT_HOLDER& holder : holders) {
            if (holder.pid == 0) {
                continue;
            }
            names += (names.empty() ? "" : ", ") + holder.name + " (pid " + std::to_string(holder.pid) + ")";
        }
        return {PASS_PROBLEM::PortHeld, names};
    }
    if (problem == CMulticastSearch::PassProblem::NoAdapter) {
        return {PASS_PROBLEM::NoAdapter, {}};
    }
    return {};
}

int32_t FailedPassCount(ISearch& search) {
    auto* multicast = dynamic_cast<CMulticastSearch*>(&search);
    return multicast ? multicast->GetFailedPassCount() : 0;
}
