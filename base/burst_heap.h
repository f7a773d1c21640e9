// The main thread's heap, made ready for bursts. The window turns each of thousands of replies into
// a row of small allocations; on a heap that grows a page at a time, nearly every one faults in a
// fresh page, and a page fault costs microseconds on a virtual machine. Once this ran, the heap
// grows in large steps that are backed by transparent huge pages where the system offers them, and
// freed memory stays with the program for the next burst (the price: a few megabytes more resident
// after a large burst). Call it once, early, on the main thread; the command-line tool, which makes
// no rows, does not need it.
#pragma once

// True when the heap was advised to use huge pages; false where the allocator is not glibc's own
// (the sanitizer builds) or the system has no transparent huge pages. The settings hold either way.
bool PrepareHeapForBursts();
