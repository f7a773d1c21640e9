// Small ELF images for tests of the section reader: a header, the sections' contents, a
// section-name table and the section header table, in that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ELF_SECTION_SPEC {
    std::string name;
    std::vector<uint8_t> data;
    uint32_t type = 1; // SHT_PROGBITS
};

std::vector<uint8_t> MakeElfImage(bool is64, const std::vector<ELF_SECTION_SPEC>& sections);

// Where the fields of the image live, so that tests can break them.
struct ELF_IMAGE_LAYOUT {
    size_t shoffField;    // offset of e_shoff in the header
    size_t shnumField;    // offset of e_shnum
    size_t shstrndxField; // offset of e_shstrndx
    size_t sectionHeaderSize;
};
ELF_IMAGE_LAYOUT ElfImageLayout(bool is64);

// Reads and writes little-endian fields of an image.
uint64_t GetLe(const std::vector<uint8_t>& image, size_t offset, size_t width);
void PutLe(std::vector<uint8_t>& image, size_t offset, size_t width, uint64_t value);
