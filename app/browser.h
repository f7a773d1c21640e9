// Starting the desktop's default browser on a web address.
#pragma once

#include <string>
#include <sys/types.h>

// Starts "xdg-open" (found on PATH) with the URL as its one argument, with no shell in between, so
// no character of the URL can change what runs. The child is reaped in the background and never
// left as a zombie. Returns its pid, or -1 when it could not be started.
pid_t LaunchBrowser(const std::string& url);
