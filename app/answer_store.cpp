/*
 * Keeps answers in one text buffer, a vector of fixed-size entries and a map from MAC hash to a
 * chain of entries. Add extends them together and View turns an entry's offset and lengths back
 * into texts. Clear must empty all three, since entries and chains hold positions in the others.
 */
#include "app/answer_store.h"

bool CAnswerStore::Add(const PASS_ANSWER& answer) {
    bool known = false;
    // The port is not compared: an answer differing only there is dropped, and the first port
    // stays.
    ForEachOfMac(answer.mac, [&](const VIEW& kept) {
        known = known || (kept.ip == answer.ip && kept.name == answer.name && kept.tag == answer.tag &&
                          kept.adapter == answer.adapter && kept.round == answer.round);
    });
    if (known) {
        return false;
    }
    ENTRY entry;
    // Taken before the texts are appended: with 10 units stored, a 17-unit MAC starts at 10 and
    // its address at 27.
    entry.text = m_texts.size();
    const std::array<const std::u16string*, 4> texts{&answer.mac, &answer.ip, &answer.name, &answer.adapter};
    for (size_t i = 0; i < texts.size(); ++i) {
        entry.length[i] = static_cast<uint32_t>(texts[i]->size());
        m_texts += *texts[i];
    }
    entry.tag = answer.tag;
    entry.round = answer.round;
    entry.port = answer.port;
    const auto index = static_cast<uint32_t>(m_entries.size());
    m_entries.push_back(entry);
    CHAIN& chain = m_chains[std::hash<std::u16string_view>{}(answer.mac)];
    // A hash not seen before gets a chain with both ends kNone. Linking at the tail keeps the
    // order of arrival.
    if (chain.last == kNone) {
        chain.first = index;
    } else {
        m_entries[chain.last].next = index;
    }
    chain.last = index;
    return true;
}

void CAnswerStore::Clear() {
    m_texts.clear();
    m_entries.clear();
    m_chains.clear();
}

std::vector<PASS_ANSWER> CAnswerStore::All() const {
    std::vector<PASS_ANSWER> all;
    all.reserve(m_entries.size());
    for (const ENTRY& entry : m_entries) {
        const VIEW view = View(entry);
        all.push_back({std::u16string(view.mac), std::u16string(view.ip), std::u16string(view.name), view.tag,
                       std::u16string(view.adapter), view.round, view.port});
    }
    return all;
}

CAnswerStore::VIEW CAnswerStore::View(const ENTRY& entry) const {
    std::array<std::u16string_view, 4> texts;
    size_t at = entry.text;
    for (size_t i = 0; i < texts.size(); ++i) {
        texts[i] = std::u16string_view(m_texts).substr(at, entry.length[i]);
        at += entry.length[i];
    }
    return {texts[0], texts[1], texts[2], texts[3], entry.tag, entry.round, entry.port};
}
