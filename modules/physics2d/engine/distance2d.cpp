/*
 * Finds the closest points of two convex shapes with the GJK algorithm. Each shape becomes a
 * proxy, a vertex list plus a radius, and the search looks for the point nearest the origin among
 * the differences wB - wA. A simplex of up to three such differences is reduced to its nearest
 * feature, then extended by the support vertices in the direction of the origin, until nothing new
 * turns up. The vertex indices go into a cache that the next call can start from. Radii are
 * ignored during the search and taken off at the end.
 */
#include "modules/physics2d/engine/distance2d.h"

#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/edge_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"

// ---- Proxies -------------------------------------------------------------------------------

void ConvexProxy2D::Set(const Shape2D& shape, int32_t child)
{
    // Circles and polygons are referenced in place, so the shape must outlive the proxy and keep
    // its vertices unchanged; the two-vertex kinds are copied into the proxy's buffer. Only chains
    // use the child index.
    switch (shape.type) {
    case ShapeKind2D::Circle: {
        const auto& circle = static_cast<const CircleShape2D&>(shape);
        vertices = &circle.position;
        count = 1;
        break;
    }
    case ShapeKind2D::Edge: {
        const auto& edge = static_cast<const EdgeShape2D&>(shape);
        buffer[0] = edge.vertex1;
        buffer[1] = edge.vertex2;
        vertices = buffer;
        count = 2;
        break;
    }
    case ShapeKind2D::Capsule: {
        const auto& capsule = static_cast<const CapsuleShape2D&>(shape);
        buffer[0] = capsule.vertex1;
        buffer[1] = capsule.vertex2;
        vertices = buffer;
        count = 2;
        break;
    }
    case ShapeKind2D::Polygon: {
        const auto& polygon = static_cast<const PolygonShape2D&>(shape);
        vertices = polygon.vertices;
        count = polygon.count;
        break;
    }
    case ShapeKind2D::Chain: {
        const auto& chain = static_cast<const ChainShape2D&>(shape);
        buffer[0] = chain.vertices[child];
        // The segment after the last vertex wraps to the first: with 4 vertices, child 3 joins
        // vertices 3 and 0.
        buffer[1] = chain.vertices[child + 1 < chain.count ? child + 1 : 0];
        vertices = buffer;
        count = 2;
        break;
    }
    default:
        // Any other kind leaves the proxy exactly as it was, radius included.
        return;
    }
    radius = shape.radius;
}

// Linear scan for the vertex farthest along a direction given in the shape's local space. Ties
// keep the lowest index, so equal input gives equal indices, and at least one vertex is required.
int32_t ConvexProxy2D::Support(const Vector2f& direction) const
{
    int32_t best = 0;
    float bestValue = Dot2D(vertices[0], direction);
    for (int32_t i = 1; i < count; ++i) {
        const float value = Dot2D(vertices[i], direction);
        if (value > bestValue) {
            best = i;
            bestValue = value;
        }
    }
    return best;
}

// ---- Simplex -------------------------------------------------------------------------------

namespace {

// The indices identify the vertex pair for the cache and the duplicate test. SetVertex does not
// touch the weight, which is valid only once a reduction or ReadCache has set it.
struct SimplexVertex2D {
    Vector2f wA;  // support point of A, world
    Vector2f wB;
    Vector2f w;   // wB − wA
    float a;      // barycentric weight
    int32_t indexA;
    int32_t indexB;
};

// The live vertices are the first count entries, so each reduction has to move its survivors to
// the front.
struct GjkSimplex2D {
    SimplexVertex2D v[3];
    int32_t count = 0;

    void SetVertex(SimplexVertex2D& vertex, const DistanceQuery2D& q, int32_t indexA, int32_t indexB) const
    {
        vertex.indexA = indexA;
        vertex.indexB = indexB;
        vertex.wA = q.transformA.Apply(q.proxyA.vertices[indexA]);
        vertex.wB = q.transformB.Apply(q.proxyB.vertices[indexB]);
        vertex.w = vertex.wB - vertex.wA;
    }

    // The size of the simplex: length for two points, twice the signed area for three. (0, 0), (2,
    // 0), (0, 3) gives 6.
    float Metric() const
    {
        switch (count) {
        case 2: return Distance2D(v[0].w, v[1].w);
        case 3: return Cross2D(v[1].w - v[0].w, v[2].w - v[0].w);
        default: return 0.0f;
        }
    }

    void ReadCache(const WitnessCache2D& cache, const DistanceQuery2D& q)
    {
        count = cache.count;
        for (int32_t i = 0; i < count; ++i) {
            SetVertex(v[i], q, cache.indexA[i], cache.indexB[i]);
            v[i].a = 0.0f;
        }
        if (count > 1) {
            const float stored = cache.metric;
            const float current = Metric();
            // The cached vertices are dropped if the bodies have moved enough to change the
            // simplex size too much: stored 4 and current 1 fails, as 1 < 2. The epsilon test also
            // rejects flattened triangles and those with negative area.
            if (current < 0.5f * stored || DisplacementMultiplier * stored < current || current < Physics2DEpsilon)
                count = 0;
        }
        if (count == 0) {
            SetVertex(v[0], q, 0, 0);
            v[0].a = 1.0f;
            count = 1;
        }
    }

    // Indices are narrowed to 8 bits, so proxy vertices must be numbered 0 to 255.
    void WriteCache(WitnessCache2D& cache) const
    {
        cache.metric = Metric();
        cache.count = static_cast<uint16_t>(count);
        for (int32_t i = 0; i < count; ++i) {
            cache.indexA[i] = static_cast<uint8_t>(v[i].indexA);
            cache.indexB[i] = static_cast<uint8_t>(v[i].indexB);
        }
    }

    Vector2f SearchDirection() const
    {
        if (count == 1)
            return -v[0].w;
        // Picks the perpendicular of the segment on the origin's side. For (-1, 1) and (1, 1) that
        // is (0, -2), straight down. The length is not normalized, since Support only compares
        // projections.
        const Vector2f e = v[1].w - v[0].w;
        if (Cross2D(e, -v[0].w) > 0.0f)
            return Cross2D(1.0f, e);
        return Cross2D(e, 1.0f);
    }

    void WitnessPoints(Vector2f& pA, Vector2f& pB) const
    {
        switch (count) {
        case 1:
            pA = v[0].wA;
            pB = v[0].wB;
            break;
        case 2:
            pA = v[0].a * v[0].wA + v[1].a * v[1].wA;
            pB = v[0].a * v[0].wB + v[1].a * v[1].wB;
            break;
        default:
            pA = v[0].a * v[0].wA + v[1].a * v[1].wA + v[2].a * v[2].wA;
            // The origin is inside the triangle, so the weighted points of A and B coincide;
            // copying one makes the distance exactly 0.
            pB = pA;
            break;
        }
    }

    void ReduceSegment()
    {
        const Vector2f w1 = v[0].w;
        const Vector2f w2 = v[1].w;
        const Vector2f e = w2 - w1;
        const float d2 = -Dot2D(w1, e);
        // The origin lies before the first end, so that vertex alone is nearest. Two coincident
        // vertices also land here, with d2 = 0, and never reach the division below.
        if (d2 <= 0.0f) {
            v[0].a = 1.0f;
            count = 1;
            return;
        }
        const float d1 = Dot2D(w2, e);
        if (d1 <= 0.0f) {
            v[1].a = 1.0f;
            v[0] = v[1];
            count = 1;
            return;
        }
        const float inverse = 1.0f / (d1 + d2);
        // Each weight comes from the projection at the opposite end. For (-1, 1) and (3, 1), d1 =
        // 12 and d2 = 4, giving 0.75 and 0.25 and the nearest point (0, 1).
        v[0].a = d1 * inverse;
        v[1].a = d2 * inverse;
        count = 2;
    }

    // Tests the corners and edges of the triangle for the one nearest the origin; the interior is
    // what remains. Multiplying by n makes the signs of t1 to t3 independent of the winding.
    void ReduceTriangle()
    {
        const Vector2f w1 = v[0].w;
        const Vector2f w2 = v[1].w;
        const Vector2f w3 = v[2].w;
        const Vector2f e12 = w2 - w1;
        const Vector2f e13 = w3 - w1;
        const Vector2f e23 = w3 - w2;
        const float d12_1 = Dot2D(w2, e12);
        const float d12_2 = -Dot2D(w1, e12);
        const float d13_1 = Dot2D(w3, e13);
        const float d13_2 = -Dot2D(w1, e13);
        const float d23_1 = Dot2D(w3, e23);
        const float d23_2 = -Dot2D(w2, e23);
        const float n = Cross2D(e12, e13);
        const float t1 = n * Cross2D(w2, w3);
        const float t2 = n * Cross2D(w3, w1);
        const float t3 = n * Cross2D(w1, w2);

        if (d12_2 <= 0.0f && d13_2 <= 0.0f) {
            v[0].a = 1.0f;
            count = 1;
        } else if (d12_1 > 0.0f && d12_2 > 0.0f && t3 <= 0.0f) {
            const float inverse = 1.0f / (d12_1 + d12_2);
            v[0].a = d12_1 * inverse;
            v[1].a = d12_2 * inverse;
            count = 2;
        } else if (d13_1 > 0.0f && d13_2 > 0.0f && t2 <= 0.0f) {
            const float inverse = 1.0f / (d13_1 + d13_2);
            v[0].a = d13_1 * inverse;
            v[2].a = d13_2 * inverse;
            v[1] = v[2];
            count = 2;
        } else if (d12_1 <= 0.0f && d23_2 <= 0.0f) {
            v[1].a = 1.0f;
            v[0] = v[1];
            count = 1;
        } else if (d13_1 <= 0.0f && d23_1 <= 0.0f) {
            v[2].a = 1.0f;
            v[0] = v[2];
            count = 1;
        } else if (d23_1 > 0.0f && d23_2 > 0.0f && t1 <= 0.0f) {
            const float inverse = 1.0f / (d23_1 + d23_2);
            v[1].a = d23_1 * inverse;
            v[2].a = d23_2 * inverse;
            v[0] = v[2];
            count = 2;
        } else {
            // The t values sum to n squared. For (-1, -1), (1, -1), (0, 1) they are 4, 4 and 8, so
            // the weights are 0.25, 0.25 and 0.5.
            const float inverse = 1.0f / (t1 + t2 + t3);
            v[0].a = t1 * inverse;
            v[1].a = t2 * inverse;
            v[2].a = t3 * inverse;
            count = 3;
        }
    }
};

}  // namespace

// ---- Distance ------------------------------------------------------------------------------

void ComputeDistance2D(DistanceResult2D& result, WitnessCache2D& cache, const DistanceQuery2D& query)
{
    GjkSimplex2D simplex;
    simplex.ReadCache(cache, query);

    int32_t savedA[3];
    int32_t savedB[3];
    int32_t iterations = 0;
    while (iterations < DistanceMaxIterations) {
        // Taken before the reduction, because a vertex it discards can come back as the next
        // support point. Comparing with the reduced simplex alone would miss that and let the loop
        // cycle.
        const int32_t savedCount = simplex.count;
        for (int32_t i = 0; i < savedCount; ++i) {
            savedA[i] = simplex.v[i].indexA;
            savedB[i] = simplex.v[i].indexB;
        }

        if (simplex.count == 2)
            simplex.ReduceSegment();
        else if (simplex.count == 3)
            simplex.ReduceTriangle();
        // A triangle that survives holds the origin: the pieces overlap.
        if (simplex.count == 3)
            break;

        const Vector2f d = simplex.SearchDirection();
        // With one vertex the two points already coincide; with two, the segment is too short to
        // give a usable direction.
        if (LengthSquared2D(d) < Physics2DEpsilonSquared)
            break;

        SimplexVertex2D& vertex = simplex.v[simplex.count];
        // The farthest point of B - A along d pairs B's support along d with A's along -d. Only
        // the rotation is undone, as directions are unaffected by translation.
        const int32_t indexA = query.proxyA.Support(query.transformA.rotation.ApplyInverse(-d));
        const int32_t indexB = query.proxyB.Support(query.transformB.rotation.ApplyInverse(d));
        simplex.SetVertex(vertex, query, indexA, indexB);
        ++iterations;

        bool duplicate = false;
        for (int32_t i = 0; i < savedCount; ++i) {
            if (vertex.indexA == savedA[i] && vertex.indexB == savedB[i]) {
                duplicate = true;
                break;
            }
        }
        // No progress is possible, so the count is not raised and the new vertex stays out of the
        // result and the cache.
        if (duplicate)
            break;
        ++simplex.count;
    }

    simplex.WitnessPoints(result.pointA, result.pointB);
    result.distance = Distance2D(result.pointA, result.pointB);
    result.iterations = iterations;
    simplex.WriteCache(cache);

    if (!query.useRadii)
        return;
    const float rA = query.proxyA.radius;
    const float rB = query.proxyB.radius;
    // Moves each point from the core to its skin. A core distance of 5 with radii 1 and 2 becomes
    // 2.
    if (result.distance > rA + rB && result.distance > Physics2DEpsilon) {
        result.distance -= rA + rB;
        const Vector2f normal = Normalized2D(result.pointB - result.pointA);
        result.pointA += rA * normal;
        result.pointB -= rB * normal;
    } else {
        // The skins touch or overlap, so both points become the midpoint between the core points
        // and no depth is reported.
        const Vector2f middle = 0.5f * (result.pointA + result.pointB);
        result.pointA = middle;
        result.pointB = middle;
        result.distance = 0.0f;
    }
}

bool ShapesOverlap2D(const Shape2D& shapeA, int32_t childA, const Shape2D& shapeB, int32_t childB,
                     const Transform2D& xfA, const Transform2D& xfB)
{
    DistanceQuery2D query;
    query.proxyA.Set(shapeA, childA);
    query.proxyB.Set(shapeB, childB);
    query.transformA = xfA;
    query.transformB = xfB;
    // Radii count here, so rounded shapes overlap as soon as their skins meet, even when the cores
    // are apart.
    query.useRadii = true;
    WitnessCache2D cache;
    DistanceResult2D result;
    ComputeDistance2D(result, cache, query);
    return result.distance < OverlapThreshold;
}
