/*
 * Finds a section by name in a little-endian ELF file and copies out its bytes without loading the
 * whole file. ReadElfSection() opens the file and wraps pread() in a callback. FindElfSection()
 * uses it to go from the identification bytes to the file header, section 0, the section table,
 * the name table and at last the section itself. Its reads go through ReadRange(), which holds
 * offset and size against the file size first.
 */
#include "app/elf_section.h"

#include "app/file_read.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Section header tables and section-name tables of real programs are a few KiB; these bounds
// keep a hostile file from making us allocate much.
constexpr uint64_t kMaxSectionTableBytes = 4 * 1024 * 1024;
constexpr uint64_t kMaxNameTableBytes = 4 * 1024 * 1024;

constexpr uint16_t kSectionIndexExtended = 0xFFFF; // SHN_XINDEX: the real index is elsewhere
constexpr uint32_t kSectionNoBits = 8;             // SHT_NOBITS: no contents in the file

// Lowest byte first: the bytes 34 12 give 0x1234. Nothing is checked here, so the caller must keep
// off + width inside `b`.
uint64_t Le(std::span<const uint8_t> b, size_t off, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v |= static_cast<uint64_t>(b[off + i]) << (8 * i);
    return v;
}

// Field positions of the two ELF classes.
struct ELF_LAYOUT {
    // Filled by position in the two tables below. The positions up to shstrndx count from the
    // start of the file header, those from `name` on from the start of a section header.
    size_t headerSize;
    size_t shoff, shoffWidth, shentsize, shnum, shstrndx;
    size_t sectionHeaderSize;
    // addrWidth is the width of offset and size: 4 bytes in the 32-bit class, 8 in the 64-bit one.
    size_t name, type, offset, size, link, addrWidth;
};
constexpr ELF_LAYOUT kElf32{52, 32, 4, 46, 48, 50, 40, 0, 4, 16, 20, 24, 4};
constexpr ELF_LAYOUT kElf64{64, 40, 8, 58, 60, 62, 64, 0, 4, 24, 32, 40, 8};

struct SECTION {
    uint32_t name;
    uint32_t type;
    uint64_t offset;
    uint64_t size;
    uint32_t link;
};

// A whole section header must lie at `at`, as subspan() does not check it. The callers ensure this
// with an index below shnum and a shentsize no smaller than the header.
SECTION SectionAt(std::span<const uint8_t> table, size_t at, const ELF_LAYOUT& l) {
    const std::span<const uint8_t> h = table.subspan(at, l.sectionHeaderSize);
    return {static_cast<uint32_t>(Le(h, l.name, 4)), static_cast<uint32_t>(Le(h, l.type, 4)),
            Le(h, l.offset, l.addrWidth), Le(h, l.size, l.addrWidth),
            static_cast<uint32_t>(Le(h, l.link, 4))};
}

// Subtracts because offset + size could wrap: offset 100 with size 2^64 - 50 sums to 50 and would
// seem to fit a 200-byte file. The first test keeps the subtraction from wrapping.
bool InFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

bool ReadRange(const ReadAtFunction& readAt, uint64_t fileSize, uint64_t offset, uint64_t size,
               std::vector<uint8_t>& out) {
    if (!InFile(offset, size, fileSize))
        return false;
    // Allocated only after the range check, so a bogus size cannot ask for more memory than the
    // file is long.
    out.assign(static_cast<size_t>(size), 0);
    return size == 0 || readAt(offset, out);
}

} // namespace

bool FindElfSection(const ReadAtFunction& readAt, uint64_t fileSize, std::string_view name, size_t maxSize,
                    std::vector<uint8_t>& out) {
    out.clear();
    std::vector<uint8_t> ident;
    if (!ReadRange(readAt, fileSize, 0, 16, ident))
        return false;
    // Byte 5 is the byte order; 1 means little-endian, the only one Le() reads.
    if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F' || ident[5] != 1)
        return false;
    const ELF_LAYOUT* layout = ident[4] == 1 ? &kElf32 : ident[4] == 2 ? &kElf64 : nullptr;
    if (layout == nullptr)
        return false;
    const ELF_LAYOUT& l = *layout;

    std::vector<uint8_t> header;
    if (!ReadRange(readAt, fileSize, 0, l.headerSize, header))
        return false;
    const uint64_t shoff = Le(header, l.shoff, l.shoffWidth);
    const uint64_t shentsize = Le(header, l.shentsize, 2);
    uint64_t shnum = Le(header, l.shnum, 2);
    uint64_t shstrndx = Le(header, l.shstrndx, 2);
    // Entries larger than the known header are accepted and stepped over by shentsize. Refusing
    // smaller ones also keeps the division below from dividing by zero.
    if (shoff == 0 || shentsize < l.sectionHeaderSize)
        return false;

    // With many sections the real count and name-table index live in section 0.
    std::vector<uint8_t> first;
    if (!ReadRange(readAt, fileSize, shoff, l.sectionHeaderSize, first))
        return false;
    const SECTION zero = SectionAt(first, 0, l);
    if (shnum == 0)
        shnum = zero.size;
    if (shstrndx == kSectionIndexExtended)
        shstrndx = zero.link;
    // Dividing the limit avoids an overflow in shnum * shentsize: with 64-byte entries at most
    // 65536 sections pass.
    if (shnum == 0 || shnum > kMaxSectionTableBytes / shentsize || shstrndx >= shnum)
        return false;

    std::vector<uint8_t> table;
    if (!ReadRange(readAt, fileSize, shoff, shnum * shentsize, table))
        return false;
    const SECTION names = SectionAt(table, static_cast<size_t>(shstrndx * shentsize), l);
    if (names.type == kSectionNoBits || names.size > kMaxNameTableBytes)
        return false;
    std::vector<uint8_t> nameTable;
    if (!ReadRange(readAt, fileSize, names.offset, names.size, nameTable))
        return false;

    for (uint64_t i = 0; i < shnum; ++i) {
        const SECTION s = SectionAt(table, static_cast<size_t>(i * shentsize), l);
        if (s.name >= nameTable.size())
            continue;
        const auto* begin = reinterpret_cast<const char*>(nameTable.data()) + s.name;
        const size_t room = nameTable.size() - s.name;
        const std::string_view candidate(begin, std::string_view(begin, room).find('\0'));
        if (candidate.size() == room || candidate != name)
            continue; // not NUL-terminated inside the table, or another name
        // The first section of that name decides; if it is too large or has no contents, no later
        // namesake is tried.
        if (s.type == kSectionNoBits || s.size > maxSize)
            return false;
        // If this read fails, `out` may already be resized, so callers must go by the return
        // value.
        return ReadRange(readAt, fileSize, s.offset, s.size, out);
    }
    return false;
}

bool ReadElfSection(const std::string& path, std::string_view name, size_t maxSize,
                    std::vector<uint8_t>& out) {
    out.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    struct stat st {};
    bool found = false;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        // Fills the whole buffer or returns false. pread() may deliver less than asked, so it
        // repeats from where it stopped.
        const ReadAtFunction readAt = [fd](uint64_t offset, std::span<uint8_t> buffer) {
            size_t done = 0;
            while (done < buffer.size()) {
                const ssize_t n =
                    pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
                if (n < 0 && errno == EINTR)
                    continue;
                // Zero means the file ended early, for instance because it shrank after fstat().
                if (n <= 0)
                    return false;
                done += static_cast<size_t>(n);
            }
            return true;
        };
        found = FindElfSection(readAt, static_cast<uint64_t>(st.st_size), name, maxSize, out);
    }
    close(fd);
    return found;
}
