#pragma once
// The lights whose shadows the forward pass's items receive: one entry per shadowed light with
// the bounds of its receivers, gathered from the items' light sets before the shadow maps are
// made. The main directional light keeps an entry of its own outside the list.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/minmax_aabb.h"

struct ActiveLight;

struct ForwardShadowEntry {
    const ActiveLight* light = nullptr;
    // The boxes of the items that receive this light's shadow.
    MinMaxAABB receiverBounds;
};

// Grows the light's entry by the receiver box; a light without one gets an entry, unless it
// is a local light whose nearest reach lies beyond the shadow distance in front of the view.
void AddShadowedLight(const ActiveLight& light, const Matrix4x4f& worldToView, float shadowDistance,
                      DynamicArray<ForwardShadowEntry>& entries, const AABB& receiver);

// AddShadowedLight for each light of an item's set (indices into lights) that casts shadows, is
// visible and is not the main light.
void CollectShadowedLights(const int32_t* lightIndices, int32_t count, const ActiveLight* lights, int32_t lightCount,
                           const ActiveLight* mainLight, const Matrix4x4f& worldToView, float shadowDistance,
                           DynamicArray<ForwardShadowEntry>& entries, const AABB& receiver);
