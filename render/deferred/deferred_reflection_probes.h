#pragma once
// What the deferred path's reflections need of the probes before it draws them: the format of
// the reflections buffer, each probe's box (grown by its blend distance), the order the probes
// are drawn in (less important first; of equal importance the larger first, so that smaller
// boxes land on top), and how a box lies against the camera's near and far planes, which picks
// a full-screen quad, a cube drawn from inside, or a cube with a stencil volume. Main thread.

#include <cstdint>

#include "math/vector3.h"

class ReflectionProbe;

namespace DeferredReflections {
// A missing probe counts with this importance.
inline constexpr int16_t MissingProbeImportance = 1;
}  // namespace DeferredReflections

// The reflections buffer's render-texture format: 2 for an HDR camera when the device has it,
// else 8 when it has that, else 0; -1 when not even format 0 can be made.
int32_t DeferredReflectionsBufferFormat(bool hdrCamera);

struct DeferredProbeBox {
    Vector3f centre;
    Vector3f halfExtents;
};
// Centre = the probe's world position plus its box offset; half extents = |box size x 0.5| per
// axis, grown by the blend distance.
DeferredProbeBox DeferredProbeBoxOf(const ReflectionProbe& probe);

// a draws before b.
bool ProbeDrawLess(const ReflectionProbe* a, const ReflectionProbe* b);

enum class ProbeBoxPlacement : int32_t {
    // Spans both planes: a full-screen quad.
    FullScreen,
    // Reaches the near plane only: the cube's back faces with depth test 5, no stencil volume.
    CrossesNear,
    // Reaches the far plane only: the cube as it is, no stencil volume.
    CrossesFar,
    // Wholly between the planes: a stencil volume first, then the cube.
    BetweenPlanes,
};
// The box's placement for a camera at cameraPosition looking along viewAxis (unit length), with
// near and far the planes' distances; the box is taken as its bounding sphere.
ProbeBoxPlacement PlaceProbeBox(const DeferredProbeBox& box, const Vector3f& cameraPosition, const Vector3f& viewAxis,
                                float nearPlane, float farPlane);
