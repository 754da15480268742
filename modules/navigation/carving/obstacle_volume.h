#pragma once
// Obstacle volumes: the convex volume that an obstacle shape carves, widened by the agent
// radius R in the plane and reaching one agent height H below the shape, in coordinates
// relative to the tile centre.
//
// Plane order: one vertical side plane per edge of the widened outline, the bottom and the top
// cap along the shape's up direction, then, for a shape leaning past the tilt limit, a
// horizontal bottom and top at the shape's bounds. Inside is behind every plane.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector3.h"
#include "modules/navigation/carving/convex_clip.h"
#include "modules/navigation/obstacle_shapes.h"

// The box's 8 corners (bit k of the corner index: + along axis k) relative to centre.
bool BuildBoxVolume(DynamicArray<ClipPlane>& volume, const CarveShape& shape, const Vector3f& centre, float agentHeight,
                    float agentRadius);
// The capsule's two rings of eight side points, two cap rings and two tips (34 points).
bool BuildCapsuleVolume(DynamicArray<ClipPlane>& volume, const CarveShape& shape, const Vector3f& centre,
                        float agentHeight, float agentRadius);
// False, with the volume empty, when the widened outline has fewer than 3 points.
bool BuildObstacleVolume(DynamicArray<ClipPlane>& volume, const CarveShape& shape, const Vector3f& centre,
                         float agentHeight, float agentRadius, const Vector3f* points, int32_t pointCount);
