// Ray tests of single geometries, worked out in the geometry's own frame: exact for spheres,
// capsules and boxes at any ray length, which Bullet's convex casts are not for very long rays.

#include <algorithm>
#include <cmath>

#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

// A hit in the geometry's own frame, with t measured along a unit direction. A t of 0 means the
// ray starts inside or on the surface; RaycastGeometryAt then ignores the normal.
struct LocalHit {
    float t = 0.0f;
    btVector3 normal;
};

// The smaller non-negative root of |origin + t direction - centre|^2 = r^2 (unit direction).
bool RaySphere(const btVector3& origin, const btVector3& direction, const btVector3& centre, float radius,
               LocalHit& hit)
{
    const btVector3 m = origin - centre;
    const float b = m.dot(direction);
    const float c = m.length2() - radius * radius;
    // The origin is outside and the centre lies behind it, so the ray only moves away.
    if (c > 0.0f && b > 0.0f)
        return false;
    // From (-5, 0, 0) along +x at a unit sphere in the origin, b is -5 and c is 24, so the
    // discriminant is 1 and t is 5 - 1 = 4.
    const float discriminant = b * b - c;
    if (discriminant < 0.0f)
        return false;
    // For an origin inside the sphere the smaller root is negative, and the clamp turns it into a
    // hit at distance 0.
    hit.t = std::max(0.0f, -b - std::sqrt(discriminant));
    hit.normal = (origin + direction * hit.t - centre) / radius;
    return true;
}

// Narrows the stretch [enter, leave] of the ray by the pair of faces on each axis in turn; the ray
// hits when something is left after all three. The face that last raised enter is the one struck,
// and gives the normal.
bool RayBox(const btVector3& origin, const btVector3& direction, const Vec3& halfExtents, LocalHit& hit)
{
    const float half[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    float enter = 0.0f;
    float leave = LargestHitDistance;
    int enterAxis = -1;
    float enterSign = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = origin[axis];
        const float d = direction[axis];
        // The ray runs along this pair of faces, so dividing by d would give huge or undefined
        // values. It can hit only if the origin already lies between them.
        if (std::fabs(d) < 1e-12f) {
            if (o < -half[axis] || o > half[axis])
                return false;
            continue;
        }
        float near = (-half[axis] - o) / d;
        float far = (half[axis] - o) / d;
        float sign = -1.0f;
        // A ray going down the axis meets the upper face first. With a half extent of 1, o = 3 and
        // d = -1 the two values are 4 and 2; swapped, the ray enters at 2 through the face whose
        // normal is +1.
        if (near > far) {
            std::swap(near, far);
            sign = 1.0f;
        }
        // As enter starts at 0, faces crossed behind the origin do not count. An origin inside the
        // box keeps t = 0 and no axis.
        if (near > enter) {
            enter = near;
            enterAxis = axis;
            enterSign = sign;
        }
        // A box behind the origin makes leave negative, which the next test turns into a miss.
        leave = std::min(leave, far);
        if (enter > leave)
            return false;
    }
    hit.t = enter;
    hit.normal = btVector3(0, 0, 0);
    if (enterAxis >= 0)
        hit.normal[enterAxis] = enterSign;
    return true;
}

// A capsule along x: the cylinder's side between -h and h, and the two end spheres.
bool RayCapsule(const btVector3& origin, const btVector3& direction, float radius, float halfHeight, LocalHit& hit)
{
    bool found = false;
    // The capsule is the union of its cylinder and two spheres, so the smallest t among the parts
    // is where the ray first enters the whole.
    auto keep = [&](const LocalHit& candidate) {
        if (!found || candidate.t < hit.t) {
            hit = candidate;
            found = true;
        }
    };
    // The side is solved in the yz plane alone. The direction's part in that plane is not of unit
    // length, so a stays in the formula and the root is divided by it.
    const float a = direction.y() * direction.y() + direction.z() * direction.z();
    const float b = origin.y() * direction.y() + origin.z() * direction.z();
    const float c = origin.y() * origin.y() + origin.z() * origin.z() - radius * radius;
    // A ray along the axis cannot cross the side; the end spheres decide.
    if (a > 1e-12f) {
        const float discriminant = b * b - a * c;
        if (discriminant >= 0.0f) {
            const float t = std::max(0.0f, (-b - std::sqrt(discriminant)) / a);
            const btVector3 point = origin + direction * t;
            // A t of 0 can also come from clamping a cylinder that lies behind the origin. It
            // counts only when c shows that the origin is within the radius.
            if (std::fabs(point.x()) <= halfHeight && (t > 0.0f || c <= 0.0f))
                keep(LocalHit{t, btVector3(0.0f, point.y(), point.z()) / radius});
        }
    }
    for (const float end : {-halfHeight, halfHeight}) {
        LocalHit cap;
        if (RaySphere(origin, direction, btVector3(end, 0.0f, 0.0f), radius, cap))
            keep(cap);
    }
    return found;
}

}  // namespace

bool RaycastGeometry(const Geometry& geometry, const Pose& pose, const Vec3& origin, const Vec3& direction,
                     float maxDistance, RaycastHit& hit)
{
    return RaycastGeometryAt(geometry, ToBullet(pose), ToBullet(origin), ToBullet(direction), maxDistance, hit);
}

// The direction must be of unit length and the frame free of scale: then t in the local frame is
// also the distance in the world, and the position can be taken on the world ray.
bool RaycastGeometryAt(const Geometry& geometry, const btTransform& frame, const btVector3& origin,
                       const btVector3& direction, float maxDistance, RaycastHit& hit)
{
    const btTransform toLocal = frame.inverse();
    const btVector3 localOrigin = toLocal * origin;
    const btVector3 localDirection = toLocal.getBasis() * direction;
    LocalHit local;
    bool found = false;
    switch (geometry.kind) {
    case GeometryKind::Sphere:
        found = RaySphere(localOrigin, localDirection, btVector3(0, 0, 0), geometry.radius, local);
        break;
    case GeometryKind::Capsule:
        found = RayCapsule(localOrigin, localDirection, geometry.radius, geometry.halfHeight, local);
        break;
    case GeometryKind::Box: found = RayBox(localOrigin, localDirection, geometry.halfExtents, local); break;
    case GeometryKind::ConvexMesh:
    // RaycastMesh takes the world ray and fills the hit itself, so the steps after the switch are
    // skipped.
    case GeometryKind::TriangleMesh: return RaycastMesh(geometry, frame, origin, direction, maxDistance, hit);
    case GeometryKind::HeightField: {
        // A surface: Bullet's own ray test of the terrain, on a shape made for this one ray.
        btCollisionShape* terrain = MakeHeightFieldShape(geometry);
        found = terrain != nullptr && RaycastHeightField(*terrain, frame, origin, direction, maxDistance, hit);
        // Deleting the shape also gives back the hold it took on the height field.
        delete terrain;
        return found;
    }
    }
    // Written as a negation so that a not-a-number distance counts as a miss.
    if (!found || !(local.t <= maxDistance))
        return false;
    hit.distance = local.t;
    hit.position = FromBullet(origin + direction * local.t);
    // A ray that starts inside has no entry face, so its normal is the reversed direction.
    hit.normal = local.t > 0.0f ? FromBullet(frame.getBasis() * local.normal) : FromBullet(-direction);
    hit.u = 0.0f;
    hit.v = 0.0f;
    hit.faceIndex = -1;
    return true;
}

}  // namespace PhysicsSdk
