/*
 * Runs a capture helper as a child process and turns the record stream on its output into
 * datagrams. Start spawns it on two pipes and reads its adapter reports up to Ready; Next then
 * parses m_buffer and calls Fill when no whole record is left; Stop closes the input, drains the
 * output and reaps the process. Bytes before m_start are consumed, and m_ended means that nothing
 * more is read, though records already buffered can still be taken. Nothing here is locked, so
 * calls on one session must not overlap.
 */
#include "discovery/CCaptureSession.h"

#include "base/spawn.h"
#include "capture/capture_record.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A pipe large enough for a burst of answers while the reader is busy elsewhere; an unprivileged
// process may ask for up to the kernel's pipe-max-size (1 MiB by default).
constexpr int kPipeSize = 1 << 20;
constexpr size_t kReadChunk = 64 * 1024;
// How long a helper asked to end may take before it is killed.
constexpr int kReapWaitMs = 500;

std::string ProgramFolder() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path silently and adds no terminator, so a result that fills all 4096
    // bytes is treated as cut and refused.
    if (n <= 0 || static_cast<size_t>(n) >= path.size())
        return {};
    std::string text(path.data(), static_cast<size_t>(n));
    const size_t slash = text.rfind('/');
    // The slash is kept so that callers can append a name directly: "/usr/bin/app" gives
    // "/usr/bin/".
    return slash == std::string::npos ? std::string{} : text.substr(0, slash + 1);
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    // The regular-file test is needed because access with X_OK also succeeds on a directory that
    // may be searched.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

uint32_t Read32(std::span<const uint8_t> bytes, size_t offset) {
    // Big-endian: the bytes 00 00 01 02 give 258. The caller must make sure that four bytes exist
    // at the offset.
    return static_cast<uint32_t>(bytes[offset]) << 24 | static_cast<uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

} // namespace

CCaptureSession::~CCaptureSession() {
    Stop();
}

std::string CCaptureSession::FindHelper() {
    const std::string folder = ProgramFolder();
    if (folder.empty())
        return {};
    for (const std::string& candidate :
         {folder + "tovanix-capture", folder + "../libexec/tovanix/tovanix-capture"})
        if (IsExecutableFile(candidate))
            return candidate;
    return {};
}

bool CCaptureSession::Start(const std::vector<std::string>& adapters, const std::string& helper) {
    // Must come before the counters are reset, because stopping a previous helper adds its
    // statistics to them.
    Stop();
    m_opened.clear();
    m_failures.clear();
    m_received = m_dropped = 0;
    const std::string path = helper.empty() ? FindHelper() : helper;
    if (path.empty()) {
        m_failures.emplace_back("tovanix-capture is not installed");
        return false;
    }
    if (adapters.empty())
        return false;

    int input[2], output[2];
    // Close-on-exec keeps these ends out of other child processes. A stray copy of the input's
    // write end would keep the helper from seeing its input close.
    if (pipe2(input, O_CLOEXEC) != 0)
        return false;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return false;
    }
    fcntl(output[0], F_SETPIPE_SZ, kPipeSize);

    SPAWN_REQUEST request;
    request.argv = {path};
    request.argv.insert(request.argv.end(), adapters.begin(), adapters.end());
    // The helper needs nothing from the environment, and a capability-holding program should not be
    // handed one that could steer its libraries.
    request.in = input[0];
    request.out = output[1];
    const pid_t pid = SpawnProgram(request);
    // Saved at once, since the close calls below may change errno before the failure text is made.
    const int reason = errno;
    close(input[0]);
    // The parent must give up its copy of the write end, or read would never report end of file
    // after the helper exits.
    close(output[1]);
    if (pid < 0) {
        close(input[1]);
        close(output[0]);
        m_failures.push_back(path + ": " + std::strerror(reason));
        return false;
    }
    m_pid = pid;
    m_in = input[1];
    m_out = output[0];
    m_ended = false;
    // Fill(0) reads without polling first, so an empty pipe has to return EAGAIN instead of
    // blocking Next.
    fcntl(m_out, F_SETFL, fcntl(m_out, F_GETFL) | O_NONBLOCK);

    // The helper reports every adapter and then Ready; datagrams may follow at once and are kept.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // Counts the report bytes already parsed, while m_start stays 0 until Ready. Fill therefore
    // moves nothing in the buffer during this loop, and the offset stays valid.
    size_t scan = 0;
    for (;;) {
        capture::Record record;
        size_t used = 0;
        const auto bytes = std::span<const uint8_t>(m_buffer).subspan(m_start + scan);
        const auto result = capture::ReadRecord(bytes, record, used);
        if (result == capture::ReadResult::Malformed)
            break;
        if (result == capture::ReadResult::Record) {
            if (record.kind == capture::RecordKind::Ready) {
                // Drop the adapter reports (they lie before any datagram) so Next sees datagrams only.
                m_start += scan + used;
                if (!m_opened.empty())
                    return true;
                Stop();
                return false;
            }
            if (record.kind == capture::RecordKind::Opened)
                m_opened.push_back(record.adapter);
            else if (record.kind == capture::RecordKind::Failed)
                m_failures.push_back(record.adapter + ": " +
                                     std::string(record.data.begin(), record.data.end()));
            scan += used;
            continue;
        }
        // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not 0, which would end the
        // loop early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || m_ended || !Fill(static_cast<int>(left)))
            break;
    }
    if (m_failures.empty())
        m_failures.push_back(path + " did not start");
    Stop();
    // Stop leaves this list alone, so adapters reported before the start failed are removed here.
    m_opened.clear();
    return false;
}

bool CCaptureSession::Fill(int timeoutMs) {
    if (m_out < 0 || m_ended)
        return false;
    pollfd p{m_out, POLLIN, 0};
    if (timeoutMs > 0 && poll(&p, 1, timeoutMs) <= 0)
        return false;
    // Consumed bytes are dropped cheaply when nothing follows them; otherwise the rest is moved
    // forward only once more than 64 KiB are consumed, which avoids a move on every read.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > kReadChunk) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    const size_t old = m_buffer.size();
    m_buffer.resize(old + kReadChunk);
    const ssize_t n = read(m_out, m_buffer.data() + old, kReadChunk);
    m_buffer.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    // Zero bytes means the helper's output is closed. EAGAIN and EINTR only mean nothing was read
    // this time, so the session goes on.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        m_ended = true;
    return n > 0;
}

bool CCaptureSession::Next(std::span<uint8_t> buffer, Datagram& out) {
    // m_pid stays set until Stop, so datagrams buffered before the helper ended are still
    // delivered.
    if (m_pid <= 0)
        return false;
    for (;;) {
        capture::Record record;
        size_t used = 0;
        const auto result =
            capture::ReadRecord(std::span<const uint8_t>(m_buffer).subspan(m_start), record, used);
        if (result == capture::ReadResult::Malformed) {
            // A helper that writes nonsense is not trusted further.
            m_start = m_buffer.size();
            m_ended = true;
            return false;
        }
        if (result == capture::ReadResult::NeedMore) {
            if (!Fill(0))
                return false;
            continue;
        }
        m_start += used;
        capture::DatagramData data;
        if (record.kind != capture::RecordKind::Datagram || !capture::ReadDatagramData(record.data, data))
            continue;
        out.from = {};
        out.from.sin_family = AF_INET;
        std::memcpy(&out.from.sin_addr.s_addr, data.source.data(), 4);
        out.from.sin_port = htons(data.sourcePort);
        std::memcpy(&out.destination, data.destination.data(), 4);
        out.adapter = record.adapter;
        // A payload of 1500 bytes in a 1024-byte buffer gives a length of 1024; the rest is lost,
        // because the record is already consumed.
        out.length = std::min(buffer.size(), data.payload.size());
        std::copy_n(data.payload.begin(), out.length, buffer.begin());
        return true;
    }
}

// Looks only at m_buffer, whose bytes no longer make Fd readable, so a caller that polls Fd needs
// this check first. A record of any kind counts, so Next may still return false.
bool CCaptureSession::HasWaiting() const {
    capture::Record record;
    size_t used = 0;
    return m_pid > 0 && capture::ReadRecord(std::span<const uint8_t>(m_buffer).subspan(m_start), record,
                                            used) == capture::ReadResult::Record;
}

void CCaptureSession::Stop() {
    if (m_in >= 0) {
        close(m_in);
        m_in = -1;
    }
    if (m_pid > 0) {
        // The helper answers the closed input with its statistics and ends.
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        // The output is read to its end before parsing, because the statistics follow any
        // datagrams still in the pipe. Those datagrams are discarded.
        while (!m_ended) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            Fill(static_cast<int>(left));
        }
        for (;;) {
            capture::Record record;
            size_t used = 0;
            if (capture::ReadRecord(std::span<const uint8_t>(m_buffer).subspan(m_start), record, used) !=
                capture::ReadResult::Record)
                break;
            m_start += used;
            if (record.kind == capture::RecordKind::Statistics && record.data.size() == 8) {
                m_received += Read32(record.data, 0);
                m_dropped += Read32(record.data, 4);
            }
        }
        // Without an end of output within the second, the helper is killed at once rather than
        // given a further 500 ms.
        Reap(!m_ended);
    }
    if (m_out >= 0) {
        close(m_out);
        m_out = -1;
    }
    m_buffer.clear();
    m_start = 0;
    m_ended = false;
}

void CCaptureSession::Reap(bool force) {
    if (force)
        kill(m_pid, SIGKILL);
    // The helper's own descriptor becomes readable when it ends: wait on that, then kill a helper
    // that did not end by itself in time. Without one (an old kernel), the helper is killed.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    int ended = 0;
    if (pidfd >= 0) {
        pollfd fd{pidfd, POLLIN, 0};
        do
            ended = poll(&fd, 1, kReapWaitMs);
        while (ended < 0 && errno == EINTR);
        close(pidfd);
    }
    if (ended <= 0)
        kill(m_pid, SIGKILL);
    // Collects the exit status so that no zombie remains; a signal that interrupts the wait only
    // repeats it.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}
