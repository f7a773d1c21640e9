/*
 * Builds minimal little-endian ELF files in memory, for 32 or 64 bits. The image grows from front
 * to back: contents and names are appended while their offsets are noted, and the header fields
 * that locate the section table are filled in last, once its place is known. Multi-byte fields go
 * through one byte-wise writer, so the result does not depend on the host's byte order.
 */
#include "elf_image.h"

// The checked access throws when the field runs past the image. Bytes 34 12 read as 0x1234.
uint64_t GetLe(const std::vector<uint8_t>& image, size_t offset, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v |= static_cast<uint64_t>(image.at(offset + i)) << (8 * i);
    return v;
}

void PutLe(std::vector<uint8_t>& image, size_t offset, size_t width, uint64_t value) {
    if (image.size() < offset + width)
        image.resize(offset + width);
    for (size_t i = 0; i < width; ++i)
        image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

ELF_IMAGE_LAYOUT ElfImageLayout(bool is64) {
    return is64 ? ELF_IMAGE_LAYOUT{40, 60, 62, 64} : ELF_IMAGE_LAYOUT{32, 48, 50, 40};
}

std::vector<uint8_t> MakeElfImage(bool is64, const std::vector<ELF_SECTION_SPEC>& sections) {
    const size_t headerSize = is64 ? 64 : 52;
    const size_t addr = is64 ? 8 : 4;
    const ELF_IMAGE_LAYOUT layout = ElfImageLayout(is64);

    std::vector<uint8_t> image(headerSize, 0);
    image[0] = 0x7F;
    image[1] = 'E';
    image[2] = 'L';
    image[3] = 'F';
    image[4] = is64 ? 2 : 1;
    image[5] = 1; // little-endian
    image[6] = 1;
    PutLe(image, 16, 2, 2);             // ET_EXEC
    PutLe(image, 18, 2, is64 ? 62 : 3); // x86-64 / i386
    PutLe(image, 20, 4, 1);
    PutLe(image, is64 ? 52 : 40, 2, headerSize);

    // Contents, then the name table ("\0" + names).
    std::vector<uint64_t> offsets;
    std::string names(1, '\0');
    std::vector<uint32_t> nameOffsets;
    for (const ELF_SECTION_SPEC& s : sections) {
        offsets.push_back(image.size());
        if (s.type != 8) // SHT_NOBITS has no contents in the file
            image.insert(image.end(), s.data.begin(), s.data.end());
        // The name table starts with one NUL, so a first section ".text" gets offset 1 and the
        // next one 7.
        nameOffsets.push_back(static_cast<uint32_t>(names.size()));
        names += s.name + '\0';
    }
    const uint32_t namesName = static_cast<uint32_t>(names.size());
    names += ".shstrtab";
    names += '\0';
    const uint64_t namesOffset = image.size();
    image.insert(image.end(), names.begin(), names.end());

    const uint64_t shoff = image.size();
    // Two more than the caller's sections: the null entry at index 0, which stays all zero, and
    // the name table at the end.
    const size_t count = sections.size() + 2;
    image.resize(image.size() + count * layout.sectionHeaderSize, 0);
    auto header = [&](size_t index, uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        const size_t at = shoff + index * layout.sectionHeaderSize;
        PutLe(image, at, 4, name);
        PutLe(image, at + 4, 4, type);
        PutLe(image, at + (is64 ? 24 : 16), addr, offset);
        PutLe(image, at + (is64 ? 32 : 20), addr, size);
    };
    // A type 8 section still records its data size, although none of those bytes were written.
    for (size_t i = 0; i < sections.size(); ++i)
        header(i + 1, nameOffsets[i], sections[i].type, offsets[i], sections[i].data.size());
    header(count - 1, namesName, 3, namesOffset, names.size()); // SHT_STRTAB

    PutLe(image, layout.shoffField, addr, shoff);
    PutLe(image, is64 ? 58 : 46, 2, layout.sectionHeaderSize);
    PutLe(image, layout.shnumField, 2, count);
    PutLe(image, layout.shstrndxField, 2, count - 1);
    return image;
}
