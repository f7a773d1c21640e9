/*
 * Fills in the protocol side of the multicast search: the group and ports, the request bytes, and
 * the path from a reply through record and brand filter to the observers.
 */
#include "discovery/CDeviceSearch.h"

#include "discovery/packets.h"

#include <new>

CDeviceSearch::CDeviceSearch() : CMulticastSearch(u"Multicast") {
    m_group = wipcf::kGroup;
    m_destPort = wipcf::kPort;
    m_localPort = wipcf::kPort;
}

// Waits here, while m_lock and the overrides still exist for the workers.
CDeviceSearch::~CDeviceSearch() {
    DetachAndWait();
}

// The lock is held across the observer calls, so an observer that calls back into this method
// would deadlock.
void CDeviceSearch::NotifyObservers(DEVICE_RECORD& record) {
    std::lock_guard guard(m_lock);
    record.nSource = 1;
    for (size_t i = 0; IObserver* observer = ObserverAt(i); ++i)
        observer->Notify(record);
}

void CDeviceSearch::NewRecord(std::unique_ptr<DEVICE_RECORD>& slot) {
    slot.reset(new (std::nothrow) DEVICE_RECORD());
}

void CDeviceSearch::DeleteRecord(std::unique_ptr<DEVICE_RECORD>& record) {
    record.reset();
}

size_t CDeviceSearch::BuildRequest(LOCAL_ADAPTER adapter, std::span<uint8_t> out) {
    const std::string address = adapter.Address(), mask = adapter.SubnetMask(), gateway = adapter.Gateway(),
                      dns1 = adapter.Dns1(), dns2 = adapter.Dns2();
    return wipcf::EncodeSearchRequest({adapter.nDhcpEnabled, address, mask, gateway, dns1, dns2}, out);
}

bool CDeviceSearch::ParseReply(std::span<const uint8_t> bytes, DEVICE_RECORD& record) {
    if (!wipcf::IsSearchReply(bytes))
        return false;
    record.FillFromReply(bytes.first(wipcf::search_reply::kSize));
    // Traced before the brand filter, so rejected devices appear in the trace too.
    if (const auto trace = GetTraceSink())
        (*trace)(u"IP: " + record.strIp + u" \r\n");
    return Brands()->Matches(record.GetBrandText());
}
