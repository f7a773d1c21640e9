// The slot pool: every slot is its own aligned memory of the full size, across blocks and threads,
// and a freed slot serves the next object.
#include "base/slot_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(SlotPool, SlotsAreDistinctAlignedAndWholeAcrossBlocks) {
    CSlotPool pool(2584);
    ASSERT_EQ(pool.SlotBytes() % alignof(std::max_align_t), 0u);
    ASSERT_GE(pool.SlotBytes(), 2584u);
    // More than two blocks' worth, each slot filled with its own number.
    const size_t count = 2 * CSlotPool::kBlockBytes / pool.SlotBytes() + 7;
    std::vector<unsigned char*> slots;
    for (size_t i = 0; i < count; ++i) {
        auto* slot = static_cast<unsigned char*>(pool.Take());
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slot) % alignof(std::max_align_t), 0u);
        std::memset(slot, static_cast<int>(i % 251), pool.SlotBytes());
        slots.push_back(slot);
    }
    std::vector<unsigned char*> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_GE(sorted[i] - sorted[i - 1], static_cast<std::ptrdiff_t>(pool.SlotBytes()))
            << "slots overlap";
    for (size_t i = 0; i < count; ++i) {
        const bool whole =
            std::all_of(slots[i], slots[i] + pool.SlotBytes(), [i](unsigned char b) { return b == i % 251; });
        EXPECT_TRUE(whole) << "slot " << i << " was written by another";
    }
    for (unsigned char* slot : slots)
        pool.Give(slot);
}

TEST(SlotPool, AFreedSlotServesTheNextObject) {
    if (!CSlotPool::Pooled())
        GTEST_SKIP() << "the sanitizer build takes slots from the general heap";
    CSlotPool pool(100);
    void* first = pool.Take();
    void* second = pool.Take();
    pool.Give(first);
    EXPECT_EQ(pool.Take(), first);
    pool.Give(second);
    pool.Give(first);
}

TEST(SlotPool, ObjectsMadeOnOneThreadAreFreedOnAnother) {
    CSlotPool pool(64);
    std::vector<void*> made(20000);
    std::thread maker([&] {
        for (void*& slot : made)
            slot = pool.Take();
    });
    maker.join();
    std::thread freer([&] {
        for (void* slot : made)
            pool.Give(slot);
    });
    // Meanwhile this thread takes and gives back as well.
    for (int i = 0; i < 20000; ++i)
        pool.Give(pool.Take());
    freer.join();
    std::set<void*> again;
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(again.insert(pool.Take()).second);
    for (void* slot : again)
        pool.Give(slot);
}

} // namespace
