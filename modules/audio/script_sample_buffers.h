#pragma once
// ScriptSampleBuffers: the managed float array that generated clips' script handlers fill,
// shared by every generated clip under one lock, so that the handlers run one at a time. The
// audio manager owns it, made on first need.
//
// The handler gets an array of exactly the length asked for: a read of another length makes a
// new array (pinned by a handle of its own) in place of the old one, since the runtime has no
// call that changes an array's length in place. The stream thread asks one chunk length, so
// the array is made once per stream.
//
// Threads: ClipLock is taken by the layer's threads around GetClipArray and the use of the
// array; FreeArrays (main thread) takes it itself.

#include <cstdint>
#include <mutex>

#include "platform/script_runtime/script_runtime_handles.h"

class ScriptSampleBuffers {
public:
    ScriptSampleBuffers() = default;
    ~ScriptSampleBuffers() { FreeArrays(); }
    ScriptSampleBuffers(const ScriptSampleBuffers&) = delete;
    ScriptSampleBuffers& operator=(const ScriptSampleBuffers&) = delete;

    std::mutex& ClipLock() { return clipLock; }
    // Under ClipLock: the clip array of length floats; null when the runtime has no float class
    // or makes no array.
    ScriptArrayPtr GetClipArray(uint32_t length);
    // Lets the arrays go (before a reload of the scripts, and at the end).
    void FreeArrays();

private:
    ScriptArrayPtr clipArray = nullptr;
    ScriptGCHandle clipHandle = InvalidScriptGCHandle;
    uint32_t clipLength = 0;
    std::mutex clipLock;
};
