#pragma once
// Which cascades each caster of a directional light is drawn into: every cascade whose caster
// volume (its slice of the view extended towards the light) the caster's box reaches, and, for
// a stable fit, whose sphere it can reach across the light's view.

#include <cstdint>

#include "math/matrix4x4.h"

struct ShadowCascade;
struct ShadowCasterEntry;
struct ShadowCullingContext;

// entries' masks := the cascades of n (1 to 4) that each entry reaches. A close fit of one
// cascade leaves every mask as it is. lightToWorld holds the light's right, up and forward
// axes in columns 0 to 2; projectionMode 1 is the stable fit.
void ComputeCascadeCasterMasks(ShadowCasterEntry* entries, int32_t entryCount, const ShadowCascade* cascades,
                               int32_t n, const Matrix4x4f& lightToWorld, const ShadowCullingContext& context,
                               int32_t projectionMode);
