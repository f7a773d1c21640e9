// Writing a file the user keeps (a report): whole or not at all.
#pragma once

#include <string>

// Writes `bytes` to a new temporary file in the target's folder, flushes it to disk and renames it
// over `path`, so a failure at any point leaves the old file (or none) and never half a new one.
// The file gets the mode of a new file (0666 less the umask). On failure returns false with
// the reason in `error` and removes the temporary file.
bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error);
