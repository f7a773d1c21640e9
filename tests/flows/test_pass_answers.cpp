/*
 * Checks how the answers collected during a search are stored, compared and turned into a list or
 * a refusal. Answer builds the input by hand, and the tables run it through the functions that
 * look for a duplicate MAC or a dangerous multicast target. CPassAnswers is fed device records,
 * while CAnswerStore takes finished answers and reports whether each was new. The round number
 * runs through all of it: the same difference can mean two devices within one round and a moved
 * device across two.
 */
#include "app/pass_answers.h"
#include "support/sim_device.h"

#include <gtest/gtest.h>

namespace {

constexpr char16_t kMacA[] = u"02:00:5e:10:00:01";
constexpr char16_t kMacB[] = u"02:00:5e:10:00:02";

// With the default tag, two answers share the tag 01 10 whatever their MACs are. A row about two
// unrelated devices must therefore pass another tag, or it becomes a shared-tag case. Only the
// first tag byte can be varied.
PASS_ANSWER Answer(std::u16string mac, std::u16string ip, int32_t round, uint8_t tag = 0x01,
                   std::u16string name = u"NVR", std::u16string adapter = u"eth0") {
    PASS_ANSWER a;
    a.mac = std::move(mac);
    a.ip = std::move(ip);
    a.name = std::move(name);
    a.tag = {tag, 0x10};
    a.adapter = std::move(adapter);
    a.round = round;
    a.port = 80;
    return a;
}

} // namespace

// A MAC counts as duplicate when one round holds two different answers from it, in address or in
// name. The rows with rounds 0 and 1 show that a change between rounds is taken for a move.
TEST(PassAnswers, DuplicateMacTable) {
    struct Row {
        const char* name;
        std::vector<PASS_ANSWER> answers;
        bool duplicate;
    };
    const Row rows[] = {
        {"two addresses in one round",
         {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacA, u"192.0.2.12", 0)},
         true},
        {"two names in one round",
         {Answer(kMacA, u"192.0.2.10", 1, 1, u"Lobby"), Answer(kMacA, u"192.0.2.10", 1, 1, u"Gate")},
         true},
        {"the same reply twice", {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacA, u"192.0.2.10", 0)}, false},
        {"moved between rounds", {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacA, u"192.0.2.50", 1)}, false},
        {"one answer per round", {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacA, u"192.0.2.10", 1)}, false},
        {"another MAC at another address",
         {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacB, u"192.0.2.12", 0, 2)},
         false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsDuplicateMac(row.answers, kMacA), row.duplicate) << row.name;
        // Both functions must agree on the same input: a duplicate row yields a list of one MAC,
        // any other row an empty one.
        EXPECT_EQ(DuplicateMacs(row.answers).size(), row.duplicate ? 1u : 0u) << row.name;
    }
}

TEST(PassAnswers, KeepsEachDistinctAnswerOnce) {
    CPassAnswers answers;
    DEVICE_RECORD near = sim_device::ReplyRecord("Near", "192.0.2.10", "02:00:5e:10:00:01");
    near.strArrivalAdapter = u"eth0";
    answers.Add(near);
    answers.Add(near); // one request answered twice
    // The round alone makes this a new answer, so three calls to Add leave two entries: one for
    // round 0 and one for round 1.
    near.nArrivalRound = 1;
    answers.Add(near); // the next round
    ASSERT_EQ(answers.All().size(), 2u);
    EXPECT_EQ(answers.All()[0].adapter, u"eth0");
    EXPECT_EQ(answers.All()[0].ip, u"192.0.2.10");
    EXPECT_EQ(answers.All()[0].port, 80);
    answers.Clear();
    EXPECT_TRUE(answers.All().empty());
}

// The store keeps each answer's texts back to back in one buffer: fields must not run into each
// other, and only a wholly equal answer is dropped.
TEST(PassAnswers, StoreKeepsEveryAnswerThatDiffersInAnyField) {
    const PASS_ANSWER first = Answer(kMacA, u"192.0.2.1", 0, 1, u"0NVR");
    const PASS_ANSWER variants[] = {
        Answer(kMacA, u"192.0.2.10", 0, 1, u"NVR"), // the same texts put together, cut elsewhere
        Answer(kMacA, u"192.0.2.1", 1, 1, u"0NVR"),          Answer(kMacA, u"192.0.2.1", 0, 2, u"0NVR"),
        Answer(kMacA, u"192.0.2.1", 0, 1, u"0NVR", u"eth1"), Answer(kMacB, u"192.0.2.1", 0, 1, u"0NVR"),
    };
    CAnswerStore store;
    EXPECT_TRUE(store.Add(first));
    // Adding each variant twice shows both sides of the rule: the first call reports a new answer,
    // the second finds the one just stored.
    for (const PASS_ANSWER& variant : variants) {
        EXPECT_TRUE(store.Add(variant)) << DescribeAnswer(variant);
        EXPECT_FALSE(store.Add(variant)) << DescribeAnswer(variant);
    }
    PASS_ANSWER otherPort = first;
    otherPort.port = 8080;
    EXPECT_FALSE(store.Add(otherPort)); // the port is not part of an answer's identity

    const std::vector<PASS_ANSWER> all = store.All();
    // Six is the first answer plus five variants; the copy with port 8080 added nothing. Order is
    // that of adding, so index 4 is variants[3] with eth1 and index 5 is variants[4] with the
    // other MAC.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].ip, first.ip);
    EXPECT_EQ(all[0].name, first.name);
    EXPECT_EQ(all[4].adapter, u"eth1");
    EXPECT_EQ(all[5].mac, kMacB);
    std::vector<std::u16string> ofA;
    store.ForEachOfMac(kMacA, [&ofA](const CAnswerStore::VIEW& a) { ofA.emplace_back(a.ip); });
    EXPECT_EQ(ofA, (std::vector<std::u16string>{u"192.0.2.1", u"192.0.2.10", u"192.0.2.1", u"192.0.2.1",
                                                u"192.0.2.1"}));
    store.Clear();
    EXPECT_EQ(store.Size(), 0u);
    // Accepting the first answer again shows that Clear also forgets what Add compares against,
    // not just the listed entries.
    EXPECT_TRUE(store.Add(first));
}

// A list shows a MAC once with its latest address, except a duplicate MAC: one entry per address.
TEST(PassAnswers, ListsEveryAddressOfADuplicateMacOnly) {
    // MAC A answers from .10 and .12 within round 0, which makes it a duplicate. MAC B has one
    // address per round, .20 and then .21, which is a move.
    const std::vector<PASS_ANSWER> pass = {
        Answer(kMacA, u"192.0.2.10", 0), Answer(kMacA, u"192.0.2.12", 0), Answer(kMacB, u"192.0.2.20", 0, 2),
        Answer(kMacA, u"192.0.2.10", 1), Answer(kMacB, u"192.0.2.21", 1, 2)};
    const std::vector<PASS_ANSWER> listed = ListedAnswers(pass);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].ip, u"192.0.2.10");
    // A's address .10 was heard in rounds 0 and 1 and is listed once, with the later round.
    EXPECT_EQ(listed[0].round, 1);
    EXPECT_EQ(listed[1].ip, u"192.0.2.12");
    EXPECT_EQ(listed[2].ip, u"192.0.2.21"); // moved: its latest address only
}

TEST(PassAnswers, MulticastRefusalTable) {
    struct Row {
        const char* name;
        std::vector<PASS_ANSWER> answers;
        std::u16string adapter; // the target's arrival adapter
        MulticastDanger danger;
        size_t named; // answers the refusal names
    };
    // Address and tag are judged differently over time. A second address in a later round is a
    // move and gives None, but a second tag in a later round still gives MacTags. For a shared tag
    // the adapter decides: a known, different one clears the target, an empty one does not.
    const Row rows[] = {
        {"alone",
         {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacB, u"192.0.2.12", 0, 2)},
         u"eth0",
         MulticastDanger::None,
         0},
        {"one MAC at two addresses",
         {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacA, u"192.0.2.12", 0)},
         u"eth0",
         MulticastDanger::SharedMac,
         2},
        {"one MAC with two tags",
         {Answer(kMacA, u"192.0.2.10", 0, 1), Answer(kMacA, u"192.0.2.10", 1, 3)},
         u"eth0",
         MulticastDanger::MacTags,
         2},
        {"a tag shared by two MACs",
         {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacB, u"192.0.2.12", 0)},
         u"eth0",
         MulticastDanger::SharedTag,
         2},
        {"a shared tag behind another adapter",
         {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacB, u"203.0.113.12", 0, 1, u"NVR", u"eth1")},
         u"eth0",
         MulticastDanger::None,
         0},
        {"a shared tag on an unknown adapter",
         {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacB, u"203.0.113.12", 0, 1, u"NVR", u"")},
         u"eth0",
         MulticastDanger::SharedTag,
         2},
        {"moved between rounds",
         {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacA, u"192.0.2.50", 1)},
         u"eth0",
         MulticastDanger::None,
         0},
    };
    for (const Row& row : rows) {
        // The target is MAC A with tag 01 10 in every row, so a row varies only the answers and
        // the arrival adapter.
        const MULTICAST_REFUSAL refusal = CheckMulticastTarget(row.answers, kMacA, {0x01, 0x10}, row.adapter);
        EXPECT_EQ(refusal.danger, row.danger) << row.name;
        EXPECT_EQ(refusal.answers.size(), row.named) << row.name;
        // A refusal of None names no answers, and front() on an empty vector is undefined, hence
        // the guard.
        if (row.named > 0) {
            EXPECT_EQ(refusal.answers.front().mac, kMacA) << row.name;
        }
    }
}

TEST(PassAnswers, RefusalNamesMacAddressAndTag) {
    // The target here is the second answer given, yet the text names it first: the order is target
    // first, then the others. The tag bytes 01 and 10 are printed as 0110.
    const MULTICAST_REFUSAL refusal = CheckMulticastTarget(
        {Answer(kMacA, u"192.0.2.10", 0), Answer(kMacB, u"192.0.2.12", 0)}, kMacB, {0x01, 0x10}, u"eth0");
    EXPECT_EQ(DescribeRefusal(refusal), "several devices answered with one device tag: 02:00:5e:10:00:02 at "
                                        "192.0.2.12 tag 0110, 02:00:5e:10:00:01 at 192.0.2.10 tag 0110");
}
