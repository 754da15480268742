#pragma once
// GraphicsCaps: the process-wide record of what the active graphics device can do, filled
// by the device when it starts. The engine reads capabilities from these fields, never from
// the device's type. Zero until a device fills it (the null device claims nothing).

#include <cstdint>

struct GraphicsCaps {
    // 1: vertex colours are stored with red and blue exchanged (bytes b, g, r, a).
    uint8_t needsSwappedVertexColors = 0;
};

// The one record; written by the device at start-up (and by tests), read on any thread.
GraphicsCaps& GetGraphicsCaps();
