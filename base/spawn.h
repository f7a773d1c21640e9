// Starting another program: always through posix_spawn, never through a shell, so no character of
// an argument can change what runs, and always with the environment the caller chose.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct SPAWN_REQUEST {
    // argv[0] is the program: a path, or a bare name looked up on this process's PATH.
    std::vector<std::string> argv;
    // The child's whole environment, "NAME=value" each; empty gives it none at all.
    std::vector<std::string> environment;
    // Descriptors that become the child's standard input, output and error; -1 opens /dev/null.
    int in = -1;
    int out = -1;
    int err = -1;
    // The child starts with an empty signal mask and default SIGPIPE, whatever this process set
    // (a program started for the user); otherwise it inherits both.
    bool defaultSignals = false;
};

// Starts the program; its pid, or -1 with errno set to the reason when it could not be started.
// The caller reaps it (waitpid) or hands it to ReapWhenEnded.
pid_t SpawnProgram(const SPAWN_REQUEST& request);

// This process's own environment: what a program started on the user's behalf (the browser) needs
// to reach the user's display and session.
std::vector<std::string> UserEnvironment();

// Reaps the child whenever it ends, without holding up the caller, so it never stays a zombie.
// One watcher thread of the process does it for every child handed over.
void ReapWhenEnded(pid_t pid);
