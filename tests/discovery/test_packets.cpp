/*
 * Pins down the bytes of the search request and reply, together with the conversions they rest on:
 * packing dotted addresses, reading leading numbers, reading bounded text fields and converting
 * between UTF-8 and UTF-16. Most tests run a table of rows through one function. The request test
 * instead compares a whole encoded buffer with one assembled from Bytes, Zeros and Concat. Where a
 * case must show that nothing was written, the output is filled with a marker value beforehand.
 */
#include "base/text.h"
#include "discovery/packets.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

using namespace wipcf;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::vector<uint8_t> Zeros(size_t n) {
    return std::vector<uint8_t>(n, 0);
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(PackIPv4, Table) {
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        std::array<uint8_t, 4> bytes;
    };
    // Each part is reduced to its low 8 bits, so 300 becomes 300 - 256 = 44 and 256 becomes 0.
    // Empty parts are skipped before counting, which is why stray dots do no harm, but the parts
    // left must number exactly four and a part of four characters is refused.
    const Row rows[] = {
        {"plain", "192.168.1.10", true, {192, 168, 1, 10}},
        {"leading and trailing dot", ".10.0.0.1.", true, {10, 0, 0, 1}},
        {"doubled dot", "10..0.0.1", true, {10, 0, 0, 1}},
        {"three parts", "10.0.0", false, {}},
        {"five parts", "1.2.3.4.5", false, {}},
        {"low 8 bits", "300.1.1.1", true, {44, 1, 1, 1}},
        {"256 wraps to 0", "256.1.1.1", true, {0, 1, 1, 1}},
        {"letters read as 0", "a.1.1.1", true, {0, 1, 1, 1}},
        {"part of four characters", "1000.1.1.1", false, {}},
        {"sixteen characters", "192.168.100.1000", false, {}},
        {"empty", "", false, {}},
    };
    for (const auto& row : rows) {
        std::array<uint8_t, 4> out{7, 7, 7, 7};
        EXPECT_EQ(PackIPv4(row.text, out), row.ok) << row.name;
        if (row.ok)
            EXPECT_EQ(out, row.bytes) << row.name;
        else
            EXPECT_EQ(out, (std::array<uint8_t, 4>{7, 7, 7, 7})) << row.name << ": output untouched";
    }
}

TEST(LeadingNumber, Table) {
    struct Row {
        const char* text;
        int32_t value;
    };
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // not a digit. "- 5" gives 0 because the sign must touch its number. A result of 0 may thus
    // mean zero or no number at all. A value too large for int32_t stops at 2147483647 and does
    // not wrap.
    const Row rows[] = {{"8080", 8080}, {"80abc", 80}, {"  42", 42},
                        {"-5", -5},     {"+7x", 7},    {"", 0},
                        {"abc", 0},     {"- 5", 0},    {"99999999999", 2147483647}};
    for (const auto& row : rows)
        EXPECT_EQ(LeadingNumber(std::string_view(row.text)), row.value) << row.text;
}

TEST(SearchRequest, ExampleBytes) {
    std::array<uint8_t, 64> out{};
    const SearchRequestFields adapter{1, "192.168.1.10", "255.255.255.0", "192.168.1.1", "8.8.8.8", ""};
    ASSERT_EQ(EncodeSearchRequest(adapter, out), 64u);
    // The offsets add up as follows: 5 letters and 11 zeros fill 0 to 15, 0x6E 0x00 sits at 16,
    // and 20 zeros reach 37. The leading 1 is at 38, followed by four packed addresses from 39 to
    // 54. The last 9 zeros include 55 to 58, the place of the fifth address, which is empty here.
    const auto expected = Concat({Bytes({'W', 'I', 'P', 'C', 'F'}), Zeros(11), Bytes({0x6E, 0x00}), Zeros(20),
                                  Bytes({0x01, 0xC0, 0xA8, 0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8,
                                         0x01, 0x01, 0x08, 0x08, 0x08, 0x08}),
                                  Zeros(9)});
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), expected);
}

TEST(SearchRequest, BlankAdapterAndMalformedAddresses) {
    std::array<uint8_t, 64> out{};
    EncodeSearchRequest(SearchRequestFields{}, out);
    EXPECT_EQ(out[38], 0xFF) << "built without an adapter";
    for (size_t i = 39; i < 59; ++i)
        EXPECT_EQ(out[i], 0) << "offset " << i;

    EncodeSearchRequest({0, "10.0.0", "garbage", "", "1.2.3.4", "1.2.3.4.5"}, out);
    EXPECT_EQ(out[38], 0);
    EXPECT_EQ((std::vector<uint8_t>(out.begin() + 39, out.begin() + 59)),
              Concat({Zeros(12), Bytes({1, 2, 3, 4}), Zeros(4)}));
}

TEST(SearchRequest, WritesNothingWithoutRoom) {
    std::array<uint8_t, 63> small{};
    small.fill(0xAA);
    // The size needed is returned even when the buffer is too small, so a caller has to compare it
    // with the room it gave: 64 against 63 means nothing was written.
    EXPECT_EQ(EncodeSearchRequest({1, "1.2.3.4", "", "", "", ""}, small), 64u);
    for (uint8_t b : small)
        EXPECT_EQ(b, 0xAA);
}

TEST(SearchReply, RecognisedByLengthAndType) {
    struct Row {
        const char* name;
        size_t length;
        uint16_t type;
        bool reply;
    };
    // 256 bytes is a minimum and not an exact length, and the type must be 111 as well.
    const Row rows[] = {
        {"255 bytes", 255, 111, false},  {"256 bytes", 256, 111, true}, {"300 bytes", 300, 111, true},
        {"other type", 256, 110, false}, {"empty", 0, 0, false},
    };
    for (const auto& row : rows) {
        std::vector<uint8_t> datagram(row.length, 0);
        // The type occupies bytes 32 and 33, so a shorter datagram has no room for it.
        if (row.length >= 34)
            WriteU16(datagram, search_reply::Type, row.type);
        EXPECT_EQ(IsSearchReply(datagram), row.reply) << row.name;
    }
}

TEST(SearchReply, WebPortTable) {
    struct Row {
        const char* text;
        int32_t port;
    };
    // The port text is limited to five characters, so "123456" reads as 12345. Text without a
    // number reads as 0, and 0 itself falls back to 80.
    const Row rows[] = {{"8080", 8080}, {"80abc", 80}, {"123456", 12345}, {"", 80},
                        {"0", 80},      {"abc", 80},   {" 81", 81}};
    for (const auto& row : rows) {
        std::vector<uint8_t> reply(256, 0);
        WriteText(reply, search_reply::PortText, row.text);
        EXPECT_EQ(ReadWebPort(reply), row.port) << row.text;
    }
}

TEST(WireText, FullFieldHasNoTerminatorAndFieldsAreBounded) {
    std::vector<uint8_t> reply(256, 0);
    WriteText(reply, search_reply::Name, std::string(40, 'N'));
    // The type follows the name directly, and its low byte 111 is the letter "o" in ASCII. A read
    // that ran past the 32 bytes of the name would pick it up.
    WriteU16(reply, search_reply::Type, 111);
    EXPECT_EQ(ReadText(reply, search_reply::Name), std::string(32, 'N'));
    EXPECT_EQ(ReadU16(reply, search_reply::Type), 111);

    const std::vector<uint8_t> short_bytes(40, 'x');
    EXPECT_EQ(ReadText(short_bytes, search_reply::Ip), "") << "a field beyond the bytes reads empty";
    EXPECT_EQ(ReadU16(short_bytes, search_reply::DeviceTag), 0);
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    struct Row {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    // A broken or forbidden sequence gives one replacement character for all its bytes, not one
    // per byte: the three surrogate bytes and the two overlong ones each yield a single U+FFFD.
    // Valid text after it is kept, as the "z" shows.
    const Row rows[] = {
        {"ascii", "NVR-1", u"NVR-1"},
        {"two-byte", "\xC3\xA9", u"\u00E9"},
        {"four-byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated at end", "a\xE2\x82", u"a\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD"},
        {"surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"invalid lead", "\xFF", u"\uFFFD"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Utf8ToUtf16(row.bytes), row.text) << row.name;
    // U+1F600 is a surrogate pair in UTF-16. The two halves have to be joined before encoding to
    // give one four-byte sequence.
    EXPECT_EQ(Utf16ToUtf8(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
}
