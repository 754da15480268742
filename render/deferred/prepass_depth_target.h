#pragma once
// The separate depth target the light pre-pass draws on devices whose lights cannot read the
// camera target's depth: every item whose shader has a pre-pass sub-shader draws that
// sub-shader's pre-pass passes into a depth temporary of the camera's size, one node at a time,
// without stencil values or batching. The target is kept in the camera pass state's pre-pass
// slot. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class CameraRenderLoop;
class GlobalShaderProperties;
class RenderTexture;
struct RenderPassItem;

// The pass type of the pre-pass passes ("LegacyDeferred") and the rendering slot of the
// sub-shader that holds them.
inline constexpr int32_t PrePassPassType = 7;
inline constexpr int32_t PrePassRenderingSlot = 3;

// Draws the items in the order's sequence (order[k] indexes items); null, drawing nothing, when
// the pool gives no texture.
RenderTexture* RenderPrePassDepthTarget(CameraRenderLoop& loop, const DynamicArray<RenderPassItem>& items,
                                        const DynamicArray<uint32_t>& order, GlobalShaderProperties& globals);
