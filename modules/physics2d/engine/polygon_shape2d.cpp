/*
 * Builds convex polygons and answers point, ray, bounds and mass queries on them. The setters fill
 * count, vertices, normals and centroid together, and the queries rely on these agreeing: edge i
 * runs from vertex i to the next one, wrapping to 0, and normal i belongs to that edge. Point and
 * ray queries move their input into the polygon's own frame instead of transforming each vertex.
 * The radius affects ray casts and bounds, but neither point containment nor mass.
 */
#include "modules/physics2d/engine/polygon_shape2d.h"

#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/shape2d_clone.h"

namespace {

// Gives the area sums a reference point near the vertices, which keeps their cross products small
// for a polygon far from its origin. The count check avoids dividing by zero.
Vector2f MeanOf(const Vector2f* vertices, int32_t count)
{
    if (count <= 0)
        return {};
    Vector2f sum;
    for (int32_t i = 0; i < count; ++i)
        sum += vertices[i];
    return (1.0f / static_cast<float>(count)) * sum;
}

// Areas at or below this count as zero: dividing by them would give NaN or infinities.
constexpr float ZeroArea = Physics2DEpsilonSquared;

}  // namespace

Shape2D* PolygonShape2D::Clone(SmallBlockAllocator& allocator) const
{
    return CloneShapeInto(allocator, *this);
}

// Takes half-extents, so SetBox(1, 2) is 2 wide and 4 high. They should be positive, because the
// normals are fixed here and not derived from the corners.
void PolygonShape2D::SetBox(float hx, float hy)
{
    count = 4;
    vertices[0] = {-hx, -hy};
    vertices[1] = {hx, -hy};
    vertices[2] = {hx, hy};
    vertices[3] = {-hx, hy};
    normals[0] = {0.0f, -1.0f};
    normals[1] = {1.0f, 0.0f};
    normals[2] = {0.0f, 1.0f};
    normals[3] = {-1.0f, 0.0f};
    centroid = {0.0f, 0.0f};
}

void PolygonShape2D::SetBox(float hx, float hy, const Vector2f& centre, float angle)
{
    SetBox(hx, hy);
    // Must follow the plain SetBox call, which resets the centroid to the origin.
    centroid = centre;
    const Transform2D xf(centre, angle);
    for (int32_t i = 0; i < count; ++i) {
        vertices[i] = xf.Apply(vertices[i]);
        // Normals are directions, so they are rotated but not translated.
        normals[i] = xf.rotation.Apply(normals[i]);
    }
}

void PolygonShape2D::SetSegment(const Vector2f& a, const Vector2f& b)
{
    count = 2;
    vertices[0] = a;
    vertices[1] = b;
    centroid = 0.5f * (a + b);
    // The edge turned a quarter clockwise: from (0, 0) to (2, 0) it gives (0, -2), normalised to
    // (0, -1).
    normals[0] = Normalized2D(Vector2f{b.y - a.y, -(b.x - a.x)});
    normals[1] = -normals[0];
}

void PolygonShape2D::SetFromPoints(const Vector2f* points, int32_t pointCount)
{
    if (pointCount < 3) {
        SetBox(1.0f, 1.0f);
        return;
    }
    // Caps the input to the size of the local arrays; points past the cap are ignored, even if
    // they would lie on the hull.
    const int32_t n = pointCount < PolygonMaxVertices ? pointCount : PolygonMaxVertices;

    Vector2f accepted[PolygonMaxVertices];
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        // A non-finite point makes the orientation tests disagree; refuse the whole set.
        if (!IsFinite2D(points[i])) {
            SetBox(1.0f, 1.0f);
            return;
        }
        bool unique = true;
        for (int32_t j = 0; j < m; ++j) {
            // Compares with accepted points only, so the first point of a close cluster is the one
            // kept. Near-duplicates would otherwise make tiny edges with unreliable normals.
            if (DistanceSquared2D(points[i], accepted[j]) < PolygonWeldThresholdSquared) {
                unique = false;
                break;
            }
        }
        if (unique)
            accepted[m++] = points[i];
    }
    if (m < 3) {
        SetBox(1.0f, 1.0f);
        return;
    }

    // The rightmost point, the lowest one on a tie, is certain to be a corner of the hull, so the
    // wrap can start there and must come back to it.
    int32_t start = 0;
    for (int32_t i = 1; i < m; ++i) {
        if (accepted[i].x > accepted[start].x ||
            (accepted[i].x == accepted[start].x && accepted[i].y < accepted[start].y))
            start = i;
    }

    // Gift wrapping. A convex hull has at most m vertices, so a wrap that has not returned to
    // its start by then never closes (rounding on nearly collinear points); it is refused
    // instead of running past the hull's storage.
    int32_t hull[PolygonMaxVertices];
    int32_t hullCount = 0;
    int32_t current = start;
    for (;;) {
        if (hullCount == m) {
            SetBox(1.0f, 1.0f);
            return;
        }
        hull[hullCount++] = current;
        int32_t candidate = 0;
        for (int32_t j = 1; j < m; ++j) {
            // The current point cannot be its own successor, so the next point takes its place as
            // candidate.
            if (candidate == current) {
                candidate = j;
                continue;
            }
            const Vector2f r = accepted[candidate] - accepted[current];
            const Vector2f v = accepted[j] - accepted[current];
            const float c = Cross2D(r, v);
            // A negative cross product means j lies clockwise of the candidate; taking it leaves
            // the other points on the left and yields counter-clockwise order. On a tie the
            // farther point wins, which drops points in the middle of an edge. For the unit square
            // starting at (1, 0), candidate (0, 0) loses to (1, 1) with a cross product of -1, and
            // (0, 1) then gives 1 and is passed over.
            if (c < 0.0f || (c == 0.0f && LengthSquared2D(v) > LengthSquared2D(r)))
                candidate = j;
        }
        current = candidate;
        if (current == start)
            break;
    }
    // All points on one line close with two vertices and no area.
    if (hullCount < 3) {
        SetBox(1.0f, 1.0f);
        return;
    }

    count = hullCount;
    for (int32_t i = 0; i < count; ++i)
        vertices[i] = accepted[hull[i]];
    for (int32_t i = 0; i < count; ++i) {
        const Vector2f e = vertices[i + 1 < count ? i + 1 : 0] - vertices[i];
        // For counter-clockwise order, turning the edge a quarter clockwise points outwards.
        normals[i] = Normalized2D(Vector2f{e.y, -e.x});
    }
    centroid = PolygonCentroid2D(vertices, count);
}

// Splits the polygon into triangles from the mean s to each edge and averages their centroids,
// weighted by area. Expects counter-clockwise vertices.
Vector2f PolygonCentroid2D(const Vector2f* vertices, int32_t count)
{
    const Vector2f s = MeanOf(vertices, count);
    Vector2f c;
    float area = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const Vector2f a = vertices[i];
        const Vector2f b = vertices[i + 1 < count ? i + 1 : 0];
        const float t = 0.5f * Cross2D(a - s, b - s);
        area += t;
        c += (t / 3.0f) * (s + a + b);
    }
    const float absArea = area < 0.0f ? -area : area;
    if (absArea <= ZeroArea)
        return s;
    return (1.0f / absArea) * c;
}

bool PolygonShape2D::ContainsPoint(const Transform2D& xf, const Vector2f& point) const
{
    const Vector2f q = xf.ApplyInverse(point);
    for (int32_t i = 0; i < count; ++i) {
        if (Dot2D(normals[i], q - vertices[i]) > 0.0f)
            return false;
    }
    return true;
}

bool PolygonShape2D::CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t) const
{
    const float skin = Physics2DTuning::contactOffset;
    // Casts against a capsule around each edge and keeps the nearest hit. The capsule radius
    // leaves out the contact offset, so a radius at or below the offset is treated as a sharp
    // polygon by the code further down.
    if (radius > skin) {
        CapsuleShape2D capsule;
        capsule.radius = radius - skin;
        bool any = false;
        float best = query.maxFraction;
        for (int32_t i = 0; i < count; ++i) {
            capsule.vertex1 = vertices[i];
            capsule.vertex2 = vertices[i + 1 < count ? i + 1 : 0];
            RayHit2D candidate;
            // The first hit is accepted whatever its fraction; later ones must be strictly nearer.
            if (capsule.CastRay(candidate, query, xf, 0) && (!any || candidate.fraction < best)) {
                any = true;
                best = candidate.fraction;
                hit = candidate;
            }
        }
        return any;
    }

    const Vector2f p1 = xf.ApplyInverse(query.p1);
    const Vector2f p2 = xf.ApplyInverse(query.p2);
    const Vector2f d = p2 - p1;
    // Clips the ray against each edge's half-plane, narrowing the range from lower to upper in
    // which it is inside all planes tested so far.
    float lower = 0.0f;
    float upper = query.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < count; ++i) {
        const float numerator = Dot2D(normals[i], vertices[i] - p1);
        const float denominator = Dot2D(normals[i], d);
        // The ray runs parallel to this edge: if it starts outside, it can never enter; otherwise
        // the edge sets no bound.
        if (denominator == 0.0f) {
            if (numerator < 0.0f)
                return false;
            continue;
        }
        // A negative denominator means the ray is entering. Comparing products avoids a division,
        // and the sign of the denominator flips the inequality. For the edge x = 1 and a ray from
        // (3, 0) to (-1, 0), numerator -2 and denominator -4 give lower 0.5, the point (1, 0).
        if (denominator < 0.0f && numerator < lower * denominator) {
            lower = numerator / denominator;
            index = i;
        } else if (denominator > 0.0f && numerator < upper * denominator) {
            upper = numerator / denominator;
        }
        if (upper < lower)
            return false;
    }
    // No edge was entered, as for a ray that starts inside the polygon; this counts as a miss.
    if (index < 0)
        return false;
    hit.fraction = lower;
    hit.normal = xf.rotation.Apply(normals[index]);
    return true;
}

void PolygonShape2D::ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t) const
{
    // Seeding from the first vertex needs a polygon with at least one.
    Vector2f lower = xf.Apply(vertices[0]);
    Vector2f upper = lower;
    for (int32_t i = 1; i < count; ++i) {
        const Vector2f v = xf.Apply(vertices[i]);
        lower = Min2D(lower, v);
        upper = Max2D(upper, v);
    }
    // The radius is added after the transform, as the skin reaches equally far in each direction.
    const Vector2f grow{radius, radius};
    box.lower = lower - grow;
    box.upper = upper + grow;
}

// Sums triangles around the mean s, with centre and inertia relative to it. For SetBox(1, 1) each
// edge has d = 2, giving area 1 and inertia 2/3, so the totals are 4 and 8/3 at density 1.
void PolygonShape2D::ComputeMassProperties(MassProperties2D& mass, float density) const
{
    const Vector2f s = MeanOf(vertices, count);
    Vector2f c;
    float area = 0.0f;
    float inertia = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const Vector2f e1 = vertices[i] - s;
        const Vector2f e2 = vertices[i + 1 < count ? i + 1 : 0] - s;
        const float d = Cross2D(e1, e2);
        area += 0.5f * d;
        c += (0.5f * d / 3.0f) * (e1 + e2);
        inertia += (d / 12.0f) * (e1.x * e1.x + e1.x * e2.x + e2.x * e2.x + e1.y * e1.y + e1.y * e2.y + e2.y * e2.y);
    }
    const float absArea = area < 0.0f ? -area : area;
    if (absArea <= ZeroArea) {
        mass.mass = 0.0f;
        mass.center = s;
        mass.inertia = 0.0f;
        mass.area = 0.0f;
        return;
    }
    const Vector2f offset = (1.0f / absArea) * c;
    mass.mass = density * absArea;
    mass.center = s + offset;
    // Moves the inertia from s to the shape's local origin: subtracting the offset term shifts it
    // to the centre of mass, adding the centre term shifts it to the origin. The same box centred
    // at (2, 0) gets 8/3 + 4 * 4, about 18.67.
    mass.inertia = density * inertia + mass.mass * (LengthSquared2D(mass.center) - LengthSquared2D(offset));
    mass.area = absArea;
}
