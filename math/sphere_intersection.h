#pragma once
// Spheres against boxes: a world-space box, and a box given in an object's local frame with
// the object's matrix (light and reflection-probe culling against renderers). Touching
// does not count: both tests compare strictly.

#include <cstdint>

#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/sphere.h"

// Transform-type bits of an object, as its transform reports them: a uniform scale, and a
// non-uniform scale (which may also skew the box once parents rotate).
constexpr uint32_t TransformTypeUniformScale = 1u;
constexpr uint32_t TransformTypeNonUniformScale = 2u;

// AABB::SqrDistanceToPoint (sphere centre, box) < radius^2.
bool IntersectSphereAABB(const AABB& box, const Sphere& sphere);

// The world-space sphere against localBox carried into the world by m. Without the
// non-uniform bit the sphere is brought into the box's frame (exact for rotations and
// uniform scales); with it the box is measured along its three axes, or along the face
// normals of a skewed box, from the sphere centre.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, uint32_t transformTypeFlags,
                                    const Sphere& sphere);
