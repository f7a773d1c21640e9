// The change journal's file: entries and outcomes read back, damaged lines, rotation, and writers in
// several processes at once.
#include "app/journal.h"
#include "app/temp_folder.h"
#include "app/time_text.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Only the address is known before the change; the other fields of before stay unset. In after
// every field is given, and the empty text there is a set value, not an unknown one.
JOURNAL_CHANGE Change(const std::string& mac, const std::string& ip) {
    JOURNAL_CHANGE change;
    change.mac = mac;
    // The quotes in the name must be escaped in the JSON line and come back unchanged.
    change.name = "NVR \"front\"";
    change.model = "R-16";
    change.path = JournalPath::Multicast;
    change.before.ip = "192.0.2.10";
    change.after = {"static", ip, "255.255.255.0", "192.0.2.1", "192.0.2.1", "", "front"};
    return change;
}

// A failed write is reported but does not stop the test. The id returned is what ties later
// outcomes and undo entries to this change.
std::string Record(CJournal& journal, const JOURNAL_CHANGE& change) {
    std::string id, error;
    EXPECT_TRUE(journal.RecordWrite(change, id, error)) << error;
    return id;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Mode(const std::string& path) {
    struct stat st {};
    // A failed stat gives -1, which no permission value can equal, so a missing file fails the
    // comparison. The mask drops the file type bits.
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

TEST(Journal, WritesAreReadWithTheirLatestOutcomeOrUnknown) {
    TempFolder temp;
    // Neither of the two folder levels is made by the test, so the journal has to create both.
    const std::string folder = temp.Path() + "state/tovanix";
    CJournal journal(folder);
    const std::string first = Record(journal, Change("00:11:22:33:44:55", "192.0.2.20"));
    std::string error;
    // Two outcomes for one id: reading must report the later one, "confirmed".
    ASSERT_TRUE(journal.RecordOutcome(first, JournalOutcome::Written, error));
    ASSERT_TRUE(journal.RecordOutcome(first, JournalOutcome::Confirmed, error));
    JOURNAL_CHANGE undo = Change("00:11:22:33:44:55", "192.0.2.10");
    undo.path = JournalPath::Web;
    undo.undoes = first;
    const std::string second = Record(journal, undo); // the program died before its outcome

    // Folder and file are open to their owner alone, whatever else the journal creates them with.
    EXPECT_EQ(Mode(folder), 0700);
    EXPECT_EQ(Mode(folder + "/journal.jsonl"), 0600);
    std::vector<std::string> warnings;
    // An empty first argument sets no lower time limit, so both changes come back.
    const auto entries = journal.Read({}, &warnings);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, first);
    EXPECT_EQ(entries[0].id.size(), 16u);
    EXPECT_EQ(entries[0].state, "confirmed");
    EXPECT_EQ(entries[0].path, "multicast");
    EXPECT_EQ(entries[0].name, "NVR \"front\"");
    EXPECT_EQ(entries[0].before.ip, "192.0.2.10");
    EXPECT_FALSE(entries[0].before.mode.has_value());
    EXPECT_FALSE(entries[0].before.mask.has_value());
    // Only the after part is compared, so the empty MAC in the rebuilt change does not matter.
    EXPECT_EQ(entries[0].after, Change("", "192.0.2.20").after);
    EXPECT_EQ(entries[0].program, "tovanix");
    EXPECT_TRUE(entries[0].undoes.empty());
    EXPECT_EQ(entries[1].id, second);
    EXPECT_EQ(entries[1].state, "unknown");
    EXPECT_EQ(entries[1].undoes, first);
    EXPECT_EQ(entries[1].path, "web");

    // Unknown values are written as null, not left out.
    const std::string text = ReadFile(folder + "/journal.jsonl");
    EXPECT_NE(text.find("\"mask\":null"), std::string::npos);
    // Two writes and two outcomes make four lines: an outcome is appended as a line of its own and
    // the earlier line stays.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST(Journal, SinceLeavesOutOlderChanges) {
    TempFolder temp;
    CJournal journal(temp.Path() + "j");
    Record(journal, Change("00:11:22:33:44:01", "192.0.2.21"));
    // The limit lies 5 ms after the first change and the sleep lasts at least 10 ms, so the second
    // change falls clearly behind it. Journal times carry milliseconds, and a smaller gap could
    // put both on the same side.
    const auto middle = std::chrono::system_clock::now() + std::chrono::milliseconds(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string later = Record(journal, Change("00:11:22:33:44:02", "192.0.2.22"));
    const auto entries = journal.Read(middle);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, later);
}

// What a power cut or a stranger may leave in the file; a reader skips it and the next entry stays whole.
TEST(Journal, DamagedLinesAreSkippedWithAWarningAndNeverSwallowTheNextEntry) {
    // A complete entry with empty before and after objects and no outcome. It must survive next to
    // each kind of damage.
    const std::string good =
        R"({"id":"00000000000000aa","time":"2026-01-02T03:04:05.000Z","event":"write","mac":"00:11:22:33:44:55",)"
        R"("name":"","model":"","path":"web","before":{},"after":{},"program":"tovanix"})";
    // Warnings are counted per damaged line: the object without its fields and the array give 2,
    // while blank lines give none. The torn line has no line end, so a plain append would join the
    // next entry to it and lose both.
    struct Case {
        const char* name;
        std::string content;
        size_t warnings;
    } cases[] = {
        {"torn last line", good + "\n{\"id\":\"00000000000000bb\",\"time\":\"2026-01-02T03:0", 1},
        {"garbage between entries", "\x01\xff not json\n" + good + "\n", 1},
        {"an object that is no entry", "{\"id\":\"1\",\"event\":\"write\"}\n[1,2]\n" + good + "\n", 2},
        {"blank lines", "\n\n" + good + "\n\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        // The file is in place before the journal is used, so the new entry is appended to the
        // damaged content.
        temp.Write("journal.jsonl", c.content);
        CJournal journal(temp.Path());
        const std::string id = Record(journal, Change("00:11:22:33:44:66", "192.0.2.30"));
        std::vector<std::string> warnings;
        const auto entries = journal.Read({}, &warnings);
        EXPECT_EQ(warnings.size(), c.warnings);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].id, "00000000000000aa");
        EXPECT_EQ(entries[1].id, id);
    }
}

TEST(Journal, RotatesPastItsSizeKeepsEveryFileAndReadsThemAll) {
    TempFolder temp;
    const std::string folder = temp.Path() + "j";
    // A limit of 1000 bytes is small enough for eight entries to cause at least two rotations.
    CJournal journal(folder, 1000);
    std::vector<std::string> ids;
    for (int i = 0; i < 8; ++i)
        ids.push_back(Record(journal, Change("00:11:22:33:44:55", "192.0.2." + std::to_string(40 + i))));
    std::string error;
    // The outcome of a change in a rotated file is written to the current one.
    ASSERT_TRUE(journal.RecordOutcome(ids[0], JournalOutcome::NotSeen, error));

    size_t rotated = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        // The hyphen tells rotated files from the current journal.jsonl, which does not match this
        // prefix.
        if (name.starts_with("journal-")) {
            ++rotated;
            // The extra 400 bytes leave room for the line that takes a file past its limit.
            EXPECT_LE(item.file_size(), 1000u + 400u) << name;
        }
    }
    EXPECT_GE(rotated, 2u);
    const auto entries = journal.Read();
    // Every id must come back once and in the order of writing, across all files.
    ASSERT_EQ(entries.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(entries[i].id, ids[i]);
    // The write is in a rotated file and its outcome in a newer one, so reading has to join them
    // by id over file borders. The last change never got an outcome.
    EXPECT_EQ(entries[0].state, "not-seen");
    EXPECT_EQ(entries[7].state, "unknown");
}

TEST(Journal, AWriterFollowsTheNameWhenTheFileWasMovedAway) {
    TempFolder temp;
    const std::string folder = temp.Path() + "j";
    CJournal journal(folder);
    Record(journal, Change("00:11:22:33:44:55", "192.0.2.50"));
    // This does what a rotation by another process would do. An open descriptor follows the file
    // and not the name, so a writer that merely kept one would go on appending to the moved file.
    std::filesystem::rename(folder + "/journal.jsonl", folder + "/journal-20260101T000000.000Z.jsonl");
    const std::string id = Record(journal, Change("00:11:22:33:44:55", "192.0.2.51"));
    const std::string current = ReadFile(folder + "/journal.jsonl");
    EXPECT_NE(current.find(id), std::string::npos);
    // One line: the new entry alone. Reading still finds both, as the moved file keeps a rotated
    // file's name.
    EXPECT_EQ(std::count(current.begin(), current.end(), '\n'), 1);
    EXPECT_EQ(journal.Read().size(), 2u);
}

// Two processes, each with two threads, append at once through rotations: every line read is whole.
TEST(Journal, WritersInSeveralProcessesInterleaveWholeLines) {
    TempFolder temp;
    const std::string folder = temp.Path() + "j";
    constexpr int kPerThread = 100;
    // Each process has its own journal object, shared by its two threads, so writers compete both
    // inside a process and between processes. The 800 lines written in total pass the 16 KiB limit
    // several times.
    auto write = [&](const std::string& prefix) {
        CJournal journal(folder, 16 * 1024);
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            // The references stay valid because the threads are joined before this function
            // returns. The thread number is copied, as the loop changes it.
            threads.emplace_back([&journal, &prefix, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    JOURNAL_CHANGE change =
                        Change(prefix + std::to_string(t), "192.0.2." + std::to_string(i));
                    std::string id, error;
                    // A failure just ends the thread, because a failed check in the child would
                    // not reach the parent's test result. The missing entries show in the count
                    // below.
                    if (!journal.RecordWrite(change, id, error) ||
                        !journal.RecordOutcome(id, JournalOutcome::Written, error))
                        return;
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
    };
    // The fork comes before this test starts threads, since a child process gets only the thread
    // that called fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs neither the checks below nor the destructor of
    // its copy of the temporary folder.
    if (child == 0) {
        write("child-");
        ::_exit(0);
    }
    write("parent-");
    int status = 0;
    // Reading starts after the child has ended, when all its lines are in the file.
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    std::vector<std::string> warnings;
    const auto entries = CJournal(folder).Read({}, &warnings);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(entries.size(), size_t(4 * kPerThread));
    std::set<std::string> ids;
    for (const auto& entry : entries) {
        ids.insert(entry.id);
        EXPECT_EQ(entry.state, "written") << entry.id;
    }
    // The set drops duplicates, so equal sizes prove that no two writers made the same id.
    EXPECT_EQ(ids.size(), entries.size());
}

TEST(JournalFolder, FollowsXdgStateHomeWhenItIsAbsolute) {
    // A relative XDG_STATE_HOME counts as unset, and the folder under HOME is used in both cases.
    struct Case {
        const char* state;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/var/tmp/st", "/home/u", "/var/tmp/st/tovanix"},
        {"relative/st", "/home/u", "/home/u/.local/state/tovanix"},
        {nullptr, "/home/u", "/home/u/.local/state/tovanix"},
    };
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied because setenv may invalidate what getenv returned. Afterwards the
    // pointers only tell whether a variable was set.
    const std::string oldState = savedState ? savedState : "", oldHome = savedHome ? savedHome : "";
    for (const auto& c : cases) {
        if (c.state)
            ::setenv("XDG_STATE_HOME", c.state, 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(JournalFolder(), c.folder);
    }
    // A variable that was unset is removed again, since an empty one is not the same to the code
    // under test.
    savedState ? ::setenv("XDG_STATE_HOME", oldState.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    savedHome ? ::setenv("HOME", oldHome.c_str(), 1) : ::unsetenv("HOME");
}

TEST(TimeText, JournalTimesAreUtcWithMilliseconds) {
    using namespace std::chrono_literals;
    const auto jan2 = std::chrono::sys_days(std::chrono::year(2026) / 1 / 2);
    // Milliseconds are padded to three digits, 7 becoming 007.
    EXPECT_EQ(FormatUtcTime(jan2 + 3h + 4min + 5s + 7ms), "2026-01-02T03:04:05.007Z");
    // The stamp has no dashes or colons, the form seen in the names of rotated files.
    EXPECT_EQ(FormatUtcStamp(jan2 + 3h), "20260102T030000.000Z");
}

} // namespace
