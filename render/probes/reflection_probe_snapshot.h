#pragma once
// What the render jobs read of the reflection probes: the manager's snapshot (one slot per box
// probe and per planar probe, plus the default record of the sky), copied per camera, and the
// per-node record of the one or two probes that reflect into a renderer. Plain records: copies
// are whole copies. Built on the main thread; the jobs read only their camera's copy.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/image/texture_format.h"
#include "math/aabb.h"
#include "math/vector3.h"
#include "math/vector4.h"

// One probe as a node's record holds it.
struct ReflectionProbeEntry {
    AABB bounds;
    int32_t textureId = 0;
    TextureDecodeValues decodeValues{};
    // xyz the probe's position, w its box-projection value (unit when on, else 0).
    Vector4f positionAndBoxProjection{};
};

// The two probes of a render node and the weight of the first.
struct ReflectionProbeData {
    ReflectionProbeEntry entries[2];
    float blendFactor = 0.0f;

    void Clear() { *this = ReflectionProbeData{}; }
};

// A box probe's slot of the snapshot (its bounds are in the bounds array at the same index).
struct ProbeSlot {
    int32_t textureId = 0;
    TextureDecodeValues decodeValues{};
    Vector3f position{};
    float boxProjection = 0.0f;
    int32_t importance = 0;
};

struct PlanarProbePlane {
    Vector3f position{};
    Vector3f normal{};
};

struct PlanarProbeSlot {
    Vector3f xAxis{};
    Vector3f yAxis{};
    int32_t textureId = 0;
    TextureDecodeValues decodeValues{};
};

struct ReflectionProbeSnapshot {
    explicit ReflectionProbeSnapshot(MemoryLabel label)
        : boxBounds(label), boxSlots(label), planarPlanes(label), planarSlots(label)
    {
    }

    DynamicArray<AABB> boxBounds;
    DynamicArray<ProbeSlot> boxSlots;
    DynamicArray<PlanarProbePlane> planarPlanes;
    DynamicArray<PlanarProbeSlot> planarSlots;
    // The label the arrays were made with; not copied.
    uint32_t labelWord = 0;
    ReflectionProbeData defaultData;
};

// The four arrays (the destination resized) and the default record; false when memory runs out
// (the destination then holds no probes).
bool CopyReflectionProbeSnapshot(ReflectionProbeSnapshot& destination, const ReflectionProbeSnapshot& source);
