// --log-requests: one line per received datagram, written at once, so a test can check the exact
// bytes a device heard and where:
//
//     if=eth0 local=192.0.2.10 from=192.0.2.1:14675 to=234.2.2.9 len=64 hex=5749504346...
#pragma once

#include "SimEndpoint.h"

#include <cstdio>
#include <string>

class RequestLog {
public:
    RequestLog() = default;
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Creates or truncates the file; false when it cannot be written.
    bool Open(const std::string& path);
    // Does nothing when no file is open.
    void Write(const SimDatagram& datagram);

private:
    std::FILE* m_file = nullptr;
};
