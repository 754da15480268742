/*
 * Finds when two moving convex pieces first come within a target distance, by conservative
 * advancement. Each round measures the distance at t1 and builds a separation axis from the
 * vertices left in the cache. It then pulls t2 back from tMax until the deepest points along that
 * axis are about the target apart, and t1 moves up to t2 for the next round. The cache lives
 * across rounds, so each distance query starts from the last witnesses.
 */
#include "modules/physics2d/engine/time_of_impact2d.h"

#include <cmath>

namespace {

// With Points the axis joins a vertex of each piece; with FaceA or FaceB it is the normal of an
// edge of that piece.
enum class AxisKind2D : int32_t { Points = 0, FaceA = 1, FaceB = 2 };

// The axis along which the two pieces separate, found from the distance cache at t1.
struct SeparationAxis2D {
    const ConvexProxy2D* proxyA;
    const ConvexProxy2D* proxyB;
    Sweep2D sweepA;
    Sweep2D sweepB;
    AxisKind2D kind = AxisKind2D::Points;
    // For a face, localPoint and axis are in that piece's local frame and turn with it. For
    // Points, axis is a fixed world direction and localPoint is not used.
    Vector2f localPoint;
    Vector2f axis;

    float Initialize(const WitnessCache2D& cache, const ConvexProxy2D& a, const Sweep2D& sa, const ConvexProxy2D& b,
                     const Sweep2D& sb, float t)
    {
        proxyA = &a;
        proxyB = &b;
        sweepA = sa;
        sweepB = sb;
        const Transform2D xfA = sweepA.TransformAt(t);
        const Transform2D xfB = sweepB.TransformAt(t);

        if (cache.count == 1) {
            kind = AxisKind2D::Points;
            const Vector2f pA = xfA.Apply(proxyA->vertices[cache.indexA[0]]);
            const Vector2f pB = xfB.Apply(proxyB->vertices[cache.indexB[0]]);
            axis = pB - pA;
            return NormalizeInPlace2D(axis);
        }
        // Two cached points that share one vertex of A mean a corner of A against an edge of B:
        // indexA {3, 3} with indexB {1, 2} takes the edge through B's vertices 1 and 2. In the
        // remaining case the edge is A's, and B's first cached vertex is enough to orient it.
        if (cache.indexA[0] == cache.indexA[1]) {
            kind = AxisKind2D::FaceB;
            const Vector2f pA = xfA.Apply(proxyA->vertices[cache.indexA[0]]);
            return InitializeFace(*proxyB, xfB, cache.indexB[0], cache.indexB[1], pA);
        }
        kind = AxisKind2D::FaceA;
        const Vector2f pB = xfB.Apply(proxyB->vertices[cache.indexB[0]]);
        return InitializeFace(*proxyA, xfA, cache.indexA[0], cache.indexA[1], pB);
    }

    // The face through the two cached vertices of one piece, its axis turned toward the other
    // piece's witness point; answers that point's distance from the face.
    float InitializeFace(const ConvexProxy2D& facePiece, const Transform2D& faceXf, int32_t i1, int32_t i2,
                         const Vector2f& otherPoint)
    {
        const Vector2f v1 = facePiece.vertices[i1];
        const Vector2f v2 = facePiece.vertices[i2];
        axis = Normalized2D(Cross2D(v2 - v1, 1.0f));
        localPoint = 0.5f * (v1 + v2);
        float s = Dot2D(otherPoint - faceXf.Apply(localPoint), faceXf.rotation.Apply(axis));
        // The cached vertices may come in either order, so the perpendicular can point away from
        // the other piece; a negative distance shows this, and turning the axis makes it positive.
        if (s < 0.0f) {
            axis = -axis;
            s = -s;
        }
        return s;
    }

    // The deepest separation along the axis at t, with the witness indices (−1 for a face).
    float FindMinSeparation(int32_t& indexA, int32_t& indexB, float t) const
    {
        const Transform2D xfA = sweepA.TransformAt(t);
        const Transform2D xfB = sweepB.TransformAt(t);
        switch (kind) {
        case AxisKind2D::Points: {
            // The axis is turned into each piece's own frame, where its vertices are stored. A's
            // farthest vertex along the axis and B's farthest against it leave the smallest gap.
            indexA = proxyA->Support(xfA.rotation.ApplyInverse(axis));
            indexB = proxyB->Support(xfB.rotation.ApplyInverse(-axis));
            break;
        }
        case AxisKind2D::FaceA: {
            const Vector2f normal = xfA.rotation.Apply(axis);
            // Separation reads no vertex of A for this kind, so the −1 is not used as an index.
            indexA = -1;
            indexB = proxyB->Support(xfB.rotation.ApplyInverse(-normal));
            break;
        }
        case AxisKind2D::FaceB: {
            const Vector2f normal = xfB.rotation.Apply(axis);
            indexB = -1;
            indexA = proxyA->Support(xfA.rotation.ApplyInverse(-normal));
            break;
        }
        }
        return Separation(indexA, indexB, xfA, xfB);
    }

    // Keeps the vertex pair fixed while t varies, so the root search follows one continuous
    // function instead of jumping between vertices.
    float Evaluate(int32_t indexA, int32_t indexB, float t) const
    {
        return Separation(indexA, indexB, sweepA.TransformAt(t), sweepB.TransformAt(t));
    }

    // The result is signed: positive while the points are apart along the axis, negative once they
    // have passed each other.
    float Separation(int32_t indexA, int32_t indexB, const Transform2D& xfA, const Transform2D& xfB) const
    {
        switch (kind) {
        case AxisKind2D::Points: {
            const Vector2f pA = xfA.Apply(proxyA->vertices[indexA]);
            const Vector2f pB = xfB.Apply(proxyB->vertices[indexB]);
            return Dot2D(pB - pA, axis);
        }
        case AxisKind2D::FaceA: {
            const Vector2f normal = xfA.rotation.Apply(axis);
            const Vector2f facePoint = xfA.Apply(localPoint);
            const Vector2f pB = xfB.Apply(proxyB->vertices[indexB]);
            return Dot2D(pB - facePoint, normal);
        }
        case AxisKind2D::FaceB: {
            const Vector2f normal = xfB.rotation.Apply(axis);
            const Vector2f facePoint = xfB.Apply(localPoint);
            const Vector2f pA = xfA.Apply(proxyA->vertices[indexA]);
            return Dot2D(pA - facePoint, normal);
        }
        }
        return 0.0f;
    }
};

}  // namespace

void ComputeTimeOfImpact2D(TimeOfImpactResult2D& result, const TimeOfImpactQuery2D& query)
{
    result.state = ImpactState2D::Unknown;
    result.t = query.tMax;

    Sweep2D sweepA = query.sweepA;
    Sweep2D sweepB = query.sweepB;
    // Whole turns come off the local copies, which keeps the angles small and the query unchanged.
    sweepA.Normalize();
    sweepB.Normalize();
    const float tMax = query.tMax;

    const float totalRadius = query.proxyA.radius + query.proxyB.radius;
    // Aims three slops inside the summed radii, so the skins overlap a little at the impact, but
    // not below one slop. Were the slop 0.01, a total radius of 0.5 would give 0.47 and one of
    // 0.02 would give 0.01.
    const float target = std::fmax(Physics2DLinearSlop, totalRadius - 3.0f * Physics2DLinearSlop);
    const float tolerance = ImpactBand;

    float t1 = 0.0f;
    WitnessCache2D cache;
    DistanceQuery2D distanceQuery;
    distanceQuery.proxyA = query.proxyA;
    distanceQuery.proxyB = query.proxyB;
    // Distances run between the core shapes, because the radii are already part of target.
    distanceQuery.useRadii = false;

    for (int32_t iteration = 0; iteration < ImpactMaxIterations; ++iteration) {
        distanceQuery.transformA = sweepA.TransformAt(t1);
        distanceQuery.transformB = sweepB.TransformAt(t1);
        DistanceResult2D distance;
        ComputeDistance2D(distance, cache, distanceQuery);

        // Overlapping cores leave no separating direction to build an axis from, so the search
        // ends with time 0, whichever round finds this.
        if (distance.distance <= 0.0f) {
            result.state = ImpactState2D::Overlapped;
            result.t = 0.0f;
            return;
        }
        if (distance.distance < target + tolerance) {
            result.state = ImpactState2D::Touching;
            result.t = t1;
            return;
        }

        SeparationAxis2D axis;
        axis.Initialize(cache, distanceQuery.proxyA, sweepA, distanceQuery.proxyB, sweepB, t1);

        float t2 = tMax;
        for (int32_t pass = 0; pass < ImpactMaxPushBackPasses; ++pass) {
            int32_t indexA = 0;
            int32_t indexB = 0;
            float s2 = axis.FindMinSeparation(indexA, indexB, t2);
            // Even the deepest points at t2 are beyond the target along this axis. In the first
            // pass t2 is tMax, so the pieces stay apart at the end of the interval.
            if (s2 > target + tolerance) {
                result.state = ImpactState2D::Separated;
                result.t = tMax;
                return;
            }
            // The gap at t2 is within the band, so this axis is used up; the next round measures
            // the real distance there and may choose another axis.
            if (s2 > target - tolerance) {
                t1 = t2;
                break;
            }
            // Here the pair is too deep at t2, so the same pair is checked at t1 to see whether
            // the target is crossed in between.
            float s1 = axis.Evaluate(indexA, indexB, t1);
            // The pair is already below the band at t1, so there is no crossing to search for and
            // the last t1 is reported.
            if (s1 < target - tolerance) {
                result.state = ImpactState2D::Failed;
                result.t = t1;
                return;
            }
            if (s1 <= target + tolerance) {
                result.state = ImpactState2D::Touching;
                result.t = t1;
                return;
            }

            float a1 = t1;
            float a2 = t2;
            // s1 stays above target and s2 at or below it, so the crossing remains between a1 and
            // a2 and the divisor is not zero. Even steps halve the interval, which guarantees
            // progress; odd steps interpolate. With a1 = 0, s1 = 4, a2 = 1, s2 = 0 and target 1,
            // halving tries 0.5 and interpolation 0.75.
            for (int32_t step = 0; step < ImpactMaxRootSteps; ++step) {
                const float t = (step & 1) != 0 ? a1 + (target - s1) * (a2 - a1) / (s2 - s1) : 0.5f * (a1 + a2);
                const float s = axis.Evaluate(indexA, indexB, t);
                if (std::fabs(s - target) < ImpactRootTolerance) {
                    // Another vertex pair may be deeper at this earlier time, so the next pass
                    // searches for the deepest pair again.
                    t2 = t;
                    break;
                }
                if (s > target) {
                    a1 = t;
                    s1 = s;
                } else {
                    a2 = t;
                    s2 = s;
                }
            }
        }
    }
    // The rounds ran out before any state was settled; t1 is the latest time the search had
    // advanced to.
    result.state = ImpactState2D::Failed;
    result.t = t1;
}
