#pragma once
// Named tolerances and limits of the bounds, intersection and frustum operations, one per
// role. The tolerances these operations share with the rest of the maths library live in
// math/math_constants.h: the parallel tests of rays, triangles and segments against planes
// use Maths::SmallEpsilon, the face normals of skewed boxes and the identity test of
// AABB::FromPointsTransformed use Maths::LookRotationEpsilon.

namespace Maths {

// ClipSegmentToBox treats a delta component within +-this as parallel to a slab. It lies far
// below any useful direction component and only keeps q / p away from a division by zero.
constexpr float ClipParallelEpsilon = 1e-12f;

// The largest segment parameter ClipSegmentToBox considers. Callers pass unit directions
// as the delta, so this is a length in world units; it bounds the exit point of a segment
// that no slab stops.
constexpr float ClipRayLengthLimit = 1e6f;

// IntersectRayAABB starts tFar at this and tNear at its negation.
constexpr float RaySlabLimit = 1e30f;

// IntersectSphereTransformedAABB measures a box along face normals instead of its
// normalised columns once the largest |dot| between two of those columns exceeds this
// (about 0.06 degrees away from a right angle).
constexpr float SphereSkewThreshold = 1e-3f;

// DistancePointSegment2D normalises the segment only when it is longer than this.
constexpr float SegmentEpsilon2D = 1e-6f;

// The smallest |w| that a projected point may be divided by. A far plane at distance f
// gives w = 1 / f at the far corners of an inverse projection, so this admits far planes up
// to 10^9 units away.
constexpr float ProjectionEpsilon = 1e-9f;

}  // namespace Maths
