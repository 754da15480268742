#pragma once
// BlendShapeSet: a mesh's blend shapes. Channels name shapes and span frames; a frame spans a
// run of delta vertices and applies in full at its frameWeights entry; a delta vertex moves one
// mesh vertex. The arrays live under Label68, the channel names under Label66.
//
// A consistent set has every frame inside deltaVertices, every channel inside frames, one
// frameWeights entry per frame and every vertexIndex below the mesh's vertex count; readers of
// the set skip records that break this.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/containers/interned_string.h"
#include "core/memory/stl_allocator.h"
#include "math/vector3.h"

// 40 bytes in streams.
struct BlendShapeVertex {
    Vector3f positionDelta;
    Vector3f normalDelta;
    Vector3f tangentDelta;
    uint32_t vertexIndex = 0;
};

// 12 bytes in streams.
struct BlendShapeFrame {
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint8_t hasNormals = 0;
    uint8_t hasTangents = 0;
};

struct BlendShapeChannel {
    InternedString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

struct BlendShapeSet {
    DynamicArray<BlendShapeVertex> deltaVertices{Label68};
    DynamicArray<BlendShapeFrame> frames{Label68};
    std::vector<BlendShapeChannel, StlAllocator<BlendShapeChannel, Label68>> channels;
    DynamicArray<float> frameWeights{Label68};

    // All four arrays empty, their memory freed.
    void Clear()
    {
        deltaVertices.ClearAndFree();
        frames.ClearAndFree();
        channels.clear();
        channels.shrink_to_fit();
        frameWeights.ClearAndFree();
    }
    uint32_t GetChannelCount() const { return uint32_t(channels.size()); }
};
