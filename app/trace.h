// The program's diagnostic trace: free-form lines for whoever watches the program run. The GUI
// turns it on and writes to stderr; the CLI turns it on only with --verbose. Safe to call from any
// thread: each call's text reaches the output whole, never interleaved with another's.
#pragma once

#include <functional>
#include <string_view>

void EnableTrace(bool enabled);
bool TraceEnabled();

// Writes the text, converted to UTF-8, when the trace is on. The caller supplies any line end.
void Trace(std::u16string_view text);

// Where trace text goes; an empty writer restores the default, stderr.
using TraceWriter = std::function<void(std::string_view utf8)>;
void SetTraceWriter(TraceWriter writer);
