// The answers of one pass, kept compactly: a burst of thousands of devices is thousands of
// answers, and an answer is looked at again only when its MAC answers again, when a list cue names
// the addresses of a shared MAC, or when a multicast command is checked. The texts of all answers
// live in one buffer and the MACs are indexed by hash, so an answer costs no allocation of its own.
// Not thread-safe: CPassAnswers adds the lock for the search's workers.
#pragma once

#include "app/PASS_ANSWER.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CAnswerStore {
public:
    // A kept answer's fields, valid until the next Add or Clear.
    struct VIEW {
        std::u16string_view mac;
        std::u16string_view ip;
        std::u16string_view name;
        std::u16string_view adapter;
        std::array<uint8_t, 2> tag{};
        int32_t round = 0;
        int32_t port = 0;
    };

    // Keeps the answer unless an equal one (same MAC, address, name, tag, adapter and round) is kept
    // already: a device that answers one request twice is one answer. True when it was kept.
    bool Add(const PASS_ANSWER& answer);
    void Clear();
    size_t Size() const { return m_entries.size(); }
    // The kept answers in order of arrival.
    std::vector<PASS_ANSWER> All() const;

    // Calls visit(const VIEW&) for each kept answer with this MAC, in order of arrival.
    template <class Visit> void ForEachOfMac(std::u16string_view mac, Visit&& visit) const {
        const auto chain = m_chains.find(std::hash<std::u16string_view>{}(mac));
        if (chain == m_chains.end()) {
            return;
        }
        for (uint32_t at = chain->second.first; at != kNone; at = m_entries[at].next) {
            const VIEW view = View(m_entries[at]);
            if (view.mac == mac) {
                visit(view);
            }
        }
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct ENTRY {
        size_t text = 0;                  // where its texts begin in m_texts
        std::array<uint32_t, 4> length{}; // of its MAC, address, name and adapter, back to back
        std::array<uint8_t, 2> tag{};
        int32_t round = 0;
        int32_t port = 0;
        uint32_t next = kNone; // the next answer whose MAC has the same hash
    };
    struct CHAIN {
        uint32_t first = kNone;
        uint32_t last = kNone;
    };
    VIEW View(const ENTRY& entry) const;

    std::u16string m_texts;
    std::vector<ENTRY> m_entries;
    std::unordered_map<size_t, CHAIN> m_chains; // hash of a MAC -> its answers and any that collide
};
