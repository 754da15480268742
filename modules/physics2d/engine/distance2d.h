#pragma once
// Closest distance between two convex pieces of shapes (GJK on the Minkowski difference),
// with a cache of the last simplex that lets consecutive queries start where the previous
// one ended, and the overlap test built on it. Pure functions apart from the cache, which the
// caller owns.

#include <cstdint>

#include "modules/physics2d/engine/physics2d_types.h"

class Shape2D;

// One convex piece: a circle's centre, a segment's two vertices or a polygon's vertices, and
// the shape's radius. Segments are copied into the buffer; polygons are read in place, so the
// shape must outlive the proxy.
struct ConvexProxy2D {
    Vector2f buffer[2];
    const Vector2f* vertices = nullptr;
    int32_t count = 0;
    float radius = 0.0f;

    ConvexProxy2D() = default;
    // A copy of a segment piece reads its own buffer, not the source's.
    ConvexProxy2D(const ConvexProxy2D& other) { *this = other; }
    ConvexProxy2D& operator=(const ConvexProxy2D& other)
    {
        buffer[0] = other.buffer[0];
        buffer[1] = other.buffer[1];
        vertices = other.vertices == other.buffer ? buffer : other.vertices;
        count = other.count;
        radius = other.radius;
        return *this;
    }

    // The piece of child `child` of the shape; a shape of another kind leaves it unchanged.
    void Set(const Shape2D& shape, int32_t child);
    // The vertex with the largest dot product with direction (the first on ties).
    int32_t Support(const Vector2f& direction) const;
};

struct WitnessCache2D {
    float metric = 0.0f;  // the simplex's length or area when stored
    uint16_t count = 0;   // 0: empty
    uint8_t indexA[3] = {};
    uint8_t indexB[3] = {};
};

struct DistanceQuery2D {
    ConvexProxy2D proxyA;
    ConvexProxy2D proxyB;
    Transform2D transformA;
    Transform2D transformB;
    bool useRadii = false;
};

struct DistanceResult2D {
    Vector2f pointA;  // world
    Vector2f pointB;
    float distance = 0.0f;
    int32_t iterations = 0;
};

void ComputeDistance2D(DistanceResult2D& result, WitnessCache2D& cache, const DistanceQuery2D& query);

// Whether the two shape children (radii included) overlap at the two transforms.
bool ShapesOverlap2D(const Shape2D& shapeA, int32_t childA, const Shape2D& shapeB, int32_t childB,
                     const Transform2D& xfA, const Transform2D& xfB);
