#include "app/browser.h"

#include "base/spawn.h"

#include <unistd.h>

pid_t LaunchBrowser(const std::string& url) {
    SPAWN_REQUEST request;
    request.argv = {"xdg-open", url};
    // The browser runs for the user: it needs the display and session variables of the user's own
    // environment, and this program's standard streams as they are.
    request.environment = UserEnvironment();
    request.in = STDIN_FILENO;
    request.out = STDOUT_FILENO;
    request.err = STDERR_FILENO;
    request.defaultSignals = true;
    const pid_t pid = SpawnProgram(request);
    // xdg-open may live as long as the browser it starts: it is reaped whenever it ends.
    if (pid > 0)
        ReapWhenEnded(pid);
    return pid;
}
