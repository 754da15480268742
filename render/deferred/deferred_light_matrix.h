#pragma once
// The light matrix of the deferred and pre-pass lights: world space to the light's cookie space,
// with the cookie's scale and offset inside the matrix, so that a light shader reads its cookie
// at the projected point as it stands. The forward passes' light matrix (BuildLightMatrix) leaves
// the offset to their shaders and scales a point light to its range; the light volumes need
// neither.

#include "math/matrix4x4.h"

struct LightSharedData;

// The offset that moves cookie coordinates from [-0.5, 0.5] to [0, 1].
inline constexpr float DeferredCookieOffset = 0.5f;
// The perspective looks along -z while the light shines along +z: the divide by -z flips the cone,
// which the negative scale turns back.
inline constexpr float DeferredSpotCookieScale = -0.5f;

// spot: translate (offset, offset, 0) x scale (s, s, 1) x perspective (the cone's cotangent, near
// 0, far the range) x worldToLight, mapping the cone onto [0, 1] after the divide; point:
// worldToLight; directional: translate (offset, offset, 0) x scale (1 / cookie size, 1 / cookie
// size, 0) x worldToLight, with or without a cookie. Nothing is written for an area light, an
// unknown type or a directional light whose cookie size is not positive; answers whether out was
// written.
bool BuildDeferredLightMatrix(const LightSharedData& data, Matrix4x4f& out);
