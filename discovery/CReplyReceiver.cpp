/*
 * Merges two queues of datagrams, the socket's batches and the capture's, into one stream without
 * double reports. Receive empties the socket first and turns to the capture only when the socket
 * has nothing; Count decides for each datagram whether the other path has already reported it.
 * WaitReadable looks at what is already held in memory before it polls, since poll cannot see
 * that.
 */
#include "discovery/CReplyReceiver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <net/if.h>
#include <poll.h>
#include <string_view>

// The capture is kept only if it runs now. m_matching is initialised from m_capture, so it must
// stay declared after it.
CReplyReceiver::CReplyReceiver(CMulticastSocket& socket, CCaptureSession* capture,
                               std::vector<in_addr_t> localAddresses)
    : m_socket(socket), m_capture(capture && capture->IsRunning() ? capture : nullptr),
      m_local(std::move(localAddresses)), m_matching(m_capture != nullptr) {}

int CReplyReceiver::WaitReadable(int timeoutMs, int wakeFd) {
    if (!m_capture && m_socket.Fd() < 0)
        return -1;
    // Datagrams of the socket's last batch that were not handed out yet wait here, not in the socket.
    if (m_next < m_received || (m_capture && m_capture->HasWaiting()))
        return 1;
    pollfd fds[3];
    nfds_t count = 0;
    // poll skips a negative descriptor and leaves its revents 0, so with the socket closed the
    // capture can still be waited for in this slot.
    fds[count++] = {m_socket.Fd(), POLLIN, 0};
    pollfd* capture = m_capture && m_capture->Fd() >= 0 ? &fds[count++] : nullptr;
    if (capture)
        *capture = {m_capture->Fd(), POLLIN, 0};
    if (wakeFd >= 0)
        fds[count++] = {wakeFd, POLLIN, 0};
    const int r = ::poll(fds, count, timeoutMs);
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    if (r == 0)
        return 0;
    if (fds[0].revents != 0)
        return 1;
    if (capture && capture->revents != 0) {
        if (capture->revents & POLLIN)
            return 1;
        // A helper that ended keeps its descriptor readable (end of file); that is no news.
        m_capture = nullptr;
    }
    // A readable wakeFd also ends here: the caller gets 0, as for a timeout, and has to look at
    // its own stop flag.
    return 0;
}

bool CReplyReceiver::ForThisHost(in_addr_t destination) const {
    const uint32_t host = ntohl(destination);
    if ((host >> 28) == 0xe || host == 0xffffffffu)
        return true;
    return std::find(m_local.begin(), m_local.end(), destination) != m_local.end();
}

bool CReplyReceiver::Count(Path path, const sockaddr_in& from, std::span<const uint8_t> bytes) {
    // Once the capture ran, its copies stay counted even if the helper ends early, so the socket's
    // copies of what it already delivered are still matched.
    if (!m_matching)
        return true;
    const COPY_KEY key{from.sin_addr.s_addr, from.sin_port, static_cast<uint32_t>(bytes.size()),
                       std::hash<std::string_view>{}(
                           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))};
    const auto entry = m_seen.try_emplace(key).first;
    std::array<uint32_t, 2>& counts = entry->second;
    // A copy is new unless the other path is ahead. Two equal answers read as socket, socket,
    // capture, capture give counts 1/0, 2/0, 2/1, 2/2: the first two are reported, the last two
    // suppressed, and the entry is erased.
    const bool fresh = counts[path] >= counts[1 - path];
    ++counts[path];
    if (!fresh)
        ++m_suppressed;
    // Both paths have seen it as often: the entry would say what no entry says, so it goes, and a
    // burst that both paths deliver leaves no trace of itself here.
    if (counts[0] == counts[1])
        m_seen.erase(entry);
    return fresh;
}

const std::string& CReplyReceiver::AdapterName(int ifIndex) {
    const auto known = m_names.find(ifIndex);
    if (known != m_names.end())
        return known->second;
    char name[IF_NAMESIZE] = {};
    // The entry is made before the lookup, so an index without a name is remembered as empty and
    // not asked for again.
    std::string& named = m_names[ifIndex];
    if (ifIndex > 0 && ::if_indextoname(static_cast<unsigned>(ifIndex), name))
        named = name;
    return named;
}

const CMulticastSocket::DATAGRAM* CReplyReceiver::NextFromSocket(size_t room) {
    if (m_next < m_received)
        return &m_batch[m_next++];
    // The slots are rebuilt only once the batch is used up, because datagrams not yet handed out
    // still lie in the old bytes.
    if (m_batchBytes.size() != room * CMulticastSocket::kMaxBatch) {
        m_batchBytes.assign(room * CMulticastSocket::kMaxBatch, 0);
        m_batch.assign(CMulticastSocket::kMaxBatch, {});
        for (size_t i = 0; i < m_batch.size(); ++i)
            m_batch[i].buffer = std::span<uint8_t>(m_batchBytes).subspan(i * room, room);
    }
    const int received = m_socket.ReceiveMany(m_batch);
    m_next = 0;
    m_received = received > 0 ? static_cast<size_t>(received) : 0;
    return m_received > 0 ? &m_batch[m_next++] : nullptr;
}

long CReplyReceiver::Receive(std::span<uint8_t> buffer, sockaddr_in* from, ARRIVAL* arrival) {
    // Suppressed copies and foreign datagrams are skipped within the loop, so -1 means that
    // neither path had anything left to report.
    for (;;) {
        if (const CMulticastSocket::DATAGRAM* datagram = NextFromSocket(buffer.size())) {
            std::memcpy(buffer.data(), datagram->buffer.data(), datagram->length);
            if (!Count(kSocket, datagram->from, buffer.first(datagram->length)))
                continue;
            if (from)
                *from = datagram->from;
            if (arrival)
                *arrival = {AdapterName(datagram->arrival.ifIndex), datagram->arrival.steadyNs};
            return static_cast<long>(datagram->length);
        }
        if (!m_capture)
            return -1;
        CCaptureSession::Datagram datagram;
        if (!m_capture->Next(buffer, datagram))
            return -1;
        // The destination is tested before counting: a datagram for another host must not enter
        // m_seen, where it could wait for a socket copy that does not come.
        if (!ForThisHost(datagram.destination) ||
            !Count(kCapture, datagram.from, buffer.first(datagram.length)))
            continue;
        if (from)
            *from = datagram.from;
        // A captured datagram is stamped when it is read here, so time spent queued is included;
        // the socket's datagrams bring their own stamp.
        if (arrival)
            *arrival = {datagram.adapter, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count()};
        return static_cast<long>(datagram.length);
    }
}
