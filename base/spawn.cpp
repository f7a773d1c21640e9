/*
 * Starts programs through posix_spawn and reaps them without blocking the caller. SpawnProgram
 * turns a request into argument arrays, file actions and signal attributes. A pid handed to
 * ReapWhenEnded goes to one process-wide CReaper, which lists it with its pidfd and wakes a
 * watcher thread through an eventfd. A mutex guards the list: callers append to it, and the thread
 * removes a child once it is reaped.
 */
#include "base/spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <stop_token>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The pointers lead into `texts`, which must stay alive and unchanged until the spawn call
// returns. The closing null ends the array, so an empty list still gives a valid array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Only records the action; the child carries it out before the program starts.
void Redirect(posix_spawn_file_actions_t& actions, int fd, int target, int nullFlags) {
    if (fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd, target);
    else
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", nullFlags, 0);
}

// Watches the children handed over, each by its pidfd, and reaps each as it ends. Its thread is
// woken by an eventfd when a child is added and when the process ends, so it never polls by time.
class CReaper {
public:
    // Without an eventfd no thread starts, and Add then refuses every child.
    CReaper() : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (m_wake >= 0)
            m_thread = std::jthread([this](std::stop_token stop) { Watch(stop); });
    }
    ~CReaper() {
        // The stop is requested before the wake, so the woken thread finds it. The other way
        // round, it could drain the wake and block in poll again. The descriptors are closed only
        // after the join, when nothing polls them.
        m_thread.request_stop();
        Wake();
        if (m_thread.joinable())
            m_thread.join();
        for (const auto& [pid, fd] : m_children)
            close(fd);
        if (m_wake >= 0)
            close(m_wake);
    }

    bool Add(pid_t pid) {
        // Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0 || m_wake < 0) {
            if (fd >= 0)
                close(fd);
            return false;
        }
        {
            // The child is listed before the wake, so the pass that follows the wake finds it in
            // its copy.
            std::lock_guard lock(m_lock);
            m_children.emplace_back(pid, fd);
        }
        Wake();
        return true;
    }

private:
    void Wake() const {
        if (m_wake >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
        }
    }

    void Watch(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            std::vector<pollfd> fds{{m_wake, POLLIN, 0}};
            std::vector<std::pair<pid_t, int>> children;
            {
                // The thread polls a copy, so Add never waits for the lock while poll blocks.
                std::lock_guard lock(m_lock);
                children = m_children;
            }
            for (const auto& [pid, fd] : children)
                fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            // Resets the counter, or poll would return at once forever. The eventfd is
            // non-blocking, so this read also returns when only a child woke the poll.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = read(m_wake, &count, sizeof count);
            for (size_t i = 1; i < fds.size(); ++i) {
                if ((fds[i].revents & POLLIN) == 0)
                    continue;
                // Entry 0 of `fds` is the eventfd, so entry i belongs to child i - 1 of the copy.
                const auto [pid, fd] = children[i - 1];
                int status = 0;
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                close(fd);
                std::lock_guard lock(m_lock);
                // Removed by value, because earlier removals in this loop shift the positions in
                // m_children away from those in the copy.
                std::erase(m_children, std::make_pair(pid, fd));
            }
        }
    }

    const int m_wake;
    std::mutex m_lock;
    std::vector<std::pair<pid_t, int>> m_children;
    std::jthread m_thread;
};

} // namespace

pid_t SpawnProgram(const SPAWN_REQUEST& request) {
    if (request.argv.empty())
        return -1;
    // Copies, because posix_spawn takes pointers to non-const characters and the request is const.
    std::vector<std::string> argvTexts = request.argv;
    std::vector<std::string> envTexts = request.environment;
    const std::vector<char*> argv = Pointers(argvTexts);
    const std::vector<char*> envp = Pointers(envTexts);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    Redirect(actions, request.in, STDIN_FILENO, O_RDONLY);
    Redirect(actions, request.out, STDOUT_FILENO, O_WRONLY);
    Redirect(actions, request.err, STDERR_FILENO, O_WRONLY);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    if (request.defaultSignals) {
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        // The mask and the default set take effect only through these flags.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    pid_t pid = -1;
    // "browser" is searched on PATH, while "./browser" and "/usr/bin/browser" contain a slash and
    // are used as they stand.
    const bool bare = request.argv.front().find('/') == std::string::npos;
    const int rc = bare ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data())
                        : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawn returns its error instead of setting errno. It is stored after the destroy
        // calls, so they cannot overwrite it.
        errno = rc;
        return -1;
    }
    return pid;
}

std::vector<std::string> UserEnvironment() {
    std::vector<std::string> environment;
    // `environ` itself can be null, for example after clearenv().
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

void ReapWhenEnded(pid_t pid) {
    // Made with the first child and ended with the process: its thread is joined at exit.
    static CReaper reaper;
    if (!reaper.Add(pid)) {
        // No pidfd to watch (an old kernel): the child is reaped when it has already ended, and
        // otherwise left to the end of this process.
        int status = 0;
        waitpid(pid, &status, WNOHANG);
    }
}
