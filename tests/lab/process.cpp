/*
 * Runs and stops child processes in groups of their own, so a single kill(-pid) reaches a command
 * and whatever stayed in its group. Both functions that launch something build their redirections
 * as FileActions and hand them to Spawn, which adds the signal and group settings. RunProcess
 * collects output and reaps by itself; a pid from StartProcess has to go to WaitProcess or
 * StopProcess later. The order peek, kill, reap matters: HasEnded leaves a zombie, and while it
 * exists its pid, and so its group id, cannot be reused.
 */
#include "lab/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A process killed by SIGKILL (9) yields 128 + 9 = 137, so it looks the same as a plain exit with
// 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// The child starts with default signal handling and an empty mask, whatever the test process set,
// in a process group of its own.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&m_attr);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, so without this reset a child of a test
        // that ignores SIGTERM would not react to StopProcess until SIGKILL.
        for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
            sigaddset(&defaults, sig);
        posix_spawnattr_setsigmask(&m_attr, &none);
        posix_spawnattr_setsigdefault(&m_attr, &defaults);
        // Group 0 means a new group whose id equals the child's pid, which is what lets the
        // callers signal it as -pid.
        posix_spawnattr_setpgroup(&m_attr, 0);
        posix_spawnattr_setflags(&m_attr,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* Get() const { return &m_attr; }

private:
    posix_spawnattr_t m_attr;
};

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

pid_t Spawn(const std::vector<std::string>& argv, FileActions& actions) {
    if (argv.empty())
        return -1;
    // The pointers borrow from argv, which outlives the call; exec needs the array to end in a
    // null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    SpawnAttributes attributes;
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions.Get(), attributes.Get(), args.data(), environ) != 0)
        return -1;
    return pid;
}

// True once `pid` has ended, without reaping it, so its process group id stays reserved.
bool HasEnded(pid_t pid) {
    // With WNOHANG, waitid also returns 0 when the child is still running; the zeroed si_pid then
    // differs from pid and tells the two cases apart.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return ExitCodeOf(status);
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs) {
    ProcessResult result;
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the child from inheriting the original pipe ends; the dup2 copies on 1
    // and 2 lose that flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), outPipe[1], 1);
    posix_spawn_file_actions_adddup2(actions.Get(), errPipe[1], 2);
    const pid_t pid = Spawn(argv, actions);
    // The parent has to drop its write ends, or read would never report end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A daemon the command leaves behind may hold the pipes open: once the command itself has ended,
    // its output is read for a short while more and not until end of file.
    constexpr auto kDrainAfterExit = std::chrono::milliseconds(300);
    Clock::time_point drainUntil = Clock::time_point::max();
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto now = Clock::now();
        if (now >= deadline) {
            result.timedOut = true;
            break;
        }
        if (now >= drainUntil)
            break;
        if (drainUntil == Clock::time_point::max() && HasEnded(pid))
            drainUntil = now + kDrainAfterExit;
        // The 50 ms limit brings the loop back to the deadline and exit checks even when the
        // command prints nothing.
        if (poll(fds, 2, 50) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors and sets their revents to 0, so the other pipe
                // goes on being read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds) {
        if (p.fd >= 0)
            close(p.fd);
    }
    if (result.timedOut) {
        kill(-pid, SIGKILL);
        Reap(pid);
        result.exitCode = -1;
        return result;
    }
    result.exitCode = Reap(pid);
    return result;
}

pid_t StartProcess(const std::vector<std::string>& argv, const std::string& logPath) {
    FileActions actions;
    const std::string target = logPath.empty() ? "/dev/null" : logPath;
    posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.Get(), 1, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing one open file gives stdout and stderr a common offset, so neither overwrites the
    // other's text.
    posix_spawn_file_actions_adddup2(actions.Get(), 1, 2);
    return Spawn(argv, actions);
}

bool WaitProcess(pid_t pid, int timeoutMs, int& exitCode) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            exitCode = ExitCodeOf(status);
            return true;
        }
        if (r < 0 && errno != EINTR)
            return false;
        // The deadline is tested after waitpid, so a timeout of 0 still notices a process that has
        // already ended.
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int StopProcess(pid_t pid, int graceMs) {
    kill(-pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(graceMs);
    while (!HasEnded(pid) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The leader is unreaped here, so the group id still names only our processes: whatever of the
    // group is left (children that ignored SIGTERM) goes too.
    kill(-pid, SIGKILL);
    return Reap(pid);
}
