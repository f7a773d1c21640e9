// Result codes of the device web client. Plain signed integers, shared by the HTTP transport, the
// CGI calls and everything that shows their outcome.
#pragma once

#include <string>

constexpr int CGI_OK = 0;           // answered with status 200 or 302 (and the operation's own test passed)
constexpr int CGI_ERROR = -1;       // no connection, a transport failure, any other status
constexpr int CGI_TIMEOUT = -2;     // a step waited 5 s without progress, or the session's deadline passed
constexpr int CGI_CANCELLED = -3;   // the user cancelled the session (Cancel); nothing to report
constexpr int CGI_NOT_FOUND = -101; // status 404
constexpr int CGI_UNAUTHORIZED = -301; // status 401, or the login sent back to the login page

// A result for people: what went wrong in words where the code has a plain meaning, else the code.
inline std::string CgiResultText(int code) {
    switch (code) {
    case CGI_TIMEOUT:
        return "timed out";
    case CGI_CANCELLED:
        return "cancelled";
    case CGI_NOT_FOUND:
        return "page not found (404)";
    case CGI_UNAUTHORIZED:
        return "login refused (401)";
    default:
        return "code " + std::to_string(code);
    }
}
