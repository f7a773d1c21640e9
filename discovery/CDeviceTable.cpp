#include "discovery/CDeviceTable.h"

void CDeviceTable::Merge(const std::u16string& key, DEVICE_RECORD record) {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        Merge(key, std::make_unique<DEVICE_RECORD>(std::move(record)));
    } else {
        it->second->UpdateFrom(record);
    }
}

void CDeviceTable::Merge(const std::u16string& key, std::unique_ptr<DEVICE_RECORD> record) {
    if (!record) {
        return;
    }
    // One search serves both cases: a new key goes in at the place the search found.
    auto it = m_entries.lower_bound(key);
    if (it == m_entries.end() || key < it->first) {
        m_keys.push_back(&m_entries.emplace_hint(it, key, std::move(record))->first);
    } else {
        it->second->UpdateFrom(*record);
    }
}

bool CDeviceTable::Find(const std::u16string& key, DEVICE_RECORD*& out) {
    // A key is in the key list exactly when it has an entry, so the map answers both questions.
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    out = it->second.get();
    return true;
}

std::vector<std::u16string> CDeviceTable::Keys() const {
    std::vector<std::u16string> keys;
    keys.reserve(m_keys.size());
    for (const std::u16string* key : m_keys) {
        keys.push_back(*key);
    }
    return keys;
}
