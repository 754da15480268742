#pragma once
// Small operations the render paths share: snapping a float rectangle to whole pixels and
// making it the device viewport, the whole-screen pixel projection, clamping a colour
// channel, the surfaces that drawing into a render texture binds, and the per-tap texture
// coordinates of a multi-tap blit. They act on the calling thread's current device unless one
// is passed. Render thread.

#include <cstdint>

#include "graphics/graphics_device_types.h"
#include "graphics/pixel_rect.h"
#include "math/rect.h"

class GraphicsDevice;
class RenderTexture;
struct RenderSurface;

// The near and far planes of every pixel and unit orthographic projection.
inline constexpr float OrthoNear = -100.0f;
inline constexpr float OrthoFar = 100.0f;
// Added to the screen size of the pixel projection.
inline constexpr double ScreenPixelOffset = 0.0;

void SetViewportFromRect(const Rectf& rect);
// Whole-screen viewport, pixel orthographic projection, identity view; the world matrix stays.
void SetupScreenPixelProjection();

// Below 0 gives 0, above 1 exactly 1, otherwise x (NaN comes back unchanged).
float Clamp01(float x);

// The surfaces to bind for drawing into texture (the back buffer's for null). False, with
// both outputs left as they were, when the texture's device resources cannot be made.
bool GetTargetSurfaces(RenderTexture* texture, RenderSurface*& color, RenderSurface*& depth);

// Immediate texture coordinate i := (u * scaleX + offsetX, v * scaleY + offsetY, 0) for
// i < count, v negated first when flip is set; a count of 0 or less sets nothing.
void SetMultiTapTexCoords(const float (*offsets)[2], GraphicsDevice& device, float scaleX, float scaleY,
                          float offsetX, float offsetY, bool flip, int32_t count);
