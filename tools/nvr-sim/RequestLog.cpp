/*
 * Writes each datagram as one line of text, with its bytes taken from the redacted copy, which has
 * the same length as the original, so len and hex agree.
 */
#include "RequestLog.h"

#include "CommandResponder.h"

#include <arpa/inet.h>

RequestLog::~RequestLog() {
    if (m_file)
        std::fclose(m_file);
}

bool RequestLog::Open(const std::string& path) {
    // The "e" opens the file close-on-exec, so a program started from this process does not
    // inherit it.
    m_file = std::fopen(path.c_str(), "we");
    return m_file != nullptr;
}

void RequestLog::Write(const SimDatagram& d) {
    if (!m_file)
        return;
    char local[INET_ADDRSTRLEN] = {}, from[INET_ADDRSTRLEN] = {}, to[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &d.adapter.address, local, sizeof local);
    ::inet_ntop(AF_INET, &d.from.sin_addr, from, sizeof from);
    ::inet_ntop(AF_INET, &d.to, to, sizeof to);
    std::fprintf(m_file, "if=%s local=%s from=%s:%u to=%s len=%zu hex=",
                 d.adapter.name.empty() ? "?" : d.adapter.name.c_str(), local, from, ntohs(d.from.sin_port),
                 to, d.bytes.size());
    for (uint8_t b : CommandResponder::Redacted(d.bytes))
        std::fprintf(m_file, "%02x", b);
    std::fputc('\n', m_file);
    // Flushed per line, so a reader sees it while the simulator still runs.
    std::fflush(m_file);
}
