// The programs' side of tovanix-capture: finds the helper, starts it on the adapters of a pass,
// learns by trying which captures opened, and hands out the datagrams it captured. A session lives
// for one search pass or one command run; it ends the helper by closing the helper's input.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

class CCaptureSession {
public:
    // How long the helper may take to report its captures before the session gives up on it.
    static constexpr int kStartTimeoutMs = 3000;

    CCaptureSession() = default;
    ~CCaptureSession();
    CCaptureSession(const CCaptureSession&) = delete;
    CCaptureSession& operator=(const CCaptureSession&) = delete;

    // The helper beside the running program, else in ../libexec/tovanix/ from its folder; empty
    // when neither is an executable file.
    static std::string FindHelper();

    // Starts `helper` (FindHelper when empty) on these adapters and waits until it has tried them.
    // True when at least one capture opened.
    bool Start(const std::vector<std::string>& adapters, const std::string& helper = {});
    bool IsRunning() const { return m_pid > 0; }
    const std::vector<std::string>& OpenedAdapters() const { return m_opened; }
    // Why the helper could not be used, or why an adapter's capture did not open ("adapter: reason").
    const std::vector<std::string>& Failures() const { return m_failures; }
    // Readable when the helper has written something; -1 when not running.
    int Fd() const { return m_out; }

    struct Datagram {
        sockaddr_in from{};
        in_addr_t destination = 0;
        std::string adapter;
        size_t length = 0; // payload bytes copied into the caller's buffer (cut to its size)
    };
    // The next captured datagram without blocking; its payload goes into `buffer`. False when no
    // whole one is waiting (or the helper ended).
    bool Next(std::span<uint8_t> buffer, Datagram& out);
    // A whole record has been read from the helper and waits for Next.
    bool HasWaiting() const;

    // Closes the helper's input, reads what it still writes (its statistics) and waits for it to
    // end; a helper that does not end within a second is killed.
    void Stop();
    // What the helper's captures counted, known after Stop.
    uint64_t Received() const { return m_received; }
    uint64_t Dropped() const { return m_dropped; }

private:
    bool Fill(int timeoutMs);
    void Reap(bool force);

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_ended = false;
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_failures;
    uint64_t m_received = 0;
    uint64_t m_dropped = 0;
};
