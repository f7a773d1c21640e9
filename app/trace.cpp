/*
 * Sends diagnostic text either to an installed writer or to stderr. An atomic flag gates every
 * call, while a mutex guards the writer and keeps each output whole.
 */
#include "app/trace.h"

#include "base/text.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace {

std::atomic<bool> g_traceEnabled{false};

struct TraceOutput {
    std::mutex lock;
    TraceWriter writer;
};

// Never destroyed: a worker may still trace while the program runs its exit handlers.
TraceOutput& Output() {
    static TraceOutput* const output = new TraceOutput;
    return *output;
}

} // namespace

bool VerboseRequested(int argc, const char* const* argv, const char* environmentValue) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--verbose")
            return true;
    }
    return environmentValue != nullptr && std::string_view(environmentValue) == "1";
}

void EnableTrace(bool enabled) {
    g_traceEnabled.store(enabled);
}

bool TraceEnabled() {
    return g_traceEnabled.load();
}

void Trace(std::u16string_view text) {
    // Tested before the conversion and the lock, so a silent trace costs one atomic load.
    if (!g_traceEnabled.load())
        return;
    const std::string bytes = Utf16ToUtf8(text);
    TraceOutput& out = Output();
    // The lock is held while the writer runs, so a writer must not call Trace or SetTraceWriter
    // itself: the mutex is not recursive.
    const std::lock_guard<std::mutex> guard(out.lock);
    if (out.writer) {
        out.writer(bytes);
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

void SetTraceWriter(TraceWriter writer) {
    TraceOutput& out = Output();
    const std::lock_guard<std::mutex> guard(out.lock);
    out.writer = std::move(writer);
}
