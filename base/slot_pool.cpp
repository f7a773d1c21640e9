#include "base/slot_pool.h"

#include "base/sanitizers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

constexpr bool kOwnBlocks = !kAddressSanitizer;

constexpr std::size_t RoundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

} // namespace

CSlotPool::CSlotPool(std::size_t slotBytes)
    : m_slotBytes(std::min(RoundUp(std::max(slotBytes, sizeof(FREE_SLOT)), alignof(std::max_align_t)),
                           kBlockBytes)) {}

CSlotPool::~CSlotPool() {
    for (void* block : m_blocks)
        ::munmap(block, kBlockBytes);
}

bool CSlotPool::MapBlock() {
    m_blocks.reserve(m_blocks.size() + 1); // nothing may fail once the block is mapped
    // Twice the size is mapped and the ends trimmed, so that the block starts on a huge page.
    void* mapped =
        ::mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = RoundUp(start, kBlockBytes);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    ::munmap(reinterpret_cast<void*>(aligned + kBlockBytes), start + kBlockBytes - aligned);
    auto* block = reinterpret_cast<unsigned char*>(aligned);
    m_blocks.push_back(block);
    // Both are best effort: without huge pages the block is made of small ones, and without the
    // populate request the free list below faults the pages in.
    ::madvise(block, kBlockBytes, MADV_HUGEPAGE);
    ::madvise(block, kBlockBytes, MADV_POPULATE_WRITE);
    // Threaded back to front, so that the block's slots are handed out in address order.
    for (std::size_t i = kBlockBytes / m_slotBytes; i-- > 0;)
        m_free = new (block + i * m_slotBytes) FREE_SLOT{m_free};
    return true;
}

void* CSlotPool::Take() noexcept {
    if (!kOwnBlocks)
        return std::malloc(m_slotBytes);
    std::lock_guard guard(m_lock);
    if (!m_free) {
        try {
            if (!MapBlock())
                return nullptr;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    FREE_SLOT* slot = m_free;
    m_free = slot->next;
    return slot;
}

void CSlotPool::Give(void* slot) noexcept {
    if (!slot)
        return;
    if (!kOwnBlocks) {
        std::free(slot);
        return;
    }
    std::lock_guard guard(m_lock);
    m_free = new (slot) FREE_SLOT{m_free};
}

bool CSlotPool::Pooled() {
    return kOwnBlocks;
}
