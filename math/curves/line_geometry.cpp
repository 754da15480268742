#include "math/curves/line_geometry.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "core/memory/memory_manager.h"
#include "math/curves/curve_segment_cache.h"
#include "math/math_constants.h"

namespace {

// ======== Constants of the builder ========

// Directions whose squared length is below this are too short to orient a point.
constexpr float DirectionThresholdSq = 1e-12f;
// The direction of a line whose points all coincide.
constexpr float DefaultDirection[3] = {1.0f, 0.0f, 0.0f};
// Components of the view vector are pushed at least this far from zero, so that a point on
// a camera axis still gives a side vector.
constexpr float ViewVectorMinimum = 1e-6f;
// Local-plane ribbons: the view vector's z (c1) and the direction's z (c2). With these the
// side vector is the in-plane perpendicular of the direction, turned as a camera-facing
// ribbon's is for a camera looking down -z.
constexpr float LocalPlaneViewZ = -1.0f;
constexpr float LocalPlaneDirectionZ = 0.0f;
// Side-vector normalisation: squared lengths are raised to at least this, and reciprocal
// lengths capped, so that a zero vector stays zero instead of turning into NaN.
constexpr float MinimumSqrLength = 1e-30f;
constexpr float ReciprocalLengthCap = 1e15f;
// Joint offsets: slopes are clamped to +-C; slopes closer than the tolerance, or a
// determinant below the second one, count as parallel lines.
constexpr float SlopeClamp = 1e6f;
constexpr float ParallelTolerance = 1e-5f;
constexpr float ParallelDeterminant = 1e-12f;
// k: how fast the mitre takes over from the plain side vector as a joint bends.
constexpr float JointBlendFactor = 100.0f;
// Longest joint offset, in half widths.
constexpr float MaxJointOffsetLength = 4.0f;
// z0: points beyond this depth (behind a camera looking down -z) turn their arcs the other
// way; an arc radius below it is emitted outer vertex first.
constexpr float DepthFlipZ = 0.0f;

struct Float2 {
    float x;
    float y;
};

inline Float2 operator+(Float2 a, Float2 b) { return {a.x + b.x, a.y + b.y}; }
inline Float2 operator-(Float2 a, Float2 b) { return {a.x - b.x, a.y - b.y}; }
inline Float2 operator-(Float2 a) { return {-a.x, -a.y}; }
inline Float2 operator*(Float2 a, float s) { return {a.x * s, a.y * s}; }
inline float SqrLength(Float2 a) { return a.x * a.x + a.y * a.y; }

inline float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// ======== Polynomial trigonometry of the SSE2 builder ========

// atan2 in radians, [-pi, pi]; absolute error about 1e-5.
float FastAtan2(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float largest = ax > ay ? ax : ay;
    if (largest == 0.0f)
        return 0.0f;
    const float ratio = (ax < ay ? ax : ay) / largest;
    const float s = ratio * ratio;
    float angle = ((-0.0464964749f * s + 0.15931422f) * s - 0.327622764f) * s * ratio + ratio;
    if (ay > ax)
        angle = 0.5f * Maths::Pi - angle;
    if (x < 0.0f)
        angle = Maths::Pi - angle;
    return y < 0.0f ? -angle : angle;
}

// Sine and cosine after reduction into [-pi/2, pi/2]; absolute error below 1e-6.
void FastSinCos(float angle, float& sine, float& cosine)
{
    const float turns = std::floor(angle * (0.5f / Maths::Pi) + 0.5f);
    float a = angle - turns * (2.0f * Maths::Pi);
    float cosineSign = 1.0f;
    if (a > 0.5f * Maths::Pi) {
        a = Maths::Pi - a;
        cosineSign = -1.0f;
    } else if (a < -0.5f * Maths::Pi) {
        a = -Maths::Pi - a;
        cosineSign = -1.0f;
    }
    const float s = a * a;
    sine = a * (1.0f + s * (-1.0f / 6 + s * (1.0f / 120 + s * (-1.0f / 5040 + s * (1.0f / 362880 - s / 39916800)))));
    cosine = cosineSign *
             (1.0f + s * (-0.5f + s * (1.0f / 24 + s * (-1.0f / 720 + s * (1.0f / 40320 - s / 3628800)))));
}

// ======== Arithmetic of the two builders ========
// Each gives: the line-space point A x (p, 1); the unit side vector of a view vector and a
// direction (the x, y part of their cross product, normalised in 2D); a vertex emitted at a
// line-space position, taken to render space by B; and the trigonometry.

class ReferenceMath {
public:
    ReferenceMath(const Matrix4x4f& lineSpace, const Matrix4x4f& renderSpace) : a(lineSpace), b(renderSpace) {}

    void ToLineSpace(const Vector3f& p, float* out) const
    {
        for (int row = 0; row < 4; ++row)
            out[row] = a.data[row] * p.x + a.data[4 + row] * p.y + a.data[8 + row] * p.z + a.data[12 + row];
    }

    Float2 Side(const float* view, const float* direction) const
    {
        const float cx = view[1] * direction[2] - view[2] * direction[1];
        const float cy = view[2] * direction[0] - view[0] * direction[2];
        const float sqrLength = cx * cx + cy * cy;
        float reciprocal = 1.0f / std::sqrt(sqrLength > MinimumSqrLength ? sqrLength : MinimumSqrLength);
        if (reciprocal > ReciprocalLengthCap)
            reciprocal = ReciprocalLengthCap;
        return {cx * reciprocal, cy * reciprocal};
    }

    void Emit(LineVertex*& out, float x, float y, float z, ColorRGBA32 color, float u, float v) const
    {
        LineVertex& vertex = *out++;
        vertex.x = b.data[0] * x + b.data[4] * y + b.data[8] * z + b.data[12];
        vertex.y = b.data[1] * x + b.data[5] * y + b.data[9] * z + b.data[13];
        vertex.z = b.data[2] * x + b.data[6] * y + b.data[10] * z + b.data[14];
        vertex.color = color;
        vertex.u = u;
        vertex.v = v;
    }

    static float Atan2(float y, float x) { return std::atan2(y, x); }
    static void SinCos(float angle, float& sine, float& cosine)
    {
        sine = std::sin(angle);
        cosine = std::cos(angle);
    }

private:
    const Matrix4x4f& a;
    const Matrix4x4f& b;
};

class SimdMath {
public:
    SimdMath(const Matrix4x4f& lineSpace, const Matrix4x4f& renderSpace)
    {
        for (int column = 0; column < 4; ++column) {
            a[column] = _mm_loadu_ps(lineSpace.data + 4 * column);
            b[column] = _mm_loadu_ps(renderSpace.data + 4 * column);
        }
    }

    // out is 16-byte aligned (the scratch points).
    void ToLineSpace(const Vector3f& p, float* out) const
    {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], _mm_set1_ps(p.x)), _mm_mul_ps(a[1], _mm_set1_ps(p.y))),
                                      _mm_add_ps(_mm_mul_ps(a[2], _mm_set1_ps(p.z)), a[3]));
        _mm_store_ps(out, sum);
    }

    Float2 Side(const float* view, const float* direction) const
    {
        const __m128 p = _mm_setr_ps(view[0], view[1], view[2], 0.0f);
        const __m128 d = _mm_setr_ps(direction[0], direction[1], direction[2], 0.0f);
        // cross = p.yzx * d.zxy - p.zxy * d.yzx; lanes 0 and 1 are its x and y.
        const __m128 pYzx = _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 pZxy = _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 1, 0, 2));
        const __m128 dYzx = _mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 dZxy = _mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 1, 0, 2));
        const __m128 cross = _mm_sub_ps(_mm_mul_ps(pYzx, dZxy), _mm_mul_ps(pZxy, dYzx));
        const __m128 squares = _mm_mul_ps(cross, cross);
        __m128 sqrLength = _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
        sqrLength = _mm_max_ss(sqrLength, _mm_set_ss(MinimumSqrLength));
        // One Newton step on the estimate: r (1.5 - 0.5 x r^2), then the cap.
        __m128 reciprocal = _mm_rsqrt_ss(sqrLength);
        const __m128 halfX = _mm_mul_ss(_mm_set_ss(0.5f), sqrLength);
        reciprocal = _mm_mul_ss(reciprocal,
                                _mm_sub_ss(_mm_set_ss(1.5f), _mm_mul_ss(halfX, _mm_mul_ss(reciprocal, reciprocal))));
        reciprocal = _mm_min_ss(reciprocal, _mm_set_ss(ReciprocalLengthCap));
        const __m128 side = _mm_mul_ps(cross, _mm_shuffle_ps(reciprocal, reciprocal, 0));
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, side);
        return {lanes[0], lanes[1]};
    }

    void Emit(LineVertex*& out, float x, float y, float z, ColorRGBA32 color, float u, float v) const
    {
        const __m128 position =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(b[0], _mm_set1_ps(x)), _mm_mul_ps(b[1], _mm_set1_ps(y))),
                       _mm_add_ps(_mm_mul_ps(b[2], _mm_set1_ps(z)), b[3]));
        LineVertex* vertex = out++;
        // The fourth lane lands on the colour slot, which is written right after.
        _mm_storeu_ps(&vertex->x, position);
        vertex->color = color;
        vertex->u = u;
        vertex->v = v;
    }

    static float Atan2(float y, float x) { return FastAtan2(y, x); }
    static void SinCos(float angle, float& sine, float& cosine) { FastSinCos(angle, sine, cosine); }

private:
    __m128 a[4];
    __m128 b[4];
};

// ======== Scratch ========

struct LineBuildScratch {
    float* points;          // 4 floats per point, line space
    float* segmentLengths;  // entry i: |point i - point i-1|; entry 0 is 0
    Float2* sides;          // unit side vector per point
    Float2* joints;         // joint offset of inner point j at j - 1
    float* fractions;       // texture and sampling fraction per point
    ColorRGBA32* colors;    // gradient colour per point
    int32_t numCornerVertices;
    int32_t numCapVertices;
    int32_t pointCount;
    int32_t alignment;
    void* block;

    LineBuildScratch(int32_t count, int32_t corners, int32_t caps, int32_t lineAlignment)
        : numCornerVertices(corners), numCapVertices(caps), pointCount(count), alignment(lineAlignment)
    {
        const size_t n = static_cast<size_t>(count);
        const size_t pointBytes = n * 16;
        const size_t lengthBytes = (n * 4 + 15) & ~size_t(15);
        const size_t sideBytes = n * sizeof(Float2);
        const size_t jointBytes = (n - 2 + 1) * sizeof(Float2);
        const size_t fractionBytes = (n * 4 + 15) & ~size_t(15);
        const size_t colorBytes = n * 4;
        auto* bytes = static_cast<unsigned char*>(MemAlloc(
            pointBytes + lengthBytes + sideBytes + jointBytes + fractionBytes + colorBytes, 16, LabelTempThread, 0));
        block = bytes;
        points = reinterpret_cast<float*>(bytes);
        segmentLengths = reinterpret_cast<float*>(bytes + pointBytes);
        sides = reinterpret_cast<Float2*>(bytes + pointBytes + lengthBytes);
        joints = reinterpret_cast<Float2*>(bytes + pointBytes + lengthBytes + sideBytes);
        fractions = reinterpret_cast<float*>(bytes + pointBytes + lengthBytes + sideBytes + jointBytes);
        colors = reinterpret_cast<ColorRGBA32*>(bytes + pointBytes + lengthBytes + sideBytes + jointBytes +
                                                fractionBytes);
    }
    ~LineBuildScratch() { MemFree(block, LabelTempThread); }
    LineBuildScratch(const LineBuildScratch&) = delete;
    LineBuildScratch& operator=(const LineBuildScratch&) = delete;

    const float* Point(int32_t i) const { return points + 4 * i; }
    Float2 Joint(int32_t i) const { return joints[i - 1]; }
};

// ======== Steps of the build ========

inline float SqrLength3(const float* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

inline float PushedFromZero(float c)
{
    if (c >= 0.0f)
        return c < ViewVectorMinimum ? ViewVectorMinimum : c;
    return c > -ViewVectorMinimum ? -ViewVectorMinimum : c;
}

// Directions, segment lengths and side vectors; answers the total length.
template <class Math>
float ComputeSides(const Math& math, LineBuildScratch& scratch)
{
    const int32_t n = scratch.pointCount;
    const bool facesCamera = scratch.alignment == static_cast<int32_t>(LineAlignment::View);
    float last[3] = {DefaultDirection[0], DefaultDirection[1], DefaultDirection[2]};
    float total = 0.0f;
    scratch.segmentLengths[0] = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float* p = scratch.Point(i);
        const float* from = i == 0 ? scratch.Point(0) : scratch.Point(i - 1);
        const float* to = i == 0 ? scratch.Point(1) : p;
        float d[3] = {from[0] - to[0], from[1] - to[1], from[2] - to[2]};
        if (i >= 1) {
            scratch.segmentLengths[i] = std::sqrt(SqrLength3(d));
            total += scratch.segmentLengths[i];
        }
        if (SqrLength3(d) < DirectionThresholdSq && i < n - 1) {
            const float* next = scratch.Point(i + 1);
            d[0] = p[0] - next[0];
            d[1] = p[1] - next[1];
            d[2] = p[2] - next[2];
        }
        if (SqrLength3(d) < DirectionThresholdSq) {
            std::memcpy(d, last, sizeof(d));
        } else {
            std::memcpy(last, d, sizeof(d));
        }
        float view[3];
        if (facesCamera) {
            view[0] = PushedFromZero(p[0]);
            view[1] = PushedFromZero(p[1]);
            view[2] = PushedFromZero(p[2]);
        } else {
            view[0] = p[0];
            view[1] = p[1];
            view[2] = LocalPlaneViewZ;
            d[2] = LocalPlaneDirectionZ;
        }
        scratch.sides[i] = math.Side(view, d);
    }
    return total;
}

// The slope of the line {x : x . a = 1}, clamped to +-C (0 for a zero vector).
float ClampedSlope(Float2 a)
{
    const float rise = -a.x;
    if (std::fabs(a.y) * SlopeClamp <= std::fabs(rise)) {
        if (rise == 0.0f)
            return 0.0f;
        return (rise < 0.0f) != (a.y < 0.0f) ? -SlopeClamp : SlopeClamp;
    }
    return rise / a.y;
}

void ComputeJoints(LineBuildScratch& scratch)
{
    for (int32_t j = 1; j + 1 < scratch.pointCount; ++j) {
        const Float2 a = -scratch.sides[j];
        const Float2 b = -scratch.sides[j + 1];
        const float determinant = a.x * b.y - a.y * b.x;
        Float2 offset = a;
        if (std::fabs(ClampedSlope(a) - ClampedSlope(b)) >= ParallelTolerance &&
            std::fabs(determinant) >= ParallelDeterminant) {
            const Float2 intersection{(b.y - a.y) / determinant, (a.x - b.x) / determinant};
            const float bend = Clamp01(JointBlendFactor * SqrLength(a - b));
            const float fold = Clamp01(JointBlendFactor * SqrLength(a + b));
            offset = a + (intersection - a) * (bend < fold ? bend : fold);
        }
        const float sqrLength = SqrLength(offset);
        if (sqrLength > MaxJointOffsetLength * MaxJointOffsetLength)
            offset = offset * (MaxJointOffsetLength / std::sqrt(sqrLength));
        scratch.joints[j - 1] = offset;
    }
}

// Fractions along the line; answers the factor that turns a fraction into u. A stored mode
// that names no LineTextureMode runs as LengthFraction.
float ComputeFractions(LineBuildScratch& scratch, LineTextureMode textureMode, float total)
{
    const int32_t n = scratch.pointCount;
    const bool byIndex = textureMode == LineTextureMode::IndexFraction || textureMode == LineTextureMode::Index;
    if (byIndex) {
        const float step = 1.0f / static_cast<float>(n - 1);
        for (int32_t i = 0; i < n; ++i)
            scratch.fractions[i] = static_cast<float>(i) * step;
    } else {
        // A line of zero length (all points equal) stays at fraction 0.
        const float inverse = total > 0.0f ? 1.0f / total : 0.0f;
        float distance = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            distance += scratch.segmentLengths[i];
            scratch.fractions[i] = distance * inverse;
        }
    }
    if (textureMode == LineTextureMode::Length)
        return total;
    if (textureMode == LineTextureMode::Index)
        return static_cast<float>(n - 1);
    return 1.0f;
}

// Gradient colours four points at a time.
void ComputeColors(LineBuildScratch& scratch, const Gradient& gradient, bool swapColors)
{
    const int32_t n = scratch.pointCount;
    for (int32_t first = 0; first < n; first += 4) {
        float times[4];
        for (int32_t lane = 0; lane < 4; ++lane) {
            const int32_t index = first + lane < n ? first + lane : n - 1;
            times[lane] = Clamp01(scratch.fractions[index]);
        }
        ColorRGBA32 colors[4];
        if (gradient.mode == 0)
            gradient.EvaluateBlend4(colors, times);
        else
            gradient.EvaluateFixed4(colors, times);
        for (int32_t lane = 0; lane < 4 && first + lane < n; ++lane) {
            ColorRGBA32 color = colors[lane];
            if (swapColors)
                color = ColorRGBA32(color.b, color.g, color.r, color.a);
            scratch.colors[first + lane] = color;
        }
    }
}

inline Float2 Rotate(Float2 v, float sine, float cosine)
{
    return {cosine * v.x - sine * v.y, sine * v.x + cosine * v.y};
}

struct PointStyle {
    ColorRGBA32 color;
    float u;
    float halfWidth;
};

template <class Math>
void EmitRoundedCorner(const Math& math, const LineBuildScratch& scratch, int32_t i, const PointStyle& style,
                       LineVertex*& out)
{
    const float* p = scratch.Point(i);
    const Float2 side = scratch.sides[i];
    const Float2 nextSide = scratch.sides[i + 1];
    float turn = Math::Atan2(nextSide.y, nextSide.x) - Math::Atan2(side.y, side.x);
    if (turn > Maths::Pi)
        turn -= 2.0f * Maths::Pi;
    else if (turn <= -Maths::Pi)
        turn += 2.0f * Maths::Pi;
    float sign = turn >= 0.0f ? 1.0f : -1.0f;
    if (p[2] > DepthFlipZ)
        sign = -sign;
    const Float2 pivot = Float2{p[0], p[1]} + scratch.Joint(i) * (sign * style.halfWidth);
    const float radius = 2.0f * style.halfWidth * sign;
    const int32_t steps = scratch.numCornerVertices;
    for (int32_t k = 0; k <= steps; ++k) {
        float sine;
        float cosine;
        Math::SinCos(turn * static_cast<float>(k) / static_cast<float>(steps), sine, cosine);
        const Float2 arc = pivot + Rotate(side, sine, cosine) * radius;
        if (radius < DepthFlipZ) {
            math.Emit(out, arc.x, arc.y, p[2], style.color, style.u, 1.0f);
            math.Emit(out, pivot.x, pivot.y, p[2], style.color, style.u, 0.0f);
        } else {
            math.Emit(out, pivot.x, pivot.y, p[2], style.color, style.u, 1.0f);
            math.Emit(out, arc.x, arc.y, p[2], style.color, style.u, 0.0f);
        }
    }
}

template <class Math>
void EmitCap(const Math& math, const LineBuildScratch& scratch, int32_t i, bool isEnd, const PointStyle& style,
             LineVertex*& out)
{
    const float* p = scratch.Point(i);
    bool reversed = isEnd;
    if (p[2] > DepthFlipZ)
        reversed = !reversed;
    const int32_t steps = scratch.numCapVertices + 1;
    const float stepAngle = (reversed ? -Maths::Pi : Maths::Pi) / static_cast<float>(steps);
    for (int32_t k = 0; k <= steps; ++k) {
        float sine;
        float cosine;
        Math::SinCos(stepAngle * static_cast<float>(k), sine, cosine);
        const Float2 arc = Float2{p[0], p[1]} + Rotate(scratch.sides[i], sine, cosine) * style.halfWidth;
        const float v = static_cast<float>(k) / static_cast<float>(steps);
        if (reversed) {
            math.Emit(out, p[0], p[1], p[2], style.color, style.u, 0.5f);
            math.Emit(out, arc.x, arc.y, p[2], style.color, style.u, v);
        } else {
            math.Emit(out, arc.x, arc.y, p[2], style.color, style.u, v);
            math.Emit(out, p[0], p[1], p[2], style.color, style.u, 0.5f);
        }
    }
}

template <class Math>
void EmitPoint(const Math& math, const LineBuildScratch& scratch, int32_t i, const PointStyle& style,
               LineVertex*& out)
{
    const int32_t n = scratch.pointCount;
    const float* p = scratch.Point(i);
    const float h = style.halfWidth;
    if (i > 0 && i < n - 1) {
        if (scratch.numCornerVertices > 0) {
            EmitRoundedCorner(math, scratch, i, style, out);
            return;
        }
        Float2 m = scratch.Joint(i);
        if (i < n - 2 && scratch.segmentLengths[i + 1] < h)
            m = (m + scratch.Joint(i + 1)) * 0.5f;
        else if (i > 1 && scratch.segmentLengths[i] < h)
            m = (m + scratch.Joint(i - 1)) * 0.5f;
        math.Emit(out, p[0] + m.x * h, p[1] + m.y * h, p[2], style.color, style.u, 1.0f);
        math.Emit(out, p[0] - m.x * h, p[1] - m.y * h, p[2], style.color, style.u, 0.0f);
        return;
    }
    const bool caps = scratch.numCapVertices > 0;
    if (i == 0 && caps)
        EmitCap(math, scratch, i, false, style, out);
    const Float2 s = scratch.sides[i + 1 < n ? i + 1 : n - 1];
    math.Emit(out, p[0] - s.x * h, p[1] - s.y * h, p[2], style.color, style.u, 1.0f);
    math.Emit(out, p[0] + s.x * h, p[1] + s.y * h, p[2], style.color, style.u, 0.0f);
    if (i == n - 1 && caps)
        EmitCap(math, scratch, i, true, style, out);
}

template <class Math>
void Build(LineVertex*& cursor, const LineParameters& parameters, const Matrix4x4f& lineSpace,
           const Matrix4x4f& renderSpace, const Vector3f* points, int32_t count, bool swapColors)
{
    if (count < 2 || points == nullptr)
        return;
    const Math math(lineSpace, renderSpace);
    LineBuildScratch scratch(count, ClampLineArcSteps(parameters.numCornerVertices),
                             ClampLineArcSteps(parameters.numCapVertices), parameters.alignment);
    for (int32_t i = 0; i < count; ++i)
        math.ToLineSpace(points[i], scratch.points + 4 * i);
    const float total = ComputeSides(math, scratch);
    ComputeJoints(scratch);
    const float uScale = ComputeFractions(scratch, static_cast<LineTextureMode>(parameters.textureMode), total);
    ComputeColors(scratch, parameters.colorGradient, swapColors);

    // The width curve is evaluated through this build's own cache: with a cache passed in,
    // evaluation writes nothing else, so builds may share the block.
    AnimationCurve& widthCurve = const_cast<AnimationCurve&>(parameters.widthCurve);
    CurveSegmentCache widthCache;
    LineVertex* out = cursor;
    for (int32_t i = 0; i < count; ++i) {
        const float fraction = scratch.fractions[i];
        const float width = widthCurve.Evaluate(Clamp01(fraction), &widthCache) * parameters.widthMultiplier;
        const PointStyle style{scratch.colors[i], fraction * uScale, 0.5f * width};
        EmitPoint(math, scratch, i, style, out);
    }
    cursor = out;
}

}  // namespace

void BuildLineGeometry(LineVertex*& cursor, const LineParameters& parameters, const Matrix4x4f& lineSpace,
                       const Matrix4x4f& renderSpace, const Vector3f* points, int32_t count, bool swapColors)
{
    Build<SimdMath>(cursor, parameters, lineSpace, renderSpace, points, count, swapColors);
}

void BuildLineGeometryReference(LineVertex*& cursor, const LineParameters& parameters, const Matrix4x4f& lineSpace,
                                const Matrix4x4f& renderSpace, const Vector3f* points, int32_t count,
                                bool swapColors)
{
    Build<ReferenceMath>(cursor, parameters, lineSpace, renderSpace, points, count, swapColors);
}
