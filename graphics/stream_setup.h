#pragma once
// StreamSetup: the draw input handed to the device's DrawBuffers: the index buffer (null for a
// draw without indices), up to four vertex streams and the vertex declaration that reads them.
// Mesh draws, dynamic geometry chunks and default streams all fill one; the slots hold at most
// SlotCount streams, and whoever appends checks that a slot is left.

#include <cstdint>

#include "graphics/graphics_device_types.h"

struct VertexDeclaration;

struct StreamSetup {
    static constexpr uint32_t SlotCount = 4;

    GraphicsBuffer* indexBuffer = nullptr;
    uint32_t streamCount = 0;
    VertexStreamSource streams[SlotCount];
    VertexDeclaration* declaration = nullptr;

    // Appends a stream; false, changing nothing, when every slot is taken.
    bool Append(const VertexStreamSource& stream)
    {
        if (streamCount >= SlotCount)
            return false;
        streams[streamCount++] = stream;
        return true;
    }
};
