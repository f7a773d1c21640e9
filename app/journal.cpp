/*
 * Appends JSON lines to a journal file and joins them back into entries. RecordWrite and
 * RecordOutcome build a line and hand it to Append, which takes the mutex, makes the folder, takes
 * the flock, opens the current file, renames it when full, then writes and flushes. The order
 * matters: another process may rename the file until the flock is held. m_fd stays open between
 * appends and is compared with the file name at the next one. Read works from the files alone,
 * gathering `write` lines and outcomes from old to new and matching them by id.
 */
#include "app/journal.h"

#include "app/journal_json.h"
#include "app/time_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using json = nlohmann::ordered_json;
using Clock = std::chrono::system_clock;

constexpr const char* kCurrentName = "journal.jsonl";
constexpr const char* kLockName = "journal.lock";

// Returns a reference, so SetJournalProgram replaces the name in place and later `write` lines
// carry the new one.
std::string& ProgramName() {
    static std::string name = "tovanix";
    return name;
}

// Uses the errno of the moment, so call it right after the failing step, before a cleanup call
// such as close can change it.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Makes the folder and any missing parent, each private to the user; a parent that gained an entry
// is flushed so that the new folder survives a power cut.
bool MakeFolder(const std::string& folder, std::string& error) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        // stat succeeded and set no error, so the reason that SystemError prints is set by hand.
        errno = ENOTDIR;
        error = SystemError("cannot use the folder", folder);
        return false;
    }
    const std::filesystem::path path(folder);
    const std::string parent = path.parent_path().string();
    // Works upwards until a folder exists: for "/a/b/c" with just "/a" present, "/a/b" is made
    // first. The comparison with `folder` ends the recursion at the root, which is its own parent.
    if (!parent.empty() && parent != folder && !MakeFolder(parent, error))
        return false;
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = SystemError("cannot create the folder", folder);
        return false;
    }
    if (!parent.empty()) {
        const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A parent that cannot be opened for reading does not stop the new folder from being used.
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return true;
}

// Flushing a file does not ensure that its name is on the disk; the folder that holds the name
// needs its own fsync after a create or rename.
bool SyncFolder(const std::string& folder, std::string& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        error = SystemError("cannot flush the folder", folder);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// Eight random bytes written as 16 hex digits, high half first: 0x3f gives "3f". Outcomes are
// matched to their change by this text.
std::string NewId() {
    uint8_t bytes[8] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += size_t(n);
        else if (errno != EINTR)
            break;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (uint8_t b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    return id;
}

// A missing name, a null and a value of another type all give nothing, so a null in the file reads
// back as an unset value.
std::optional<std::string> OptionalText(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::string Text(const json& object, const char* name) {
    return OptionalText(object, name).value_or("");
}

JOURNAL_SETTINGS SettingsFrom(const json& object) {
    JOURNAL_SETTINGS s;
    // An entry without `before` or `after` arrives here as null and gets settings with no value
    // set.
    if (!object.is_object())
        return s;
    s.mode = OptionalText(object, "mode");
    s.ip = OptionalText(object, "ip");
    s.mask = OptionalText(object, "mask");
    s.gateway = OptionalText(object, "gateway");
    s.dns1 = OptionalText(object, "dns1");
    s.dns2 = OptionalText(object, "dns2");
    s.hostname = OptionalText(object, "hostname");
    return s;
}

// An entry's time as written ("2026-12-16T11:06:35.123Z"), to the millisecond.
std::optional<Clock::time_point> EntryTime(const std::string& text) {
    int64_t ms = 0;
    if (!ParseTimeText(text, ms))
        return std::nullopt;
    const size_t dot = text.find('.');
    int scale = 100;
    // Adds the fraction digit by digit: ".123" adds 100, 20 and 3, and ".5" adds 500. The scale
    // reaches 0 after three digits, so finer ones are ignored.
    for (size_t i = dot + 1; dot != std::string::npos && i < text.size() && scale > 0; ++i, scale /= 10) {
        if (text[i] < '0' || text[i] > '9')
            break;
        ms += (text[i] - '0') * scale;
    }
    return Clock::time_point(std::chrono::milliseconds(ms));
}

// Holds the journal's flock for one append or rotation.
class CFileLock {
public:
    explicit CFileLock(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~CFileLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    // A copy would close the same descriptor a second time.
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A write may take just part of the bytes, so the loop goes on from `done` until nothing is left.
// A result of 0 counts as failure, or the loop might not end.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

const char* JournalPathName(JournalPath path) {
    return path == JournalPath::Web ? "web" : "multicast";
}

const char* JournalOutcomeName(JournalOutcome outcome) {
    switch (outcome) {
    case JournalOutcome::Confirmed:
        return "confirmed";
    case JournalOutcome::NotSeen:
        return "not-seen";
    case JournalOutcome::NoAnswer:
        return "no-answer";
    case JournalOutcome::NotSent:
        return "not-sent";
    case JournalOutcome::Written:
        return "written";
    }
    // Reached just for a value outside the enumerators.
    return "written";
}

CJournal::CJournal(std::string folder, uint64_t rotateAt)
    : m_folder(std::move(folder)), m_rotateAt(rotateAt) {
    // "/x//" becomes "/x", while the root keeps its one slash.
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
}

CJournal::~CJournal() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Makes m_fd the file that the name points to now. Call it with the flock held, or the file may be
// renamed between the check and the write.
bool CJournal::OpenCurrent(std::string& error) {
    const std::string path = m_folder + "/" + kCurrentName;
    struct stat named {};
    const bool exists = ::stat(path.c_str(), &named) == 0;
    if (m_fd >= 0) {
        struct stat open {};
        // Another process rotated the file (or someone moved it): write where the name points now.
        if (exists && ::fstat(m_fd, &open) == 0 && open.st_ino == named.st_ino && open.st_dev == named.st_dev)
            return true;
        ::close(m_fd);
        m_fd = -1;
    }
    // Read as well as append: the last byte tells whether a line was left unfinished.
    m_fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        error = SystemError("cannot open", path);
        return false;
    }
    // A file that was just created needs its folder entry flushed as well; for an existing one
    // that is not needed.
    return exists || SyncFolder(m_folder, error);
}

// Moves the full file aside and starts a new one. Append calls it with the mutex and the flock
// held, which keeps other writers from using the old name meanwhile.
bool CJournal::Rotate(std::string& error) {
    const std::string path = m_folder + "/" + kCurrentName;
    const std::string stamp = FormatUtcStamp(Clock::now());
    std::string target = m_folder + "/journal-" + stamp + ".jsonl";
    struct stat st {};
    // rename would replace an existing file without a word, so a free name is looked for first:
    // the plain stamp, then "-1", "-2" and so on.
    for (int n = 1; ::stat(target.c_str(), &st) == 0; ++n)
        target = m_folder + "/journal-" + stamp + "-" + std::to_string(n) + ".jsonl";
    if (::rename(path.c_str(), target.c_str()) != 0) {
        error = SystemError("cannot rename", path);
        return false;
    }
    if (!SyncFolder(m_folder, error))
        return false;
    // The name no longer exists, so OpenCurrent closes the descriptor of the renamed file and
    // creates an empty one.
    return OpenCurrent(error);
}

bool CJournal::Append(const std::string& line, std::string& error) {
    std::lock_guard lock(m_lock);
    if (!MakeFolder(m_folder, error))
        return false;
    // The lock is on a file of its own because the journal is renamed on rotation: a lock on it
    // would move away with the old file. The folder must exist by now, as the lock file is created
    // in it.
    CFileLock fileLock(m_folder + "/" + kLockName);
    if (!fileLock.Held()) {
        error = SystemError("cannot lock", m_folder + "/" + kLockName);
        return false;
    }
    if (!OpenCurrent(error))
        return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        error = SystemError("cannot read the size of", m_folder + "/" + kCurrentName);
        return false;
    }
    // The size is tested before the new line is added, so a file can pass the limit by its last
    // line: with a limit of 100, 90 bytes plus a line of 30 make 120, and the next append rotates.
    if (uint64_t(st.st_size) >= m_rotateAt) {
        // `st` is read again since the check of the last byte below must look at the new file, not
        // the renamed one.
        if (!Rotate(error) || ::fstat(m_fd, &st) != 0)
            return false;
    }
    std::string bytes;
    char last = '\n';
    // A line left unfinished (a power cut during a write) is ended first, so that it cannot take
    // this entry with it when it is read.
    if (st.st_size > 0 && ::pread(m_fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        bytes = "\n";
    bytes += line;
    bytes += '\n';
    if (!WriteAll(m_fd, bytes) || ::fsync(m_fd) != 0) {
        error = SystemError("cannot write", m_folder + "/" + kCurrentName);
        return false;
    }
    return true;
}

bool CJournal::RecordWrite(const JOURNAL_CHANGE& change, std::string& id, std::string& error) {
    const std::string newId = NewId();
    json line = {{"id", newId},
                 {"time", FormatUtcTime(Clock::now())},
                 {"event", "write"},
                 {"mac", change.mac},
                 {"name", change.name},
                 {"model", change.model},
                 {"path", JournalPathName(change.path)},
                 {"before", JournalSettingsJson(change.before)},
                 {"after", JournalSettingsJson(change.after)},
                 {"program", ProgramName()}};
    if (!change.undoes.empty())
        line["undoes"] = change.undoes;
    // An indent of -1 keeps the object on one line, and line breaks inside texts are escaped, so
    // one entry stays one line. Invalid UTF-8 is replaced; the default handler would throw.
    if (!Append(line.dump(-1, ' ', false, json::error_handler_t::replace), error))
        return false;
    // Set after the append has succeeded, so on failure the caller's `id` is unchanged.
    id = newId;
    return true;
}

// The id is not looked up: an outcome without a matching `write` line is stored, but Read shows no
// entry for it.
bool CJournal::RecordOutcome(const std::string& id, JournalOutcome outcome, std::string& error) {
    const json line = {{"id", id},
                       {"time", FormatUtcTime(Clock::now())},
                       {"event", "outcome"},
                       {"state", JournalOutcomeName(outcome)}};
    return Append(line.dump(-1, ' ', false, json::error_handler_t::replace), error);
}

std::vector<JOURNAL_ENTRY> CJournal::Read(Clock::time_point since, std::vector<std::string>* warnings) const {
    // Rotated files first, in the order of their names (their times), then the current one.
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty walk instead of an
    // exception.
    for (const auto& item : std::filesystem::directory_iterator(m_folder, ec)) {
        const std::string name = item.path().filename().string();
        // The hyphen keeps "journal.jsonl" out of this list; it is added after the sort, as the
        // newest.
        if (name.starts_with("journal-") && name.ends_with(".jsonl"))
            files.push_back(item.path().string());
    }
    // By time, and files renamed within the same millisecond ("...Z.jsonl", "...Z-1.jsonl") in turn.
    const auto order = [](const std::string& path) {
        const std::string name = std::filesystem::path(path).stem().string();
        const size_t z = name.rfind('Z');
        const std::string turn = z == std::string::npos ? "" : name.substr(z + 1);
        // Splits a name at its last 'Z' into stamp and number; without a number it is 0. "Z-10"
        // thus follows "Z-2", where comparing the texts would put it first.
        return std::make_pair(name.substr(0, z), turn.size() > 1 ? std::atol(turn.c_str() + 1) : 0L);
    };
    std::sort(files.begin(), files.end(),
              [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
    files.push_back(m_folder + "/" + kCurrentName);

    std::vector<JOURNAL_ENTRY> entries;
    std::map<std::string, std::string> outcomes;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string text;
        size_t number = 0;
        while (std::getline(in, text)) {
            ++number;
            if (text.empty())
                continue;
            // With exceptions off, a torn line gives a discarded value. That is not an object, so
            // its event and id are empty and the line is skipped below.
            const json line = json::parse(text, nullptr, false);
            const std::string event = line.is_object() ? Text(line, "event") : "";
            const std::string id = line.is_object() ? Text(line, "id") : "";
            std::optional<Clock::time_point> at;
            if (event == "write")
                at = EntryTime(Text(line, "time"));
            const bool readable = !id.empty() && ((event == "write" && at && !Text(line, "mac").empty()) ||
                                                  (event == "outcome" && !Text(line, "state").empty()));
            if (!readable) {
                if (warnings)
                    warnings->push_back(file + " line " + std::to_string(number) +
                                        ": not a journal entry, skipped");
                continue;
            }
            if (event == "outcome") {
                // A later line overwrites an earlier one, which is right because the files are
                // read from old to new.
                outcomes[id] = Text(line, "state");
                continue;
            }
            JOURNAL_ENTRY entry;
            entry.id = id;
            entry.time = Text(line, "time");
            // `readable` has already made sure that a `write` line has a time.
            entry.at = *at;
            entry.mac = Text(line, "mac");
            entry.name = Text(line, "name");
            entry.model = Text(line, "model");
            entry.path = Text(line, "path");
            entry.before = SettingsFrom(line.value("before", json()));
            entry.after = SettingsFrom(line.value("after", json()));
            entry.undoes = Text(line, "undoes");
            entry.program = Text(line, "program");
            entries.push_back(std::move(entry));
        }
    }
    std::vector<JOURNAL_ENTRY> out;
    for (auto& entry : entries) {
        if (entry.at < since)
            continue;
        // Joined after the last file is read, since a rotation can put an outcome in a later file
        // than its change.
        const auto outcome = outcomes.find(entry.id);
        entry.state = outcome == outcomes.end() ? "unknown" : outcome->second;
        out.push_back(std::move(entry));
    }
    // A line's time is taken before Append waits for the locks, so lines of two writers can stand
    // out of order. Entries with equal times keep their order in the files.
    std::stable_sort(out.begin(), out.end(),
                     [](const JOURNAL_ENTRY& a, const JOURNAL_ENTRY& b) { return a.at < b.at; });
    return out;
}

void SetJournalProgram(std::string name) {
    ProgramName() = std::move(name);
}

std::string JournalFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/tovanix";
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        // Without HOME, the user's entry in the password database gives the folder, and "/" is the
        // last resort.
        const passwd* user = ::getpwuid(::getuid());
        home = user && user->pw_dir ? user->pw_dir : "/";
    }
    return std::string(home) + "/.local/state/tovanix";
}

CJournal& UserJournal() {
    // One journal per folder, kept for the process: a caller may still hold one when the
    // environment names another folder (tests give each case its own).
    static std::mutex lock;
    // The map is not destroyed at exit, so a reference from here stays valid while other static
    // objects are torn down.
    static auto* journals = new std::map<std::string, std::unique_ptr<CJournal>>;
    const std::string folder = JournalFolder();
    std::lock_guard guard(lock);
    // A new folder gets an empty slot here, filled just below; the guard keeps two threads from
    // both filling it.
    auto& journal = (*journals)[folder];
    if (!journal)
        journal = std::make_unique<CJournal>(folder);
    return *journal;
}
