/*
 * Builds contact manifolds for circle, polygon and edge-circle pairs and turns them into
 * world-space points. Each builder clears the point count first and writes points only for shapes
 * within the sum of their radii, so an early return means no contact. Polygon pairs pass through a
 * shared set-up that chooses a reference and an incident face, then clip one against the other.
 * Manifolds are kept in the shapes' local frames, and WorldPoints2D derives the normal, midpoints
 * and separations from them with the transforms and radii it is given.
 */
#include "modules/physics2d/engine/manifold2d.h"

#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/edge_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"

namespace {

int32_t NextIndex(int32_t i, int32_t count) { return i + 1 < count ? i + 1 : 0; }

// Leaves the type and the reference point and normal to the caller, which must set them as well.
void SetSinglePoint(Manifold2D& manifold, const Vector2f& localPoint, FeatureKey2D key)
{
    manifold.pointCount = 1;
    manifold.points[0].localPoint = localPoint;
    manifold.points[0].key = key;
}

// The face of poly1 along which poly2 lies farthest out: the largest over poly1's faces of
// the smallest signed distance of poly2's vertices (the first face on ties).
float MaxSeparationAxis(int32_t& edgeIndex, const PolygonShape2D& poly1, const Transform2D& xf1,
                        const PolygonShape2D& poly2, const Transform2D& xf2)
{
    // Moving poly1 into poly2's frame means each of its faces is transformed once, while poly2's
    // vertices are used as they stand in the inner loop.
    const Transform2D xf = RelativeTransform2D(xf2, xf1);
    int32_t bestIndex = 0;
    float maxSeparation = -3.4e38f;
    for (int32_t i = 0; i < poly1.count; ++i) {
        const Vector2f n = xf.rotation.Apply(poly1.normals[i]);
        const Vector2f v1 = xf.Apply(poly1.vertices[i]);
        // For two boxes of half width 1 with centres 1.9 apart along x, the facing side gives 0.9
        // - 1 = -0.1, the top and bottom -2 and the far side -3.9. The largest, -0.1, is the axis
        // of least overlap.
        float si = 3.4e38f;
        for (int32_t j = 0; j < poly2.count; ++j) {
            const float sij = Dot2D(n, poly2.vertices[j] - v1);
            si = sij < si ? sij : si;
        }
        if (si > maxSeparation) {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    edgeIndex = bestIndex;
    return maxSeparation;
}

// The face of poly2 most anti-parallel to face edge1 of poly1 (the later face on ties), as
// two world points.
void IncidentEdgeOf(ClipPoint2D c[2], const PolygonShape2D& poly1, const Transform2D& xf1, int32_t edge1,
                    const PolygonShape2D& poly2, const Transform2D& xf2)
{
    // The reference normal goes through the world into poly2's frame, so it can be compared with
    // poly2's stored normals directly.
    const Vector2f normal1 = xf2.rotation.ApplyInverse(xf1.rotation.Apply(poly1.normals[edge1]));
    int32_t index = 0;
    float minDot = 3.4e38f;
    for (int32_t i = 0; i < poly2.count; ++i) {
        const float d = Dot2D(normal1, poly2.normals[i]);
        if (d <= minDot) {
            minDot = d;
            index = i;
        }
    }
    const int32_t i1 = index;
    const int32_t i2 = NextIndex(i1, poly2.count);
    c[0].v = xf2.Apply(poly2.vertices[i1]);
    c[0].key = FeatureKey2D::Make(edge1, i1, FeatureType2D::Face, FeatureType2D::Vertex);
    c[1].v = xf2.Apply(poly2.vertices[i2]);
    c[1].key = FeatureKey2D::Make(edge1, i2, FeatureType2D::Face, FeatureType2D::Vertex);
}

// Everything two polygons share before the side planes: reference and incident choice.
struct PolygonClipSetup {
    const PolygonShape2D* poly1;  // reference
    const PolygonShape2D* poly2;  // incident
    Transform2D xf1;
    Transform2D xf2;
    // True when b owns the reference face; keys and closest points must then change places, since
    // a manifold is always told from a to b.
    bool flip;
    ClipPoint2D incident[2];
    // The reference face's end vertices, which also name the side planes in the keys of points
    // made by clipping.
    int32_t iv1;
    int32_t iv2;
    Vector2f tangent;
    Vector2f normal;
    Vector2f v11;  // world
    Vector2f v12;
    // This and planePoint are in the reference polygon's frame, ready for the manifold; tangent,
    // normal and the two face ends are in world space.
    Vector2f localNormal;
    Vector2f planePoint;
};

// Answers false as soon as one polygon has a face that keeps the other beyond the radii. The
// manifold's type is written only after both tests pass, and setup is filled only when the answer
// is true.
bool PreparePolygonClip(PolygonClipSetup& setup, Manifold2D& manifold, const PolygonShape2D& a,
                        const Transform2D& xfA, const PolygonShape2D& b, const Transform2D& xfB)
{
    const float totalRadius = a.radius + b.radius;
    int32_t edgeA = 0;
    const float separationA = MaxSeparationAxis(edgeA, a, xfA, b, xfB);
    if (separationA > totalRadius)
        return false;
    int32_t edgeB = 0;
    const float separationB = MaxSeparationAxis(edgeB, b, xfB, a, xfA);
    if (separationB > totalRadius)
        return false;

    int32_t edge1;
    // Ties and near ties go to a. The margin keeps the reference face from jumping between the
    // polygons when both separations are almost equal, which would change the contact keys.
    if (separationB > separationA + ReferenceFlipTolerance) {
        setup.poly1 = &b;
        setup.poly2 = &a;
        setup.xf1 = xfB;
        setup.xf2 = xfA;
        edge1 = edgeB;
        manifold.type = ManifoldType2D::FaceB;
        setup.flip = true;
    } else {
        setup.poly1 = &a;
        setup.poly2 = &b;
        setup.xf1 = xfA;
        setup.xf2 = xfB;
        edge1 = edgeA;
        manifold.type = ManifoldType2D::FaceA;
        setup.flip = false;
    }
    IncidentEdgeOf(setup.incident, *setup.poly1, setup.xf1, edge1, *setup.poly2, setup.xf2);

    setup.iv1 = edge1;
    setup.iv2 = NextIndex(edge1, setup.poly1->count);
    const Vector2f local11 = setup.poly1->vertices[setup.iv1];
    const Vector2f local12 = setup.poly1->vertices[setup.iv2];
    const Vector2f localTangent = Normalized2D(local12 - local11);
    // For counter-clockwise vertices the tangent turned clockwise points outward: a bottom face
    // running along (1, 0) gets (0, -1).
    setup.localNormal = Cross2D(localTangent, 1.0f);
    setup.planePoint = 0.5f * (local11 + local12);
    setup.tangent = setup.xf1.rotation.Apply(localTangent);
    setup.normal = Cross2D(setup.tangent, 1.0f);
    setup.v11 = setup.xf1.Apply(local11);
    setup.v12 = setup.xf1.Apply(local12);
    return true;
}

// The clipped points within reach of the reference face become manifold points. Answers
// how many did.
int32_t EmitClippedPoints(Manifold2D& manifold, const PolygonClipSetup& setup, const ClipPoint2D clipped[2],
                          float totalRadius)
{
    manifold.localNormal = setup.localNormal;
    manifold.localPoint = setup.planePoint;
    const float frontOffset = Dot2D(setup.normal, setup.v11);
    int32_t pointCount = 0;
    for (int32_t i = 0; i < 2; ++i) {
        // The distance is measured from the bare face, so points up to the sum of the radii in
        // front of it still count as touching.
        const float separation = Dot2D(setup.normal, clipped[i].v) - frontOffset;
        if (separation > totalRadius)
            continue;
        ManifoldPoint2D& point = manifold.points[pointCount];
        // Points are stored in the incident polygon's frame, while the plane above is in the
        // reference polygon's.
        point.localPoint = setup.xf2.ApplyInverse(clipped[i].v);
        point.key = setup.flip ? clipped[i].key.Swapped() : clipped[i].key;
        ++pointCount;
    }
    manifold.pointCount = pointCount;
    return pointCount;
}

// Clips the incident edge to the reference face's side planes (widened by the reach when
// asked) and keeps the points within reach. Answers the manifold's point count.
int32_t ClipToReferenceFace(Manifold2D& manifold, const PolygonClipSetup& setup, float totalRadius, bool widen)
{
    const float widening = widen ? totalRadius : 0.0f;
    // With tangent (1, 0), face ends at x = 2 and x = 5 and a widening of 0.02, the offsets are
    // -1.98 and 5.02, so the planes keep x from 1.98 to 5.02.
    const float sideOffset1 = -Dot2D(setup.tangent, setup.v11) + widening;
    const float sideOffset2 = Dot2D(setup.tangent, setup.v12) + widening;
    ClipPoint2D clip1[2];
    // Fewer than two points means that the incident edge has no usable stretch between the side
    // planes. The manifold's count is not touched on this way out; callers have already zeroed it.
    if (ClipSegmentAgainstPlane(clip1, setup.incident, -setup.tangent, sideOffset1, setup.iv1) < 2)
        return 0;
    ClipPoint2D clip2[2];
    if (ClipSegmentAgainstPlane(clip2, clip1, setup.tangent, sideOffset2, setup.iv2) < 2)
        return 0;
    return EmitClippedPoints(manifold, setup, clip2, totalRadius);
}

}  // namespace

// ---- World view ----------------------------------------------------------------------------

void WorldPoints2D::Initialize(const Manifold2D& manifold, const Transform2D& xfA, float radiusA,
                               const Transform2D& xfB, float radiusB)
{
    // Leaves normal, points and separations as they were, so callers must check the point count
    // before reading them.
    if (manifold.pointCount == 0)
        return;
    switch (manifold.type) {
    case ManifoldType2D::Circles: {
        // The fallback direction for centres that practically coincide, where a normalized
        // difference would have no meaning.
        normal = {1.0f, 0.0f};
        const Vector2f pA = xfA.Apply(manifold.localPoint);
        const Vector2f pB = xfB.Apply(manifold.points[0].localPoint);
        if (DistanceSquared2D(pA, pB) > Physics2DEpsilonSquared)
            normal = Normalized2D(pB - pA);
        // For centres at x = 0 and x = 1.5 with radii of 1, the surface points are x = 1 and x =
        // 0.5; the contact lies at 0.75 with a separation of -0.5.
        const Vector2f cA = pA + radiusA * normal;
        const Vector2f cB = pB - radiusB * normal;
        points[0] = 0.5f * (cA + cB);
        separations[0] = Dot2D(cB - cA, normal);
        break;
    }
    case ManifoldType2D::FaceA:
        FacePoints(manifold, xfA, radiusA, xfB, radiusB);
        break;
    case ManifoldType2D::FaceB:
        // The same work with the roles exchanged. The normal is negated only afterwards, because
        // FacePoints measures along the reference's outward normal; the result again points from A
        // to B.
        FacePoints(manifold, xfB, radiusB, xfA, radiusA);
        normal = -normal;
        break;
    }
}

void WorldPoints2D::FacePoints(const Manifold2D& manifold, const Transform2D& xfReference, float radiusReference,
                               const Transform2D& xfIncident, float radiusIncident)
{
    normal = xfReference.rotation.Apply(manifold.localNormal);
    const Vector2f plane = xfReference.Apply(manifold.localPoint);
    for (int32_t i = 0; i < manifold.pointCount; ++i) {
        const Vector2f c = xfIncident.Apply(manifold.points[i].localPoint);
        // Slides the point along the normal onto the reference surface, radius included. If the
        // point is 0.015 in front of the plane and both radii are 0.01, the separation is 0.015 -
        // 0.01 - 0.01 = -0.005.
        const Vector2f onReference = c + (radiusReference - Dot2D(c - plane, normal)) * normal;
        const Vector2f onIncident = c - radiusIncident * normal;
        points[i] = 0.5f * (onReference + onIncident);
        separations[i] = Dot2D(onIncident - onReference, normal);
    }
}

// ---- Clipping ------------------------------------------------------------------------------

int32_t ClipSegmentAgainstPlane(ClipPoint2D out[2], const ClipPoint2D in[2], const Vector2f& normal, float offset,
                                int32_t index)
{
    int32_t count = 0;
    // Signed distances to the plane; the side with values of zero or less is kept, so a point
    // exactly on the plane survives.
    const float d0 = Dot2D(normal, in[0].v) - offset;
    const float d1 = Dot2D(normal, in[1].v) - offset;
    if (d0 <= 0.0f)
        out[count++] = in[0];
    if (d1 <= 0.0f)
        out[count++] = in[1];
    // Strictly opposite signs mean that exactly one end was kept, so the crossing always takes the
    // second slot. Distances of -1 and 3 give -1 / (-1 - 3) = 0.25 of the way from in[0] to in[1].
    if (d0 * d1 < 0.0f) {
        const float interpolation = d0 / (d0 - d1);
        out[count].v = in[0].v + interpolation * (in[1].v - in[0].v);
        // The key names the clipping vertex rather than the lost end, so a point made by clipping
        // can be told from an original one.
        out[count].key = FeatureKey2D::Make(index, in[0].key.indexB, FeatureType2D::Vertex, FeatureType2D::Face);
        ++count;
    }
    return count;
}

// ---- Circles -------------------------------------------------------------------------------

void ManifoldCircleCircle(Manifold2D& manifold, const CircleShape2D& a, const Transform2D& xfA,
                          const CircleShape2D& b, const Transform2D& xfB)
{
    manifold.pointCount = 0;
    const Vector2f pA = xfA.Apply(a.position);
    const Vector2f pB = xfB.Apply(b.position);
    const float totalRadius = a.radius + b.radius;
    if (DistanceSquared2D(pA, pB) > totalRadius * totalRadius)
        return;
    manifold.type = ManifoldType2D::Circles;
    manifold.localPoint = a.position;
    manifold.localNormal = {};
    SetSinglePoint(manifold, b.position, FeatureKey2D{});
}

void ManifoldPolygonCircle(Manifold2D& manifold, const PolygonShape2D& a, const Transform2D& xfA,
                           const CircleShape2D& b, const Transform2D& xfB)
{
    manifold.pointCount = 0;
    // The face normals and vertices can then be used untransformed.
    const Vector2f c = xfA.ApplyInverse(xfB.Apply(b.position));
    const float totalRadius = a.radius + b.radius;

    int32_t face = 0;
    float separation = -3.4e38f;
    for (int32_t i = 0; i < a.count; ++i) {
        const float s = Dot2D(a.normals[i], c - a.vertices[i]);
        // A single face farther away than the radii already separates the shapes. Otherwise the
        // face with the largest distance is the one nearest to the centre, the first on ties.
        if (s > totalRadius)
            return;
        if (s > separation) {
            separation = s;
            face = i;
        }
    }
    const Vector2f v1 = a.vertices[face];
    const Vector2f v2 = a.vertices[NextIndex(face, a.count)];

    Vector2f localNormal;
    Vector2f localPoint;
    // The centre is inside the polygon or practically on its boundary. The face normal is used,
    // because a direction from a vertex or face to the centre could point inward or have no
    // length.
    if (separation < Physics2DEpsilon) {
        localNormal = a.normals[face];
        localPoint = 0.5f * (v1 + v2);
    } else {
        // The projections tell which part of the face is nearest: u1 <= 0 puts the centre beyond
        // v1, u2 <= 0 beyond v2, and otherwise it lies over the face. A corner contact gets its
        // normal from the corner towards the centre.
        const float u1 = Dot2D(c - v1, v2 - v1);
        const float u2 = Dot2D(c - v2, v1 - v2);
        if (u1 <= 0.0f) {
            if (DistanceSquared2D(c, v1) > totalRadius * totalRadius)
                return;
            localNormal = Normalized2D(c - v1);
            localPoint = v1;
        } else if (u2 <= 0.0f) {
            if (DistanceSquared2D(c, v2) > totalRadius * totalRadius)
                return;
            localNormal = Normalized2D(c - v2);
            localPoint = v2;
        } else {
            const Vector2f middle = 0.5f * (v1 + v2);
            if (Dot2D(c - middle, a.normals[face]) > totalRadius)
                return;
            localNormal = a.normals[face];
            localPoint = middle;
        }
    }
    manifold.type = ManifoldType2D::FaceA;
    manifold.localNormal = localNormal;
    manifold.localPoint = localPoint;
    SetSinglePoint(manifold, b.position, FeatureKey2D{});
}

void ManifoldEdgeCircle(Manifold2D& manifold, const EdgeShape2D& a, const Transform2D& xfA, const CircleShape2D& b,
                        const Transform2D& xfB)
{
    manifold.pointCount = 0;
    const Vector2f q = xfA.ApplyInverse(xfB.Apply(b.position));
    const Vector2f va = a.vertex1;
    const Vector2f vb = a.vertex2;
    const Vector2f e = vb - va;
    // The two projections are unnormalized weights of the edge's ends and add up to the squared
    // length of e. For an edge from (0, 0) to (4, 0) and q = (1, 2), u is 12 and v is 4.
    const float u = Dot2D(e, vb - q);
    const float v = Dot2D(e, q - va);
    const float totalRadius = a.radius + b.radius;

    if (v <= 0.0f) {
        if (DistanceSquared2D(q, va) > totalRadius * totalRadius)
            return;
        // The previous segment owns the region in front of it.
        if (a.hasGhostBefore && Dot2D(va - a.vertex0, va - q) > 0.0f)
            return;
        manifold.type = ManifoldType2D::Circles;
        manifold.localNormal = {};
        manifold.localPoint = va;
        SetSinglePoint(manifold, b.position,
                       FeatureKey2D::Make(0, 0, FeatureType2D::Vertex, FeatureType2D::Vertex));
        return;
    }
    if (u <= 0.0f) {
        if (DistanceSquared2D(q, vb) > totalRadius * totalRadius)
            return;
        // The mirror of the case at vertex1: a circle that lies over the next segment is left to
        // that segment, so the shared vertex does not add a second contact.
        if (a.hasGhostAfter && Dot2D(a.vertex3 - vb, q - vb) > 0.0f)
            return;
        manifold.type = ManifoldType2D::Circles;
        manifold.localNormal = {};
        manifold.localPoint = vb;
        SetSinglePoint(manifold, b.position,
                       FeatureKey2D::Make(1, 0, FeatureType2D::Vertex, FeatureType2D::Vertex));
        return;
    }
    const float lengthSquared = LengthSquared2D(e);
    // Both weights are positive here, so their sum, lengthSquared, cannot be zero; an edge of no
    // length ends in the vertex1 case above. In the example, p is (12 * (0, 0) + 4 * (4, 0)) / 16
    // = (1, 0).
    const Vector2f p = (1.0f / lengthSquared) * (u * va + v * vb);
    if (DistanceSquared2D(q, p) > totalRadius * totalRadius)
        return;
    // Turned to the side the circle is on, which makes the edge collide from both sides.
    Vector2f n{-e.y, e.x};
    if (Dot2D(n, q - va) < 0.0f)
        n = -n;
    manifold.type = ManifoldType2D::FaceA;
    manifold.localNormal = Normalized2D(n);
    manifold.localPoint = va;
    SetSinglePoint(manifold, b.position, FeatureKey2D::Make(0, 0, FeatureType2D::Face, FeatureType2D::Vertex));
}

// ---- Polygons ------------------------------------------------------------------------------

void ManifoldPolygonPolygon(Manifold2D& manifold, const PolygonShape2D& a, const Transform2D& xfA,
                            const PolygonShape2D& b, const Transform2D& xfB)
{
    manifold.pointCount = 0;
    PolygonClipSetup setup;
    // The side planes are widened by the radii, so an incident edge just past a corner of the
    // reference face still yields points.
    if (PreparePolygonClip(setup, manifold, a, xfA, b, xfB))
        ClipToReferenceFace(manifold, setup, a.radius + b.radius, true);
}

void ManifoldRoundedPolygons(Manifold2D& manifold, const PolygonShape2D& a, const Transform2D& xfA,
                             const PolygonShape2D& b, const Transform2D& xfB)
{
    manifold.pointCount = 0;
    PolygonClipSetup setup;
    if (!PreparePolygonClip(setup, manifold, a, xfA, b, xfB))
        return;
    const float totalRadius = a.radius + b.radius;
    // Without widening, the face contact holds only between the true ends of the reference face.
    // No points left means the shapes may still touch around a corner, which the code below
    // handles as two round ends.
    if (ClipToReferenceFace(manifold, setup, totalRadius, false) > 0)
        return;

    // The closest features: the reference vertex whose nearest incident vertex is nearer
    // (the second on ties), then its nearer incident vertex (the second on ties).
    manifold.pointCount = 0;
    const Vector2f i0 = setup.incident[0].v;
    const Vector2f i1 = setup.incident[1].v;
    auto nearest = [&](const Vector2f& r) {
        const float d0 = DistanceSquared2D(r, i0);
        const float d1 = DistanceSquared2D(r, i1);
        return d0 < d1 ? d0 : d1;
    };
    // Distances are compared in world space, where both the reference ends and the incident points
    // already are.
    const bool useFirst = nearest(setup.v11) < nearest(setup.v12);
    const Vector2f reference = useFirst ? setup.v11 : setup.v12;
    const bool incidentFirst = DistanceSquared2D(reference, i0) < DistanceSquared2D(reference, i1);
    const Vector2f incident = incidentFirst ? i0 : i1;
    // The corners may be farther apart than the radii reach even though no face axis separated the
    // polygons; the count is still zero at this point.
    if (DistanceSquared2D(reference, incident) > totalRadius * totalRadius)
        return;

    const Vector2f referenceLocal = setup.xf1.ApplyInverse(reference);
    const Vector2f incidentLocal = setup.xf2.ApplyInverse(incident);
    // Replaces the face type that the set-up wrote. WorldPoints2D then takes the normal from the
    // line between the two corners, so no local normal is needed.
    manifold.type = ManifoldType2D::Circles;
    manifold.localNormal = {};
    // In a Circles manifold localPoint belongs to a and the single point to b. When flipped, the
    // reference corner is b's, so the two trade places.
    manifold.localPoint = setup.flip ? incidentLocal : referenceLocal;
    SetSinglePoint(manifold, setup.flip ? referenceLocal : incidentLocal, FeatureKey2D{});
}
