// The edge-polygon manifold. The edge's ghost vertices tell whether the neighbouring segments
// turn convex or concave; from them the collider picks the side of the edge that faces the
// polygon and limits the collision normals to the directions the neighbours do not already
// handle, so a polygon sliding along a chain does not catch on its inner vertices. Everything
// runs in the edge's frame.

#include "modules/physics2d/engine/ghost_edge_collider.h"

#include "modules/physics2d/engine/edge_shape2d.h"
#include "modules/physics2d/engine/manifold2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"

namespace {

enum class AxisKind : int32_t { None = 0, EdgeFace = 1, PolygonFace = 2 };

struct Axis {
    AxisKind kind = AxisKind::None;
    int32_t index = 0;
    // Lower than any ordinary separation, so the first face that passes the limits replaces it.
    float separation = -3.4e38f;
};

// The inputs of the two axis searches. ManifoldEdgePolygon fills every field first; EdgeAxis and
// PolygonAxis only read them, and both measure against the side already chosen in normal.
struct GhostEdgeCollider {
    Vector2f vertices[PolygonMaxVertices];  // the polygon, edge frame
    Vector2f normals[PolygonMaxVertices];
    int32_t count = 0;
    Vector2f centroid;
    Vector2f v1, v2;
    // The right-hand normal of v1 to v2 whichever side is chosen; normal is either this or its
    // negation.
    Vector2f normal1;
    Vector2f normal;      // the collision normal
    Vector2f lowerLimit;
    Vector2f upperLimit;
    bool front = false;
    float totalRadius = 0.0f;

    Axis EdgeAxis() const;
    Axis PolygonAxis() const;
};

}  // namespace

// Classifies the centroid against the lines of the edge and its ghosts. Where both neighbours turn
// convex, lying in front of one line is enough for the front side; where both turn concave, it
// must lie in front of all three. In the mixed cases the convex neighbour's line decides alone, or
// else the other two must agree.
GhostEdgeSide2D ChooseGhostEdgeSide(const EdgeShape2D& edge, const Vector2f& centroid)
{
    const Vector2f v0 = edge.vertex0, v1 = edge.vertex1, v2 = edge.vertex2, v3 = edge.vertex3;
    const bool hasVertex0 = edge.hasGhostBefore;
    const bool hasVertex3 = edge.hasGhostAfter;
    const Vector2f edge1 = Normalized2D(v2 - v1);
    // The edge direction turned clockwise: an edge from (0, 0) to (1, 0) has n1 = (0, -1), so a
    // centroid at (0.5, -2) gives offset1 = 2 and lies in front.
    const Vector2f n1{edge1.y, -edge1.x};
    const float offset1 = Dot2D(n1, centroid - v1);
    Vector2f n0;
    Vector2f n2;
    float offset0 = 0.0f;
    float offset2 = 0.0f;
    bool convex1 = false;
    bool convex2 = false;
    if (hasVertex0) {
        const Vector2f edge0 = Normalized2D(v1 - v0);
        n0 = {edge0.y, -edge0.x};
        // A straight joint counts as convex here but not at vertex2, where the test is strict. In
        // a straight chain the neighbours' normals equal n1, so the limits come out the same
        // either way.
        convex1 = Cross2D(edge0, edge1) >= 0.0f;
        offset0 = Dot2D(n0, centroid - v0);
    }
    if (hasVertex3) {
        const Vector2f edge2 = Normalized2D(v3 - v2);
        n2 = {edge2.y, -edge2.x};
        convex2 = Cross2D(edge1, edge2) > 0.0f;
        offset2 = Dot2D(n2, centroid - v2);
    }
    const bool o0 = offset0 >= 0.0f;
    const bool o1 = offset1 >= 0.0f;
    const bool o2 = offset2 >= 0.0f;

    // One row per line of the side table: the front test, then the lower and upper limits
    // on the front and on the back.
    GhostEdgeSide2D side;
    auto pick = [&](bool isFront, Vector2f fl, Vector2f fu, Vector2f bl, Vector2f bu) {
        side.front = isFront;
        side.normal = isFront ? n1 : -n1;
        side.lowerLimit = isFront ? fl : bl;
        side.upperLimit = isFront ? fu : bu;
    };
    if (hasVertex0 && hasVertex3) {
        if (convex1 && convex2)
            pick(o0 || o1 || o2, n0, n2, -n1, -n1);
        else if (convex1)
            pick(o0 || (o1 && o2), n0, n1, -n2, -n1);
        else if (convex2)
            pick(o2 || (o0 && o1), n1, n2, -n1, -n0);
        else
            pick(o0 && o1 && o2, n1, n1, -n2, -n0);
    } else if (hasVertex0) {
        if (convex1)
            pick(o0 || o1, n0, -n1, n1, -n1);
        else
            pick(o0 && o1, n1, -n1, n1, -n0);
    } else if (hasVertex3) {
        if (convex2)
            pick(o1 || o2, -n1, n2, -n1, n1);
        else
            pick(o1 && o2, -n1, n1, -n2, n1);
    } else {
        // A limit opposite to the collision normal restricts nothing: Dot2D(n - limit, normal)
        // becomes Dot2D(n, normal) + 1, which is not negative for unit vectors. The rows with one
        // ghost use the same device on their free end.
        pick(o1, -n1, -n1, n1, n1);
    }
    return side;
}

namespace {

Axis GhostEdgeCollider::EdgeAxis() const
{
    Axis axis;
    axis.kind = AxisKind::EdgeFace;
    axis.index = front ? 0 : 1;
    axis.separation = 3.4e38f;
    for (int32_t i = 0; i < count; ++i) {
        const float s = Dot2D(normal, vertices[i] - v1);
        axis.separation = s < axis.separation ? s : axis.separation;
    }
    return axis;
}

// Looks for the polygon face that separates the edge best. With the face normal reversed, s1 and
// s2 are the distances of the edge's two ends in front of that face, and the smaller one counts.
// The kind stays None when the limits reject every face.
Axis GhostEdgeCollider::PolygonAxis() const
{
    Axis axis;
    const Vector2f perp{-normal.y, normal.x};
    for (int32_t i = 0; i < count; ++i) {
        const Vector2f n = -normals[i];
        const float s1 = Dot2D(n, vertices[i] - v1);
        const float s2 = Dot2D(n, vertices[i] - v2);
        const float s = s1 < s2 ? s1 : s2;
        // This comes before the limit test on purpose: a face that separates the shapes proves
        // there is no contact, even if its normal would not be allowed as a collision normal. The
        // caller sees the large separation and stops.
        if (s > totalRadius) {
            axis.kind = AxisKind::PolygonFace;
            axis.index = i;
            axis.separation = s;
            return axis;
        }
        // Normals the neighbours already handle are not this edge's to give.
        const Vector2f& limit = Dot2D(n, perp) >= 0.0f ? upperLimit : lowerLimit;
        // With a limit equal to normal, only an n almost parallel to normal passes; a limit tilted
        // away from normal lets n tilt as far. perp tells which of the two limits applies to this
        // n.
        if (Dot2D(n - limit, normal) < -GhostAngularTolerance)
            continue;
        if (s > axis.separation) {
            axis.kind = AxisKind::PolygonFace;
            axis.index = i;
            axis.separation = s;
        }
    }
    return axis;
}

struct ReferenceFace {
    int32_t i1;
    int32_t i2;
    Vector2f v1;
    Vector2f v2;
    Vector2f normal;
};

}  // namespace

// Picks a side, compares the edge's axis with the polygon's, then clips the incident segment to
// the better face. The point count is cleared first so that each early return reports no contact,
// even where the type has already been written.
void ManifoldEdgePolygon(Manifold2D& manifold, const EdgeShape2D& a, const Transform2D& xfA,
                         const PolygonShape2D& b, const Transform2D& xfB)
{
    manifold.pointCount = 0;

    GhostEdgeCollider collider;
    const Transform2D xf = RelativeTransform2D(xfA, xfB);
    collider.centroid = xf.Apply(b.centroid);
    collider.v1 = a.vertex1;
    collider.v2 = a.vertex2;
    collider.totalRadius = a.radius + b.radius;
    collider.count = b.count;
    for (int32_t i = 0; i < b.count; ++i) {
        collider.vertices[i] = xf.Apply(b.vertices[i]);
        collider.normals[i] = xf.rotation.Apply(b.normals[i]);
    }
    // The side depends on the centroid in the edge's frame, and both axis searches depend on the
    // side, so this order is fixed.
    const GhostEdgeSide2D chosen = ChooseGhostEdgeSide(a, collider.centroid);
    collider.front = chosen.front;
    collider.normal = chosen.normal;
    collider.lowerLimit = chosen.lowerLimit;
    collider.upperLimit = chosen.upperLimit;
    collider.normal1 = Cross2D(Normalized2D(a.vertex2 - a.vertex1), 1.0f);

    const Axis edgeAxis = collider.EdgeAxis();
    if (edgeAxis.separation > collider.totalRadius)
        return;
    const Axis polygonAxis = collider.PolygonAxis();
    if (polygonAxis.kind != AxisKind::None && polygonAxis.separation > collider.totalRadius)
        return;

    // The edge face is kept unless the polygon face is better by a relative and an absolute
    // margin. Without the margin, two nearly equal axes could trade places from step to step and
    // change the manifold's type and keys.
    const bool polygonPrimary =
        polygonAxis.kind != AxisKind::None &&
        polygonAxis.separation > GhostAxisRelativeTolerance * edgeAxis.separation + GhostAxisAbsoluteTolerance;

    ClipPoint2D incident[2];
    ReferenceFace reference;
    if (!polygonPrimary) {
        manifold.type = ManifoldType2D::FaceA;
        int32_t index = 0;
        // The incident face is the one whose normal points most against the collision normal. The
        // search starts from face 0, so the polygon needs at least one face, and the first face
        // wins ties.
        float best = Dot2D(collider.normal, collider.normals[0]);
        for (int32_t i = 1; i < collider.count; ++i) {
            const float d = Dot2D(collider.normal, collider.normals[i]);
            if (d < best) {
                best = d;
                index = i;
            }
        }
        const int32_t i1 = index;
        const int32_t i2 = i1 + 1 < collider.count ? i1 + 1 : 0;
        incident[0].v = collider.vertices[i1];
        incident[0].key = FeatureKey2D::Make(0, i1, FeatureType2D::Face, FeatureType2D::Vertex);
        incident[1].v = collider.vertices[i2];
        incident[1].key = FeatureKey2D::Make(0, i2, FeatureType2D::Face, FeatureType2D::Vertex);
        // On the back side the ends swap along with the normal, so that the side planes derived
        // from the normal still face outward at their own vertex.
        if (collider.front)
            reference = {0, 1, collider.v1, collider.v2, collider.normal1};
        else
            reference = {1, 0, collider.v2, collider.v1, -collider.normal1};
    } else {
        manifold.type = ManifoldType2D::FaceB;
        // Each edge vertex keeps its own index so that the two points' keys differ.
        incident[0].v = collider.v1;
        incident[0].key = FeatureKey2D::Make(0, polygonAxis.index, FeatureType2D::Vertex, FeatureType2D::Face);
        incident[1].v = collider.v2;
        incident[1].key = FeatureKey2D::Make(1, polygonAxis.index, FeatureType2D::Vertex, FeatureType2D::Face);
        const int32_t i1 = polygonAxis.index;
        const int32_t i2 = i1 + 1 < collider.count ? i1 + 1 : 0;
        reference = {i1, i2, collider.vertices[i1], collider.vertices[i2], collider.normals[i1]};
    }

    // The normal turned clockwise points out past v1. For a reference from (0, 0) to (1, 0) with
    // normal (0, -1) it is (-1, 0): the first plane keeps x >= 0 and its negation through v2 keeps
    // x <= 1.
    const Vector2f side{reference.normal.y, -reference.normal.x};
    ClipPoint2D clip1[2];
    if (ClipSegmentAgainstPlane(clip1, incident, side, Dot2D(side, reference.v1), reference.i1) < 2)
        return;
    ClipPoint2D clip2[2];
    if (ClipSegmentAgainstPlane(clip2, clip1, -side, Dot2D(-side, reference.v2), reference.i2) < 2)
        return;

    // The reference plane is stored in its owner's frame. For an edge face that is the frame used
    // here; for a polygon face the untransformed normal and vertex are taken from b.
    if (!polygonPrimary) {
        manifold.localNormal = reference.normal;
        manifold.localPoint = reference.v1;
    } else {
        manifold.localNormal = b.normals[reference.i1];
        manifold.localPoint = b.vertices[reference.i1];
    }
    int32_t pointCount = 0;
    for (int32_t i = 0; i < 2; ++i) {
        // Clipping limits the points only sideways, so one may still lie farther in front of the
        // face than the radii reach. One or both can drop out here.
        if (Dot2D(reference.normal, clip2[i].v - reference.v1) > collider.totalRadius)
            continue;
        ManifoldPoint2D& point = manifold.points[pointCount++];
        // Points are stored in the frame of the shape that does not own the reference face: the
        // polygon's for FaceA, the edge's for FaceB, where the clipped point already is.
        if (!polygonPrimary) {
            point.localPoint = xf.ApplyInverse(clip2[i].v);
            point.key = clip2[i].key;
        } else {
            point.localPoint = clip2[i].v;
            point.key = clip2[i].key.Swapped();
        }
    }
    manifold.pointCount = pointCount;
}
