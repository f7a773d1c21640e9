/*
 * Narrows the caller's adapters twice, by name and then by who joined the group, and lets the
 * joined ones decide where the capture listens and which addresses the receiver accepts. Both send
 * methods end in Send; waiting and receiving go to the receiver and give -1 until Open has
 * succeeded.
 */
#include "discovery/CMulticastExchange.h"

#include "discovery/local_adapters.h"

#include <algorithm>
#include <array>

namespace {

LocalAdapterList Admitted(const LocalAdapterList& adapters, const std::vector<std::string>& names) {
    if (names.empty())
        return adapters;
    const std::vector<RAW_ADAPTER> raw = ReadPlatformAdapters();
    LocalAdapterList admitted;
    for (const LOCAL_ADAPTER& adapter : adapters) {
        const auto named = std::find_if(raw.begin(), raw.end(),
                                        [&](const RAW_ADAPTER& r) { return r.address == adapter.Address(); });
        if (named != raw.end() && std::find(names.begin(), names.end(), named->name) != names.end())
            admitted.push_back(adapter);
    }
    return admitted;
}

} // namespace

bool CMulticastExchange::Open(const SETUP& setup, const LocalAdapterList& adapters) {
    m_setup = setup;
    m_adapters = Admitted(adapters, setup.adapterNames);
    if (!m_socket.Open(setup.localPort, setup.receiveBuffer))
        return false;
    for (const LOCAL_ADAPTER& adapter : m_adapters)
        if (m_socket.JoinOn(setup.group, adapter.Address()))
            m_joined.push_back(adapter);
    m_pass = NamePassAdapters(m_joined);
    m_capture.Start(m_pass.names);
    // Made after Start, because the receiver's constructor checks once whether the capture runs
    // and otherwise reads the socket alone.
    m_receiver = std::make_unique<CReplyReceiver>(m_socket, &m_capture, m_pass.addresses);
    return true;
}

HiddenAdapterList CMulticastExchange::FindHidden() const {
    return FindHiddenAdapters(m_pass.names, m_capture.OpenedAdapters());
}

void CMulticastExchange::Send(const LOCAL_ADAPTER& adapter, const RequestBuilder& build) {
    std::array<uint8_t, kRequestBuffer> request{};
    const size_t length = build(adapter, request);
    if (length == 0 || length > request.size())
        return;
    m_socket.SendTo(m_setup.group, m_setup.destPort, std::span<const uint8_t>(request).first(length));
}

void CMulticastExchange::SendOnEach(const RequestBuilder& build) {
    for (const LOCAL_ADAPTER& adapter : m_joined)
        if (m_socket.SetInterface(adapter.Address()))
            Send(adapter, build);
}

// Selects no interface, so it relies on SendOnEach not having set one: RunPass comes here only
// when nothing joined.
void CMulticastExchange::SendThroughDefault(const LOCAL_ADAPTER& adapter, const RequestBuilder& build) {
    if (m_socket.IsOpen())
        Send(adapter, build);
}

int CMulticastExchange::WaitReadable(int timeoutMs, int wakeFd) {
    return m_receiver ? m_receiver->WaitReadable(timeoutMs, wakeFd) : -1;
}

long CMulticastExchange::Receive(std::span<uint8_t> buffer, sockaddr_in* from,
                                 CReplyReceiver::ARRIVAL* arrival) {
    return m_receiver ? m_receiver->Receive(buffer, from, arrival) : -1;
}
