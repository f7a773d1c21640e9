#include "base/burst_heap.h"

#include "base/sanitizers.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr int kHeapStep = 64 << 20;
constexpr int kLargeBlock = 1 << 20; // blocks from this size on are mapped on their own

} // namespace

bool PrepareHeapForBursts() {
    if (kSanitizerAllocator) // the settings below would not reach it
        return false;
    // Each growth of the heap adds kHeapStep of address space (only touched pages take memory), so
    // the heap stays one mapping that the advice below covers; trimming would split it again.
    ::mallopt(M_TOP_PAD, kHeapStep);
    ::mallopt(M_TRIM_THRESHOLD, 2 * kHeapStep);
    ::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    // A block larger than what is left at the top makes the heap grow now, by the step.
    void* grow = std::malloc(kLargeBlock / 2);
    if (!grow)
        return false;
    const auto start = (reinterpret_cast<std::uintptr_t>(grow) + kHugePage - 1) & ~(kHugePage - 1);
    std::free(grow);
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(kHugePage - 1);
    // Only when the block really came from the break's heap, just grown: an allocator of another
    // kind (a sanitizer's) leaves the break alone, and the range would then cover other mappings.
    return end > start && end - start <= std::uintptr_t{kHeapStep} + kLargeBlock &&
           ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
}
