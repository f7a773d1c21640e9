// Executables whose version the About box reads are outside input: the ELF section search and the
// version block parser must refuse any malformed file cleanly, whatever its offsets and sizes say.
#include "app/CFileVersionInfo.h"
#include "app/elf_section.h"
#include "app/version_block.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const ReadAtFunction readAt = [input](uint64_t offset, std::span<uint8_t> out) {
        if (offset > input.size() || out.size() > input.size() - offset)
            return false;
        std::memcpy(out.data(), input.data() + offset, out.size());
        return true;
    };
    std::vector<uint8_t> section;
    if (FindElfSection(readAt, input.size(), kVersionSectionName, kMaxVersionBlockSize, section)) {
        CFileVersionInfo info;
        (void)info.CreateFromBlock(section, 0x0807);
    }
    // The input as a block on its own.
    CFileVersionInfo info;
    (void)info.CreateFromBlock(input, 0x0409);
    return 0;
}
