#pragma once
// ScreenCapture: a capture that scripts ask for with a path and a size factor is remembered
// and carried out at the next frame's slot 85, after the frame is rendered and before it is
// presented. The frame is read back from the current graphics device into an image, at screen
// resolution (factor 0 or 1) or at factor n times it (the frame rendered n x n times, the
// tiles interleaved pixel by pixel). The PNG is encoded and written on the writer thread, so
// the main thread pays only for the read-back and the hand-off.
//
// Threads: Request, GrabPending, Grab and WaitForWriter belong to the main thread; the writer
// thread (one Thread, reused) owns its job and image until it ends. A new capture waits for
// the previous write, so at most one file is written at a time. Images above the image
// buffer's cap are refused as failed captures.

#include <cstdint>

#include "core/containers/core_string.h"

class ImageBuffer;

class ScreenCapture {
public:
    static constexpr int32_t MaximumFactor = 16;
    static constexpr const char* WriterThreadName = "ScreenCapture";

    // Remembers the absolute form of the path and the factor clamped to 0..16; a pending
    // request it replaces is dropped.
    static void Request(const char* path, int32_t factor);
    // Slot 85: the pending capture grabbed and handed to the writer (one report on failure);
    // the request is dropped either way.
    static void GrabPending();
    // The frame read back at the factor, in format 4; false (out empty) when the read-back
    // failed or the image would be too large.
    static bool Grab(int32_t factor, ImageBuffer& out);
    // Returns once the writer has finished its current job (at once when there is none).
    static void WaitForWriter();

    static bool HasPendingRequest();
    static int32_t PendingFactor();
    static const CoreString& PendingPath();
    // The pending request dropped (shut-down).
    static void DropPendingRequest();
    // Captures that failed so far in the process, at the read-back or at the write: a caller
    // that asked for one compares the count before and after (after WaitForWriter).
    static uint32_t CountFailures();
};
