/*
 * Works out why the last pass failed by comparing the search's failure count with the one taken
 * before it, then refining the answer with the reported problem.
 */
#include "ui/main/pass_problem.h"

#include "discovery/packets.h"
#include "discovery/port_holder.h"

#include <unistd.h>
#include <vector>

PASS_PROBLEM ReadPassProblem(ISearch& search, int32_t failedBefore) {
    const ISearch::PassProblem problem = search.GetLastPassProblem();
    // Only a rise since `failedBefore` counts, so the caller must read FailedPassCount before
    // starting the pass.
    if (search.GetFailedPassCount() > failedBefore) {
        if (problem != ISearch::PassProblem::NoSocket) {
            return {PASS_PROBLEM::Failed, {}};
        }
        // Our own sockets are no answer: the user needs the other program.
        const std::vector<PORT_HOLDER> holders = FindUdpPortHolders(wipcf::kPort, ::getpid());
        std::string names;
        for (const PORT_HOLDER& holder : holders) {
            // Holders with pid 0 are left out, so PortHeld can come back with an empty name list.
            if (holder.pid == 0) {
                continue;
            }
            names += (names.empty() ? "" : ", ") + holder.name + " (pid " + std::to_string(holder.pid) + ")";
        }
        return {PASS_PROBLEM::PortHeld, names};
    }
    if (problem == ISearch::PassProblem::NoAdapter) {
        return {PASS_PROBLEM::NoAdapter, {}};
    }
    return {};
}

int32_t FailedPassCount(ISearch& search) {
    return search.GetFailedPassCount();
}
