#pragma once
// NativeStackTrace: the text of the calling thread's native call stack, one line per frame.
//
// Frames come from glibc's backtrace and backtrace_symbols; each line holds, in this
// order, the frame's full 64-bit address, the module (the shared object or the executable,
// by base name) and the symbol (demangled when it is a C++ name). backtrace names no
// source file or line, so the lines carry none. Symbols of the executable itself resolve
// only when it exports them (-rdynamic, which programs linking this library get). Captures
// from several threads run one at a time under the capture mutex; the two walkers (one
// into a text, one into a caller's fixed buffer) belong to one process-wide owner, which
// makes them on the first capture and is never destroyed: captures may come from static
// destructors and late threads.

#include <cstdint>

#include "core/containers/core_string.h"

// A frame as the stack walk reports it; the texts are borrowed for the call.
struct NativeStackFrame {
    uint64_t address;
    const char* symbol;  // may be empty
    const char* module;  // may be empty
};

// What both walkers share: the frames still to skip and the line of each frame.
class NativeStackFrameWalker {
public:
    virtual ~NativeStackFrameWalker() = default;
    // Formats the frame and hands its line to the walker's output, unless it is still to be
    // skipped or its address is 0.
    void OnFrame(const NativeStackFrame& frame);

    int32_t skipCount = 0;

protected:
    virtual void Emit(const char* line) = 0;
};

class NativeStackWalker : public NativeStackFrameWalker {
public:
    // Appends the line to the output text when one is set.
    void OutputLine(const char* line);

    CoreString* output = nullptr;  // set only while a capture runs

protected:
    void Emit(const char* line) override { OutputLine(line); }
};

// Lines into a caller's fixed buffer: a line that does not fit is cut, the text always ends
// with a zero, and once one character is left free further lines change nothing else.
class NativeStackBufferWalker : public NativeStackFrameWalker {
public:
    // Copies as much of the line as fits before the terminator and answers the cursor, which
    // stays on the terminator so that the next line continues the text; null without a cursor.
    char* OutputLine(const char* line);

    char* cursor = nullptr;  // set only while a capture runs
    int32_t freeCount = 0;   // characters still free, the terminator included

protected:
    void Emit(const char* line) override { OutputLine(line); }
};

// Owns the two walkers: each is made once (Label58, alignment 16) when first needed, and both
// are released with their owner. Not locked: the process-wide owner is used only under the
// capture mutex.
class NativeStackWalkers {
public:
    NativeStackWalkers() = default;
    ~NativeStackWalkers();
    NativeStackWalkers(const NativeStackWalkers&) = delete;
    NativeStackWalkers& operator=(const NativeStackWalkers&) = delete;

    // Makes the walkers that do not exist yet, the buffer walker first; a second call changes
    // nothing.
    void Ensure();
    // Null until made.
    NativeStackWalker* TextWalker() const { return textWalker; }
    NativeStackBufferWalker* BufferWalker() const { return bufferWalker; }

private:
    NativeStackWalker* textWalker = nullptr;
    NativeStackBufferWalker* bufferWalker = nullptr;
};

namespace NativeStackTrace {
// Clears out and fills it with the stack of the calling thread, leaving out the
// innermost skipFrames frames below the caller of Capture. Returns out.
CoreString& Capture(CoreString& out, int32_t skipFrames);
// The same text into buffer (size characters, the terminating zero included), cut where it
// does not fit; nothing for a null buffer or a size below 1. Returns the characters written
// before the terminator.
int32_t CaptureInto(char* buffer, int32_t size, int32_t skipFrames);
// Makes the process-wide walkers that do not exist yet (under the capture mutex).
void EnsureWalker();
// Fills the core's native stack trace slot with Capture (start-up of the scripting layer).
void Install();
}  // namespace NativeStackTrace
