// Child processes for lab tests: argv vectors run without a shell, each in its own process group so
// everything it forks is stopped with it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int exitCode = -1; // the exit code, 128 + signal when killed, -1 when it could not run
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs argv, collects stdout and stderr, waits at most timeoutMs (then kills the group).
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs);

// Starts argv in a new process group with stdout and stderr to `logPath` (truncated; /dev/null when
// empty) and stdin from /dev/null. Returns the pid, or -1.
pid_t StartProcess(const std::vector<std::string>& argv, const std::string& logPath);

// Waits at most timeoutMs for `pid` to end; true with its exit code (as in ProcessResult).
bool WaitProcess(pid_t pid, int timeoutMs, int& exitCode);

// SIGTERM to the group, SIGKILL after graceMs, then reaps `pid`. Returns its exit code.
int StopProcess(pid_t pid, int graceMs);
