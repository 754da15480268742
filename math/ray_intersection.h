#pragma once
// Rays against triangles, boxes and planes (picking, user-interface raycasts and physics
// queries). A ray parallel to a plane or triangle within Maths::SmallEpsilon never hits.
// Ray parameters are in units of the ray's direction (the hit point is origin + direction t).

#include "math/aabb.h"
#include "math/plane.h"
#include "math/ray.h"

// Two-sided Moller-Trumbore test against the triangle a, b, c: hits from either side. On a
// hit t receives the ray parameter (>= 0); otherwise t is left as it was.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);

// The result of IntersectRayTriangle alone.
bool RaycastTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Slab test. On a hit tNear and tFar receive the entry and exit parameters (tNear is
// negative when the origin is inside the box); otherwise both are left as they were. Zero
// direction components are allowed: that slab then holds the origin or rejects the ray.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear, float& tFar);

// The result and entry parameter of IntersectRayAABB.
bool RaycastAABB(const Ray& ray, const AABB& box, float& tNear);

// False, t untouched, when |n . direction| <= Maths::SmallEpsilon. Otherwise t receives
// (-(n . origin) - d) / (n . direction) and the result is t > 0 (the plane lies ahead).
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
