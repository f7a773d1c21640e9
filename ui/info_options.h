// --help and --version of the desktop program. They are answered before Qt starts, so that neither
// needs a display and neither opens a window or starts a search.
#pragma once

#include <cstdio>
#include <optional>

// When the arguments ask for help or the version, prints it to out and returns the exit code;
// otherwise returns nothing and the program starts its window (Qt takes its own options, such as
// -platform, from the same arguments).
std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::FILE* out);
