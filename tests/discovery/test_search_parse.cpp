// The search's packet hooks and brand filter, without any socket: ParseReply on datagrams of the
// boundary lengths and types, the case-insensitive brand test, the trace line, the request built
// for a blank adapter, and the order and copies of notifications.
#include "discovery/CDeviceSearch.h"
#include "discovery/brand_filter.h"
#include "discovery/packets.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace R = wipcf::search_reply;

// Builds a datagram of exactly the given length. At full size or more the fields are written
// through the packet layout. Below that only the type goes in, low byte first, so 111 gives the
// bytes 111 and 0. That way the 255-byte case carries a right type and can be refused only for its
// length. A length of 0 touches no byte at all.
std::vector<uint8_t> Reply(size_t length, uint16_t type, const std::string& brand,
                           const std::string& ip = "192.0.2.10") {
    std::vector<uint8_t> bytes(length, 0);
    // The span stops at the size of a reply, so in a 300-byte datagram the fields land at the
    // front and the tail stays zero until a test fills it.
    std::span<uint8_t> reply(bytes.data(), std::min<size_t>(length, R::kSize));
    if (length >= R::kSize) {
        wipcf::WriteText(reply, R::Name, "Lobby NVR");
        wipcf::WriteU16(reply, R::Type, type);
        wipcf::WriteText(reply, R::Mac, "02:00:5e:10:00:01");
        wipcf::WriteText(reply, R::Ip, ip);
        wipcf::WriteText(reply, R::Brand, brand);
        wipcf::WriteText(reply, R::Model, "HN-1608");
        wipcf::WriteText(reply, R::PortText, "8080");
    } else if (length >= R::Type.offset + 2) {
        // A short datagram that still carries the reply type where a reply would.
        bytes[R::Type.offset] = static_cast<uint8_t>(type & 0xFF);
        bytes[R::Type.offset + 1] = static_cast<uint8_t>(type >> 8);
    }
    return bytes;
}

// One row of the table. The name becomes part of the test's name, so it has to be unique and made
// of letters, digits and underscores, as GoogleTest requires.
struct ParseCase {
    const char* name;
    size_t length;
    uint16_t type;
    std::string brandText;
    std::vector<std::u16string> brands;
    bool reported;
};

class ParseReplyTable : public ::testing::TestWithParam<ParseCase> {};

// Each case runs on a new search with no trace sink set, so ParseReply must also work when nobody
// listens to the trace.
TEST_P(ParseReplyTable, ReportsExactlyTheMatchingReplies) {
    const ParseCase& c = GetParam();
    CDeviceSearch search;
    search.SetBrandList(c.brands);
    DEVICE_RECORD record;
    const auto bytes = Reply(c.length, c.type, c.brandText);
    EXPECT_EQ(search.ParseReply(bytes, record), c.reported);
}

// "ZENTRO" matches only the third entry, which shows that the filter goes on past the first brands
// that fail.
const std::vector<std::u16string> kBrands = {u"Halvorn", u"Morvane", u"Zentro"};

// Lengths 255, 256 and 300 sit around the limit, and the wrong types 110 and 3 come with a
// matching brand, so the type alone decides there. The brand is looked for inside the reply's
// text, not the other way round: "Halv" does not match "Halvorn". The non-ASCII texts are UTF-8:
// the bytes C3 85 decode to U+00C5, which folds to U+00E5 and so matches the lower-case brand.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseReplyTable,
    ::testing::Values(
        ParseCase{"Reply256", 256, 111, "Halvorn", kBrands, true},
        ParseCase{"Short255", 255, 111, "Halvorn", kBrands, false},
        ParseCase{"Long300ReadFromFirst256", 300, 111, "Halvorn", kBrands, true},
        ParseCase{"Empty", 0, 111, "", kBrands, false},
        ParseCase{"WrongTypeRequest", 256, 110, "Halvorn", kBrands, false},
        ParseCase{"WrongTypeCommandReply", 256, 3, "Halvorn", kBrands, false},
        ParseCase{"BrandInOtherCase", 256, 111, "ABC-NVR", {u"abc"}, true},
        ParseCase{"BrandInsideLongerText", 256, 111, "super-morvane-nvr", kBrands, true},
        ParseCase{"LaterBrandMatches", 256, 111, "ZENTRO", kBrands, true},
        ParseCase{"NoBrandMatches", 256, 111, "Acme", kBrands, false},
        ParseCase{"EmptyBrandList", 256, 111, "Halvorn", {}, false},
        ParseCase{"EmptyBrandStringMatchesNothing", 256, 111, "Halvorn", {u""}, false},
        ParseCase{"EmptyBrandText", 256, 111, "", kBrands, false},
        ParseCase{"BrandLongerThanText", 256, 111, "Halv", kBrands, false},
        ParseCase{"Latin1Letters", 256, 111, "\xC3\x85STR\xC3\x96M NVR", {u"\u00E5str\u00F6m"}, true},
        ParseCase{"CyrillicLetters", 256, 111, "\xD0\x94\xD0\x98\xD0\x92", {u"\u0434\u0438\u0432"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseReply, FillsTheRecordFromTheFirst256BytesAndTracesTheAddress) {
    CDeviceSearch search;
    search.SetBrandList({u"halvorn"});
    std::vector<std::u16string> lines;
    search.SetTraceSink([&](const std::u16string& line) { lines.push_back(line); });

    auto bytes = Reply(300, 111, "Halvorn NVR", "192.0.2.77");
    // The 44 bytes past the reply differ from the builder's zeros, so a field or comparison that
    // ran on beyond byte 255 would show them.
    std::fill(bytes.begin() + 256, bytes.end(), uint8_t{0xEE});
    DEVICE_RECORD record;
    ASSERT_TRUE(search.ParseReply(bytes, record));
    EXPECT_EQ(record.strIp, u"192.0.2.77");
    EXPECT_EQ(record.GetName(), u"Lobby NVR");
    EXPECT_EQ(record.GetMac(), u"02:00:5e:10:00:01");
    // The port arrives as the text "8080" and is held as a number.
    EXPECT_EQ(record.Http.nPort, 8080);
    EXPECT_TRUE(std::equal(record.Reply.bytes.begin(), record.Reply.bytes.end(), bytes.begin()));

    // The trace line is written for every reply, before the brand filter decides.
    DEVICE_RECORD rejected;
    EXPECT_FALSE(search.ParseReply(Reply(256, 111, "Acme", "192.0.2.78"), rejected));
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"IP: 192.0.2.77 \r\n", u"IP: 192.0.2.78 \r\n"}));
}

// The buffer starts as 0xAB throughout, so each zero found in bytes 39 to 63 must have been
// written by BuildRequest and cannot be left over from the allocation.
TEST(BuildRequest, BlankAdapterGivesDhcpByteFFAndZeroAddresses) {
    CDeviceSearch search;
    std::vector<uint8_t> out(1024, 0xAB);
    ASSERT_EQ(search.BuildRequest(LOCAL_ADAPTER{}, out), 64u);
    EXPECT_EQ(wipcf::ReadText(out, wipcf::search_request::Magic), "WIPCF");
    EXPECT_EQ(wipcf::ReadU16(out, wipcf::search_request::Type), 110);
    EXPECT_EQ(out[38], 0xFF);
    for (size_t i = 39; i < 64; ++i)
        EXPECT_EQ(out[i], 0) << "offset " << i;
    EXPECT_EQ(out[64], 0xAB) << "nothing is written past the packet";
}

// Rows that map to themselves guard the edges of the ranges: '@' sits just before 'A', and U+00D7
// is a sign in the middle of the Latin-1 capitals. Capitals are even at U+0100 but odd at U+0139,
// so one parity rule does not fit both. U+0178 folds back to U+00FF in another block, U+0130 folds
// to a plain i, and a lone surrogate passes through unchanged.
TEST(FoldCase, MapsTheCapitalsOfEachCoveredScript) {
    const std::pair<char16_t, char16_t> cases[] = {
        {u'A', u'a'},           {u'Z', u'z'},           {u'a', u'a'},
        {u'0', u'0'},           {u'@', u'@'},           {u'\u00C4', u'\u00E4'},
        {u'\u00D7', u'\u00D7'}, {u'\u00DE', u'\u00FE'}, {u'\u0100', u'\u0101'},
        {u'\u0101', u'\u0101'}, {u'\u0130', u'i'},      {u'\u0139', u'\u013A'},
        {u'\u0178', u'\u00FF'}, {u'\u017D', u'\u017E'}, {u'\u0391', u'\u03B1'},
        {u'\u03A3', u'\u03C3'}, {u'\u0401', u'\u0451'}, {u'\u0414', u'\u0434'},
        {u'\u1EA0', u'\u1EA1'}, {u'\uFF21', u'\uFF41'}, {char16_t{0xD800}, char16_t{0xD800}}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FoldCase(in), out) << std::hex << static_cast<int>(in);
    EXPECT_TRUE(ContainsNoCase(u"NVR-HALVORN-16", u"halvorn"));
    // An empty search text matches nothing, the same rule that keeps an empty brand string from
    // letting every reply through.
    EXPECT_FALSE(ContainsNoCase(u"NVR", u""));
}

// Logs the source number each call receives, then changes it. The log is held by reference and
// must outlive the recorder.
class Recorder : public IObserver {
public:
    Recorder(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Notify(DEVICE_RECORD record) override {
        m_log.push_back(m_name + ":" + std::to_string(record.nSource));
        record.nSource = 7; // a copy: the next observer must not see this
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// The first observer is added twice and a null pointer once, yet the log has two entries: repeats
// and nulls are dropped. Had the observers shared one record, the second entry would read
// "second:7", and the caller's record would not end at 1.
TEST(NotifyObservers, CallsEachObserverOnceInOrderWithItsOwnCopy) {
    std::vector<std::string> log;
    Recorder first(log, "first"), second(log, "second");
    CDeviceSearch search;
    search.AddObserver(&first);
    search.AddObserver(&second);
    search.AddObserver(&first);
    search.AddObserver(nullptr);
    DEVICE_RECORD record;
    search.NotifyObservers(record);
    EXPECT_EQ(log, (std::vector<std::string>{"first:1", "second:1"}));
    EXPECT_EQ(record.nSource, 1);
    EXPECT_EQ(search.GetName(), u"Multicast");
    EXPECT_EQ(search.GetThreadCount(), 0);
}

} // namespace

// The wait is the time to the nearer of the deadline and the next send, in whole milliseconds and
// at least 0. Part of a millisecond counts as a full one: 1500 microseconds give 2, since 1 would
// end the wait before the repeat is due.
TEST(SearchListeningWait, NeverNegativeAndNeverPastTheDeadline) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    struct Row {
        const char* name;
        std::chrono::steady_clock::duration deadline, nextSend;
        int expected;
    } const rows[] = {
        {"until the repeat however long, as a stop wakes the wait", 6s, 3s, 3000},
        {"repeat due soon", 6s, 40ms, 40},
        {"deadline soon", 30ms, 3s, 30},
        {"repeat overdue after a slow cycle", 6s, -1500ms, 0},
        {"deadline passed", -2ms, 3s, 0},
        {"part of a millisecond rounds up", 6s, 1500us, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The current time is passed in and both moments are offsets from it, so the results are
        // exact however slowly the test runs.
        EXPECT_EQ(CMulticastSearch::ListeningWaitMs(now, now + row.deadline, now + row.nextSend),
                  row.expected);
    }
}
