/*
 * Builds version blocks, parses them back and looks up strings in the parsed result. Encoding runs
 * the header's encoder twice, first to count and then to write. Parsing checks the fixed header
 * with one reader, then walks the body with a second one confined to the size the header states.
 * Lookups work on the parsed block alone and need no access to the bytes.
 */
#include "app/version_block.h"

#include <algorithm>

namespace {

// Reads forward through the block; every read is checked against the block's end and a failed
// read leaves the reader failed, so a malformed block ends in one check at the end.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_ok; }

    std::span<const uint8_t> Bytes(size_t n) {
        // Compared by subtraction because m_pos never passes the size, whereas m_pos + n could
        // wrap for a huge n.
        if (!m_ok || n > m_bytes.size() - m_pos) {
            m_ok = false;
            return {};
        }
        const std::span<const uint8_t> s = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    uint16_t U16() {
        const std::span<const uint8_t> s = Bytes(2);
        // A failed read yields 0, so a count read past the end becomes an empty loop.
        return s.empty() ? 0 : static_cast<uint16_t>(s[0] | (s[1] << 8));
    }
    uint32_t U32() {
        // Two statements fix the order of the reads; within one expression the operands could be
        // evaluated in either order.
        const uint32_t low = U16();
        const uint32_t high = U16();
        return low | (high << 16);
    }
    std::u16string Text() {
        const uint16_t units = U16();
        const std::span<const uint8_t> s = Bytes(size_t{units} * 2);
        std::u16string text;
        text.reserve(s.size() / 2);
        for (size_t i = 0; i + 1 < s.size(); i += 2)
            text.push_back(static_cast<char16_t>(s[i] | (s[i + 1] << 8)));
        return text;
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
    auto fold = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// Splits off the next path element after a backslash.
bool NextElement(std::u16string_view& path, std::u16string_view& element) {
    if (path.empty() || path.front() != u'\\')
        return false;
    path.remove_prefix(1);
    const size_t end = path.find(u'\\');
    element = path.substr(0, end);
    // The rest keeps its leading backslash, which the next call requires. From
    // "\StringFileInfo\040904B0\Name" the first call takes "StringFileInfo" and leaves
    // "\040904B0\Name".
    path = end == std::u16string_view::npos ? std::u16string_view() : path.substr(end);
    return !element.empty();
}

} // namespace

std::vector<uint8_t> EncodeVersionBlock(const VERSION_SOURCE& src) {
    std::vector<uint8_t> block(VersionBlockSize(src));
    version_block::Writer w{block.data(), 0};
    version_block::Encode(src, w, block.size());
    return block;
}

bool ParseVersionBlock(std::span<const uint8_t> bytes, VERSION_BLOCK& out) {
    // Cleared first, so a failed parse leaves an empty block and not the caller's earlier one.
    out = VERSION_BLOCK{};
    Reader header(bytes);
    const std::span<const uint8_t> magic = header.Bytes(version_block::kMagic.size());
    const uint16_t format = header.U16();
    const uint16_t fixedSize = header.U16();
    const uint32_t total = header.U32();
    // Ok must be tested before the magic: after a failed read the magic span is empty, and
    // std::equal on an empty range is true.
    if (!header.Ok() || !std::equal(magic.begin(), magic.end(), version_block::kMagic.begin()) ||
        format != version_block::kFormat || total < version_block::kHeaderSize || total > bytes.size())
        return false;

    // Limiting the reader to the stated total keeps a wrong count or length from reading into the
    // padding behind the block.
    Reader r(bytes.first(total));
    r.Bytes(version_block::kHeaderSize);
    const std::span<const uint8_t> fixed = r.Bytes(fixedSize);
    VERSION_BLOCK block;
    block.fixedInfo.assign(fixed.begin(), fixed.end());
    const uint16_t translations = r.U16();
    // Testing Ok on each pass stops at the first failed read; otherwise a truncated block could
    // add up to 65535 zero entries.
    for (uint16_t i = 0; i < translations && r.Ok(); ++i) {
        const uint16_t language = r.U16();
        const uint16_t codePage = r.U16();
        block.translations.push_back({language, codePage});
    }
    const uint16_t tables = r.U16();
    for (uint16_t t = 0; t < tables && r.Ok(); ++t) {
        VERSION_BLOCK::TABLE table;
        table.key = r.Text();
        const uint16_t strings = r.U16();
        for (uint16_t s = 0; s < strings && r.Ok(); ++s) {
            std::u16string name = r.Text();
            std::u16string value = r.Text();
            table.strings.emplace_back(std::move(name), std::move(value));
        }
        block.tables.push_back(std::move(table));
    }
    if (!r.Ok())
        return false;
    // The result is handed over only once the whole body has been read.
    out = std::move(block);
    return true;
}

bool QueryVersionString(const VERSION_BLOCK& block, std::u16string_view path, std::u16string& value) {
    std::u16string_view root, tableKey, name;
    // The path must have exactly three non-empty elements; anything left over makes the query
    // fail.
    if (!NextElement(path, root) || !EqualsIgnoreAsciiCase(root, u"StringFileInfo") ||
        !NextElement(path, tableKey) || !NextElement(path, name) || !path.empty())
        return false;
    for (const VERSION_BLOCK::TABLE& table : block.tables) {
        if (!EqualsIgnoreAsciiCase(table.key, tableKey))
            continue;
        for (const auto& [n, v] : table.strings) {
            if (EqualsIgnoreAsciiCase(n, name)) {
                value = v;
                return true;
            }
        }
        // The first table with a matching key decides; a later one with the same key is not
        // searched.
        return false;
    }
    return false;
}
