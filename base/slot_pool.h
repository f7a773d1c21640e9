// Memory for many objects of one size that come in bursts. Thousands of search replies make a
// device record each on a worker thread; taken from the general heap, nearly every record would fault
// in a fresh page, and a worker's heap grows by a system call each time, while later replies wait in
// the socket (a fresh page costs several microseconds on a virtual machine). The pool maps its memory
// a block of 2 MB at a time, aligned and marked for a transparent huge page where the system offers
// them, and faulted in by the kernel in one go; it keeps the slots of freed objects for the next
// ones. Blocks stay mapped for the pool's life: memory that a burst needed once is ready for the next
// pass.
//
// Thread-safe: objects may be made on one thread and freed on another. Builds with the address
// sanitizer take every slot from the general heap, so that the sanitizer still sees each misuse.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

class CSlotPool {
public:
    // The size of a block: one huge page on x86-64 and most 64-bit ARM systems.
    static constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

    // Slots of at least `slotBytes` (rounded up to the largest fundamental alignment, and at most
    // kBlockBytes).
    explicit CSlotPool(std::size_t slotBytes);
    ~CSlotPool();
    CSlotPool(const CSlotPool&) = delete;
    CSlotPool& operator=(const CSlotPool&) = delete;

    // A free slot, or null when no memory can be mapped.
    void* Take() noexcept;
    // Gives back a slot that Take returned.
    void Give(void* slot) noexcept;

    std::size_t SlotBytes() const { return m_slotBytes; }
    // False in the sanitizer builds, where every slot comes from the general heap.
    static bool Pooled();

private:
    struct FREE_SLOT {
        FREE_SLOT* next;
    };
    bool MapBlock();

    const std::size_t m_slotBytes;
    mutable std::mutex m_lock;
    FREE_SLOT* m_free = nullptr;
    std::vector<void*> m_blocks;
};
