// The application context: what it holds at start, opening a device's web page, the browser
// launch itself, and the trace sink.
#include "app/CAppContext.h"
#include "app/browser.h"
#include "app/trace.h"
#include "temp_folder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(AppContext, StartsWithAnEmptyTableABlankRecordAndNoSelection) {
    CAppContext context;
    EXPECT_TRUE(context.m_brands.empty());
    // ASSERT ends the test on a null pointer; with EXPECT the next line would go on to dereference
    // it.
    ASSERT_NE(context.m_pDeviceTable, nullptr);
    EXPECT_EQ(context.m_pDeviceTable->Size(), 0u);
    ASSERT_NE(context.m_pCurrentDevice, nullptr);
    EXPECT_EQ(context.m_pCurrentDevice->nSource, 0);
    EXPECT_EQ(context.m_pCurrentDevice->Http.nPort, 80);
    EXPECT_TRUE(context.m_pCurrentDevice->strIp.empty());
    EXPECT_TRUE(context.m_selectedKey.empty());
}

// The launcher is replaced by one that records each URL, so the text and order of the requests can
// be compared without starting a browser.
class OpenWebPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context.SetBrowserLauncher([this](const std::u16string& url) { m_opened.push_back(url); });
    }
    // Files a record under the given key with just an address and a port set; the other fields
    // keep their defaults.
    void AddDevice(const std::u16string& mac, const std::u16string& ip, int32_t port) {
        DEVICE_RECORD record;
        record.strIp = ip;
        record.Http.nPort = port;
        m_context.m_pDeviceTable->Merge(mac, record);
    }

    CAppContext m_context;
    std::vector<std::u16string> m_opened;
};

TEST_F(OpenWebPageTest, OpensTheHttpAddressWithThePortWrittenOut) {
    AddDevice(u"00:11:22:33:44:55", u"192.168.1.100", 80);
    AddDevice(u"00:11:22:33:44:66", u"192.168.1.101", 8080);
    DEVICE_RECORD* const current = m_context.m_pCurrentDevice;
    m_context.OpenWebPage(u"00:11:22:33:44:55");
    m_context.OpenWebPage(u"00:11:22:33:44:66");
    // Port 80 is among the cases because it is the default for http, and must still appear in the
    // URL.
    EXPECT_EQ(m_opened,
              (std::vector<std::u16string>{u"http://192.168.1.100:80", u"http://192.168.1.101:8080"}));
    // The lookup uses a slot of its own: the device being acted on stays as it was.
    EXPECT_EQ(m_context.m_pCurrentDevice, current);
}

TEST_F(OpenWebPageTest, UnknownKeyOrNoTableOpensNothing) {
    AddDevice(u"00:11:22:33:44:55", u"192.168.1.100", 80);
    m_context.OpenWebPage(u"00:11:22:33:44:77");
    m_context.OpenWebPage(u"");
    // The key used after this did exist in the table, so the missing table is the one reason left
    // for opening nothing.
    m_context.m_pDeviceTable = nullptr;
    m_context.OpenWebPage(u"00:11:22:33:44:55");
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(OpenWebPageTest, AnAddressThatIsNoDottedIPv4OpensNothing) {
    // The last entry needs its explicit length of 13: built from the pointer alone, it would stop
    // at the NUL after 11 characters and become a valid address.
    const std::u16string bad[] = {u"evil.example/phish?",
                                  u"192.168.1.1/x",
                                  u"192.168.1",
                                  u"",
                                  u"192.168.1.1 --new-window",
                                  std::u16string(u"192.168.1.1\0x", 13)};
    int n = 0;
    // Each bad address gets a key of its own, mac0 to mac5, so that the second loop asks for every
    // one of them.
    for (const std::u16string& ip : bad)
        AddDevice(u"mac" + std::u16string(1, static_cast<char16_t>(u'0' + n++)), ip, 80);
    for (int i = 0; i < n; ++i)
        m_context.OpenWebPage(u"mac" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    EXPECT_TRUE(m_opened.empty());
}

// Runs the real launcher against a stand-in "xdg-open" found first on PATH.
class LaunchBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // The value is copied because the setenv below may invalidate the pointer from getenv.
        m_oldPath = path != nullptr ? path : "";
        // PATH becomes the temporary folder alone, so an xdg-open installed on the machine is not
        // found through it. This is also why the script calls mv by its full path.
        setenv("PATH", m_folder.Path().c_str(), 1);
    }
    void TearDown() override { setenv("PATH", m_oldPath.c_str(), 1); }

    void InstallStandIn() {
        // The script writes its argument count and first argument to args.tmp, then renames that
        // to args. The waiting test looks for args only, so it cannot read a half-written file.
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + m_folder.Path() +
                                   "args.tmp' && "
                                   "/bin/mv '" +
                                   m_folder.Path() + "args.tmp' '" + m_folder.Path() + "args'\n";
        const std::string file = m_folder.Write("xdg-open", script);
        // The file is created without execute permission, and could not be launched without this.
        chmod(file.c_str(), 0700);
    }

    // The stand-in's arguments once it has written them, or "" after 10 s.
    std::string WaitForArguments() {
        // The steady clock keeps the limit at 10 s even if the system time is changed meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(m_folder.Path() + "args")) {
                std::ifstream in(m_folder.Path() + "args");
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
            std::this_thread::sleep_for(10ms);
        }
        return {};
    }

    TempFolder m_folder;
    std::string m_oldPath;
};

TEST_F(LaunchBrowserTest, PassesTheUrlAsOneArgumentAndReapsTheChild) {
    InstallStandIn();
    // Shell syntax in the URL stays text: there is no shell to read it.
    const std::string url = "http://192.0.2.10:80/a b;$(touch x)`y`|z";
    const pid_t pid = LaunchBrowser(url);
    // The test must stop on a failed launch: with -1 the entry looked for below would be /proc/-1,
    // which never exists, and the reaping check would pass for nothing.
    ASSERT_GT(pid, 0);
    // The leading 1 is the argument count; it shows that the blank in the URL did not split it in
    // two.
    EXPECT_EQ(WaitForArguments(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() + "x"));

    // Reaped in the background: the process entry goes away instead of staying a zombie.
    const std::string entry = "/proc/" + std::to_string(pid);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::filesystem::exists(entry) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // Checked again because the loop also ends at the deadline, with the entry still there.
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(LaunchBrowserTest, MissingLauncherIsAQuietFailure) {
    EXPECT_EQ(LaunchBrowser("http://192.0.2.10:80"), -1);
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTraceWriter([this](std::string_view text) { m_out.append(text); });
    }
    // The writer and the switch are shared by the whole process. The writer holds a pointer to
    // this fixture, so leaving it set would let a later trace append to a destroyed string.
    void TearDown() override {
        SetTraceWriter({});
        EnableTrace(false);
    }
    std::string m_out; // written under the sink's own lock
};

TEST_F(TraceTest, WritesUtf8OnlyWhenEnabled) {
    EnableTrace(false);
    Trace(u"IP: 192.0.2.1 \r\n");
    EXPECT_EQ(m_out, "");
    EnableTrace(true);
    EXPECT_TRUE(TraceEnabled());
    Trace(u"IP: 192.0.2.1 \r\n");
    Trace(u"Zentro 日本 \U0001F600\n");
    Trace(std::u16string(1, char16_t(0xD800))); // a lone surrogate is replaced, not passed on
    // U+1F600 is a surrogate pair in UTF-16 and must come out as one four-byte sequence, F0 9F 98
    // 80. The lone D800 becomes U+FFFD, which is EF BF BD.
    EXPECT_EQ(m_out, "IP: 192.0.2.1 \r\nZentro 日本 \xF0\x9F\x98\x80\n\xEF\xBF\xBD");
}

TEST_F(TraceTest, LinesFromManyThreadsArriveWhole) {
    EnableTrace(true);
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable is captured by value; by reference, a thread could see a later number
        // or one that no longer exists.
        threads.emplace_back([t] {
            const std::u16string line = u"thread " + std::u16string(1, static_cast<char16_t>(u'A' + t)) +
                                        u" says something fairly long to widen the window\n";
            for (int i = 0; i < kLines; ++i)
                Trace(line);
        });
    }
    // After the joins no thread can write any more, so m_out can be read below without the sink's
    // lock.
    for (std::thread& t : threads)
        t.join();
    std::istringstream lines(m_out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // The parts are "thread " with 7 characters, one letter from A to D, and a tail of 47.
        // Text mixed from two threads would break the length, the letter or the tail.
        EXPECT_TRUE(line.size() == 7 + 1 + 47 && line.starts_with("thread ") && line[7] >= 'A' &&
                    line[7] < 'A' + kThreads &&
                    line.ends_with(" says something fairly long to widen the window"))
            << line;
    }
    // The total of 4 * 500 = 2000 catches lines that were lost whole, which the check of each line
    // cannot notice.
    EXPECT_EQ(count, kThreads * kLines);
}

} // namespace

// The variable's value is passed in as an argument, with null for an unset one, so the table
// covers these cases without touching the process's own environment.
TEST(Trace, VerboseOnlyWhenAsked) {
    struct Row {
        const char* name;
        std::vector<const char*> argv;
        const char* environment;
        bool expected;
    } const rows[] = {
        {"nothing", {"tovanix"}, nullptr, false},
        {"option", {"tovanix", "--verbose"}, nullptr, true},
        {"option among others", {"tovanix", "-platform", "offscreen", "--verbose"}, nullptr, true},
        {"program name is not an option", {"--verbose"}, nullptr, false},
        {"variable 1", {"tovanix"}, "1", true},
        {"variable 0", {"tovanix"}, "0", false},
        {"variable empty", {"tovanix"}, "", false},
        {"option prefix", {"tovanix", "--verbose=0"}, nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The array has no null pointer after the last argument, unlike the one main receives, so
        // the function has to keep to the count.
        EXPECT_EQ(VerboseRequested(static_cast<int>(row.argv.size()), row.argv.data(), row.environment),
                  row.expected);
    }
}
