// The heap set-up for bursts: the heap that the window's rows come from ends up advised for huge
// pages, as the kernel itself reports it.
#include "base/burst_heap.h"
#include "base/sanitizers.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// The flags of the mappings named [heap] in /proc/self/smaps, one line each: the advice splits the
// heap into the part before the advised range and the range itself.
std::string HeapFlags() {
    std::ifstream smaps("/proc/self/smaps");
    std::string flags;
    bool inHeap = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.find('-') < line.find(' ') && line.find(':') > line.find(' '))
            inHeap = line.find(" [heap]") != std::string::npos; // a mapping's first line
        else if (inHeap && line.rfind("VmFlags:", 0) == 0)
            flags += line + '\n';
    }
    return flags;
}

TEST(BurstHeap, TheHeapIsAdvisedForHugePages) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this system has no transparent huge pages";
    const bool advised = PrepareHeapForBursts();
    if (kSanitizerAllocator) {
        EXPECT_FALSE(advised) << "a sanitizer's allocator does not use the break's heap";
        return;
    }
    ASSERT_TRUE(advised);
    EXPECT_NE(HeapFlags().find(" hg"), std::string::npos) << HeapFlags();
}

} // namespace
