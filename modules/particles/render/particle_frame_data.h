#pragma once
// The per-draw preparation inside a geometry job: camera-space vectors, the draw order, the
// render data of the modules (colours, sizes, sheet frames), the billboard axes, the normal
// bend and the draw flags that pick a kernel. It writes only its own draw record and scratch;
// it reads the store and the modules, which several cameras' jobs read at once.

#include <cstdint>

#include "modules/particles/render/particle_draw_data.h"

class ParticleData;

namespace ParticleFrameData {
// The billboard axes R (right) and U (up), the default facing direction, the small length of
// a degenerate axis, the angle of the normal bend per unit of normalDirection (A1 x A2) and
// the bend factors of render mode 0 and of the others.
constexpr float AxisRight = 1.0f;
constexpr float AxisUp = 1.0f;
constexpr float Facing[3] = {0.0f, 0.0f, 1.0f};
constexpr float SmallLength = 1.0e-6f;
constexpr float BendAngleA1 = 3.14159265358979f;
constexpr float BendAngleA2 = 0.5f;
constexpr float BendFactorFacing = 1.0f;
constexpr float BendFactorOther = AxisUp;
// A maximum size limit that is not finite (a far plane of 0) becomes this.
constexpr float LargeSize = AxisRight;

void PrepareVertexStreams(const ParticleRenderShare& modules, GeometryScratch& scratch, const ParticleData& data,
                          ParticleDrawData& draw);
// Whether every particle has the rotation of the first (padding lanes included) and no
// rotation changes over the particles' lives.
bool SharesOneRotation(const ParticleRenderShare& modules, const ParticleData& data);
}  // namespace ParticleFrameData
