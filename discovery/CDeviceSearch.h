// The search the program uses: WIPCF requests to 234.2.2.9:14675, replies parsed into device
// records and filtered by brand, accepted records handed to every observer one at a time.
#pragma once

#include "discovery/CMulticastSearch.h"

#include <mutex>

class CDeviceSearch final : public CMulticastSearch {
public:
    CDeviceSearch();
    // Detaches the observers and waits for the running workers (see CSearch.h).
    ~CDeviceSearch() override;

    // Under m_lock, so the notifications of all workers of this search come one at a time.
    void NotifyObservers(DEVICE_RECORD& record) override;

    void NewRecord(std::unique_ptr<DEVICE_RECORD>& slot) override;
    void DeleteRecord(std::unique_ptr<DEVICE_RECORD>& record) override;
    size_t BuildRequest(LOCAL_ADAPTER adapter, std::span<uint8_t> out) override;
    // Recognises a search reply, fills the record from it, traces "IP: <address> \r\n" and applies
    // the brand filter; true when the device is to be reported.
    bool ParseReply(std::span<const uint8_t> bytes, DEVICE_RECORD& record) override;

private:
    std::mutex m_lock;
};
