// The search end to end on the lab LAN: the engine (run in-process inside the host namespace) and
// tovanix-cli against simulated devices in the host's subnet and in a foreign one. The simulators
// log every request they hear, so the tests check the exact bytes that reached each device.
#include "base/text.h"
#include "discovery/CDeviceSearch.h"
#include "discovery/local_adapters.h"
#include "discovery/packets.h"
#include "lab/LabFixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One line of a simulator's request log, split into its fields; hex is the datagram's content as
// hex digits.
struct LoggedRequest {
    std::string adapter, local, from, to, hex;
};

std::string Field(const std::string& line, const std::string& key) {
    const auto at = line.find(key + "=");
    if (at == std::string::npos)
        return {};
    const auto start = at + key.size() + 1;
    return line.substr(start, line.find(' ', start) - start);
}

std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    // Two digits and the terminator that snprintf writes. The zero padding keeps two digits for
    // every byte, so byte n starts at digit 2n.
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

// Collects what the search reports; safe to read while workers run.
class Collector : public IObserver {
public:
    void Notify(DEVICE_RECORD record) override {
        std::lock_guard guard(m_lock);
        m_records.push_back(std::move(record));
    }
    // Returns a copy made under the lock, so a test can walk the records while workers still add
    // to them.
    std::vector<DEVICE_RECORD> Records() const {
        std::lock_guard guard(m_lock);
        return m_records;
    }
    std::map<std::u16string, int> CountByMac() const {
        std::map<std::u16string, int> counts;
        // Goes through Records and takes no lock of its own here, since std::mutex cannot be
        // locked twice by one thread.
        for (const auto& r : Records())
            ++counts[r.GetMac()];
        return counts;
    }

private:
    mutable std::mutex m_lock;
    std::vector<DEVICE_RECORD> m_records;
};

// Polls until no worker is left or the time is up. The count is read once more at the end, so a
// worker that finishes right at the deadline still counts as idle.
bool WaitIdle(const ISearch& search, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (search.GetThreadCount() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return search.GetThreadCount() == 0;
}

class SearchLab : public LabFixture {
protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Named after the lab, so labs with different names do not share configuration files or
        // logs.
        m_dir = std::filesystem::temp_directory_path() / ("tovanix-search-" + lab().Name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        // The base teardown comes first and the folder goes last, because the simulators keep
        // their request logs in it.
        LabFixture::TearDown();
        // The path is still empty when SetUp returned early.
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    // A device namespace running one simulator with this [device] section; returns once the
    // simulator has joined the group.
    void StartDevice(const std::string& name, const std::string& cidr, const std::string& section,
                     char segment = 'a') {
        // A failed ASSERT returns from this helper only. Callers therefore check HasFatalFailure
        // before they rely on the device.
        ASSERT_TRUE(lab().AddDevice(name, cidr, segment)) << lab().LastError();
        const auto config = m_dir / (name + ".conf");
        std::ofstream(config) << "[device]\n" << section;
        const pid_t pid = lab().Start(name,
                                      {Lab::BinDir() + "/tovanix-nvr-sim", "--config", config.string(),
                                       "--log-requests", LogPath(name)},
                                      (m_dir / (name + ".out")).string());
        ASSERT_GT(pid, 0);
        // A search sends its first request as soon as it starts. A simulator that had not joined
        // yet would miss it, and the exact request counts in the tests would be off.
        ASSERT_TRUE(lab().WaitForGroup(name, wipcf::kGroup)) << "simulator " << name << " did not join";
    }

    std::string LogPath(const std::string& name) const { return (m_dir / (name + ".requests")).string(); }

    // The search requests the device heard. Its log also holds the replies that devices of a
    // foreign subnet send to the group; those are left out.
    std::vector<LoggedRequest> Requests(const std::string& name) const {
        std::vector<LoggedRequest> requests;
        std::ifstream in(LogPath(name));
        for (std::string line; std::getline(in, line);) {
            LoggedRequest q{Field(line, "if"), Field(line, "local"), Field(line, "from"), Field(line, "to"),
                            Field(line, "hex")};
            // A search request is 64 bytes, or 128 hex digits. It is told from a reply by its
            // fixed first five bytes and by bytes 16 and 17, which start at digit 32.
            if (q.hex.size() == 128 && q.hex.compare(0, 10, "5749504346") == 0 &&
                q.hex.compare(32, 4, "6e00") == 0)
                requests.push_back(q);
        }
        return requests;
    }

    Lab::Result Cli(const std::vector<std::string>& args, int timeoutMs = 60000) {
        std::vector<std::string> argv{Lab::BinDir() + "/tovanix-cli"};
        argv.insert(argv.end(), args.begin(), args.end());
        return lab().Run("host", argv, timeoutMs);
    }

    // Three devices of the configured brands (one in a foreign subnet) and one of another brand.
    void StartFourDevices() {
        StartDevice("nvr1", "192.0.2.10/24",
                    "name = Lobby NVR\nmac = 02:00:5e:10:00:01\ntag = 1a2b\nip = 192.0.2.10\n"
                    "brand = Halvorn NVR\nmodel = HN-1608\nweb_port = 8080\n");
        StartDevice("nvr2", "192.0.2.11/24",
                    "name = Yard\nmac = 02:00:5e:10:00:02\ntag = 0002\nbrand = MORVANE\nmodel = MV-4\n");
        StartDevice("far", "198.51.100.20/24",
                    "name = Branch office\nmac = 02:00:5e:10:00:03\ntag = ff00\nip = 198.51.100.20\n"
                    "brand = zentro-pro\nmodel = ZT-16\nweb_port = 81\n");
        StartDevice("acme", "192.0.2.12/24",
                    "name = Acme Cam\nmac = 02:00:5e:10:00:04\nbrand = Acme\nmodel = AC-1\n");
    }

    std::filesystem::path m_dir;
};

TEST_F(SearchLab, CliFindsSameAndForeignSubnetDevicesWithExactFields) {
    StartFourDevices();
    if (HasFatalFailure())
        return;
    const auto r = Cli({"search", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto devices = nlohmann::ordered_json::parse(r.out);
    ASSERT_EQ(devices.size(), 3u) << r.out;

    // Replies may arrive in any order, so devices are looked up by MAC, and the row numbers are
    // compared as a set: 1 to 3, with no gap or repeat.
    std::map<std::string, nlohmann::ordered_json> byMac;
    std::set<int> numbers;
    for (const auto& d : devices) {
        byMac[d["mac"]] = d;
        numbers.insert(d["no"].get<int>());
    }
    EXPECT_EQ(numbers, (std::set<int>{1, 2, 3}));
    const auto expect = [&](const std::string& mac, const char* name, const char* ip, const char* model,
                            const char* brand, int port, const char* tag, const char* subnet) {
        // Returns from the lambda only, so the remaining devices are still checked when one is
        // missing.
        ASSERT_TRUE(byMac.count(mac)) << mac << " missing from " << r.out;
        const auto& d = byMac[mac];
        EXPECT_EQ(d["name"], name);
        EXPECT_EQ(d["ip"], ip);
        EXPECT_EQ(d["model"], model);
        EXPECT_EQ(d["brand"], brand);
        EXPECT_EQ(d["port"], port);
        EXPECT_EQ(d["tag"], tag);
        EXPECT_EQ(d["adapter"], "eth0");
        EXPECT_EQ(d["subnet"], subnet);
        EXPECT_EQ(d["duplicate_mac"], false);
        // ordered_json keeps the keys as they were printed, so this pins the order of the output
        // as well as the names.
        const std::vector<std::string> keys{"no",   "name", "ip",      "mac",    "model",        "brand",
                                            "port", "tag",  "adapter", "subnet", "duplicate_mac"};
        std::vector<std::string> order;
        for (const auto& item : d.items())
            order.push_back(item.key());
        EXPECT_EQ(order, keys);
    };
    expect("02:00:5e:10:00:01", "Lobby NVR", "192.0.2.10", "HN-1608", "Halvorn NVR", 8080, "1a2b", "same");
    expect("02:00:5e:10:00:02", "Yard", "192.0.2.11", "MV-4", "MORVANE", 80, "0002", "same");
    expect("02:00:5e:10:00:03", "Branch office", "198.51.100.20", "ZT-16", "zentro-pro", 81, "ff00",
           "foreign");
    EXPECT_EQ(byMac.count("02:00:5e:10:00:04"), 0u) << "a device of another brand is not reported";

    // One request at the start and one repeat after three seconds, through the host's only adapter,
    // carrying its settings: static, 192.0.2.1/24, no gateway (its own address stands in).
    for (const char* device : {"nvr1", "far", "acme"}) {
        // "acme" is included because brands are filtered on the replies: the request goes to the
        // whole group, whatever brands are wanted.
        const auto requests = Requests(device);
        ASSERT_EQ(requests.size(), 2u) << device;
        for (const auto& q : requests) {
            // The request leaves from the protocol port itself and not from a random one.
            EXPECT_EQ(q.from, "192.0.2.1:14675");
            EXPECT_EQ(q.to, "234.2.2.9");
            EXPECT_EQ(q.hex.substr(0, 102), "57495043460000000000000000000000"
                                            "6e00" +
                                                std::string(40, '0') +
                                                "00"
                                                "c0000201"
                                                "ffffff00"
                                                "c0000201");
        }
    }
}

TEST_F(SearchLab, CliBrandOptionReplacesTheListAndPrintsRowsAsTheyArrive) {
    StartFourDevices();
    if (HasFatalFailure())
        return;
    // "ACME" has to match the device's own spelling "Acme", so the comparison ignores case. The
    // three devices of the default brands drop out.
    const auto r = Cli({"search", "--seconds", "2", "--brand", "ACME", "--verbose"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "NO\tNAME\tIP\tMAC\tMODEL\n1\tAcme Cam\t192.0.2.12\t02:00:5e:10:00:04\tAC-1\n");
    // --verbose traces every reply, accepted or not.
    for (const char* ip : {"192.0.2.10", "192.0.2.11", "192.0.2.12", "198.51.100.20"})
        EXPECT_NE(r.err.find(std::string("IP: ") + ip + " \r\n"), std::string::npos) << ip << " in " << r.err;
    EXPECT_EQ(Requests("acme").size(), 1u) << "a 2-second pass ends before the first repeat";

    // A zero duration and an unknown option are both usage errors.
    EXPECT_EQ(Cli({"search", "--seconds", "0"}).exitCode, 64);
    EXPECT_EQ(Cli({"search", "--bogus"}).exitCode, 64);
}

TEST_F(SearchLab, CliFailsWhenThePortIsHeldWithoutAddressReuse) {
    ASSERT_TRUE(lab().EnterNamespace("host"));
    // Created inside the namespace, so it holds the port there even though the thread leaves
    // before the bind.
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    lab().LeaveNamespace();
    ASSERT_GE(holder, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(wipcf::kPort);
    // No SO_REUSEADDR is set on this socket. On Linux both sockets need the option to share a UDP
    // port, so the program cannot get it even if it sets the option itself.
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    const auto r = Cli({"search", "--seconds", "1", "--json"});
    ::close(holder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot listen on UDP port 14675"), std::string::npos) << r.err;
    // Even with --json nothing is printed on a failure, so a caller cannot mistake it for an empty
    // list of devices.
    EXPECT_EQ(r.out, "");
}

class TwoAdapterSearchLab : public SearchLab {
protected:
    Lab::Options LabOptions() const override { return {.twoHostAdapters = true}; }
};

TEST_F(TwoAdapterSearchLab, EachAdapterSendsItsOwnRequestAndEachReplyNamesTheAdapterItCameIn) {
    StartDevice("near", "192.0.2.10/24", "name = Near\nmac = 02:00:5e:20:00:01\n", 'a');
    StartDevice("other", "198.51.100.10/24", "name = Other\nmac = 02:00:5e:20:00:02\n", 'b');
    // On eth0's segment with an address of eth1's subnet: the subnet says eth1, the wire says eth0.
    StartDevice("stray", "198.51.100.30/24", "name = Stray\nmac = 02:00:5e:20:00:03\n", 'a');
    if (HasFatalFailure())
        return;

    // The engine runs in this process, and a new thread inherits the namespace of the thread that
    // creates it. The test has to enter before Start for the workers to see the host's adapters.
    ASSERT_TRUE(lab().EnterNamespace("host"));
    LocalAdapterList adapters;
    LOCAL_ADAPTER work;
    ASSERT_EQ(EnumerateLocalAdapters(adapters, work), 2u);
    // Declared before the search, which is given only a pointer to it, so it outlives the workers
    // that call it.
    Collector found;
    const auto before = Clock::now();
    {
        CDeviceSearch search;
        search.SetBrandList({u"halvorn"});
        search.AddObserver(&found);
        ASSERT_TRUE(search.Start());
        ASSERT_TRUE(WaitIdle(search, 15s));
        // The expected bytes are the requests built for the adapters as the host lists them.
        for (size_t i = 0; i < 2; ++i) {
            const char* device = i == 0 ? "near" : "other";
            const char* address = i == 0 ? "192.0.2.1" : "198.51.100.1";
            ASSERT_EQ(adapters[i].Address(), address);
            std::vector<uint8_t> expected(64);
            search.BuildRequest(adapters[i], expected);
            const auto requests = Requests(device);
            // Two requests, the first and its repeat, and not four: a device hears only the
            // adapter on its own segment.
            ASSERT_EQ(requests.size(), 2u) << device;
            for (const auto& q : requests) {
                EXPECT_EQ(q.from, std::string(address) + ":14675") << device;
                EXPECT_EQ(q.hex, Hex(expected)) << device;
                // Checks the built request against fixed values as well. Digit 78 is where the
                // adapter's address and mask start (32 + 4 + 40 + 2), and c6336401 is
                // 198.51.100.1.
                EXPECT_EQ(q.hex.substr(78, 16), i == 0 ? "c0000201ffffff00" : "c6336401ffffff00");
            }
        }
    }
    const auto after = Clock::now();
    lab().LeaveNamespace();
    const auto counts = found.CountByMac();
    // count on the map only tells that the MAC was reported. The number of records is left open,
    // since the device is asked twice.
    EXPECT_EQ(counts.count(u"02:00:5e:20:00:01"), 1u);
    EXPECT_EQ(counts.count(u"02:00:5e:20:00:02"), 1u);
    // A set for each MAC, so repeated replies collapse, while a reply credited to a second adapter
    // would show up as an extra name.
    std::map<std::u16string, std::set<std::u16string>> cameIn;
    for (const DEVICE_RECORD& record : found.Records()) {
        cameIn[record.GetMac()].insert(record.strArrivalAdapter);
        // The arrival stamp has to come from the steady clock in nanoseconds, or it could not lie
        // between these two readings.
        EXPECT_GE(record.nArrivalNs, before.time_since_epoch().count());
        EXPECT_LE(record.nArrivalNs, after.time_since_epoch().count());
    }
    using Names = std::set<std::u16string>;
    EXPECT_EQ(cameIn[u"02:00:5e:20:00:01"], Names{u"eth0"});
    EXPECT_EQ(cameIn[u"02:00:5e:20:00:02"], Names{u"eth1"});
    EXPECT_EQ(cameIn[u"02:00:5e:20:00:03"], Names{u"eth0"});
}

class EngineLab : public SearchLab {
protected:
    void SetUp() override {
        SearchLab::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        StartDevice("nvr1", "192.0.2.10/24", "name = Lobby\nmac = 02:00:5e:30:00:01\n");
        if (HasFatalFailure())
            return;
        // Entered last and kept for the test body, so the sockets and worker threads a test
        // creates belong to the host.
        ASSERT_TRUE(lab().EnterNamespace("host"));
    }
};

TEST_F(EngineLab, StopEndsAWorkerWithinOneCycle) {
    Collector found;
    CDeviceSearch search;
    search.SetBrandList({u"halvorn"});
    search.AddObserver(&found);
    // Far longer than the waits below, so a worker that ends in time was ended by Stop and not by
    // the end of its pass.
    search.SetPassLength(60s);
    ASSERT_TRUE(search.Start());
    const auto deadline = Clock::now() + 5s;
    // Waits for a first record, so that Stop meets a worker that is demonstrably in the middle of
    // its pass.
    while (found.Records().empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(found.Records().empty());
    EXPECT_EQ(search.GetThreadCount(), 1);

    const auto stopped = Clock::now();
    search.Stop();
    ASSERT_TRUE(WaitIdle(search, 10s));
    // Measured until the thread count reaches zero, including the polling steps of WaitIdle, and
    // not just until Stop returns.
    EXPECT_LE(Clock::now() - stopped, CMulticastSearch::kCycle);
}

TEST_F(EngineLab, SecondStartWhileOneRunsSearchesAgain) {
    Collector found;
    CDeviceSearch search;
    search.SetBrandList({u"halvorn"});
    search.AddObserver(&found);
    ASSERT_TRUE(search.Start());
    // The first pass is still running after one second, so the second Start adds a worker next to
    // it instead of replacing it.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(search.Start());
    EXPECT_EQ(search.GetThreadCount(), 2);
    ASSERT_TRUE(WaitIdle(search, 20s));
    // Each pass sent its own request and its repeat, and the device was reported by both.
    EXPECT_EQ(Requests("nvr1").size(), 4u);
    EXPECT_GE(found.CountByMac()[u"02:00:5e:30:00:01"], 4);

    // After Stop, a new Start clears the flag and searches again.
    search.Stop();
    // The collector still holds the earlier records, so only growth shows that the new pass found
    // something.
    const size_t before = found.Records().size();
    ASSERT_TRUE(search.Start());
    ASSERT_TRUE(WaitIdle(search, 20s));
    EXPECT_GT(found.Records().size(), before);
}

// An observer that hands each record to its owner and waits, as the window does, until the owner
// releases it (the window closes its gate before it destroys the search).
class HandOffObserver : public IObserver {
public:
    void Notify(DEVICE_RECORD) override {
        std::unique_lock lock(m_lock);
        ++m_calls;
        m_changed.notify_all();
        // Waiting gives up the lock, so the test can still call the other methods while the worker
        // is held here. Once released, the flag stays set and later calls pass straight through.
        m_changed.wait(lock, [&] { return m_released; });
    }
    bool WaitForCall(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_lock);
        // The predicate also covers a call that came in before the wait began.
        return m_changed.wait_for(lock, timeout, [&] { return m_calls > 0; });
    }
    void Release() {
        {
            std::lock_guard guard(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }
    int Calls() {
        std::lock_guard guard(m_lock);
        return m_calls;
    }

private:
    std::mutex m_lock;
    // Serves two conditions, a call having arrived and the release, hence notify_all and a
    // predicate on each wait.
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_released = false;
};

TEST_F(EngineLab, DestroyingTheSearchWhileANotificationWaitsForItsOwnerReturns) {
    HandOffObserver owner;
    auto search = std::make_unique<CDeviceSearch>();
    search->SetBrandList({u"halvorn"});
    search->AddObserver(&owner);
    ASSERT_TRUE(search->Start());
    ASSERT_TRUE(owner.WaitForCall(5s)) << "no reply reached the observer";

    // The destructor detaches the observer and waits for the worker, which still sits in Notify: it
    // must neither return under it nor need a lock that the worker holds.
    auto destroyed = std::async(std::launch::async, [&] { search.reset(); });
    // Still being blocked after 300 ms is the wanted result. Had the destructor returned, the
    // worker would be left inside Notify with its search gone.
    EXPECT_EQ(destroyed.wait_for(300ms), std::future_status::timeout);
    owner.Release();
    // A future from std::async waits in its own destructor, so a plain test failure would hang
    // here for good. Aborting ends the run with a message instead.
    if (destroyed.wait_for(10s) != std::future_status::ready) {
        std::fprintf(stderr, "destroying the search deadlocked\n");
        std::abort();
    }
    EXPECT_EQ(owner.Calls(), 1) << "no observer is called once the destructor detached it";
}

TEST_F(EngineLab, DestroyingTheSearchMidPassReturnsPromptly) {
    Collector found;
    auto search = std::make_unique<CDeviceSearch>();
    search->SetBrandList({u"halvorn"});
    search->AddObserver(&found);
    ASSERT_TRUE(search->Start());
    std::this_thread::sleep_for(1s);
    // Makes sure that a worker is running; with none, the destructor would have nothing to wait
    // for and the time would prove nothing.
    ASSERT_EQ(search->GetThreadCount(), 1);
    const auto started = Clock::now();
    search.reset();
    // Stop is not called, so the destructor itself has to end the pass and wait for the worker
    // within one cycle.
    EXPECT_LE(Clock::now() - started, CMulticastSearch::kCycle);
}

// Whatever a worker meets (an observer that fails, memory running out) ends its pass as a failed
// one that the owner sees, instead of ending the program.
class ThrowingObserver : public IObserver {
public:
    explicit ThrowingObserver(std::function<void()> thrower) : m_throw(std::move(thrower)) {}
    // Throws on the search's worker thread, where an exception that nobody catches would end the
    // whole process.
    void Notify(DEVICE_RECORD) override { m_throw(); }

private:
    std::function<void()> m_throw;
};

TEST_F(EngineLab, ExceptionOnTheWorkerEndsThePassAsFailed) {
    // One standard library exception for exhausted memory and one ordinary error, since the engine
    // has to turn both into the same result.
    ThrowingObserver outOfMemory([] { throw std::bad_alloc(); });
    ThrowingObserver failing([] { throw std::runtime_error("observer failed"); });
    for (IObserver* observer : std::initializer_list<IObserver*>{&outOfMemory, &failing}) {
        // A new search for each observer, so the failure count starts from nothing and has to be
        // exactly 1.
        CDeviceSearch search;
        search.SetBrandList({u"halvorn"});
        search.AddObserver(observer);
        // With a pass of one minute, reaching idle within five seconds shows that the exception
        // ended it.
        search.SetPassLength(60s);
        const auto started = Clock::now();
        ASSERT_TRUE(search.Start());
        ASSERT_TRUE(WaitIdle(search, 10s)) << "the pass ends at the first reply, not after a minute";
        EXPECT_LE(Clock::now() - started, 5s);
        EXPECT_EQ(search.GetFailedPassCount(), 1);
        EXPECT_EQ(search.GetLastPassProblem(), CMulticastSearch::PassProblem::Failed);
    }
}

} // namespace
