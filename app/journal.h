// The change journal: the record of every network change that Tovanix sent to a device, kept as JSON
// Lines in $XDG_STATE_HOME/tovanix/journal.jsonl (default ~/.local/state/tovanix/; folder 0700, file
// 0600).
//
// A `write` line is appended and fsync'd before the request that carries the new settings leaves the
// computer; an `outcome` line follows once the result is known (a later outcome of the same change
// replaces an earlier one: "written" after the device's answer, then "confirmed" after a search). A
// change whose program died before any outcome reads as "unknown".
//
// Several processes may write at once: each append holds an flock on journal.lock in the folder and
// writes its whole line in one call, so lines interleave but never tear. A line torn by a power cut is
// ended by the next writer before its own line, and skipped by readers with a warning. Past 10 MB the
// file is renamed journal-<UTC time>.jsonl and a new one begins; rotated files are kept, and readers
// read them all. No password, cookie or typed secret is ever part of an entry.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A device's network settings as far as they are known; a value not known is empty (null in the file).
struct JOURNAL_SETTINGS {
    std::optional<std::string> mode; // "dhcp" or "static"
    std::optional<std::string> ip;
    std::optional<std::string> mask;
    std::optional<std::string> gateway;
    std::optional<std::string> dns1;
    std::optional<std::string> dns2;
    std::optional<std::string> hostname;

    bool operator==(const JOURNAL_SETTINGS&) const = default;
};

// How a change left the computer.
enum class JournalPath { Web, Multicast };
const char* JournalPathName(JournalPath path); // "web", "multicast"

// What became of a change.
enum class JournalOutcome {
    Confirmed, // a search saw the device with its new settings
    NotSeen,   // a search after the change did not see the device at its new address
    NoAnswer,  // sent, and nothing came back
    NotSent,   // the request or command could not be sent after all
    Written,   // the device took it; no search confirmed it
};
const char* JournalOutcomeName(JournalOutcome outcome); // "confirmed", "not-seen", ...

// A change about to be sent: what the `write` line records.
struct JOURNAL_CHANGE {
    std::string mac;
    std::string name;
    std::string model;
    JournalPath path = JournalPath::Web;
    JOURNAL_SETTINGS before;
    JOURNAL_SETTINGS after;
    std::string undoes; // the id of the change this one undoes; empty for none
};

// A change as readers see it: its `write` line with the state of its latest outcome.
struct JOURNAL_ENTRY {
    std::string id;
    std::string time; // ISO 8601 UTC, as written
    std::chrono::system_clock::time_point at;
    std::string mac;
    std::string name;
    std::string model;
    std::string path; // "web" or "multicast"
    JOURNAL_SETTINGS before;
    JOURNAL_SETTINGS after;
    std::string state; // an outcome's name, or "unknown" when none was recorded
    std::string undoes;
    std::string program;
};

class CJournal {
public:
    static constexpr uint64_t kRotateAt = 10u * 1024 * 1024;

    // The journal in `folder`; the file is renamed once it holds `rotateAt` bytes or more.
    explicit CJournal(std::string folder, uint64_t rotateAt = kRotateAt);
    ~CJournal();
    CJournal(const CJournal&) = delete;
    CJournal& operator=(const CJournal&) = delete;

    const std::string& Folder() const { return m_folder; }

    // Appends the change's `write` line and flushes it to the disk; its new id in `id`. False, with
    // the reason in `error`, when the line may not be on the disk: the change must not be sent.
    bool RecordWrite(const JOURNAL_CHANGE& change, std::string& id, std::string& error);
    // Appends an `outcome` line for the change `id`.
    bool RecordOutcome(const std::string& id, JournalOutcome outcome, std::string& error);

    // Every change written at or after `since`, oldest first, from the rotated files and the current
    // one. A line that cannot be read is skipped; `warnings` (when given) receives a line about it.
    std::vector<JOURNAL_ENTRY> Read(std::chrono::system_clock::time_point since = {},
                                    std::vector<std::string>* warnings = nullptr) const;

private:
    bool Append(const std::string& line, std::string& error);
    bool OpenCurrent(std::string& error);
    bool Rotate(std::string& error);

    std::string m_folder;
    uint64_t m_rotateAt;
    std::mutex m_lock; // one append at a time within this process; flock orders the processes
    int m_fd = -1;     // the current file, reopened when the name points to another file
};

// The program named in every `write` line ("tovanix" or "tovanix-cli"); set once at start-up.
void SetJournalProgram(std::string name);
// $XDG_STATE_HOME/tovanix (an absolute XDG_STATE_HOME only), else $HOME/.local/state/tovanix.
std::string JournalFolder();
// The journal in JournalFolder(), the user's.
CJournal& UserJournal();
