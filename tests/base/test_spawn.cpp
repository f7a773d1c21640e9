// Starting a program: arguments reach it as they are, with no shell between, it sees exactly the
// environment given, and a program that is not there is a clean failure.
#include "base/spawn.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the request with its standard output on a pipe; what it wrote, and its exit status.
std::string RunAndRead(SPAWN_REQUEST request, int& status) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return "no pipe";
    request.out = fds[1];
    const pid_t pid = SpawnProgram(request);
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return out;
}

TEST(SpawnProgram, ArgumentsAndEnvironmentArriveExactlyAsGiven) {
    const struct {
        const char* name;
        SPAWN_REQUEST request;
        std::string expected;
    } rows[] = {
        {"shell syntax stays text",
         {{"/usr/bin/printf", "%s|", "a b;$(touch x)`y`", "*"}, {}},
         "a b;$(touch x)`y`|*|"},
        {"only the given environment", {{"/usr/bin/env"}, {"ONLY=this one"}}, "ONLY=this one\n"},
        {"an empty environment", {{"/usr/bin/env"}, {}}, ""},
        {"a bare name is found on PATH", {{"printf", "%s", "found"}, {}}, "found"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int status = 0;
        EXPECT_EQ(RunAndRead(row.request, status), row.expected);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST(SpawnProgram, AMissingProgramIsAFailureWithItsReason) {
    for (const char* program : {"/nonexistent/tovanix-none", "tovanix-no-such-program"}) {
        SCOPED_TRACE(program);
        errno = 0;
        EXPECT_EQ(SpawnProgram({{program}, {}}), -1);
        EXPECT_EQ(errno, ENOENT);
    }
    EXPECT_EQ(SpawnProgram({}), -1);
}

} // namespace
