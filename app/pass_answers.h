// The answers of a search pass as they came in, before the device table merges them by MAC: what a
// multicast command needs to know before it goes out. A multicast command carries neither MAC nor
// address, only the device tag of the target's reply, so every device that hears it and holds that
// tag takes it. Cheap firmware ships whole families with one MAC, and tags repeat too; the table,
// keyed by MAC, would show such a family as one row whose address flips between passes.
#pragma once

#include "app/PASS_ANSWER.h"
#include "app/answer_store.h"
#include "discovery/DEVICE_RECORD.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The answer a search reply handed over as this record.
PASS_ANSWER AnswerOf(const DEVICE_RECORD& record);
// "02:00:5e:10:00:01 at 192.0.2.10 tag 1001": the words a refusal names an answer with.
std::string DescribeAnswer(const PASS_ANSWER& answer);
// The tag as the search lists it: four hex digits, the bytes in wire order.
std::string TagText(const std::array<uint8_t, 2>& tag);

// Collects the answers of one pass. Add is called on the search's workers, reads on any thread.
class CPassAnswers {
public:
    // Keeps the answer unless an equal one (same MAC, address, name, tag, adapter and round) is kept
    // already: a device that answers one request twice is one answer.
    void Add(const DEVICE_RECORD& record);
    void Clear();
    // The distinct answers in order of arrival.
    std::vector<PASS_ANSWER> All() const;

private:
    mutable std::mutex m_lock;
    CAnswerStore m_answers;
};

// A MAC that answered one request round from two addresses, or with two names: several devices
// share it. A device that moves between rounds (after a change) is not one.
bool IsDuplicateMac(const std::vector<PASS_ANSWER>& answers, std::u16string_view mac);
// Such MACs, each once, in order of first arrival.
std::vector<std::u16string> DuplicateMacs(const std::vector<PASS_ANSWER>& answers);
// How a list shows the pass: one entry per MAC with its latest answer, except that a duplicate MAC
// gets one entry per distinct address and name (its latest answer for each), in order of arrival.
std::vector<PASS_ANSWER> ListedAnswers(const std::vector<PASS_ANSWER>& answers);

enum class MulticastDanger {
    None,
    SharedMac, // the target's MAC answered one round from two addresses or with two names
    MacTags,   // the target's MAC answered with two different tags
    SharedTag, // another MAC answered on the target's adapter with the target's tag
};

struct MULTICAST_REFUSAL {
    MulticastDanger danger = MulticastDanger::None;
    // The answers a command could not tell apart: the target's own first, then the others.
    std::vector<PASS_ANSWER> answers;
    explicit operator bool() const { return danger != MulticastDanger::None; }
};

// Whether a multicast command (login or network) for the device of this MAC, tag and arrival
// adapter may go out, judged by the answers of the latest pass. The command goes out only on the
// target's adapter, so only answers that came in there (or on an unknown adapter) can share its tag.
MULTICAST_REFUSAL CheckMulticastTarget(const std::vector<PASS_ANSWER>& answers, std::u16string_view mac,
                                       const std::array<uint8_t, 2>& tag, std::u16string_view adapter);
MULTICAST_REFUSAL CheckMulticastTarget(const std::vector<PASS_ANSWER>& answers, const DEVICE_RECORD& target);

// The refusal in one line for the CLI: what is shared and the answers.
std::string DescribeRefusal(const MULTICAST_REFUSAL& refusal);
// The answers it names, one line each, "MAC, address, tag": no words, for a message in any language.
std::string RefusalLines(const MULTICAST_REFUSAL& refusal);
