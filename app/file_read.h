// Reading files that come from outside the program (INI and setting files, executables): only
// regular files are read, never a FIFO or device that could block or stream without end.
#pragma once

#include <cstddef>
#include <string>

// Opens a regular file read-only (close-on-exec). Returns the descriptor, or -1.
int OpenRegularFile(const std::string& path);

// Reads at most maxBytes from the start of a regular file; what lies beyond is ignored. False when
// the file cannot be opened or read, or is not a regular file.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& out);
