#pragma once
// ClipSetRuntime: the part of a clip set that the controller reads while it plays: one entry
// per clip with the clip's curve maps, the map of the controller's parameters, the set's value
// layout and its layer masks. The clip set's builder fills it; every array comes from the
// caller's BlobAllocator and goes back to it with Destroy.
//
// The records hold pointers (typed records sized by sizeof, never stored). Main thread.

#include <cstdint>

#include "objects/object_ref.h"
#include "serialize/blob/offset_ptr.h"

class AnimationClip;
struct ValueSetLayout;
struct ValueSetMask;

// Per clip: which of the clip's curve values drives each value of the set (-1: none).
struct ClipBindingEntry {
    AnimationClip* clip;
    // The clip's curve values past this one are constant in every clip and never sampled.
    uint32_t curveLimit;
    int16_t* positionCurve;
    int16_t* rotationCurve;
    int16_t* eulerCurve;
    int16_t* rotationOrder;
    int16_t* scaleCurve;
    int16_t* floatCurve;
    int16_t* intCurve;
    // The clip's bound objects, which object-reference curve values select.
    const ObjectRef* intTable;
};

struct ClipSetRuntime {
    // The byte stride of a clip's object table.
    static constexpr int32_t ObjectTableStride = 4;

    uint32_t layerCount;
    uint32_t clipCount;
    ClipBindingEntry* clips;
    uint32_t parameterCount;
    int32_t* parameterMap;
    ValueSetLayout* layout;
    ValueSetMask** layerMasks;
    int32_t specialValueIndex;
    int32_t integerStride;
    uint8_t hasRootCurves;

    // Zeroed entries, every parameter -1; null when the allocator refuses.
    static ClipSetRuntime* Create(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount,
                                  BlobAllocator& allocator);
    // The runtime, its arrays, the clips' maps, the layout and the masks; null does nothing.
    static void Destroy(ClipSetRuntime* runtime, BlobAllocator& allocator);
};
