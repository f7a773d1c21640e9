// cpp-httplib's server with one addition: it keeps the bytes of every request as they came off the
// wire, so that a test can see the request line, the headers in their order and the body, which the
// parsed request (a sorted header map) cannot show. It can also drop a connection unanswered.
#pragma once

#include "WireRequest.h"

#include <atomic>
#include <httplib.h>

class RecordingHttpServer : public httplib::Server {
public:
    // Both are for a route handler, on the thread that runs it.
    // The request being handled as it came off the wire.
    static WireRequest CurrentWireRequest();
    // Closes the connection of the request being handled; no answer will reach the client.
    static void DropCurrentConnection();
    // Writes bytes of the handler's own making to the connection of the request being handled;
    // false once the client has gone.
    static bool WriteToCurrentConnection(std::string_view bytes);

    // Connections accepted so far.
    int Connections() const { return m_nConnections; }

private:
    // Serves one accepted connection: the keep-alive loop of the library, over a stream that keeps
    // a copy of what the request parser reads.
    bool process_and_close_socket(socket_t sock) override;
    bool WaitForNextRequest(const class WireStream& stream) const;

    std::atomic<int> m_nConnections{0};
};
