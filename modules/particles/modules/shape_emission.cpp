// Shape emission: every new particle gets a start offset and a start direction from the
// shape, four particles at a time. The offsets are added to the positions the initial module
// wrote, and each velocity becomes the direction at the speed the velocity held.

#include <cmath>
#include <emmintrin.h>

#include "modules/particles/modules/shape_module.h"
#include "modules/particles/modules/shape_random4.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/render/particle_simd4.h"

using namespace ShapeRandom;
using ParticleSimd4::Select;

namespace {

Vector4x3 Load(const float (&rows)[3][4]) { return {_mm_loadu_ps(rows[0]), _mm_loadu_ps(rows[1]), _mm_loadu_ps(rows[2])}; }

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

// The emitter's frame spread into lanes, once an Emit call rather than once a group.
struct FrameLanes {
    __m128 columns[3][3];
    __m128 scale[3];

    explicit FrameLanes(const ShapeEmitterFrame& frame)
    {
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 3; ++row)
                columns[column][row] = _mm_set1_ps(frame.columns[column][row]);
            scale[column] = _mm_set1_ps(frame.scale[column]);
        }
    }
};

Vector4x3 Rotate(const FrameLanes& frame, const Vector4x3& v)
{
    const __m128 (&c)[3][3] = frame.columns;
    Vector4x3 out;
    __m128* rows[3] = {&out.x, &out.y, &out.z};
    for (int row = 0; row < 3; ++row)
        *rows[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0][row], v.x), _mm_mul_ps(c[1][row], v.y)),
                                _mm_mul_ps(c[2][row], v.z));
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

// The unit circle point renormalised (zero when too short), as the rims need. Inline: a call
// takes the address of the loops' own generator state, which then lives in memory.
[[gnu::always_inline]] inline Vector4x2 RenormalizedCircle(RandomState4& random)
{
    const Vector4x2 c = OnCircle4(random);
    const __m128 q = _mm_add_ps(_mm_mul_ps(c.x, c.x), _mm_mul_ps(c.y, c.y));
    const __m128 usable = _mm_cmpgt_ps(q, _mm_set1_ps(ParticleShape::SmallLength));
    const __m128 k = _mm_and_ps(usable, InverseLength(q));
    return {_mm_mul_ps(c.x, k), _mm_mul_ps(c.y, k)};
}

// The finishing step of four slots, inlined into every shape's loop: the direction
// normalised (randomised and spherized when asked), the offset scaled, rotated and added to
// the positions, the stored speeds turned along the direction, then the 3D rotations and
// the rotation axes when the store has them.
[[gnu::always_inline]] inline void FinishGroup(const ParticleShape& shape, RandomState4& random,
                                               const FrameLanes& frame, ParticleData& data, uint32_t slot,
                                               Vector4x3 p, Vector4x3 d, float randomizeAmount, bool writeAxes)
{
    d = NormalizedOr(d, UnitX);
    if (randomizeAmount > 0.0f)
        d = Lerp(d, OnSphere4(random), _mm_set1_ps(randomizeAmount));
    if (shape.spherizeDirection > 0.0f)
        d = Lerp(d, NormalizedOr(p, UnitX), _mm_set1_ps(shape.spherizeDirection));

    p = {_mm_mul_ps(p.x, frame.scale[0]), _mm_mul_ps(p.y, frame.scale[1]), _mm_mul_ps(p.z, frame.scale[2])};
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

    if (data.hasRotation3D && shape.alignToDirection != 0) {
        // w = y axis cross d, normalised; for d along y, the x axis cross d.
        const __m128 flat = _mm_add_ps(_mm_mul_ps(d.x, d.x), _mm_mul_ps(d.z, d.z));
        const __m128 offAxis = _mm_cmpgt_ps(flat, _mm_set1_ps(ParticleShape::SmallLength));
        const __m128 k = InverseLength(flat);
        const __m128 negativeOne = _mm_set1_ps(-1.0f);
        const Vector4x3 w{Select(offAxis, _mm_mul_ps(d.z, k), _mm_setzero_ps()),
                          Select(offAxis, _mm_setzero_ps(), _mm_mul_ps(d.z, negativeOne)),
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

// One shape's loop: its draws of a group (the offset p and the unnormalised direction d)
// and the finishing step in one body, so that nothing passes through memory between them.
// The loop draws from a copy of the shape's state, which the stream stores cannot alias, so
// the state stays in registers; the copy goes back at the end.
template <typename DrawGroup>
void PlaceGroups(ParticleShape& shape, const ShapeEmitterFrame& frame, ParticleData& data, uint32_t first,
                 uint32_t end, float randomizeAmount, bool writeAxes, DrawGroup drawGroup)
{
    const FrameLanes frameLanes(frame);
    RandomState4 lanes = shape.random;
    uint32_t at = first;
    // Without a randomised direction the finishing step draws nothing, so the draws of two
    // groups can both come before their finishing steps, in the same order. Their chains of
    // sines and square roots are independent: one group's latency hides behind the other's.
    if (!(randomizeAmount > 0.0f))
        for (; at + 4 < end; at += 8) {
            Vector4x3 p[2];
            Vector4x3 d[2];
            drawGroup(lanes, p[0], d[0]);
            drawGroup(lanes, p[1], d[1]);
            FinishGroup(shape, lanes, frameLanes, data, at, p[0], d[0], randomizeAmount, writeAxes);
            FinishGroup(shape, lanes, frameLanes, data, at + 4, p[1], d[1], randomizeAmount, writeAxes);
        }
    for (; at < end; at += 4) {
        Vector4x3 p;
        Vector4x3 d;
        drawGroup(lanes, p, d);
        FinishGroup(shape, lanes, frameLanes, data, at, p, d, randomizeAmount, writeAxes);
    }
    shape.random = lanes;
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

    const auto place = [&](auto drawGroup) {
        PlaceGroups(*this, frame, data, first, end, randomize, writeAxes, drawGroup);
    };
    const auto sphere = [&](bool volume, bool hemisphere) {
        place([&, volume, hemisphere](RandomState4& lanes, Vector4x3& p, Vector4x3& d) __attribute__((always_inline)) {
            const Vector4x3 u = volume ? InBall4(lanes, InnerRadius, 1.0f) : OnSphere4(lanes);
            p = {_mm_mul_ps(u.x, radii), _mm_mul_ps(u.y, radii), _mm_mul_ps(u.z, radii)};
            if (hemisphere)
                p.z = _mm_and_ps(p.z, absMask);
            d = p;
        });
    };
    // The cone forms: a disc point (or a rim point) of the unit disc, aimed by the cone's angle.
    const auto coneBase = [&](bool rim) {
        place([&, rim](RandomState4& lanes, Vector4x3& p, Vector4x3& d) __attribute__((always_inline)) {
            Vector4x2 q = rim ? RenormalizedCircle(lanes) : InDisc4(lanes, InnerRadius, 1.0f);
            p = {_mm_mul_ps(q.x, radii), _mm_mul_ps(q.y, radii), zero};
            if (coneBlend) {
                // The cones randomise by blending the disc point towards a second one.
                const Vector4x2 q2 = InDisc4(lanes, InnerRadius, 1.0f);
                const __m128 t = _mm_set1_ps(randomizeDirection);
                q.x = _mm_add_ps(q.x, _mm_mul_ps(t, _mm_sub_ps(q2.x, q.x)));
                q.y = _mm_add_ps(q.y, _mm_mul_ps(t, _mm_sub_ps(q2.y, q.y)));
            }
            d = {_mm_mul_ps(q.x, sa), _mm_mul_ps(q.y, sa), ca};
        });
    };
    const auto coneVolume = [&](bool rim) {
        place([&, rim](RandomState4& lanes, Vector4x3& p, Vector4x3& d) __attribute__((always_inline)) {
            const Vector4x2 q = rim ? RenormalizedCircle(lanes) : InDisc4(lanes, InnerRadius, 1.0f);
            d = {_mm_mul_ps(q.x, sa), _mm_mul_ps(q.y, sa), ca};
            const Vector4x3 n = NormalizedOr(d, Zero3);
            const __m128 reach = _mm_mul_ps(_mm_set1_ps(length), Draw4(lanes));
            p = {_mm_add_ps(_mm_mul_ps(q.x, radii), _mm_mul_ps(n.x, reach)),
                 _mm_add_ps(_mm_mul_ps(q.y, radii), _mm_mul_ps(n.y, reach)), _mm_mul_ps(n.z, reach)};
        });
    };
    const auto box = [&](bool volume) {
        place([&, volume](RandomState4& lanes, Vector4x3& p, Vector4x3& d) __attribute__((always_inline)) {
            float point[3][4];
            RandomInBox4(lanes, half, point);
            if (!volume) {
                const int32_t lo[4] = {0, 0, 0, 0};
                const int32_t hi[4] = {3, 3, 3, 3};
                int32_t axis[4];
                RandomIntRange4(lanes, lo, hi, axis);
                for (int lane = 0; lane < 4; ++lane)
                    for (int k = 0; k < 3; ++k) {
                        // Surface: the chosen axis moves onto its face; edges: the other two.
                        const bool onFace = (k == axis[lane]) == (shape == ParticleShapeType::BoxSurface);
                        if (onFace)
                            point[k][lane] = std::copysign(half[k], point[k][lane]);
                    }
            }
            p = Load(point);
            d = {zero, zero, one};
        });
    };
    const auto disc = [&](bool rim) {
        place([&, rim](RandomState4& lanes, Vector4x3& p, Vector4x3& d) __attribute__((always_inline)) {
            const __m128 t = RandomLerp4(lanes, zero, arcRadians);
            const __m128 k = rim ? radii : RandomLerp4(lanes, _mm_set1_ps(InnerRadius), radii);
            __m128 sine;
            __m128 cosine;
            ParticleSimd4::SinCos(t, sine, cosine);
            p = {_mm_mul_ps(k, cosine), _mm_mul_ps(k, sine), zero};
            d = p;
        });
    };

    switch (shape) {
    case ParticleShapeType::SphereVolume:
        return sphere(true, false);
    case ParticleShapeType::SphereSurface:
        return sphere(false, false);
    case ParticleShapeType::HemisphereVolume:
        return sphere(true, true);
    case ParticleShapeType::HemisphereSurface:
        return sphere(false, true);
    case ParticleShapeType::ConeBase:
        return coneBase(false);
    case ParticleShapeType::ConeBaseRim:
        return coneBase(true);
    case ParticleShapeType::ConeVolume:
        return coneVolume(false);
    case ParticleShapeType::ConeVolumeRim:
        return coneVolume(true);
    case ParticleShapeType::BoxVolume:
        return box(true);
    case ParticleShapeType::BoxSurface:
    case ParticleShapeType::BoxEdges:
        return box(false);
    case ParticleShapeType::Disc:
        return disc(false);
    case ParticleShapeType::DiscRim:
        return disc(true);
    case ParticleShapeType::LineSegment:
        return place([&](RandomState4& lanes, Vector4x3& p, Vector4x3& d) __attribute__((always_inline)) {
            p = {RandomLerp4(lanes, _mm_set1_ps(-r), radii), zero, zero};
            d = {zero, one, zero};
        });
    default:
        return;
    }
}

void ParticleShape::PlaceGroup(const ShapeEmitterFrame& frame, ParticleData& data, uint32_t slot,
                               const float (&offsets)[3][4], const float (&directions)[3][4], float randomizeAmount,
                               bool writeAxes)
{
    FinishGroup(*this, random, FrameLanes(frame), data, slot, Load(offsets), Load(directions), randomizeAmount,
                writeAxes);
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
