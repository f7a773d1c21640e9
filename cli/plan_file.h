// Reading a site plan file named on the command line, for every subcommand that takes --plan.
#pragma once

#include "app/batch_plan.h"

#include <string>
#include <vector>

// kExitOk with the plan; otherwise kExitUsage, after a message on stderr naming the file and the
// fault (plan texts in it shown as on any terminal line: control characters as '?').
int ReadPlanFile(const std::string& path, std::vector<BATCH_ENTRY>& plan);
