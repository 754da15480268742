#pragma once
// NativeStackTrace: the text of the calling thread's native call stack, one line per frame.
//
// Frames come from glibc's backtrace and backtrace_symbols; each line holds, in this
// order, the low 32 bits of the frame's address, the module (the shared object or the
// executable, by base name) and the symbol (demangled when it is a C++ name). Symbols of
// the executable itself resolve only when it exports them (-rdynamic, which programs
// linking this library get). Captures from several threads run one at a time under the
// capture mutex; the walker is created on the first capture (Label58) and kept for the
// rest of the process.

#include <cstdint>

#include "core/containers/core_string.h"

// A frame as the stack walk reports it; the texts are borrowed for the call.
struct NativeStackFrame {
    uint64_t address;
    const char* symbol;  // may be empty
    const char* module;  // may be empty
};

class NativeStackWalker {
public:
    // Formats the frame and appends its line, unless it is still to be skipped or its
    // address is 0.
    void OnFrame(const NativeStackFrame& frame);
    // Appends the line to the output text when one is set.
    void OutputLine(const char* line);

    int32_t skipCount = 0;
    CoreString* output = nullptr;  // set only while a capture runs
};

namespace NativeStackTrace {
// Clears out and fills it with the stack of the calling thread, leaving out the
// innermost skipFrames frames below the caller of Capture. Returns out.
CoreString& Capture(CoreString& out, int32_t skipFrames);
// Creates the walker when it does not exist yet (under the capture mutex).
void EnsureWalker();
// Fills the core's native stack trace slot with Capture (start-up of the scripting layer).
void Install();
}  // namespace NativeStackTrace
