// Shape emission: every new particle gets a start offset and a start direction from the
// shape, four particles at a time. The offsets are added to the positions the initial module
// wrote, and each velocity becomes the direction at the speed the velocity held.

#include <cmath>
#include <emmintrin.h>

#include "modules/particles/modules/shape_module.h"
#include "modules/particles/modules/shape_random4.h"
#include "modules/particles/particle_data.h"

using namespace ShapeRandom;

namespace {

struct Vector4x3 {
    __m128 x;
    __m128 y;
    __m128 z;
};

Vector4x3 Load(const float (&rows)[3][4]) { return {_mm_loadu_ps(rows[0]), _mm_loadu_ps(rows[1]), _mm_loadu_ps(rows[2])}; }

void Store(const Vector4x3& v, float (&rows)[3][4])
{
    _mm_storeu_ps(rows[0], v.x);
    _mm_storeu_ps(rows[1], v.y);
    _mm_storeu_ps(rows[2], v.z);
}

__m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

__m128 LengthSquared(const Vector4x3& v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
}

// The reciprocal square root refined by one Newton step.
__m128 InverseLength(__m128 lengthSquared)
{
    const __m128 y = _mm_rsqrt_ps(lengthSquared);
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), y),
                      _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(lengthSquared, _mm_mul_ps(y, y))));
}

// v normalised; a vector too short to have a direction becomes `fallback`.
Vector4x3 NormalizedOr(const Vector4x3& v, const float (&fallback)[3])
{
    const __m128 q = LengthSquared(v);
    const __m128 usable = _mm_cmpgt_ps(q, _mm_set1_ps(ParticleShape::SmallLength));
    const __m128 k = InverseLength(q);
    return {Select(usable, _mm_mul_ps(v.x, k), _mm_set1_ps(fallback[0])),
            Select(usable, _mm_mul_ps(v.y, k), _mm_set1_ps(fallback[1])),
            Select(usable, _mm_mul_ps(v.z, k), _mm_set1_ps(fallback[2]))};
}

constexpr float UnitX[3] = {1.0f, 0.0f, 0.0f};
constexpr float UnitY[3] = {0.0f, 1.0f, 0.0f};
constexpr float Zero3[3] = {0.0f, 0.0f, 0.0f};

Vector4x3 Lerp(const Vector4x3& a, const Vector4x3& b, __m128 t)
{
    return {_mm_add_ps(a.x, _mm_mul_ps(t, _mm_sub_ps(b.x, a.x))), _mm_add_ps(a.y, _mm_mul_ps(t, _mm_sub_ps(b.y, a.y))),
            _mm_add_ps(a.z, _mm_mul_ps(t, _mm_sub_ps(b.z, a.z)))};
}

Vector4x3 Rotate(const ShapeEmitterFrame& frame, const Vector4x3& v)
{
    const float (&c)[3][3] = frame.columns;
    Vector4x3 out;
    __m128* rows[3] = {&out.x, &out.y, &out.z};
    for (int row = 0; row < 3; ++row)
        *rows[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(c[0][row]), v.x), _mm_mul_ps(_mm_set1_ps(c[1][row]), v.y)),
                                _mm_mul_ps(_mm_set1_ps(c[2][row]), v.z));
    return out;
}

// Arctangent of four lanes; a zero first argument counts as positive (+z aims at yaw pi).
__m128 Atan2(__m128 y, __m128 x)
{
    alignas(16) float ys[4];
    alignas(16) float xs[4];
    _mm_store_ps(ys, _mm_add_ps(y, _mm_setzero_ps()));
    _mm_store_ps(xs, x);
    for (int lane = 0; lane < 4; ++lane)
        ys[lane] = std::atan2(ys[lane], xs[lane]);
    return _mm_load_ps(ys);
}

float* Slots(ParticleStream& stream, uint32_t slot) { return stream.Floats() + slot; }

// The unit circle point renormalised (zero when too short), as the rims need.
void RenormalizedCircle(RandomState4& random, float (&out)[2][4])
{
    RandomOnCircle4(random, out);
    const __m128 x = _mm_loadu_ps(out[0]);
    const __m128 y = _mm_loadu_ps(out[1]);
    const __m128 q = _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y));
    const __m128 usable = _mm_cmpgt_ps(q, _mm_set1_ps(ParticleShape::SmallLength));
    const __m128 k = _mm_and_ps(usable, InverseLength(q));
    _mm_storeu_ps(out[0], _mm_mul_ps(x, k));
    _mm_storeu_ps(out[1], _mm_mul_ps(y, k));
}

}  // namespace

ShapeEmitterFrame ParticleShape::FrameOf(const float* columnMajor, const Vector3f& shapeScale)
{
    ShapeEmitterFrame frame;
    const float scale[3] = {shapeScale.x, shapeScale.y, shapeScale.z};
    for (int column = 0; column < 3; ++column) {
        const float* c = columnMajor + 4 * column;
        const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        for (int row = 0; row < 3; ++row)
            frame.columns[column][row] = c[row] * inverse;
        frame.scale[column] = length * scale[column];
    }
    return frame;
}

uint32_t ParticleShape::MultiplyColorByte(uint32_t c, uint32_t s)
{
    const uint32_t product = c * s + 128u;
    return (product + (product >> 8)) >> 8;
}

void ParticleShape::Emit(ParticleData& data, const ShapeEmitterFrame& frame, uint32_t first, uint32_t end,
                         bool writeAxes)
{
    if (first >= end || end > data.ParticleCount())
        return;
    if (UsesMesh()) {
        if (MeshReady())
            SampleMesh(data, frame, first, end, writeAxes);
        return;
    }
    if (type < 0 || type > LastType)
        return;  // a type a script stored unchecked places nothing
    const ParticleShapeType shape = ParticleShapeType(type);
    const float r = radius;
    const float a = angle * DegreesToRadians;
    const __m128 sa = _mm_set1_ps(std::sin(a));
    const __m128 ca = _mm_set1_ps(std::cos(a));
    const __m128 radii = _mm_set1_ps(r);
    const float half[3] = {boxSize.x * 0.5f, boxSize.y * 0.5f, boxSize.z * 0.5f};
    const __m128 arcRadians = _mm_set1_ps(arc * DegreesToRadians);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const bool coneBlend = randomizeDirection > 0.0f;
    const float randomize =
        shape == ParticleShapeType::ConeBase || shape == ParticleShapeType::ConeBaseRim ? 0.0f : randomizeDirection;

    for (uint32_t at = first; at < end; at += 4) {
        Vector4x3 p{zero, zero, zero};
        Vector4x3 d{zero, zero, one};
        switch (shape) {
        case ParticleShapeType::SphereVolume:
        case ParticleShapeType::SphereSurface:
        case ParticleShapeType::HemisphereVolume:
        case ParticleShapeType::HemisphereSurface: {
            float unit[3][4];
            if (shape == ParticleShapeType::SphereVolume || shape == ParticleShapeType::HemisphereVolume)
                RandomInBall4(random, InnerRadius, 1.0f, unit);
            else
                RandomOnSphere4(random, unit);
            const Vector4x3 u = Load(unit);
            p = {_mm_mul_ps(u.x, radii), _mm_mul_ps(u.y, radii), _mm_mul_ps(u.z, radii)};
            if (shape == ParticleShapeType::HemisphereVolume || shape == ParticleShapeType::HemisphereSurface)
                p.z = _mm_and_ps(p.z, absMask);
            d = p;
            break;
        }
        case ParticleShapeType::ConeBase:
        case ParticleShapeType::ConeBaseRim: {
            float q[2][4];
            if (shape == ParticleShapeType::ConeBase)
                RandomInDisc4(random, InnerRadius, 1.0f, q);
            else
                RenormalizedCircle(random, q);
            __m128 qx = _mm_loadu_ps(q[0]);
            __m128 qy = _mm_loadu_ps(q[1]);
            p = {_mm_mul_ps(qx, radii), _mm_mul_ps(qy, radii), zero};
            if (coneBlend) {
                // The cones randomise by blending the disc point towards a second one.
                float q2[2][4];
                RandomInDisc4(random, InnerRadius, 1.0f, q2);
                const __m128 t = _mm_set1_ps(randomizeDirection);
                qx = _mm_add_ps(qx, _mm_mul_ps(t, _mm_sub_ps(_mm_loadu_ps(q2[0]), qx)));
                qy = _mm_add_ps(qy, _mm_mul_ps(t, _mm_sub_ps(_mm_loadu_ps(q2[1]), qy)));
            }
            d = {_mm_mul_ps(qx, sa), _mm_mul_ps(qy, sa), ca};
            break;
        }
        case ParticleShapeType::ConeVolume:
        case ParticleShapeType::ConeVolumeRim: {
            float q[2][4];
            if (shape == ParticleShapeType::ConeVolume)
                RandomInDisc4(random, InnerRadius, 1.0f, q);
            else
                RenormalizedCircle(random, q);
            const __m128 qx = _mm_loadu_ps(q[0]);
            const __m128 qy = _mm_loadu_ps(q[1]);
            d = {_mm_mul_ps(qx, sa), _mm_mul_ps(qy, sa), ca};
            const Vector4x3 n = NormalizedOr(d, Zero3);
            alignas(16) float u[4];
            random.NextFloat(u);
            const __m128 reach = _mm_mul_ps(_mm_set1_ps(length), _mm_load_ps(u));
            p = {_mm_add_ps(_mm_mul_ps(qx, radii), _mm_mul_ps(n.x, reach)),
                 _mm_add_ps(_mm_mul_ps(qy, radii), _mm_mul_ps(n.y, reach)), _mm_mul_ps(n.z, reach)};
            break;
        }
        case ParticleShapeType::BoxVolume:
        case ParticleShapeType::BoxSurface:
        case ParticleShapeType::BoxEdges: {
            float box[3][4];
            RandomInBox4(random, half, box);
            if (shape != ParticleShapeType::BoxVolume) {
                const int32_t lo[4] = {0, 0, 0, 0};
                const int32_t hi[4] = {3, 3, 3, 3};
                int32_t axis[4];
                RandomIntRange4(random, lo, hi, axis);
                for (int lane = 0; lane < 4; ++lane)
                    for (int k = 0; k < 3; ++k) {
                        // Surface: the chosen axis moves onto its face; edges: the other two.
                        const bool onFace = (k == axis[lane]) == (shape == ParticleShapeType::BoxSurface);
                        if (onFace)
                            box[k][lane] = std::copysign(half[k], box[k][lane]);
                    }
            }
            p = Load(box);
            break;
        }
        case ParticleShapeType::Disc:
        case ParticleShapeType::DiscRim: {
            const __m128 t = RandomLerp4(random, zero, arcRadians);
            const __m128 k = shape == ParticleShapeType::Disc ? RandomLerp4(random, _mm_set1_ps(InnerRadius), radii)
                                                              : radii;
            p = {_mm_mul_ps(k, Cos4(t)), _mm_mul_ps(k, Sin4(t)), zero};
            d = p;
            break;
        }
        case ParticleShapeType::LineSegment:
            p = {RandomLerp4(random, _mm_set1_ps(-r), radii), zero, zero};
            d = {zero, one, zero};
            break;
        default:
            return;
        }
        float offsets[3][4];
        float directions[3][4];
        Store(p, offsets);
        Store(d, directions);
        PlaceGroup(frame, data, at, offsets, directions, randomize, writeAxes);
    }
}

void ParticleShape::PlaceGroup(const ShapeEmitterFrame& frame, ParticleData& data, uint32_t slot,
                               const float (&offsets)[3][4], const float (&directions)[3][4], float randomizeAmount,
                               bool writeAxes)
{
    Vector4x3 p = Load(offsets);
    Vector4x3 d = NormalizedOr(Load(directions), UnitX);
    if (randomizeAmount > 0.0f) {
        float v[3][4];
        RandomOnSphere4(random, v);
        d = Lerp(d, Load(v), _mm_set1_ps(randomizeAmount));
    }
    if (spherizeDirection > 0.0f)
        d = Lerp(d, NormalizedOr(p, UnitX), _mm_set1_ps(spherizeDirection));

    p = {_mm_mul_ps(p.x, _mm_set1_ps(frame.scale[0])), _mm_mul_ps(p.y, _mm_set1_ps(frame.scale[1])),
         _mm_mul_ps(p.z, _mm_set1_ps(frame.scale[2]))};
    float* velocity[3] = {Slots(data.velocity[0], slot), Slots(data.velocity[1], slot), Slots(data.velocity[2], slot)};
    const Vector4x3 stored{_mm_loadu_ps(velocity[0]), _mm_loadu_ps(velocity[1]), _mm_loadu_ps(velocity[2])};
    const __m128 speed = _mm_sqrt_ps(LengthSquared(stored));
    const Vector4x3 moved = Rotate(frame, {_mm_mul_ps(d.x, speed), _mm_mul_ps(d.y, speed), _mm_mul_ps(d.z, speed)});
    const Vector4x3 placed = Rotate(frame, p);
    const __m128* placedRows[3] = {&placed.x, &placed.y, &placed.z};
    const __m128* movedRows[3] = {&moved.x, &moved.y, &moved.z};
    for (int axis = 0; axis < 3; ++axis) {
        float* position = Slots(data.position[axis], slot);
        _mm_storeu_ps(position, _mm_add_ps(_mm_loadu_ps(position), *placedRows[axis]));
        _mm_storeu_ps(velocity[axis], *movedRows[axis]);
    }

    if (data.hasRotation3D && alignToDirection != 0) {
        // w = y axis cross d, normalised; for d along y, the x axis cross d.
        const __m128 flat = _mm_add_ps(_mm_mul_ps(d.x, d.x), _mm_mul_ps(d.z, d.z));
        const __m128 offAxis = _mm_cmpgt_ps(flat, _mm_set1_ps(SmallLength));
        const __m128 k = InverseLength(flat);
        const __m128 negativeOne = _mm_set1_ps(-1.0f);
        const Vector4x3 w{Select(offAxis, _mm_mul_ps(d.z, k), _mm_setzero_ps()), Select(offAxis, _mm_setzero_ps(), _mm_mul_ps(d.z, negativeOne)),
                          Select(offAxis, _mm_mul_ps(_mm_mul_ps(d.x, k), negativeOne), d.y)};
        const __m128 crossY = _mm_sub_ps(_mm_mul_ps(d.z, w.x), _mm_mul_ps(d.x, w.z));
        const __m128 pitch = Atan2(_mm_mul_ps(d.y, negativeOne), crossY);
        const __m128 yaw = Atan2(_mm_mul_ps(w.z, negativeOne), _mm_mul_ps(w.x, negativeOne));
        float* aboutX = Slots(data.rotation[0], slot);
        float* aboutY = Slots(data.rotation[1], slot);
        _mm_storeu_ps(aboutX, _mm_add_ps(_mm_loadu_ps(aboutX), pitch));
        _mm_storeu_ps(aboutY, _mm_add_ps(_mm_loadu_ps(aboutY), yaw));
    }

    if (data.hasRotationAxis && writeAxes) {
        // z axis cross d, else z axis cross the placed offset, else +y.
        const Vector4x3 fromDirection = NormalizedOr({_mm_sub_ps(_mm_setzero_ps(), d.y), d.x, _mm_setzero_ps()}, Zero3);
        const Vector4x3 fromOffset =
            NormalizedOr({_mm_sub_ps(_mm_setzero_ps(), placed.y), placed.x, _mm_setzero_ps()}, UnitY);
        const __m128 directionUsable = _mm_cmpgt_ps(LengthSquared(fromDirection), _mm_setzero_ps());
        const Vector4x3 axis{Select(directionUsable, fromDirection.x, fromOffset.x),
                             Select(directionUsable, fromDirection.y, fromOffset.y),
                             Select(directionUsable, fromDirection.z, fromOffset.z)};
        _mm_storeu_ps(Slots(data.rotationAxis[0], slot), axis.x);
        _mm_storeu_ps(Slots(data.rotationAxis[1], slot), axis.y);
        _mm_storeu_ps(Slots(data.rotationAxis[2], slot), axis.z);
    }
}

void ParticleShape::PlaceGroupWithColor(const ShapeEmitterFrame& frame, ParticleData& data, uint32_t slot,
                                        const float (&offsets)[3][4], const float (&directions)[3][4],
                                        const uint32_t (&colors)[4], float randomizeAmount, bool writeAxes)
{
    PlaceGroup(frame, data, slot, offsets, directions, randomizeAmount, writeAxes);
    uint32_t* start = data.color.Words() + slot;
    for (int lane = 0; lane < 4; ++lane) {
        uint32_t result = 0;
        for (uint32_t shift = 0; shift < 32; shift += 8)
            result |= MultiplyColorByte((start[lane] >> shift) & 0xFFu, (colors[lane] >> shift) & 0xFFu) << shift;
        start[lane] = result;
    }
}
