// The version block that the build embeds in each executable (ELF section ".tovanix_version") and
// that CFileVersionInfo reads back from the file. All numbers are little-endian; texts are UTF-16LE
// preceded by their length in code units (16 bits).
//
//   offset  size  field
//   0       4     magic "TVXV"
//   4       2     format, 1
//   6       2     size of the fixed file information: 52, or 0 when there is none
//   8       4     size of the whole block in bytes (the section may be padded beyond it)
//   12      n     fixed file information (13 numbers of 32 bits, VS_FIXEDFILEINFO)
//   ..      2     number of translations T, then T entries of 4 bytes: language, code page
//   ..      2     number of string tables S, then S tables:
//                   text  key, eight hex digits of language and code page ("040904B0")
//                   2     number of strings N, then N pairs of texts: name, value
//
// The encoder is constexpr so that the build can place a finished block in read-only data.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view kVersionSectionName = ".tovanix_version";
// A block names a handful of short strings; anything larger is not one of ours.
inline constexpr size_t kMaxVersionBlockSize = 64 * 1024;

struct VS_FIXEDFILEINFO {
    uint32_t dwSignature; // 0xFEEF04BD
    uint32_t dwStrucVersion;
    uint32_t dwFileVersionMS; // major << 16 | minor
    uint32_t dwFileVersionLS; // patch << 16 | build
    uint32_t dwProductVersionMS;
    uint32_t dwProductVersionLS;
    uint32_t dwFileFlagsMask;
    uint32_t dwFileFlags;
    uint32_t dwFileOS;
    uint32_t dwFileType;
    uint32_t dwFileSubtype;
    uint32_t dwFileDateMS;
    uint32_t dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

struct VERSION_TRANSLATION {
    uint16_t wLanguage;
    uint16_t wCodePage;
};

struct VERSION_STRING {
    std::u16string_view name;
    std::u16string_view value;
};

struct VERSION_STRING_TABLE {
    std::u16string_view key;
    std::span<const VERSION_STRING> strings;
};

// What goes into a block; pFixed may be null for a block without fixed file information.
struct VERSION_SOURCE {
    const VS_FIXEDFILEINFO* pFixed;
    std::span<const VERSION_TRANSLATION> translations;
    std::span<const VERSION_STRING_TABLE> tables;
};

namespace version_block {

inline constexpr std::array<uint8_t, 4> kMagic{'T', 'V', 'X', 'V'};
inline constexpr uint16_t kFormat = 1;
inline constexpr size_t kHeaderSize = 12;

// Writes bytes into a buffer, or only counts them when the buffer is null.
struct Writer {
    uint8_t* out = nullptr;
    size_t pos = 0;

    constexpr void Byte(uint8_t b) {
        if (out != nullptr)
            out[pos] = b;
        ++pos;
    }
    constexpr void U16(uint32_t v) {
        Byte(static_cast<uint8_t>(v));
        Byte(static_cast<uint8_t>(v >> 8));
    }
    constexpr void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    constexpr void Text(std::u16string_view s) {
        U16(static_cast<uint32_t>(s.size()));
        for (char16_t c : s)
            U16(c);
    }
};

constexpr void Encode(const VERSION_SOURCE& src, Writer& w, size_t total) {
    for (uint8_t b : kMagic)
        w.Byte(b);
    w.U16(kFormat);
    w.U16(src.pFixed != nullptr ? sizeof(VS_FIXEDFILEINFO) : 0);
    w.U32(static_cast<uint32_t>(total));
    if (src.pFixed != nullptr) {
        const VS_FIXEDFILEINFO& f = *src.pFixed;
        for (uint32_t v : {f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS,
                           f.dwProductVersionMS, f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags,
                           f.dwFileOS, f.dwFileType, f.dwFileSubtype, f.dwFileDateMS, f.dwFileDateLS})
            w.U32(v);
    }
    w.U16(static_cast<uint32_t>(src.translations.size()));
    for (const VERSION_TRANSLATION& t : src.translations) {
        w.U16(t.wLanguage);
        w.U16(t.wCodePage);
    }
    w.U16(static_cast<uint32_t>(src.tables.size()));
    for (const VERSION_STRING_TABLE& table : src.tables) {
        w.Text(table.key);
        w.U16(static_cast<uint32_t>(table.strings.size()));
        for (const VERSION_STRING& s : table.strings) {
            w.Text(s.name);
            w.Text(s.value);
        }
    }
}

} // namespace version_block

constexpr size_t VersionBlockSize(const VERSION_SOURCE& src) {
    version_block::Writer counter;
    version_block::Encode(src, counter, 0);
    return counter.pos;
}

// The block as a constant: MakeVersionBlock<VersionBlockSize(src)>(src).
template <size_t N> constexpr std::array<uint8_t, N> MakeVersionBlock(const VERSION_SOURCE& src) {
    std::array<uint8_t, N> block{};
    version_block::Writer w{block.data(), 0};
    version_block::Encode(src, w, N);
    return block;
}

std::vector<uint8_t> EncodeVersionBlock(const VERSION_SOURCE& src);

// A block read back from bytes.
struct VERSION_BLOCK {
    std::vector<uint8_t> fixedInfo; // the fixed information as stored: 52 bytes, or empty
    std::vector<VERSION_TRANSLATION> translations;
    struct TABLE {
        std::u16string key;
        std::vector<std::pair<std::u16string, std::u16string>> strings;
    };
    std::vector<TABLE> tables;
};

// Reads a block from its bytes; bytes after the block's own size are ignored. False for anything
// malformed: wrong magic or format, sizes that run past the data.
bool ParseVersionBlock(std::span<const uint8_t> bytes, VERSION_BLOCK& out);

// The value at a query path "\StringFileInfo\<table key>\<name>", names compared without regard
// to ASCII case as version queries do. False when the table or the name is missing.
bool QueryVersionString(const VERSION_BLOCK& block, std::u16string_view path, std::u16string& value);
