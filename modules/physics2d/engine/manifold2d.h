#pragma once
// Contact manifolds: for two shapes that may touch, at most two contact points stored in the
// shapes' local frames, so that they survive small motions and match from step to step by
// their feature keys. A point exists once the cores are no farther apart than the sum of the
// radii (the skins touch). Every generator sets pointCount to 0 first, writes the other
// fields only when the shapes touch, and never writes the impulses or the radii. Pure
// functions of their arguments; all work on stack data.

#include <cstdint>
#include <cstring>

#include "modules/physics2d/engine/physics2d_types.h"

class CircleShape2D;
class EdgeShape2D;
class PolygonShape2D;

enum class FeatureType2D : uint8_t {
    Vertex = 0,
    Face = 1,
};

// Compared as one 32-bit key.
struct FeatureKey2D {
    uint8_t indexA = 0;
    uint8_t indexB = 0;
    uint8_t typeA = 0;
    uint8_t typeB = 0;

    static FeatureKey2D Make(int32_t indexA, int32_t indexB, FeatureType2D typeA, FeatureType2D typeB)
    {
        return {static_cast<uint8_t>(indexA), static_cast<uint8_t>(indexB), static_cast<uint8_t>(typeA),
                static_cast<uint8_t>(typeB)};
    }
    uint32_t Key() const
    {
        uint32_t key;
        std::memcpy(&key, this, sizeof(key));
        return key;
    }
    FeatureKey2D Swapped() const { return {indexB, indexA, typeB, typeA}; }
};
static_assert(sizeof(FeatureKey2D) == 4);

struct ManifoldPoint2D {
    Vector2f localPoint;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    FeatureKey2D key;
};

enum class ManifoldType2D : int32_t {
    Circles = 0,
    FaceA = 1,
    FaceB = 2,
};

// circles: localPoint is the point on A (A's frame), points[0].localPoint the point on B
// (B's frame), localNormal zero. Face A: localNormal and localPoint (a point on the face) in
// A's frame, the points on B in B's frame. Face B: the same with A and B exchanged.
struct Manifold2D {
    ManifoldPoint2D points[2];
    Vector2f localNormal;
    Vector2f localPoint;
    ManifoldType2D type = ManifoldType2D::Circles;
    int32_t pointCount = 0;
    float radiusA = 0.0f;
    float radiusB = 0.0f;
};

struct ClipPoint2D {
    Vector2f v;
    FeatureKey2D key;
};

// The world view of a manifold: the normal from A to B, each point midway between the two
// skins, and the separation of the skins there (negative when they overlap).
struct WorldPoints2D {
    Vector2f normal;
    Vector2f points[2];
    float separations[2] = {};

    // Does nothing when the manifold has no point.
    void Initialize(const Manifold2D& manifold, const Transform2D& xfA, float radiusA, const Transform2D& xfB,
                    float radiusB);

private:
    // The points of a face manifold; the normal is the reference face's.
    void FacePoints(const Manifold2D& manifold, const Transform2D& xfReference, float radiusReference,
                    const Transform2D& xfIncident, float radiusIncident);
};

// Keeps the points on the negative side of the plane dot(normal, p) = offset, adding the
// crossing when the two lie on opposite sides. Answers the number of points written.
int32_t ClipSegmentAgainstPlane(ClipPoint2D out[2], const ClipPoint2D in[2], const Vector2f& normal, float offset,
                                int32_t index);

void ManifoldCircleCircle(Manifold2D& manifold, const CircleShape2D& a, const Transform2D& xfA,
                          const CircleShape2D& b, const Transform2D& xfB);
void ManifoldPolygonCircle(Manifold2D& manifold, const PolygonShape2D& a, const Transform2D& xfA,
                           const CircleShape2D& b, const Transform2D& xfB);
void ManifoldEdgeCircle(Manifold2D& manifold, const EdgeShape2D& a, const Transform2D& xfA, const CircleShape2D& b,
                        const Transform2D& xfB);
void ManifoldPolygonPolygon(Manifold2D& manifold, const PolygonShape2D& a, const Transform2D& xfA,
                            const PolygonShape2D& b, const Transform2D& xfB);
// For capsules and rounded chain segments (two-vertex polygons with large radii): side planes
// are not widened, and a pair that keeps no face point falls back to its closest vertices.
void ManifoldRoundedPolygons(Manifold2D& manifold, const PolygonShape2D& a, const Transform2D& xfA,
                             const PolygonShape2D& b, const Transform2D& xfB);
// An edge or thin chain segment against a polygon, with the edge's ghost vertices.
void ManifoldEdgePolygon(Manifold2D& manifold, const EdgeShape2D& a, const Transform2D& xfA,
                         const PolygonShape2D& b, const Transform2D& xfB);
