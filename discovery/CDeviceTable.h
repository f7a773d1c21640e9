// Every device seen since start-up, keyed by its MAC text. Entries are never removed and never
// move: a reference to a record stays valid for the life of the table.
#pragma once

#include "discovery/DEVICE_RECORD.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDeviceTable {
public:
    // Inserts the record under the key, or refreshes the existing entry with UpdateFrom.
    void Merge(const std::u16string& key, DEVICE_RECORD record);
    // The same for a record made elsewhere: a new key keeps this very record, without a copy.
    void Merge(const std::u16string& key, std::unique_ptr<DEVICE_RECORD> record);
    // True and `out` set to the entry when the key is known; false and `out` untouched otherwise.
    bool Find(const std::u16string& key, DEVICE_RECORD*& out);

    // Keys in the order in which they were first merged (a copy).
    std::vector<std::u16string> Keys() const;
    size_t Size() const { return m_entries.size(); }

private:
    // The entries' own keys, in the order of their first merge: a node of the map never moves.
    std::vector<const std::u16string*> m_keys;
    // Each record has its own allocation, which gives the stable addresses and lets a record be
    // taken over; keys compare by code unit.
    std::map<std::u16string, std::unique_ptr<DEVICE_RECORD>> m_entries;
};
