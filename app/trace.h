// The program's diagnostic trace: free-form lines for whoever watches the program run, on stderr.
// It is silent unless asked: the GUI turns it on with --verbose or TOVANIX_VERBOSE=1, the CLI with
// --verbose. Safe to call from any
// thread: each call's text reaches the output whole, never interleaved with another's.
#pragma once

#include <functional>
#include <string_view>

void EnableTrace(bool enabled);
// Whether the GUI's command line (argv[1] on) or its TOVANIX_VERBOSE value (null when unset) asks
// for the trace: "--verbose" among the arguments, or the variable set to "1".
bool VerboseRequested(int argc, const char* const* argv, const char* environmentValue);
bool TraceEnabled();

// Writes the text, converted to UTF-8, when the trace is on. The caller supplies any line end.
void Trace(std::u16string_view text);

// Where trace text goes; an empty writer restores the default, stderr.
using TraceWriter = std::function<void(std::string_view utf8)>;
void SetTraceWriter(TraceWriter writer);
