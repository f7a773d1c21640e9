// Finding one named section in an ELF file (32 or 64 bit, little-endian). The file is outside
// input: every offset and size is checked against the file and against fixed bounds before use,
// and only the headers and the wanted section are read, never the whole file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads exactly out.size() bytes at the offset; false when that is not possible.
using ReadAtFunction = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

// Looks for the first section called `name` in an ELF image of `fileSize` bytes; copies its
// contents to `out`. False when the image is not a usable ELF file, the section is missing, has
// no file contents, or is larger than maxSize.
bool FindElfSection(const ReadAtFunction& readAt, uint64_t fileSize, std::string_view name, size_t maxSize,
                    std::vector<uint8_t>& out);

// The same for an ELF file on disk (a regular file only).
bool ReadElfSection(const std::string& path, std::string_view name, size_t maxSize,
                    std::vector<uint8_t>& out);
