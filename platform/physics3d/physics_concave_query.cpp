// Overlaps and sweeps of one convex query against one concave shape (a height field's terrain
// or a triangle mesh): the triangles under the query's bounds tested one by one with GJK, and
// Bullet's single-object convex cast, which walks the triangles itself.

#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

// The longest stretch of a sweep past the shape's bounds that is ever followed.
constexpr float ReachBeyondBounds = 1.0f;

class TouchingTriangle final : public btTriangleCallback {
public:
    TouchingTriangle(const btConvexShape& shape, const btTransform& frame) : query(shape), queryFrame(frame) {}
    void processTriangle(btVector3* triangle, int, int) override
    {
        if (touching)
            return;
        btTriangleShape face(triangle[0], triangle[1], triangle[2]);
        touching = ConvexOverlap(query, queryFrame, face, btTransform::getIdentity());
    }
    bool touching = false;

private:
    const btConvexShape& query;
    btTransform queryFrame;
};

// The closest hit of the cast, with the triangle it met.
class ClosestTriangleCast final : public btCollisionWorld::ClosestConvexResultCallback {
public:
    ClosestTriangleCast(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        if (result.m_hitFraction <= m_closestHitFraction)
            triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    int triangle = -1;
};

}  // namespace

float ReachOfShape(const btCollisionShape& shape, const btTransform& frame, const btVector3& origin)
{
    btVector3 low, high;
    shape.getAabb(frame, low, high);
    return (0.5f * (low + high) - origin).length() + 0.5f * (high - low).length() + ReachBeyondBounds;
}

bool ConcaveOverlap(const btConvexShape& query, const btTransform& queryFrame, const btConcaveShape& shape,
                    const btTransform& frame)
{
    const btTransform local = frame.inverse() * queryFrame;
    btVector3 low, high;
    query.getAabb(local, low, high);
    TouchingTriangle callback(query, local);
    shape.processAllTriangles(&callback, low, high);
    return callback.touching;
}

bool ConcaveSweep(const btConvexShape& cast, const btTransform& from, const btVector3& direction, float distance,
                  const btCollisionShape& shape, const btTransform& frame, QueryHit& hit, int32_t& triangle)
{
    triangle = -1;
    const float walked = std::min(distance, ReachOfShape(shape, frame, from.getOrigin()));
    if (!(walked > 0.0f))
        return false;
    btTransform to = from;
    to.setOrigin(from.getOrigin() + direction * walked);
    ClosestTriangleCast result(from.getOrigin(), to.getOrigin());
    btCollisionObject object;
    object.setCollisionShape(const_cast<btCollisionShape*>(&shape));
    object.setWorldTransform(frame);
    btCollisionWorld::objectQuerySingle(&cast, from, to, &object, &shape, frame, result, 0.0f);
    if (!result.hasHit())
        return false;
    hit.distance = result.m_closestHitFraction * walked;
    if (!(hit.distance <= distance))
        return false;
    btVector3 normal = result.m_hitNormalWorld;
    if (normal.dot(direction) > 0.0f)
        normal = -normal;
    hit.position = FromBullet(result.m_hitPointWorld);
    hit.normal = FromBullet(normal.normalized());
    triangle = result.triangle;
    return true;
}

}  // namespace PhysicsSdk
