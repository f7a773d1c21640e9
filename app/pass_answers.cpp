/*
 * Collects the answers of a search pass and works out whether several devices share a MAC or a
 * tag. CPassAnswers guards its store with a lock and hands out a copy; the free functions work on
 * such a list without locking. One rule, two differing answers to the same round, marks a
 * duplicate MAC, and both the list of entries and the multicast check build on it. A refusal
 * carries the answers behind it, which the last two functions turn into text.
 */
#include "app/pass_answers.h"

#include "base/text.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace {

// Answers that come in on an unknown adapter may have come in on any.
bool SameAdapter(std::u16string_view a, std::u16string_view b) {
    return a.empty() || b.empty() || a == b;
}

// Adapter, round and port are not compared, so a device that answers the same way in three rounds
// is named once in a refusal.
void AddOnce(std::vector<PASS_ANSWER>& list, const PASS_ANSWER& answer) {
    const bool known = std::any_of(list.begin(), list.end(), [&](const PASS_ANSWER& a) {
        return a.mac == answer.mac && a.ip == answer.ip && a.name == answer.name && a.tag == answer.tag;
    });
    if (!known)
        list.push_back(answer);
}

} // namespace

std::string TagText(const std::array<uint8_t, 2>& tag) {
    // Four hex digits and the terminating zero; the bytes 0x10 and 0x01 give "1001".
    char text[5];
    std::snprintf(text, sizeof text, "%02x%02x", tag[0], tag[1]);
    return text;
}

std::string DescribeAnswer(const PASS_ANSWER& answer) {
    return Utf16ToUtf8(answer.mac) + " at " + Utf16ToUtf8(answer.ip) + " tag " + TagText(answer.tag);
}

PASS_ANSWER AnswerOf(const DEVICE_RECORD& record) {
    PASS_ANSWER answer;
    answer.mac = record.GetMac();
    answer.ip = record.strIp;
    answer.name = record.GetName();
    answer.tag = record.GetDeviceTag();
    answer.adapter = record.strArrivalAdapter;
    answer.round = record.nArrivalRound;
    answer.port = record.Http.nPort;
    return answer;
}

void CPassAnswers::Add(const DEVICE_RECORD& record) {
    // The answer is built before the lock is taken, so the search's workers hold each other up
    // only for the insertion itself.
    const PASS_ANSWER answer = AnswerOf(record);
    std::lock_guard guard(m_lock);
    m_answers.Add(answer);
}

void CPassAnswers::Clear() {
    std::lock_guard guard(m_lock);
    m_answers.Clear();
}

std::vector<PASS_ANSWER> CPassAnswers::All() const {
    std::lock_guard guard(m_lock);
    // The copy is made while the lock is held, so the caller can walk it while workers go on
    // adding.
    return m_answers.All();
}

namespace {

// Two answers of one MAC to one round that differ in address or name come from two devices.
bool TwoDevices(const PASS_ANSWER& a, const PASS_ANSWER& b) {
    return a.round == b.round && (a.ip != b.ip || a.name != b.name);
}

// Every pair is compared, since a look at the first answer alone would miss some. With .10 in
// round 1, then .11 and .12 in round 2, only the second and third answers prove two devices.
bool AnyTwoDevices(const std::vector<const PASS_ANSWER*>& ofMac) {
    for (size_t i = 0; i < ofMac.size(); ++i)
        for (size_t j = i + 1; j < ofMac.size(); ++j)
            if (TwoDevices(*ofMac[i], *ofMac[j]))
                return true;
    return false;
}

} // namespace

bool IsDuplicateMac(const std::vector<PASS_ANSWER>& answers, std::u16string_view mac) {
    // The pointers refer into `answers`, which must stay unchanged while they are in use.
    std::vector<const PASS_ANSWER*> ofMac;
    for (const PASS_ANSWER& a : answers)
        if (a.mac == mac)
            ofMac.push_back(&a);
    return AnyTwoDevices(ofMac);
}

std::vector<std::u16string> DuplicateMacs(const std::vector<PASS_ANSWER>& answers) {
    std::vector<std::u16string> order;
    std::unordered_map<std::u16string, std::vector<const PASS_ANSWER*>> byMac;
    for (const PASS_ANSWER& a : answers) {
        auto& ofMac = byMac[a.mac];
        // An empty group means the MAC is new. The map has no order of its own, so `order` keeps
        // that of first arrival.
        if (ofMac.empty())
            order.push_back(a.mac);
        ofMac.push_back(&a);
    }
    std::vector<std::u16string> macs;
    for (const std::u16string& mac : order)
        if (AnyTwoDevices(byMac[mac]))
            macs.push_back(mac);
    return macs;
}

std::vector<PASS_ANSWER> ListedAnswers(const std::vector<PASS_ANSWER>& answers) {
    const std::vector<std::u16string> duplicateList = DuplicateMacs(answers);
    const std::unordered_set<std::u16string> duplicates(duplicateList.begin(), duplicateList.end());
    std::vector<PASS_ANSWER> listed;
    std::unordered_map<std::u16string, size_t> entryOf;
    for (const PASS_ANSWER& answer : answers) {
        // A duplicate MAC is split by address and name, with line breaks between the parts so that
        // they cannot run together. For any other MAC the key is the MAC alone, so a device that
        // moved between rounds stays one entry.
        const std::u16string key = duplicates.contains(answer.mac)
                                       ? answer.mac + u'\n' + answer.ip + u'\n' + answer.name
                                       : answer.mac;
        // listed.size() is the index the new entry is about to get. A later answer replaces the
        // content at that index but not its place in the list.
        const auto [at, added] = entryOf.try_emplace(key, listed.size());
        if (added)
            listed.push_back(answer);
        else
            listed[at->second] = answer; // the latest answer of the entry
    }
    return listed;
}

MULTICAST_REFUSAL CheckMulticastTarget(const std::vector<PASS_ANSWER>& answers, std::u16string_view mac,
                                       const std::array<uint8_t, 2>& tag, std::u16string_view adapter) {
    MULTICAST_REFUSAL refusal;
    std::vector<PASS_ANSWER> own, others;
    for (const PASS_ANSWER& a : answers) {
        // The target's own answers are kept whatever their tag or adapter; only other MACs are
        // filtered by both.
        if (a.mac == mac)
            AddOnce(own, a);
        else if (a.tag == tag && SameAdapter(a.adapter, adapter))
            AddOnce(others, a);
    }
    // When the target has no answers, the lambda is not called, so front() is not reached on an
    // empty list.
    const bool twoTags =
        std::any_of(own.begin(), own.end(), [&](const PASS_ANSWER& a) { return a.tag != own.front().tag; });
    // The full list is needed here, because AddOnce has dropped repeats from later rounds. With
    // .10 in round 1, then .10 and .11 in round 2, `own` keeps one answer of each round and the
    // clash within round 2 would be lost. The order of the tests also sets which danger is
    // reported when several apply.
    if (IsDuplicateMac(answers, mac))
        refusal.danger = MulticastDanger::SharedMac;
    else if (twoTags)
        refusal.danger = MulticastDanger::MacTags;
    else if (!others.empty())
        refusal.danger = MulticastDanger::SharedTag;
    else
        return refusal;
    refusal.answers = own;
    // For the other two dangers the target's own answers are the whole evidence.
    if (refusal.danger == MulticastDanger::SharedTag)
        refusal.answers.insert(refusal.answers.end(), others.begin(), others.end());
    return refusal;
}

MULTICAST_REFUSAL CheckMulticastTarget(const std::vector<PASS_ANSWER>& answers, const DEVICE_RECORD& target) {
    return CheckMulticastTarget(answers, target.GetMac(), target.GetDeviceTag(), target.strArrivalAdapter);
}

std::string DescribeRefusal(const MULTICAST_REFUSAL& refusal) {
    std::string text;
    switch (refusal.danger) {
    case MulticastDanger::None:
        return {};
    case MulticastDanger::SharedMac:
        text = "several devices answered with one MAC: ";
        break;
    case MulticastDanger::MacTags:
        text = "one MAC answered with several device tags: ";
        break;
    case MulticastDanger::SharedTag:
        text = "several devices answered with one device tag: ";
        break;
    }
    for (size_t i = 0; i < refusal.answers.size(); ++i)
        text += (i == 0 ? "" : ", ") + DescribeAnswer(refusal.answers[i]);
    return text;
}

std::string RefusalLines(const MULTICAST_REFUSAL& refusal) {
    std::string lines;
    for (const PASS_ANSWER& a : refusal.answers)
        lines += (lines.empty() ? "" : "\n") + Utf16ToUtf8(a.mac) + ", " + Utf16ToUtf8(a.ip) + ", " +
                 TagText(a.tag);
    return lines;
}
