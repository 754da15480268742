#include "modules/particles/render/particle_billboard.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>
#include <emmintrin.h>

#include "math/matrix3x3.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/render/particle_simd4.h"
#include "modules/particles/render/particle_vertex_writer.h"

namespace ParticleBillboard {
namespace {

struct V3 {
    float x, y, z;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float LengthSquared(V3 a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
inline V3 Unit(V3 a)
{
    const float squared = LengthSquared(a);
    return squared > LengthSquaredEpsilon ? (1.0f / std::sqrt(squared)) * a : V3{0.0f, 0.0f, 0.0f};
}

// Column-major 3x3: columns c[0], c[1], c[2].
struct M3 {
    V3 c[3];
    V3 operator*(V3 v) const { return v.x * c[0] + v.y * c[1] + v.z * c[2]; }
    M3 operator*(const M3& o) const { return M3{{*this * o.c[0], *this * o.c[1], *this * o.c[2]}}; }
};

M3 Upper3x3(const Matrix4x4f& m)
{
    return M3{{{m.data[0], m.data[1], m.data[2]}, {m.data[4], m.data[5], m.data[6]}, {m.data[8], m.data[9], m.data[10]}}};
}

M3 FromMatrix3x3(const Matrix3x3& m)
{
    return M3{{{m.data[0], m.data[1], m.data[2]}, {m.data[3], m.data[4], m.data[5]}, {m.data[6], m.data[7], m.data[8]}}};
}

V3 TransformPoint(const Matrix4x4f& m, V3 p)
{
    return {m.data[0] * p.x + m.data[4] * p.y + m.data[8] * p.z + m.data[12],
            m.data[1] * p.x + m.data[5] * p.y + m.data[9] * p.z + m.data[13],
            m.data[2] * p.x + m.data[6] * p.y + m.data[10] * p.z + m.data[14]};
}

M3 EulerNegated(float x, float y, float z) { return FromMatrix3x3(Matrix3x3::FromEulerOrder4(Vector3f(-x, -y, -z))); }

struct KernelTraits {
    uint16_t mode;
    bool general;
    bool euler;
    bool shared;
    bool facing;
};

constexpr KernelTraits TraitsOf(Kernel kernel)
{
    switch (kernel) {
    case Kernel::General2D:
        return {0, true, false, false, false};
    case Kernel::General2DShared:
        return {0, true, false, true, false};
    case Kernel::General3D:
        return {0, true, true, false, false};
    case Kernel::General3DShared:
        return {0, true, true, true, false};
    case Kernel::Centred2D:
        return {0, false, false, false, false};
    case Kernel::Centred2DShared:
        return {0, false, false, true, false};
    case Kernel::Centred3D:
        return {0, false, true, false, false};
    case Kernel::Centred3DShared:
        return {0, false, true, true, false};
    case Kernel::Facing2D:
        return {0, true, false, false, true};
    case Kernel::Facing3D:
        return {0, true, true, false, true};
    case Kernel::StretchedGeneral:
        return {1, true, false, false, false};
    case Kernel::StretchedCentred:
        return {1, false, false, false, false};
    case Kernel::HorizontalGeneral:
        return {2, true, false, false, false};
    case Kernel::VerticalGeneral:
        return {3, true, false, false, false};
    case Kernel::FixedAxesCentred:
        return {2, false, false, false, false};
    default:
        return {5, false, false, false, false};
    }
}

// What every kernel computes once per draw.
struct DrawSetup {
    M3 s;  // the scaled alignment matrix: its columns are R, U, F
    float tilesX;
    float rx;
    float tileCount;
    float invX;
    float invY;
    float vBase;
    V3 cameraPosition;
    V3 cameraUp;
    V3 billboardRight;
    V3 billboardUp;
    V3 bendDirection;
    float bendFactor;
    // The stretched kernels.
    Matrix4x4f view;
    M3 simulationToView;
    V3 cameraVelocity;
    float lengthScale;
};

// One particle's four corners and what its vertices carry beside them.
struct Quad {
    V3 corner[4];
    V3 normal[4];
    V3 tangent;
    V3 centre;
    float hx, hy;
    float rotation[3];
    float uv0[4][2];
    float uv1[4][4];
    V3 velocity;
    float random[4];
};

DrawSetup MakeSetup(const ParticleDrawData& draw, uint16_t mode)
{
    const ParticleRenderSettings& settings = draw.renderSettings;
    DrawSetup setup{};
    setup.tilesX = float(draw.drawFlags & ParticleDrawFlags::TileMask);
    setup.rx = TileReciprocal(setup.tilesX);
    setup.tileCount = draw.sheetTileCount;
    setup.invX = draw.sheetInvTilesX;
    setup.invY = draw.sheetInvTilesY;
    setup.vBase = 1.0f - draw.sheetInvTilesY;
    const Matrix4x4f* alignment = &draw.viewMatrixInverse;
    Matrix4x4f identity;
    if (mode == ParticleRenderSettings::Billboard) {
        if (settings.renderAlignment == ParticleRenderSettings::WorldAlignment)
            alignment = &identity;
        else if (settings.renderAlignment == ParticleRenderSettings::LocalAlignment)
            alignment = &draw.rotationMatrix;
    }
    M3 m = Upper3x3(*alignment);
    // The y and z factors cross: y components take the z scale and z components the y scale.
    const Vector3f& scale = draw.systemScale;
    for (V3& column : m.c) {
        column.x *= scale.x;
        column.y *= scale.z;
        column.z *= scale.y;
    }
    setup.s = m;
    setup.cameraPosition = {draw.viewMatrixInverse.data[12], draw.viewMatrixInverse.data[13],
                            draw.viewMatrixInverse.data[14]};
    setup.cameraUp = {draw.viewMatrixInverse.data[4], draw.viewMatrixInverse.data[5], draw.viewMatrixInverse.data[6]};
    setup.billboardRight = {draw.billboardRight.x, draw.billboardRight.y, draw.billboardRight.z};
    setup.billboardUp = {draw.billboardUp.x, draw.billboardUp.y, draw.billboardUp.z};
    setup.bendDirection = {draw.normalBendDirection.x, draw.normalBendDirection.y, draw.normalBendDirection.z};
    setup.bendFactor = draw.normalBendFactor;
    if (mode == ParticleRenderSettings::StretchedBillboard) {
        if (!Matrix4x4f::InvertFull(draw.viewMatrixInverse, setup.view))
            setup.view.SetIdentity();
        setup.simulationToView = Upper3x3(draw.simulationToView);
        const double velocityScale = double(settings.cameraVelocityScale);
        const double scaleX = double(scale.x);
        setup.cameraVelocity = {float(double(draw.cameraVelocity.x) * velocityScale * scaleX),
                                float(double(draw.cameraVelocity.y) * velocityScale * scaleX),
                                float(double(draw.cameraVelocity.z) * velocityScale * scaleX)};
        setup.lengthScale = settings.lengthScale * scale.x;
    }
    return setup;
}

constexpr float CornerUV[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
constexpr uint8_t FlipTables[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};

// The texture coordinates of one particle: sheet tiles, then the flip table.
void ComputeUVs(const DrawSetup& setup, const ParticleDrawData& draw, const ParticleTextureSheet* sheet,
                uint32_t seed, float sheetPosition, Quad& quad)
{
    float blocks0[4][2];
    float blocks1[4][4];
    for (int corner = 0; corner < 4; ++corner) {
        blocks0[corner][0] = CornerUV[corner][0];
        blocks0[corner][1] = CornerUV[corner][1];
        blocks1[corner][0] = CornerUV[corner][0];
        blocks1[corner][1] = CornerUV[corner][1];
        blocks1[corner][2] = 0.0f;
        blocks1[corner][3] = 0.0f;
    }
    const uint32_t flags = draw.drawFlags;
    if ((flags & ParticleDrawFlags::SheetFrames) != 0) {
        const float p = sheetPosition * setup.tileCount;
        const float f = std::floor(p);
        if ((flags & ParticleDrawFlags::SheetUV0) != 0) {
            const float row = std::floor(p * setup.rx);
            const float uL = (f - row * setup.tilesX) * setup.invX;
            const float uR = uL + setup.invX;
            const float vB = setup.vBase - row * setup.invY;
            const float vT = vB + setup.invY;
            const float values[4][2] = {{uL, vT}, {uR, vT}, {uR, vB}, {uL, vB}};
            std::memcpy(blocks0, values, sizeof(values));
        }
        if ((flags & ParticleDrawFlags::SheetUV1) != 0) {
            // The frame after the last is not wrapped: it lies one row below the sheet.
            const float row = std::floor(p * setup.rx + setup.rx);
            const float uL = (f + 1.0f - row * setup.tilesX) * setup.invX;
            const float uR = uL + setup.invX;
            const float vB = setup.vBase - row * setup.invY;
            const float vT = vB + setup.invY;
            const float blend = p - f;
            const float values[4][4] = {{uL, vT, blend, p}, {uR, vT, blend, p}, {uR, vB, blend, p}, {uL, vB, blend, p}};
            std::memcpy(blocks1, values, sizeof(values));
        }
    }
    int table = 0;
    if ((flags & ParticleDrawFlags::Flips) != 0 && sheet != nullptr) {
        const bool flipU = ParticleRandom::ForUse(seed, FlipUSeedOffset) < sheet->flipU;
        const bool flipV = ParticleRandom::ForUse(seed, FlipVSeedOffset) < sheet->flipV;
        table = (flipU ? 1 : 0) + (flipV ? 2 : 0);
    }
    for (int corner = 0; corner < 4; ++corner) {
        const int block = FlipTables[table][corner];
        std::memcpy(quad.uv0[corner], blocks0[block], sizeof(blocks0[block]));
        std::memcpy(quad.uv1[corner], blocks1[block], sizeof(blocks1[block]));
    }
}

// The particle's streams, read at index i.
struct ParticleInputs {
    V3 position;
    V3 velocity;
    float sizeX, sizeY;
    float rotation[3];
    float age;
    uint32_t seed;
    float sheet;
};

ParticleInputs Gather(const ParticleData& data, const GeometryScratch& scratch, uint32_t i)
{
    ParticleInputs in{};
    in.position = {data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]};
    in.velocity = {data.velocity[0].Floats()[i] + data.animatedVelocity[0].Floats()[i],
                   data.velocity[1].Floats()[i] + data.animatedVelocity[1].Floats()[i],
                   data.velocity[2].Floats()[i] + data.animatedVelocity[2].Floats()[i]};
    in.sizeX = scratch.sizesX[i];
    in.sizeY = scratch.sizesY[i];
    in.rotation[2] = data.rotation[2].Floats()[i];
    if (data.hasRotation3D) {
        in.rotation[0] = data.rotation[0].Floats()[i];
        in.rotation[1] = data.rotation[1].Floats()[i];
    }
    in.age = data.ageFraction.Floats()[i];
    in.seed = data.randomSeed.Words()[i];
    in.sheet = scratch.sheetFrames != nullptr ? scratch.sheetFrames[i] : 0.0f;
    return in;
}

void SetNormals(const DrawSetup& setup, V3 o0, V3 o1, Quad& quad)
{
    const V3 u0 = Unit(o0);
    const V3 u1 = Unit(o1);
    quad.normal[0] = setup.bendDirection + setup.bendFactor * u0;
    quad.normal[1] = setup.bendDirection + setup.bendFactor * u1;
    quad.normal[2] = setup.bendDirection - setup.bendFactor * u0;
    quad.normal[3] = setup.bendDirection - setup.bendFactor * u1;
}

template <Kernel K>
void BuildQuad(const DrawSetup& setup, const ParticleDrawData& draw, const M3& sharedRotation,
               const ParticleInputs& in, Quad& quad)
{
    constexpr KernelTraits traits = TraitsOf(K);
    const ParticleRenderSettings& settings = draw.renderSettings;
    const V3 centre = TransformPoint(draw.simulationToWorld, in.position);
    quad.centre = centre;
    const float depth = draw.viewDepthRow[0] * in.position.x + draw.viewDepthRow[1] * in.position.y +
                        draw.viewDepthRow[2] * in.position.z + draw.viewDepthRow[3];
    const float lo = depth * draw.minSizePerspective + draw.minSizeOrthographic;
    const float hi = depth * draw.maxSizePerspective + draw.maxSizeOrthographic;
    const float m = std::fmax(std::fmax(in.sizeX, in.sizeY), SizeEpsilon);
    float t = lo >= 0.0f ? std::fmax(m, lo) * HalfExtent : 0.0f;
    if (hi >= 0.0f)
        t = std::fmin(t, hi * HalfExtent);
    const float scale = t / m;
    const bool alive = in.age < EndOfLife;
    const float hx = alive ? in.sizeX * scale : 0.0f;
    const float hy = alive ? in.sizeY * scale : 0.0f;
    quad.hx = hx;
    quad.hy = hy;
    const float px = in.sizeX * settings.pivot.x;
    const float py = in.sizeY * settings.pivot.y;
    const float pz = in.sizeX * settings.pivot.z;
    const V3 k{Forward[0], Forward[1], Forward[2]};

    if constexpr (traits.mode == ParticleRenderSettings::Billboard) {
        V3 r = setup.s.c[0];
        V3 u = setup.s.c[1];
        V3 f = setup.s.c[2];
        if constexpr (traits.facing) {
            const V3 d = centre - setup.cameraPosition;
            f = LengthSquared(d) > LengthSquaredEpsilon ? Unit(d) : V3{FallbackFacing[0], FallbackFacing[1], FallbackFacing[2]};
            const V3 side = Cross(setup.cameraUp, f);
            r = LengthSquared(side) > LengthSquaredEpsilon ? Unit(side)
                                                           : V3{FallbackRight[0], FallbackRight[1], FallbackRight[2]};
            u = Cross(f, r);
        }
        V3 rp, up, w;
        if constexpr (traits.shared) {
            const M3 rotated = setup.s * sharedRotation;
            rp = rotated.c[0];
            up = rotated.c[1];
            w = rotated * k;
        } else if constexpr (traits.euler) {
            const M3 basis = M3{{r, u, f}} * EulerNegated(in.rotation[0], in.rotation[1], in.rotation[2]);
            rp = basis.c[0];
            up = basis.c[1];
            w = basis * k;
        } else {
            const float c = std::cos(in.rotation[2]);
            const float s = std::sin(in.rotation[2]);
            rp = c * r - s * u;
            up = s * r + c * u;
            w = k.x * r + k.y * u + k.z * f;
            if constexpr (!traits.general) {
                // Centred, one angle: two offsets from the unrotated axes, reflected.
                const V3 o0 = (s * hx - c * hy) * r + (s * hx + c * hy) * u;
                const V3 o1 = (s * hx + c * hy) * r + (c * hy - s * hx) * u;
                quad.corner[0] = centre + o0;
                quad.corner[1] = centre + o1;
                quad.corner[2] = centre - o0;
                quad.corner[3] = centre - o1;
                SetNormals(setup, o0, o1, quad);
                return;
            }
        }
        if constexpr (traits.general) {
            const float left = -hx + px;
            const float right = hx + px;
            const float top = hy + py;
            const float bottom = -hy + py;
            const V3 lift = pz * w;
            quad.corner[0] = centre + left * rp + top * up + lift;
            quad.corner[1] = centre + right * rp + top * up + lift;
            quad.corner[2] = centre + right * rp + bottom * up + lift;
            quad.corner[3] = centre + left * rp + bottom * up + lift;
            SetNormals(setup, quad.corner[0] - centre, quad.corner[1] - centre, quad);
        } else {
            const V3 o0 = -hx * rp + hy * up;
            const V3 o1 = hx * rp + hy * up;
            quad.corner[0] = centre + o0;
            quad.corner[1] = centre + o1;
            quad.corner[2] = centre - o0;
            quad.corner[3] = centre - o1;
            SetNormals(setup, o0, o1, quad);
        }
    } else if constexpr (traits.mode == ParticleRenderSettings::StretchedBillboard) {
        const V3 pv = TransformPoint(setup.view, centre);
        const V3 vv = setup.simulationToView * in.velocity - setup.cameraVelocity;
        const float q = LengthSquared(vv);
        const float inv = q > LengthSquaredEpsilon ? 1.0f / std::sqrt(q) : 0.0f;
        V3 hv = pv;
        if constexpr (traits.general)
            hv = pv + (py * inv) * vv;
        const float f = inv * in.sizeY * setup.lengthScale + settings.velocityScale;
        V3 tv = hv - f * vv;
        const V3 n = Cross(tv, hv);
        const float nSquared = n.x * n.x + n.y * n.y;
        V3 side{0.0f, 0.0f, 0.0f};
        if (nSquared > LengthSquaredEpsilon) {
            const float invN = 1.0f / std::sqrt(nSquared);
            side = {hx * n.x * invN, hx * n.y * invN, 0.0f};
        }
        V3 headW = centre;
        if constexpr (traits.general) {
            hv = hv + px * side;
            tv = tv + px * side;
            headW = TransformPoint(draw.viewMatrixInverse, hv);
        }
        const V3 tailW = TransformPoint(draw.viewMatrixInverse, tv);
        const V3 sideW = setup.s * side;
        quad.corner[0] = headW + sideW;
        quad.corner[1] = tailW + sideW;
        quad.corner[2] = tailW - sideW;
        quad.corner[3] = headW - sideW;
        const V3 unitSide = Unit(sideW);
        quad.normal[0] = setup.bendDirection + setup.bendFactor * unitSide;
        quad.normal[1] = quad.normal[0];
        quad.normal[2] = setup.bendDirection - setup.bendFactor * unitSide;
        quad.normal[3] = quad.normal[2];
    } else {
        const float theta = in.rotation[2];
        const float phi = theta + FixedAxesAngleOffset;
        const float cp = std::cos(phi);
        const float sp = std::sin(phi);
        const V3 a = setup.billboardRight;
        const V3 b = setup.billboardUp;
        const V3 x1 = setup.s * ((cp * hx) * a + (sp * hy) * b);
        const V3 x2 = setup.s * ((cp * hy) * b - (sp * hx) * a);
        V3 pw{0.0f, 0.0f, 0.0f};
        if constexpr (traits.general) {
            const float c = std::cos(theta);
            const float s = std::sin(theta);
            const V3 offset = traits.mode == ParticleRenderSettings::HorizontalBillboard
                                  ? V3{px, pz * c - py * s, py * c + pz * s}
                                  : V3{px * c + py * s, py * c - px * s, pz};
            pw = setup.s * offset;
        }
        quad.corner[0] = centre + x1 + pw;
        quad.corner[1] = centre + x2 + pw;
        quad.corner[2] = centre - x1 + pw;
        quad.corner[3] = centre - x2 + pw;
        SetNormals(setup, x1, x2, quad);
    }
}

// ======== Four particles at a time: the centred one-angle kernels in the default layout ========
//
// The same formulas as BuildQuad and SetNormals, in the same order of operations, on four
// lanes; only the sine and cosine come from ParticleSimd4::SinCos (within a few units in the
// last place of the C library's). A group's 16 vertices go out in whole 16-byte stores.

constexpr uint32_t DefaultVertexFloats = 9;
constexpr uint32_t GroupFloats = 4 * 4 * DefaultVertexFloats;

struct Lanes3 {
    __m128 x, y, z;
};

inline __m128 Splat(float value) { return _mm_set1_ps(value); }

inline __m128 GatherFloats(const float* stream, const uint32_t (&index)[4])
{
    return _mm_setr_ps(stream[index[0]], stream[index[1]], stream[index[2]], stream[index[3]]);
}

inline Lanes3 Add(const Lanes3& a, const Lanes3& b)
{
    return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline Lanes3 Sub(const Lanes3& a, const Lanes3& b)
{
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline Lanes3 Splat3(V3 v) { return {Splat(v.x), Splat(v.y), Splat(v.z)}; }
// a * v + b * w per lane, with v and w the same in every lane.
inline Lanes3 Combine(__m128 a, const Lanes3& v, __m128 b, const Lanes3& w)
{
    return {_mm_add_ps(_mm_mul_ps(a, v.x), _mm_mul_ps(b, w.x)), _mm_add_ps(_mm_mul_ps(a, v.y), _mm_mul_ps(b, w.y)),
            _mm_add_ps(_mm_mul_ps(a, v.z), _mm_mul_ps(b, w.z))};
}
inline Lanes3 UnitLanes(const Lanes3& a)
{
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, a.x), _mm_mul_ps(a.y, a.y)), _mm_mul_ps(a.z, a.z));
    const __m128 inverse = _mm_div_ps(Splat(1.0f), _mm_sqrt_ps(squared));
    const __m128 valid = _mm_cmpgt_ps(squared, Splat(LengthSquaredEpsilon));
    return {_mm_and_ps(valid, _mm_mul_ps(inverse, a.x)), _mm_and_ps(valid, _mm_mul_ps(inverse, a.y)),
            _mm_and_ps(valid, _mm_mul_ps(inverse, a.z))};
}
inline Lanes3 Bend(const DrawSetup& setup, const Lanes3& unit, bool towards)
{
    const __m128 factor = Splat(setup.bendFactor);
    const auto side = [&](float direction, __m128 component) {
        const __m128 scaled = _mm_mul_ps(factor, component);
        return towards ? _mm_add_ps(Splat(direction), scaled) : _mm_sub_ps(Splat(direction), scaled);
    };
    return {side(setup.bendDirection.x, unit.x), side(setup.bendDirection.y, unit.y),
            side(setup.bendDirection.z, unit.z)};
}

template <bool Shared>
void WriteCentredDefaultGroups(const DrawSetup& setup, const ParticleDrawData& draw, const M3& sharedRotation,
                               const ParticleTextureSheet* sheet, const GeometryScratch& scratch,
                               const ParticleData& data, uint32_t count, uint32_t room, uint8_t* cursor)
{
    const float* m = draw.simulationToWorld.data;
    const float* row = draw.viewDepthRow;
    const V3 r = setup.s.c[0];
    const V3 u = setup.s.c[1];
    const M3 rotated = setup.s * sharedRotation;
    const bool perParticleUVs = (draw.drawFlags & ParticleDrawFlags::SheetFrames) != 0 ||
                                ((draw.drawFlags & ParticleDrawFlags::Flips) != 0 && sheet != nullptr);
    const float* positions[3] = {data.position[0].Floats(), data.position[1].Floats(), data.position[2].Floats()};
    const float* rotations = data.rotation[2].Floats();
    const float* ages = data.ageFraction.Floats();
    const ParticleSortEntry* order = scratch.sortEntries;
    // Without bending every normal is the bend direction (the normalised offsets, finite, add
    // nothing), which spares the four square roots of a group.
    const bool bends = setup.bendFactor != 0.0f;
    const Lanes3 facing = Splat3(setup.bendDirection);
    // The draw's values in every lane, made once: the stores into the output may alias the
    // draw, so values read from it inside the loop would be read and spread again each group.
    __m128 toWorld[4][3];
    for (int column = 0; column < 4; ++column)
        for (int rowIndex = 0; rowIndex < 3; ++rowIndex)
            toWorld[column][rowIndex] = Splat(m[4 * column + rowIndex]);
    const __m128 depthRow[4] = {Splat(row[0]), Splat(row[1]), Splat(row[2]), Splat(row[3])};
    const __m128 minPerspective = Splat(draw.minSizePerspective);
    const __m128 minOrthographic = Splat(draw.minSizeOrthographic);
    const __m128 maxPerspective = Splat(draw.maxSizePerspective);
    const __m128 maxOrthographic = Splat(draw.maxSizeOrthographic);
    [[maybe_unused]] const Lanes3 right = Splat3(r);
    [[maybe_unused]] const Lanes3 up = Splat3(u);
    [[maybe_unused]] const Lanes3 rotatedRight = Splat3(rotated.c[0]);
    [[maybe_unused]] const Lanes3 rotatedUp = Splat3(rotated.c[1]);
    // Every group is a whole number of 16-byte blocks, so the first group's alignment holds for all.
    const bool streamed = (reinterpret_cast<uintptr_t>(cursor) & 15u) == 0;
    alignas(16) float uv[4][2][4];
    for (uint32_t corner = 0; corner < 4; ++corner)
        for (uint32_t lane = 0; lane < 4; ++lane) {
            uv[corner][0][lane] = CornerUV[corner][0];
            uv[corner][1][lane] = CornerUV[corner][1];
        }
    for (uint32_t base = 0; base < count && base + 4 <= room; base += 4, cursor += GroupFloats * sizeof(float)) {
        uint32_t index[4] = {base, base + 1, base + 2, base + 3};
        Lanes3 p;
        __m128 sizeX, sizeY, age, angle, colors;
        if (order != nullptr) {
            for (uint32_t lane = 0; lane < 4; ++lane)
                index[lane] = order[base + lane].index;
            p = {GatherFloats(positions[0], index), GatherFloats(positions[1], index), GatherFloats(positions[2], index)};
            sizeX = GatherFloats(scratch.sizesX, index);
            sizeY = GatherFloats(scratch.sizesY, index);
            age = GatherFloats(ages, index);
            angle = GatherFloats(rotations, index);
            colors = _mm_castsi128_ps(_mm_setr_epi32(int32_t(scratch.colors[index[0]]), int32_t(scratch.colors[index[1]]),
                                                     int32_t(scratch.colors[index[2]]), int32_t(scratch.colors[index[3]])));
        } else {
            p = {_mm_loadu_ps(positions[0] + base), _mm_loadu_ps(positions[1] + base), _mm_loadu_ps(positions[2] + base)};
            sizeX = _mm_loadu_ps(scratch.sizesX + base);
            sizeY = _mm_loadu_ps(scratch.sizesY + base);
            age = _mm_loadu_ps(ages + base);
            angle = _mm_loadu_ps(rotations + base);
            colors = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch.colors + base)));
        }
        const auto affine = [&](int rowIndex) {
            return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(toWorld[0][rowIndex], p.x), _mm_mul_ps(toWorld[1][rowIndex], p.y)),
                                         _mm_mul_ps(toWorld[2][rowIndex], p.z)),
                              toWorld[3][rowIndex]);
        };
        const Lanes3 centre{affine(0), affine(1), affine(2)};
        const __m128 depth = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(depthRow[0], p.x), _mm_mul_ps(depthRow[1], p.y)), _mm_mul_ps(depthRow[2], p.z)),
            depthRow[3]);
        const __m128 lo = _mm_add_ps(_mm_mul_ps(depth, minPerspective), minOrthographic);
        const __m128 hi = _mm_add_ps(_mm_mul_ps(depth, maxPerspective), maxOrthographic);
        const __m128 largest = ParticleSimd4::FMax(ParticleSimd4::FMax(sizeX, sizeY), Splat(SizeEpsilon));
        __m128 t = _mm_and_ps(_mm_cmpge_ps(lo, _mm_setzero_ps()), _mm_mul_ps(_mm_max_ps(largest, lo), Splat(HalfExtent)));
        t = ParticleSimd4::Select(_mm_cmpge_ps(hi, _mm_setzero_ps()), _mm_min_ps(t, _mm_mul_ps(hi, Splat(HalfExtent))), t);
        const __m128 scale = _mm_div_ps(t, largest);
        const __m128 alive = _mm_cmplt_ps(age, Splat(EndOfLife));
        const __m128 hx = _mm_and_ps(alive, _mm_mul_ps(sizeX, scale));
        const __m128 hy = _mm_and_ps(alive, _mm_mul_ps(sizeY, scale));

        Lanes3 o0, o1;
        if constexpr (Shared) {
            const __m128 negativeHx = _mm_xor_ps(hx, Splat(-0.0f));
            o0 = Combine(negativeHx, rotatedRight, hy, rotatedUp);
            o1 = Combine(hx, rotatedRight, hy, rotatedUp);
        } else {
            __m128 sine, cosine;
            if (ParticleSimd4::InSinCosRange(angle)) {
                ParticleSimd4::SinCos(angle, sine, cosine);
            } else {
                alignas(16) float a[4], sv[4], cv[4];
                _mm_store_ps(a, angle);
                for (uint32_t lane = 0; lane < 4; ++lane) {
                    sv[lane] = std::sin(a[lane]);
                    cv[lane] = std::cos(a[lane]);
                }
                sine = _mm_load_ps(sv);
                cosine = _mm_load_ps(cv);
            }
            const __m128 sineHx = _mm_mul_ps(sine, hx);
            const __m128 cosineHy = _mm_mul_ps(cosine, hy);
            const __m128 sum = _mm_add_ps(sineHx, cosineHy);
            o0 = Combine(_mm_sub_ps(sineHx, cosineHy), right, sum, up);
            o1 = Combine(sum, right, _mm_sub_ps(cosineHy, sineHx), up);
        }
        const Lanes3 corners[4] = {Add(centre, o0), Add(centre, o1), Sub(centre, o0), Sub(centre, o1)};
        Lanes3 normals[4];
        if (bends) {
            const Lanes3 unit0 = UnitLanes(o0);
            const Lanes3 unit1 = UnitLanes(o1);
            normals[0] = Bend(setup, unit0, true);
            normals[1] = Bend(setup, unit1, true);
            normals[2] = Bend(setup, unit0, false);
            normals[3] = Bend(setup, unit1, false);
        } else {
            for (Lanes3& normal : normals)
                normal = facing;
        }
        if (perParticleUVs)
            for (uint32_t lane = 0; lane < 4; ++lane) {
                const uint32_t i = index[lane];
                Quad quad;
                ComputeUVs(setup, draw, sheet, data.randomSeed.Words()[i],
                           scratch.sheetFrames != nullptr ? scratch.sheetFrames[i] : 0.0f, quad);
                for (uint32_t corner = 0; corner < 4; ++corner) {
                    uv[corner][0][lane] = quad.uv0[corner][0];
                    uv[corner][1][lane] = quad.uv0[corner][1];
                }
            }
        // A particle's four vertices are 36 floats, nine whole 16-byte blocks. With the group's
        // values as 36 four-lane columns in vertex order, block k of each particle is the
        // transpose of columns 4k to 4k + 3, stored straight into the output: the group's nine
        // cache lines are each written whole within a few dozen stores.
        alignas(16) __m128 columns[4 * DefaultVertexFloats];
        for (uint32_t corner = 0; corner < 4; ++corner) {
            __m128* column = columns + corner * DefaultVertexFloats;
            column[0] = corners[corner].x;
            column[1] = corners[corner].y;
            column[2] = corners[corner].z;
            column[3] = normals[corner].x;
            column[4] = normals[corner].y;
            column[5] = normals[corner].z;
            column[6] = colors;
            column[7] = _mm_load_ps(uv[corner][0]);
            column[8] = _mm_load_ps(uv[corner][1]);
        }
        for (uint32_t k = 0; k < DefaultVertexFloats; ++k) {
            __m128 a0 = columns[4 * k], a1 = columns[4 * k + 1], a2 = columns[4 * k + 2], a3 = columns[4 * k + 3];
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
            constexpr uint32_t ParticleFloats = 4 * DefaultVertexFloats;
            float* out = reinterpret_cast<float*>(cursor) + 4 * k;
            ParticleSimd4::StoreBlock(out, a0, streamed);
            ParticleSimd4::StoreBlock(out + ParticleFloats, a1, streamed);
            ParticleSimd4::StoreBlock(out + 2 * ParticleFloats, a2, streamed);
            ParticleSimd4::StoreBlock(out + 3 * ParticleFloats, a3, streamed);
        }
    }
    _mm_sfence();
}

template <Kernel K>
void WriteKernel(const ParticleDrawData& draw, uint8_t* cursor, uint32_t vertexCount, const GeometryScratch& scratch,
                 const ParticleData& data)
{
    constexpr KernelTraits traits = TraitsOf(K);
    const uint32_t count = data.ParticleCount();
    // Mended: the output was sized at preparation; a store that grew since writes no more
    // particles than the output holds.
    const uint32_t room = vertexCount / 4;
    if (count == 0 || room == 0)
        return;
    const DrawSetup setup = MakeSetup(draw, traits.mode);
    M3 sharedRotation{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    if constexpr (traits.shared) {
        // The rotation of store index 0, not of the first drawn particle.
        const float z = data.rotation[2].Floats()[0];
        sharedRotation = traits.euler ? EulerNegated(data.rotation[0].Floats()[0], data.rotation[1].Floats()[0], z)
                                      : EulerNegated(0.0f, 0.0f, z);
    }
    const uint32_t mask = draw.renderSettings.appliedStreamMask;
    const bool needsUVs = (mask & (ParticleVertexStream::UV0 | ParticleVertexStream::UV1)) != 0;
    const ParticleTextureSheet* sheet = draw.share.spriteFrame;
    const uint32_t* colors = scratch.colors;
    const ParticleSortEntry* order = scratch.sortEntries;
    if constexpr (K == Kernel::Centred2D || K == Kernel::Centred2DShared) {
        if (mask == ParticleVertexStream::BillboardDefault) {
            WriteCentredDefaultGroups<traits.shared>(setup, draw, sharedRotation, sheet, scratch, data, count, room,
                                                     cursor);
            return;
        }
    }
    ParticleVertexWriter writer{cursor, mask};
    for (uint32_t base = 0; base < count && base + 4 <= room; base += 4) {
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const uint32_t i = order != nullptr ? order[base + lane].index : base + lane;
            const ParticleInputs in = Gather(data, scratch, i);
            Quad quad;
            BuildQuad<K>(setup, draw, sharedRotation, in, quad);
            if (needsUVs)
                ComputeUVs(setup, draw, sheet, in.seed, in.sheet, quad);
            const V3 tangent = Unit(quad.corner[1] - quad.corner[0]);
            if (mask == ParticleVertexStream::BillboardDefault) {
                for (int corner = 0; corner < 4; ++corner)
                    writer.WriteDefault(&quad.corner[corner].x, &quad.normal[corner].x, colors[i], quad.uv0[corner]);
                continue;
            }
            ParticleVertexExtras extras;
            extras.centre = &quad.centre.x;
            extras.size[0] = 2.0f * quad.hx;
            extras.size[1] = 2.0f * quad.hy;
            extras.size[2] = 0.0f;
            if (traits.euler) {
                extras.rotation[0] = in.rotation[0];
                extras.rotation[1] = in.rotation[1];
                extras.rotation[2] = in.rotation[2];
            } else {
                extras.rotation[0] = extras.rotation[1] = extras.rotation[2] = in.rotation[2];
            }
            const V3 velocity = Upper3x3(draw.simulationToWorld) * in.velocity;
            extras.velocity[0] = velocity.x;
            extras.velocity[1] = velocity.y;
            extras.velocity[2] = velocity.z;
            extras.lifetime[0] = in.age * LifetimeAgeFactor;
            extras.lifetime[1] = data.inverseStartLifetime.Floats()[i];
            ReadCustomData(data, 0, i, extras.custom1);
            ReadCustomData(data, 1, i, extras.custom2);
            extras.random[0] = ParticleRandom::ForUse(in.seed, RandomSeedOffsets[0]);
            extras.random[1] = ParticleRandom::ForUse(in.seed, RandomSeedOffsets[1]);
            extras.random[2] = ParticleRandom::ForUse(in.seed, RandomSeedOffsets[2]);
            extras.random[3] =
                ParticleRandom::ForUse(in.seed, RandomSeedOffsets[0] + TruncatedSeedStep(in.age * RandomAgeFactor));
            extras.tangent[0] = tangent.x;
            extras.tangent[1] = tangent.y;
            extras.tangent[2] = tangent.z;
            extras.tangent[3] = TangentSign;
            for (int corner = 0; corner < 4; ++corner) {
                extras.cornerNumber = float(corner);
                writer.WriteCustom(&quad.corner[corner].x, &quad.normal[corner].x, colors[i], quad.uv0[corner],
                                   quad.uv1[corner], extras);
            }
        }
    }
}

using KernelFunction = void (*)(const ParticleDrawData&, uint8_t*, uint32_t, const GeometryScratch&, const ParticleData&);

constexpr KernelFunction Kernels[] = {
    nullptr,
    &WriteKernel<Kernel::General2D>,
    &WriteKernel<Kernel::General2DShared>,
    &WriteKernel<Kernel::General3D>,
    &WriteKernel<Kernel::General3DShared>,
    &WriteKernel<Kernel::Centred2D>,
    &WriteKernel<Kernel::Centred2DShared>,
    &WriteKernel<Kernel::Centred3D>,
    &WriteKernel<Kernel::Centred3DShared>,
    &WriteKernel<Kernel::Facing2D>,
    &WriteKernel<Kernel::Facing3D>,
    &WriteKernel<Kernel::StretchedGeneral>,
    &WriteKernel<Kernel::StretchedCentred>,
    &WriteKernel<Kernel::HorizontalGeneral>,
    &WriteKernel<Kernel::VerticalGeneral>,
    &WriteKernel<Kernel::FixedAxesCentred>,
};
static_assert(sizeof(Kernels) / sizeof(Kernels[0]) == KernelCount + 1, "one entry per kernel and none");

Kernel SelectMode0(const ParticleDrawData& draw, const ParticleData& data, bool general)
{
    const bool euler = data.hasRotation3D;
    if (draw.renderSettings.renderAlignment == ParticleRenderSettings::FacingAlignment)
        return euler ? Kernel::Facing3D : Kernel::Facing2D;
    const bool shared = (draw.drawFlags & ParticleDrawFlags::SharedRotation) != 0;
    if (general)
        return euler ? (shared ? Kernel::General3DShared : Kernel::General3D)
                     : (shared ? Kernel::General2DShared : Kernel::General2D);
    return euler ? (shared ? Kernel::Centred3DShared : Kernel::Centred3D)
                 : (shared ? Kernel::Centred2DShared : Kernel::Centred2D);
}

}  // namespace

float TileReciprocal(float tilesX)
{
    const float estimate = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(tilesX)));
    float refined = estimate * (2.0f - tilesX * estimate);
    refined = refined * (2.0f - tilesX * refined);
    return std::isnan(refined) ? estimate : refined;
}

Kernel SelectGeneral(const ParticleDrawData& draw, const ParticleData& data)
{
    switch (draw.renderSettings.renderMode) {
    case ParticleRenderSettings::Billboard:
        return SelectMode0(draw, data, true);
    case ParticleRenderSettings::StretchedBillboard:
        return Kernel::StretchedGeneral;
    case ParticleRenderSettings::HorizontalBillboard:
        return Kernel::HorizontalGeneral;
    case ParticleRenderSettings::VerticalBillboard:
        return Kernel::VerticalGeneral;
    default:
        return Kernel::None;
    }
}

Kernel SelectCentred(const ParticleDrawData& draw, const ParticleData& data)
{
    switch (draw.renderSettings.renderMode) {
    case ParticleRenderSettings::Billboard:
        return SelectMode0(draw, data, false);
    case ParticleRenderSettings::StretchedBillboard:
        return Kernel::StretchedCentred;
    case ParticleRenderSettings::HorizontalBillboard:
    case ParticleRenderSettings::VerticalBillboard:
        return Kernel::FixedAxesCentred;
    default:
        return Kernel::None;
    }
}

Kernel Select(const ParticleDrawData& draw, const ParticleData& data)
{
    const Vector3f& p = draw.renderSettings.pivot;
    const float squared = float(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    if (double(squared) > PivotThreshold || data.hasSize3D)
        return SelectGeneral(draw, data);
    return SelectCentred(draw, data);
}

void Write(Kernel kernel, const ParticleDrawData& draw, void* vertices, uint32_t vertexCount,
           const GeometryScratch& scratch, const ParticleData& data)
{
    const KernelFunction function = Kernels[uint32_t(kernel)];
    if (function != nullptr && vertices != nullptr && scratch.colors != nullptr)
        function(draw, static_cast<uint8_t*>(vertices), vertexCount, scratch, data);
}

void Dispatch(const ParticleDrawData& draw, void* vertices, uint32_t vertexCount, const GeometryScratch& scratch,
              const ParticleData& data)
{
    Write(Select(draw, data), draw, vertices, vertexCount, scratch, data);
}

}  // namespace ParticleBillboard
