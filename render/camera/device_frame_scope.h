#pragma once
// DeviceFrameScope: a device frame around work that may run outside the frame loop (one-shot
// and cube-map renders). Begin opens a frame on the calling thread's device when none is open
// and records whether the work can use the device; End closes the frame only when Begin opened
// it, so a scope nested in the frame loop leaves the loop's frame alone. Main thread.

#include <cstdint>

struct DeviceFrameScope {
    // A frame that was already open counts as usable; one this scope began, only when the
    // device then answers that it is ready. No device: unusable.
    void Begin();
    void End();

    uint8_t frameUsable = 0;
    uint8_t began = 0;
};
