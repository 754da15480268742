#pragma once
// ScriptSampleBuffers: the managed float arrays that scripts read and write audio through,
// each under a lock of its own so that the handlers of one kind run one at a time: the clip
// array that generated clips' read handlers fill, and the filter array through which every
// script filter unit hands its block to its behaviour (script_filter_unit.h). The audio manager
// owns them, made on first need.
//
// Both arrays are made once at their largest length and their length word is set in place to
// each request, so a handler sees an array of exactly the length asked for and the object
// stays the same. The clip array holds ClipArrayLength floats (the most a stream read asks);
// a longer read gets a longer array in place of the old one.
//
// The filter array is made once at its largest block (the mix block length times the larger of
// the output and the most input channels) and its length word is set in place to each block's
// sample count: every filter sees the same array object. Its length is put back before the
// array is let go, so that the runtime frees the object it made.
//
// Threads: ClipLock is taken by the layer's threads around GetClipArray and the use of the
// array, FilterLock by the mixing thread around GetFilterArray and the use of the array;
// AllocateFilterArray and FreeArrays (main thread) take them themselves.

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
    std::mutex& FilterLock() { return filterLock; }
    static constexpr uint32_t ClipArrayLength = 4096;

    // Under ClipLock: the clip array with its length set to length floats; null when the
    // runtime has no float class or makes no array.
    ScriptArrayPtr GetClipArray(uint32_t length);
    // Main thread: makes the filter array for blocks of blockFrames x channels samples, unless
    // one of at least that length exists. False when the runtime has no float class or makes
    // no array.
    bool AllocateFilterArray(uint32_t blockFrames, uint32_t channels);
    // Under FilterLock: the filter array with its length set to length floats; null when it
    // was not made or is shorter.
    ScriptArrayPtr GetFilterArray(uint32_t length);
    uint32_t FilterCapacity() const { return filterCapacity; }
    uint32_t ClipCapacity() const { return clipCapacity; }
    // Lets the arrays go (before a reload of the scripts, and at the end).
    void FreeArrays();

private:
    ScriptArrayPtr clipArray = nullptr;
    ScriptGCHandle clipHandle = InvalidScriptGCHandle;
    uint32_t clipCapacity = 0;
    std::mutex clipLock;

    ScriptArrayPtr filterArray = nullptr;
    ScriptGCHandle filterHandle = InvalidScriptGCHandle;
    uint32_t filterCapacity = 0;
    std::mutex filterLock;
};
