/*
 * Answers overlap, crossing and distance questions about boxes, segments, quads, triangles and
 * rays, and works out the matrices, bases and planes that go with them. The functions keep no
 * state between calls and share the small vector helpers at the top. The tests build on one
 * another: the box and quad test tries the quad's edges against the box, then one box diagonal
 * against the quad, and that last answer comes from the signs of tetrahedron volumes. Whether a
 * comparison is strict decides if touching counts, so changing one changes answers.
 */
#include "modules/visibility/geometry_primitives.h"

#include <cmath>
#include <cstring>

namespace Visibility {

namespace {

Vector3f Sub(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }

Vector3f Cross3(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot3(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A dot product summed in double and stored once.
float DotDouble(const Vector3f& a, const Vector3f& b)
{
    return static_cast<float>(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}

bool SignBit(float value) { return std::signbit(value); }

// Six times the signed volume of the tetrahedron a, b, c, d. Its sign tells on which side of the
// plane (a, b, c) the point d lies, or equally which way the line a-b passes the line c-d.
float SignedVolume(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d)
{
    return Dot3(Cross3(Sub(b, a), Sub(c, a)), Sub(d, a));
}

float Component(const Vector3f& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

}  // namespace

// Separating-axis test in centre and half-extent form: the three box axes, then their cross
// products with the segment. The comparisons are strict, so a segment that merely touches the box
// overlaps it, and a comparison with NaN rejects nothing.
bool SegmentOverlapsBox(const Vector3f& boxMinimum, const Vector3f& boxMaximum, const Vector3f& p0,
                        const Vector3f& p1)
{
    const Vector3f c((boxMinimum.x + boxMaximum.x) * 0.5f, (boxMinimum.y + boxMaximum.y) * 0.5f,
                     (boxMinimum.z + boxMaximum.z) * 0.5f);
    const Vector3f e((boxMaximum.x - boxMinimum.x) * 0.5f, (boxMaximum.y - boxMinimum.y) * 0.5f,
                     (boxMaximum.z - boxMinimum.z) * 0.5f);
    const Vector3f m((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f, (p0.z + p1.z) * 0.5f);
    const Vector3f h((p1.x - p0.x) * 0.5f, (p1.y - p0.y) * 0.5f, (p1.z - p0.z) * 0.5f);
    const Vector3f t = Sub(m, c);
    const Vector3f ah(std::fabs(h.x), std::fabs(h.y), std::fabs(h.z));
    // For a box from 0 to 2 and a segment from 3 to 5 on x, t.x is 4 - 1 = 3 and e.x + ah.x is 1 +
    // 1 = 2, so the x axis alone separates them.
    if (std::fabs(t.x) > e.x + ah.x || std::fabs(t.y) > e.y + ah.y || std::fabs(t.z) > e.z + ah.z)
        return false;
    // The axis is x crossed with the segment. It is perpendicular to both, so neither the box's x
    // extent nor the segment's length appears. A zero-length segment gives 0 > 0 here, leaving the
    // axis tests above to decide.
    if (std::fabs(t.y * h.z - t.z * h.y) > e.y * ah.z + e.z * ah.y)
        return false;
    if (std::fabs(t.z * h.x - t.x * h.z) > e.x * ah.z + e.z * ah.x)
        return false;
    if (std::fabs(t.x * h.y - t.y * h.x) > e.x * ah.y + e.y * ah.x)
        return false;
    return true;
}

// Expects a planar, convex quad in loop order, since its plane is taken from the first three
// vertices alone.
bool SegmentCrossesQuad(const Vector3f& p0, const Vector3f& p1, const Vector3f quad[4])
{
    // Ends on the same side of the plane cannot cross it. An end exactly on the plane is sorted by
    // the sign bit of its zero volume.
    if (SignBit(SignedVolume(quad[0], quad[1], quad[2], p0)) == SignBit(SignedVolume(quad[0], quad[1], quad[2], p1)))
        return false;
    // The line passes inside the quad when it passes all four edges the same way round. Comparing
    // with the first edge's sign, not a fixed one, accepts either winding.
    const bool sign = SignBit(SignedVolume(p0, p1, quad[0], quad[1]));
    for (int edge = 1; edge < 4; ++edge)
        if (SignBit(SignedVolume(p0, p1, quad[edge], quad[(edge + 1) % 4])) != sign)
            return false;
    return true;
}

// Runs from cheap to costly: a vertex inside the box, all vertices beyond one face, an edge
// through the box, and finally the box piercing the quad's interior. The last step is conclusive
// only because the edges have already been ruled out.
bool BoxOverlapsQuad(const Vector3f& boxMinimum, const Vector3f& boxMaximum, const Vector3f quad[4])
{
    uint32_t all = 0x3F;
    for (int i = 0; i < 4; ++i) {
        const Vector3f& v = quad[i];
        uint32_t code = 0;
        // A bit is set when the vertex is strictly beyond that face. On the face the difference is
        // +0, so the vertex counts as inside: with a maximum x of 2, a vertex at x = 2 leaves this
        // bit clear and one at x = 3 sets it.
        code |= SignBit(boxMaximum.x - v.x) ? 1u : 0u;
        code |= SignBit(boxMaximum.y - v.y) ? 2u : 0u;
        code |= SignBit(boxMaximum.z - v.z) ? 4u : 0u;
        code |= SignBit(v.x - boxMinimum.x) ? 8u : 0u;
        code |= SignBit(v.y - boxMinimum.y) ? 16u : 0u;
        code |= SignBit(v.z - boxMinimum.z) ? 32u : 0u;
        if (code == 0)
            return true;
        all &= code;
    }
    // A bit left in all four codes names a face with the whole quad beyond it. Codes 1, 3, 1, 5
    // leave 1 and reject; codes 1, 2, 1, 2 leave 0 and need the tests below.
    if (all != 0)
        return false;
    for (int edge = 0; edge < 4; ++edge)
        if (SegmentOverlapsBox(boxMinimum, boxMaximum, quad[edge], quad[(edge + 1) % 4]))
            return true;
    const Vector3f n = Cross3(Sub(quad[1], quad[0]), Sub(quad[2], quad[0]));
    // This diagonal runs most nearly along the normal, so it crosses the quad's plane whenever the
    // box does. With no edge meeting the box, the plane's cut through the box is wholly inside or
    // wholly outside the quad, and this one segment decides which.
    const Vector3f from(n.x > 0 ? boxMinimum.x : boxMaximum.x, n.y > 0 ? boxMinimum.y : boxMaximum.y,
                        n.z > 0 ? boxMinimum.z : boxMaximum.z);
    const Vector3f to(n.x > 0 ? boxMaximum.x : boxMinimum.x, n.y > 0 ? boxMaximum.y : boxMinimum.y,
                      n.z > 0 ? boxMaximum.z : boxMinimum.z);
    return SegmentCrossesQuad(from, to, quad);
}

// The matrix must be invertible: the determinant is divided by without a test for zero.
void InvertMatrix4x4(const float matrix[16], float result[16])
{
    float m[16];
    std::memcpy(m, matrix, sizeof(m));
    float out[16];
    // An exact bottom row of 0, 0, 0, 1 marks an affine matrix, which needs only a 3 x 3 inverse
    // and a translation. The inverse then keeps that bottom row exactly.
    if (m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f && m[15] == 1.0f) {
        const float a = m[0], b = m[1], c = m[2];
        const float d = m[4], e = m[5], f = m[6];
        const float g = m[8], h = m[9], i = m[10];
        const float cofactor[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g,
                                   -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                                   b * f - c * e, -(a * f - c * d), a * e - b * d};
        const float determinant = a * cofactor[0] + b * cofactor[1] + c * cofactor[2];
        const double reciprocal = 1.0 / static_cast<double>(determinant);
        // Row r of the inverse is column r of the cofactors.
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                out[4 * r + col] = static_cast<float>(cofactor[3 * col + r] * reciprocal);
        // Undoing p -> R p + t gives a translation of -(inverse R) t, so the 3 x 3 part of out
        // must be filled before this loop reads it.
        const float t[3] = {m[3], m[7], m[11]};
        for (int r = 0; r < 3; ++r)
            out[4 * r + 3] = -(out[4 * r] * t[0] + out[4 * r + 1] * t[1] + out[4 * r + 2] * t[2]);
        out[12] = 0.0f;
        out[13] = 0.0f;
        out[14] = 0.0f;
        out[15] = 1.0f;
        std::memcpy(result, out, sizeof(out));
        return;
    }
    // The s values are the 2 x 2 minors of rows 0 and 1, the c values those of rows 2 and 3. Each
    // serves several adjugate entries below, which saves recomputing the 3 x 3 cofactors.
    const float s0 = m[0] * m[5] - m[4] * m[1];
    const float s1 = m[0] * m[6] - m[4] * m[2];
    const float s2 = m[0] * m[7] - m[4] * m[3];
    const float s3 = m[1] * m[6] - m[5] * m[2];
    const float s4 = m[1] * m[7] - m[5] * m[3];
    const float s5 = m[2] * m[7] - m[6] * m[3];
    const float c5 = m[10] * m[15] - m[14] * m[11];
    const float c4 = m[9] * m[15] - m[13] * m[11];
    const float c3 = m[9] * m[14] - m[13] * m[10];
    const float c2 = m[8] * m[15] - m[12] * m[11];
    const float c1 = m[8] * m[14] - m[12] * m[10];
    const float c0 = m[8] * m[13] - m[12] * m[9];
    out[0] = m[5] * c5 - m[6] * c4 + m[7] * c3;
    out[1] = -m[1] * c5 + m[2] * c4 - m[3] * c3;
    out[2] = m[13] * s5 - m[14] * s4 + m[15] * s3;
    out[3] = -m[9] * s5 + m[10] * s4 - m[11] * s3;
    out[4] = -m[4] * c5 + m[6] * c2 - m[7] * c1;
    out[5] = m[0] * c5 - m[2] * c2 + m[3] * c1;
    out[6] = -m[12] * s5 + m[14] * s2 - m[15] * s1;
    out[7] = m[8] * s5 - m[10] * s2 + m[11] * s1;
    out[8] = m[4] * c4 - m[5] * c2 + m[7] * c0;
    out[9] = -m[0] * c4 + m[1] * c2 - m[3] * c0;
    out[10] = m[12] * s4 - m[13] * s2 + m[15] * s0;
    out[11] = -m[8] * s4 + m[9] * s2 - m[11] * s0;
    out[12] = -m[4] * c3 + m[5] * c1 - m[6] * c0;
    out[13] = m[0] * c3 - m[1] * c1 + m[2] * c0;
    out[14] = -m[12] * s3 + m[13] * s1 - m[14] * s0;
    out[15] = m[8] * s3 - m[9] * s1 + m[10] * s0;
    // The first column of the adjugate holds the cofactors of the first row.
    const float determinant = m[0] * out[0] + m[1] * out[4] + m[2] * out[8] + m[3] * out[12];
    if (determinant != 1.0f) {
        const float reciprocal = 1.0f / determinant;
        for (float& value : out)
            value *= reciprocal;
    }
    std::memcpy(result, out, sizeof(out));
}

Vector3f UnprojectPoint(const float inverse[16], float x, float y, float z)
{
    // Each row is summed in double and rounded once, so the zero test on w sees the rounded value.
    float p[4];
    for (int r = 0; r < 4; ++r)
        p[r] = static_cast<float>(double(inverse[4 * r]) * x + double(inverse[4 * r + 1]) * y +
                                  double(inverse[4 * r + 2]) * z + inverse[4 * r + 3]);
    const float w = p[3] == 0.0f ? 1.0f : p[3];
    return Vector3f(p[0] / w, p[1] / w, p[2] / w);
}

// Expands along row 0, with 3 x 3 minors built from row 1 and the shared 2 x 2 minors of rows 2
// and 3.
float Determinant4x4(const float m[16])
{
    auto sub = [m](int a, int b) { return m[8 + a] * m[12 + b] - m[8 + b] * m[12 + a]; };
    const float s23 = sub(2, 3), s13 = sub(1, 3), s12 = sub(1, 2);
    const float s03 = sub(0, 3), s02 = sub(0, 2), s01 = sub(0, 1);
    const float minor0 = m[5] * s23 - m[6] * s13 + m[7] * s12;
    const float minor1 = m[4] * s23 - m[6] * s03 + m[7] * s02;
    const float minor2 = m[4] * s13 - m[5] * s03 + m[7] * s01;
    const float minor3 = m[4] * s12 - m[5] * s02 + m[6] * s01;
    return m[0] * minor0 - m[1] * minor1 + m[2] * minor2 - m[3] * minor3;
}

// The second input is the left factor, so the product takes a point through p first and then q.
// Both inputs are copied before the first write, so result may also alias q.
void MultiplyMatrix4x4(float result[16], const float p[16], const float q[16])
{
    float left[16];
    float right[16];
    std::memcpy(right, p, sizeof(right));
    std::memcpy(left, q, sizeof(left));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[4 * r + c] = left[4 * r] * right[c] + left[4 * r + 1] * right[4 + c] +
                                left[4 * r + 2] * right[8 + c] + left[4 * r + 3] * right[12 + c];
}

// Writes a triangle point as p + s e0 + t e1 and minimises the squared distance, a quadratic in s
// and t, over s >= 0, t >= 0, s + t <= 1.
float PointTriangleDistanceSquared(const Vector3f& q, const Vector3f& r, const Vector3f& point, const Vector3f& p)
{
    const Vector3f e0 = Sub(q, p);
    const Vector3f e1 = Sub(r, p);
    const Vector3f d = Sub(p, point);
    const float a = DotDouble(e0, e0);
    const float b = DotDouble(e0, e1);
    const float c = DotDouble(e1, e1);
    const float dd = DotDouble(e0, d);
    const float ee = DotDouble(e1, d);
    const float f = DotDouble(d, d);
    // This is the squared length of e0 x e1, so the threshold is absolute, not relative to shape:
    // a right triangle with legs of 0.0005 gives about 6e-14 and counts as degenerate.
    const float det = static_cast<float>(std::fabs(double(a) * c - double(b) * b));
    if (det < DegenerateTriangleThreshold)
        return DegenerateTriangleDistance;
    // The unconstrained minimum, still multiplied by det. Only the interior case divides that out;
    // the edge cases compute s and t afresh.
    float s = b * ee - c * dd;
    float t = b * dd - a * ee;
    // The closest point's parameters by the seven regions of the (s, t) plane.
    auto clampEdgeS = [&](float numerator) {  // t = 0 edge, s in [0, 1]
        // With p at the origin, q (4, 0, 0), r (0, 4, 0) and the point (1, -2, 0), a is 16 and dd
        // is -4, so s = 4 / 16 = 0.25 and the final sum is 1 - 2 + 5 = 4.
        t = 0.0f;
        s = numerator >= 0.0f ? 0.0f : (-numerator >= a ? 1.0f : -numerator / a);
    };
    auto clampEdgeT = [&](float numerator) {  // s = 0 edge, t in [0, 1]
        s = 0.0f;
        t = numerator >= 0.0f ? 0.0f : (-numerator >= c ? 1.0f : -numerator / c);
    };
    if (s + t <= det) {
        if (s < 0.0f) {
            if (t < 0.0f) {
                // Both parameters are negative, beyond the corner p. A negative dd means that
                // moving along e0 gets closer, so that edge holds the answer; otherwise the e1
                // edge does, and its clamp can return p itself.
                if (dd < 0.0f)
                    clampEdgeS(dd);
                else
                    clampEdgeT(ee);
            } else {
                clampEdgeT(ee);
            }
        } else if (t < 0.0f) {
            clampEdgeS(dd);
        } else {
            const float inverse = 1.0f / det;
            s *= inverse;
            t *= inverse;
        }
    } else {
        // The squared length of the edge from r to q, which divides the steps along s + t = 1.
        const float denominator = a - 2.0f * b + c;
        if (s < 0.0f) {
            const float tmp0 = b + dd;
            const float tmp1 = c + ee;
            // Beyond the corner r, the distance falls towards q when tmp1 exceeds tmp0, so the
            // answer is on the edge r-q; otherwise it is on the s = 0 edge.
            if (tmp1 > tmp0) {
                const float numerator = tmp1 - tmp0;
                s = numerator >= denominator ? 1.0f : numerator / denominator;
                t = 1.0f - s;
            } else {
                s = 0.0f;
                t = tmp1 <= 0.0f ? 1.0f : (ee >= 0.0f ? 0.0f : -ee / c);
            }
        } else if (t < 0.0f) {
            const float tmp0 = b + ee;
            const float tmp1 = a + dd;
            // The mirror case beyond q: the distance falls towards r, or the answer is on the t =
            // 0 edge.
            if (tmp1 > tmp0) {
                const float numerator = tmp1 - tmp0;
                t = numerator >= denominator ? 1.0f : numerator / denominator;
                s = 1.0f - t;
            } else {
                t = 0.0f;
                s = tmp1 <= 0.0f ? 1.0f : (dd >= 0.0f ? 0.0f : -dd / a);
            }
        } else {
            const float numerator = c + ee - b - dd;
            if (numerator <= 0.0f) {
                s = 0.0f;
                t = 1.0f;
            } else {
                s = numerator >= denominator ? 1.0f : numerator / denominator;
                t = 1.0f - s;
            }
        }
    }
    const float distance = a * s * s + 2.0f * b * s * t + c * t * t + 2.0f * dd * s + 2.0f * ee * t + f;
    // Rounding can leave a distance near zero slightly negative, and the absolute value keeps the
    // result from going below zero.
    return std::fabs(distance);
}

// Sums the smaller and the larger product per axis instead of transforming eight corners. For the
// unit box from 0 to 1, a row (2, -1, 0, 5) gives 0 - 1 + 0 + 5 = 4 and 2 + 0 + 0 + 5 = 7.
void TransformBoxBounds(const float rows[3][4], const Vector3f& minimum, const Vector3f& maximum,
                        Vector3f& outMinimum, Vector3f& outMaximum)
{
    float low[3];
    float high[3];
    for (int r = 0; r < 3; ++r) {
        float sumLow = 0.0f;
        float sumHigh = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float a = rows[r][axis] * Component(minimum, axis);
            const float b = rows[r][axis] * Component(maximum, axis);
            sumLow += a < b ? a : b;
            sumHigh += a > b ? a : b;
        }
        low[r] = sumLow + rows[r][3];
        high[r] = sumHigh + rows[r][3];
    }
    outMinimum = Vector3f(low[0], low[1], low[2]);
    outMaximum = Vector3f(high[0], high[1], high[2]);
}

void BasisFromDirection(const Vector3f& direction, float result[16])
{
    const double length = std::sqrt(double(direction.x) * direction.x + double(direction.y) * direction.y +
                                    double(direction.z) * direction.z);
    Vector3f n = direction;
    // A zero direction skips this and the later divisions, leaving the three columns zero rather
    // than NaN.
    if (length > 0.0)
        n = Vector3f(float(direction.x / length), float(direction.y / length), float(direction.z / length));
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    Vector3f u;
    // Dropping the smallest component and swapping the other two with one sign changed gives a
    // vector perpendicular to n. For a unit n its squared length is at least 2/3, so the scaling
    // below stays well conditioned.
    if (ax <= ay && ax <= az)
        u = Vector3f(0.0f, -n.z, n.y);
    else if (ay <= ax && ay <= az)
        u = Vector3f(-n.z, 0.0f, n.x);
    else
        u = Vector3f(-n.y, n.x, 0.0f);
    const double uLength = double(u.x) * u.x + double(u.y) * u.y + double(u.z) * u.z;
    if (uLength != 0.0) {
        const double scale = 1.0 / std::sqrt(uLength);
        u = Vector3f(float(u.x * scale), float(u.y * scale), float(u.z * scale));
    }
    Vector3f w = Cross3(n, u);
    const double wLength = double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z;
    if (wLength != 0.0) {
        const double scale = 1.0 / std::sqrt(wLength);
        w = Vector3f(float(w.x * scale), float(w.y * scale), float(w.z * scale));
    }
    std::memset(result, 0, 16 * sizeof(float));
    const Vector3f columns[3] = {w, u, n};
    for (int c = 0; c < 3; ++c) {
        result[c] = columns[c].x;
        result[4 + c] = columns[c].y;
        result[8 + c] = columns[c].z;
    }
    result[15] = 1.0f;
}

bool FrustumPlanesFromMatrix(const float clip[16], float planes[6][4])
{
    const float* row0 = clip;
    const float* row1 = clip + 4;
    const float* row2 = clip + 8;
    const float* row3 = clip + 12;
    for (int i = 0; i < 4; ++i) {
        // The planes are the clip conditions z >= 0, z <= w, x <= w, x >= -w, y <= w and y >= -w,
        // in that order, so depth is expected to run from 0 to w.
        planes[0][i] = row2[i];
        planes[1][i] = row3[i] - row2[i];
        planes[2][i] = row3[i] - row0[i];
        planes[3][i] = row3[i] + row0[i];
        planes[4][i] = row3[i] - row1[i];
        planes[5][i] = row3[i] + row1[i];
    }
    // With an infinite far distance rows 2 and 3 can share a normal, so their difference has none
    // and the flag is false. The flag is taken before the planes are scaled, which would not
    // change the sign of the product.
    const bool farNonZero = planes[1][0] != 0.0f || planes[1][1] != 0.0f || planes[1][2] != 0.0f;
    const double facing =
        double(planes[0][0]) * planes[1][0] + double(planes[0][1]) * planes[1][1] + double(planes[0][2]) * planes[1][2];
    const bool nearFar = farNonZero && static_cast<float>(facing) < 0.0f;
    for (int index = 0; index < 6; ++index) {
        float* plane = planes[index];
        const double length =
            std::sqrt(double(plane[0]) * plane[0] + double(plane[1]) * plane[1] + double(plane[2]) * plane[2]);
        // A plane without a normal keeps its raw offset, as there is no length to divide by.
        if (length == 0.0)
            continue;
        for (int i = 0; i < 4; ++i)
            plane[i] = static_cast<float>(plane[i] / length);
    }
    return nearFar;
}

bool RayBoxInterval(const RayBoxState& state, const Vector3f& boxMinimum, const Vector3f& boxMaximum,
                    float& entry, float& exit)
{
    // The corner nearest along the ray sets how far the box is, and so how much it grows.
    const Vector3f nearest(state.direction.x >= 0 ? boxMinimum.x : boxMaximum.x,
                           state.direction.y >= 0 ? boxMinimum.y : boxMaximum.y,
                           state.direction.z >= 0 ? boxMinimum.z : boxMaximum.z);
    float distance = DotDouble(Sub(nearest, state.origin), state.direction) * state.distanceFactor;
    // Written as a negated comparison so that NaN becomes 0 too, like a box behind the origin.
    if (!(distance > 0.0f))
        distance = 0.0f;
    float lowest = RayEntryLowerBound;
    float highest = 3.0e38f;
    for (int axis = 0; axis < 3; ++axis) {
        const float grow = Component(state.margin, axis) * distance;
        const float origin = Component(state.origin, axis);
        const float reciprocal = Component(state.reciprocal, axis);
        // At distance 2 a margin of 0.1 grows the box by 0.2, so with origin 0 and reciprocal 1 a
        // side from 2 to 4 gives 1.8 to 4.2.
        float t0 = (Component(boxMinimum, axis) - grow - origin) * reciprocal;
        float t1 = (Component(boxMaximum, axis) + grow - origin) * reciprocal;
        // A negative reciprocal reverses the two crossings, so they are put in order before
        // narrowing the interval.
        if (t0 > t1) {
            const float swap = t0;
            t0 = t1;
            t1 = swap;
        }
        // Comparing this way round keeps the current limit when a crossing is NaN, as when a zero
        // offset meets an infinite reciprocal.
        lowest = t0 > lowest ? t0 : lowest;
        highest = t1 < highest ? t1 : highest;
    }
    // Both outputs are written even on a miss. An origin inside the box gives an entry of 0, and a
    // box wholly behind gives a negative exit and so false.
    entry = lowest;
    exit = highest;
    return exit >= entry;
}

}  // namespace Visibility
