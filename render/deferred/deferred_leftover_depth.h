#pragma once
// The depth of the items the deferred pass hands to the forward path: the geometry buffers hold
// no depth for them, so before the lights read the depth (their shadows, the screen-space mask)
// the leftovers that receive shadows, or every leftover when the camera asks for a depth
// texture, draw their caster passes into the camera target's depth. Main thread.

#include "core/containers/dynamic_array.h"

class CameraRenderLoop;
class GlobalShaderProperties;
class RenderTexture;
struct RenderPassItem;

// Nothing for an empty list, or when no leftover receives shadows (unless allLeftovers). Draws
// with the first geometry buffer's colour and the target's depth active, with a small depth bias
// so that the forward pass's own depth wins later.
void RenderLeftoverReceiversDepth(CameraRenderLoop& loop, const DynamicArray<RenderPassItem>& leftovers,
                                  RenderTexture* firstGeometryBuffer, RenderTexture* target, bool allLeftovers,
                                  GlobalShaderProperties& globals);
