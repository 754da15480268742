/*
 * Turns particles into quads of four vertices each, written straight into an output buffer.
 * Dispatch picks a kernel from the render mode, the pivot and the size and rotation data; the
 * kernel prepares a DrawSetup once and then takes the particles in groups of four. Gather reads
 * the streams, BuildQuad makes corners and normals, and the result is stored: in whole 16-byte
 * blocks for the grouped kernels' default layout, otherwise vertex by vertex through
 * ParticleVertexWriter. GeometryScratch must already hold sizes and colours, while its sheet
 * frames and sort entries may be null.
 */
#include "modules/particles/render/particle_billboard.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>
#include <emmintrin.h>

#include "math/matrix3x3.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/render/particle_lanes.h"
#include "modules/particles/render/particle_simd4.h"
#include "modules/particles/render/particle_vertex_writer.h"

namespace ParticleBillboard {
namespace {

using ParticleLanes::Lanes4;
using ParticleLanes::Lift;

// A vector of one particle (L = float) or four (L = Lanes4).
template <class L>
struct Vec {
    // The members must stay x, y, z with nothing between them: the vertex writer is handed the
    // address of x for a whole vector, and Scatter copies structures made of these as plain
    // floats.
    L x, y, z;
};
using V3 = Vec<float>;

template <class L>
inline Vec<L> operator+(Vec<L> a, Vec<L> b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <class L>
inline Vec<L> operator-(Vec<L> a, Vec<L> b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <class L>
inline Vec<L> operator*(L s, Vec<L> a)
{
    return {s * a.x, s * a.y, s * a.z};
}
template <class L>
inline Vec<L> Cross(Vec<L> a, Vec<L> b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <class L>
inline L LengthSquared(Vec<L> a)
{
    return a.x * a.x + a.y * a.y + a.z * a.z;
}
// Both candidates are computed before the choice, so an infinite or undefined value in the one not
// taken is simply dropped.
template <class L, class M>
inline Vec<L> Select3(M mask, Vec<L> whenSet, Vec<L> otherwise)
{
    using ParticleLanes::Select;
    return {Select(mask, whenSet.x, otherwise.x), Select(mask, whenSet.y, otherwise.y),
            Select(mask, whenSet.z, otherwise.z)};
}
template <class L>
inline Vec<L> Lift3(V3 v)
{
    return {Lift<L>(v.x), Lift<L>(v.y), Lift<L>(v.z)};
}
// A vector whose squared length does not exceed LengthSquaredEpsilon, such as the offsets of a
// collapsed quad, comes back as zero. The division still runs for it and may give infinity, which
// the selection discards.
template <class L>
inline Vec<L> Unit(Vec<L> a)
{
    const L squared = LengthSquared(a);
    const Vec<L> zero = Lift3<L>({0.0f, 0.0f, 0.0f});
    return Select3(squared > Lift<L>(LengthSquaredEpsilon), (Lift<L>(1.0f) / ParticleLanes::Sqrt(squared)) * a, zero);
}

// Column-major 3x3: columns c[0], c[1], c[2].
template <class L>
struct Mat {
    Vec<L> c[3];
    Vec<L> operator*(Vec<L> v) const { return v.x * c[0] + v.y * c[1] + v.z * c[2]; }
    // The product applies the right-hand matrix first. BuildQuad relies on this: {r, u, f} *
    // rotation turns a vector by the particle's rotation and then places it on the quad's axes.
    Mat operator*(const Mat& o) const { return Mat{{*this * o.c[0], *this * o.c[1], *this * o.c[2]}}; }
};
using M3 = Mat<float>;

template <class L>
inline Mat<L> LiftMatrix(const M3& m)
{
    return Mat<L>{{Lift3<L>(m.c[0]), Lift3<L>(m.c[1]), Lift3<L>(m.c[2])}};
}

M3 Upper3x3(const Matrix4x4f& m)
{
    // Elements 3, 7 and 11 and the translation in 12 to 14 are left out, so the result suits
    // directions and velocities but not points.
    return M3{{{m.data[0], m.data[1], m.data[2]}, {m.data[4], m.data[5], m.data[6]}, {m.data[8], m.data[9], m.data[10]}}};
}

M3 FromMatrix3x3(const Matrix3x3& m)
{
    // The source is nine packed floats, so a column starts at every third element here and not at
    // every fourth.
    return M3{{{m.data[0], m.data[1], m.data[2]}, {m.data[3], m.data[4], m.data[5]}, {m.data[6], m.data[7], m.data[8]}}};
}

// Treats the matrix as affine: the translation is added, but the bottom row is not evaluated and
// nothing is divided by w.
template <class L>
inline Vec<L> TransformPoint(const Matrix4x4f& m, Vec<L> p)
{
    const auto at = [&](int k) { return Lift<L>(m.data[k]); };
    return {at(0) * p.x + at(4) * p.y + at(8) * p.z + at(12), at(1) * p.x + at(5) * p.y + at(9) * p.z + at(13),
            at(2) * p.x + at(6) * p.y + at(10) * p.z + at(14)};
}

M3 EulerNegated(float x, float y, float z) { return FromMatrix3x3(Matrix3x3::FromEulerOrder4(Vector3f(-x, -y, -z))); }

// The negated Euler rotation of each particle; four are built one by one and put into lanes.
inline M3 EulerNegatedOf(float x, float y, float z) { return EulerNegated(x, y, z); }
inline Mat<Lanes4> EulerNegatedOf(Lanes4 x, Lanes4 y, Lanes4 z)
{
    alignas(16) float ax[4], ay[4], az[4];
    _mm_store_ps(ax, x.v);
    _mm_store_ps(ay, y.v);
    _mm_store_ps(az, z.v);
    // Row 3 * column + component holds one matrix element for the four particles; entries[4], for
    // example, is column 1's y. The loop fills one lane of all nine rows per particle, and each
    // row is then loaded as one register.
    alignas(16) float entries[9][4];
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const M3 e = EulerNegated(ax[lane], ay[lane], az[lane]);
        for (int column = 0; column < 3; ++column) {
            entries[3 * column][lane] = e.c[column].x;
            entries[3 * column + 1][lane] = e.c[column].y;
            entries[3 * column + 2][lane] = e.c[column].z;
        }
    }
    Mat<Lanes4> lanes;
    for (int column = 0; column < 3; ++column)
        lanes.c[column] = {{_mm_load_ps(entries[3 * column])}, {_mm_load_ps(entries[3 * column + 1])},
                           {_mm_load_ps(entries[3 * column + 2])}};
    return lanes;
}

// The compile-time choices of a kernel. `mode` is compared with the render modes; `general` means
// the pivot is applied; `euler` means three rotation angles instead of one; `shared` means one
// rotation for the whole draw; `facing` means axes built for each particle from the camera's
// position.
struct KernelTraits {
    uint16_t mode;
    bool general;
    bool euler;
    bool shared;
    bool facing;
};

constexpr KernelTraits TraitsOf(Kernel kernel)
{
    // FixedAxesCentred serves horizontal and vertical billboards alike, since in BuildQuad the two
    // differ only in how they turn the pivot. No kernel is both shared and facing: the shared
    // branch works from setup.s and would ignore the facing axes.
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

// The corners of one particle's quad (or of four, in lanes) and what its vertices carry beside
// them that the same formulas give.
template <class L>
struct Geometry {
    // Corner i and normal i belong to the same vertex, and hx and hy are half extents after the
    // size limits. BuildQuad leaves tangent and velocity unset; AddTangentAndVelocity fills them
    // for custom layouts only, so code for the default layout must not read them.
    Vec<L> corner[4];
    Vec<L> normal[4];
    Vec<L> centre;
    L hx, hy;
    Vec<L> tangent;
    Vec<L> velocity;
};
// Scatter depends on this: it treats the four-lane structure as Geometry<float> with each of its
// 35 floats widened to four, 140 in all.
static_assert(sizeof(Geometry<Lanes4>) == 4 * sizeof(Geometry<float>), "one float per lane and member");

// A particle's texture coordinates per corner.
struct Texture {
    float uv0[4][2];
    float uv1[4][4];
};

DrawSetup MakeSetup(const ParticleDrawData& draw, uint16_t mode)
{
    const ParticleRenderSettings& settings = draw.renderSettings;
    DrawSetup setup{};
    // The number of tiles in a row is packed into the draw flags. Its reciprocal rx is what
    // ComputeUVs uses to turn a frame number into a row.
    setup.tilesX = float(draw.drawFlags & ParticleDrawFlags::TileMask);
    setup.rx = TileReciprocal(setup.tilesX);
    setup.tileCount = draw.sheetTileCount;
    setup.invX = draw.sheetInvTilesX;
    setup.invY = draw.sheetInvTilesY;
    // The lower edge of the sheet's top row, as v grows upward. Four rows give an inverse of 0.25
    // and a base of 0.75, and the next row down then starts at 0.5.
    setup.vBase = 1.0f - draw.sheetInvTilesY;
    // Each mode starts from the camera's orientation and only Billboard can replace it. `identity`
    // is declared outside the block because `alignment` may still point to it afterwards.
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
    // Scaling the components of each column stretches along the axes of the space the matrix leads
    // to, after the alignment's rotation, and not along the quad's own axes.
    for (V3& column : m.c) {
        column.x *= scale.x;
        column.y *= scale.z;
        column.z *= scale.y;
    }
    setup.s = m;
    // The inverse view matrix leads from camera space to world space, so its fourth column is the
    // camera's position and its second the camera's up direction.
    setup.cameraPosition = {draw.viewMatrixInverse.data[12], draw.viewMatrixInverse.data[13],
                            draw.viewMatrixInverse.data[14]};
    setup.cameraUp = {draw.viewMatrixInverse.data[4], draw.viewMatrixInverse.data[5], draw.viewMatrixInverse.data[6]};
    setup.billboardRight = {draw.billboardRight.x, draw.billboardRight.y, draw.billboardRight.z};
    setup.billboardUp = {draw.billboardUp.x, draw.billboardUp.y, draw.billboardUp.z};
    setup.bendDirection = {draw.normalBendDirection.x, draw.normalBendDirection.y, draw.normalBendDirection.z};
    setup.bendFactor = draw.normalBendFactor;
    if (mode == ParticleRenderSettings::StretchedBillboard) {
        // The stretched kernels do their work in view space and need the way there as well as
        // back. If the matrix has no inverse, an identity stands in, so that the corners are still
        // computed from defined values.
        if (!Matrix4x4f::InvertFull(draw.viewMatrixInverse, setup.view))
            setup.view.SetIdentity();
        setup.simulationToView = Upper3x3(draw.simulationToView);
        // The factors are multiplied in double and rounded to float once, so a product taken in
        // floats could differ in the last bit. The x scale is applied to all three components.
        const double velocityScale = double(settings.cameraVelocityScale);
        const double scaleX = double(scale.x);
        setup.cameraVelocity = {float(double(draw.cameraVelocity.x) * velocityScale * scaleX),
                                float(double(draw.cameraVelocity.y) * velocityScale * scaleX),
                                float(double(draw.cameraVelocity.z) * velocityScale * scaleX)};
        setup.lengthScale = settings.lengthScale * scale.x;
    }
    return setup;
}

// The corners run upper left, upper right, lower right, lower left, as in the general billboard
// branch, with v = 1 at the top.
constexpr float CornerUV[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
// Each table names, for every corner, the corner whose coordinates it takes. Bit 0 of the table's
// index mirrors u and bit 1 mirrors v: in table 1 the upper left corner takes the upper right
// one's coordinates, and in table 3 it takes the lower right one's.
constexpr uint8_t FlipTables[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};

// The texture coordinates of one particle: sheet tiles, then the flip table.
void ComputeUVs(const DrawSetup& setup, const ParticleDrawData& draw, const ParticleTextureSheet* sheet,
                uint32_t seed, float sheetPosition, Texture& quad)
{
    // Both sets start out as the full texture, the second with 0 for the blend and the frame
    // position. A set whose sheet flag is clear keeps these values.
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
        // For a sheet of 4 by 4 tiles and a position of 0.4, p is 6.4 and f is 6. The row is
        // floor(6.4 * 0.25) = 1, so uL is (6 - 4) * 0.25 = 0.5 and vB is 0.75 - 0.25 = 0.5.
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
            // The next frame can start a new row. With p at 7.4 in a 4 by 4 sheet, the row is
            // floor(1.85 + 0.25) = 2 and uL is (8 - 8) * 0.25 = 0. The blend is then 0.4, the way
            // gone from this frame to the next, and p travels along in the fourth component.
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
        // Each axis draws its own number from the particle's seed with its own offset. Nothing
        // else goes into the draw, so the order in which particles are written does not affect
        // their flips.
        const bool flipU = ParticleRandom::ForUse(seed, FlipUSeedOffset) < sheet->flipU;
        const bool flipV = ParticleRandom::ForUse(seed, FlipVSeedOffset) < sheet->flipV;
        table = (flipU ? 1 : 0) + (flipV ? 2 : 0);
    }
    // Whole blocks are moved. That leaves the blend and frame position as they were, because they
    // are equal in all four blocks.
    for (int corner = 0; corner < 4; ++corner) {
        const int block = FlipTables[table][corner];
        std::memcpy(quad.uv0[corner], blocks0[block], sizeof(blocks0[block]));
        std::memcpy(quad.uv1[corner], blocks1[block], sizeof(blocks1[block]));
    }
}

// The particle's streams, of one particle or four.
template <class L>
struct ParticleInputs {
    Vec<L> position;
    Vec<L> velocity;
    L sizeX, sizeY;
    L rotation[3];
    L age;
};

// The length of the index array selects the overload, so one Gather template serves a single
// particle and a group of four.
inline float Read(const float* stream, const uint32_t (&index)[1]) { return stream[index[0]]; }
inline Lanes4 Read(const float* stream, const uint32_t (&index)[4])
{
    return {_mm_setr_ps(stream[index[0]], stream[index[1]], stream[index[2]], stream[index[3]])};
}

template <class L, size_t N>
ParticleInputs<L> Gather(const ParticleData& data, const GeometryScratch& scratch, const uint32_t (&index)[N])
{
    const auto at = [&](const ParticleStream& stream) { return Read(stream.Floats(), index); };
    ParticleInputs<L> in{};
    in.position = {at(data.position[0]), at(data.position[1]), at(data.position[2])};
    // The two velocity streams are added here, so the stretching and the velocity written to
    // custom layouts both use the sum.
    in.velocity = {at(data.velocity[0]) + at(data.animatedVelocity[0]), at(data.velocity[1]) + at(data.animatedVelocity[1]),
                   at(data.velocity[2]) + at(data.animatedVelocity[2])};
    in.sizeX = Read(scratch.sizesX, index);
    in.sizeY = Read(scratch.sizesY, index);
    in.rotation[2] = at(data.rotation[2]);
    // The x and y angle streams are touched only under hasRotation3D. Without it both angles are 0
    // and rotation[2] alone turns the particle.
    if (data.hasRotation3D) {
        in.rotation[0] = at(data.rotation[0]);
        in.rotation[1] = at(data.rotation[1]);
    } else {
        in.rotation[0] = in.rotation[1] = Lift<L>(0.0f);
    }
    in.age = at(data.ageFraction);
    return in;
}

template <class L>
void SetNormals(const DrawSetup& setup, Vec<L> o0, Vec<L> o1, Geometry<L>& quad)
{
    // A normal is the bend direction plus or minus the corner's unit offset times the factor.
    // Corners 2 and 3 take the negated offsets of 0 and 1, even where a pivot has moved the quad
    // off its centre, so two normalisations serve four normals. With a factor of 0 all four equal
    // the bend direction.
    const Vec<L> u0 = Unit(o0);
    const Vec<L> u1 = Unit(o1);
    const Vec<L> bend = Lift3<L>(setup.bendDirection);
    const L factor = Lift<L>(setup.bendFactor);
    quad.normal[0] = bend + factor * u0;
    quad.normal[1] = bend + factor * u1;
    quad.normal[2] = bend - factor * u0;
    quad.normal[3] = bend - factor * u1;
}

// The quad of one particle (L = float) or of four (L = Lanes4), by the same operations in the
// same order, so that both give the same bits.
template <Kernel K, class L>
void BuildQuad(const DrawSetup& setup, const ParticleDrawData& draw, const M3& sharedRotation,
               const ParticleInputs<L>& in, Geometry<L>& quad)
{
    using ParticleLanes::FMax;
    using ParticleLanes::FMin;
    using ParticleLanes::Select;
    // The traits are constants of the kernel, so each instantiation keeps only its own branches
    // and tests none of them per particle.
    constexpr KernelTraits traits = TraitsOf(K);
    const ParticleRenderSettings& settings = draw.renderSettings;
    const L zero = Lift<L>(0.0f);
    const Vec<L> centre = TransformPoint(draw.simulationToWorld, in.position);
    quad.centre = centre;
    const float* row = draw.viewDepthRow;
    const L depth = Lift<L>(row[0]) * in.position.x + Lift<L>(row[1]) * in.position.y +
                    Lift<L>(row[2]) * in.position.z + Lift<L>(row[3]);
    // The size limits depend linearly on depth and apply to the larger side, and one scale then
    // serves both sides to keep their proportion. With sizes 2 and 1, lo 4 and hi 10, m is 2 and t
    // is 4 * HalfExtent, so scale is 2 * HalfExtent and both sides double. A negative lo gives
    // size 0, a negative hi sets no upper limit, and SizeEpsilon keeps the division away from
    // zero.
    const L lo = depth * Lift<L>(draw.minSizePerspective) + Lift<L>(draw.minSizeOrthographic);
    const L hi = depth * Lift<L>(draw.maxSizePerspective) + Lift<L>(draw.maxSizeOrthographic);
    const L m = FMax(FMax(in.sizeX, in.sizeY), Lift<L>(SizeEpsilon));
    L t = Select(lo >= zero, FMax(m, lo) * Lift<L>(HalfExtent), zero);
    t = Select(hi >= zero, FMin(t, hi * Lift<L>(HalfExtent)), t);
    const L scale = t / m;
    // A particle past its end still gets its four vertices, but with zero half extents, so its
    // quad has no area. Vertex positions in the buffer therefore stay in step with the particle
    // order.
    const auto alive = in.age < Lift<L>(EndOfLife);
    const L hx = Select(alive, in.sizeX * scale, zero);
    const L hy = Select(alive, in.sizeY * scale, zero);
    quad.hx = hx;
    quad.hy = hy;
    // The pivot is measured in the particle's sizes before the limits above, with z taking sizeX.
    // Only the general kernels use these three values.
    const L px = in.sizeX * Lift<L>(settings.pivot.x);
    const L py = in.sizeY * Lift<L>(settings.pivot.y);
    const L pz = in.sizeX * Lift<L>(settings.pivot.z);
    const Vec<L> k = Lift3<L>({Forward[0], Forward[1], Forward[2]});

    if constexpr (traits.mode == ParticleRenderSettings::Billboard) {
        Vec<L> r = Lift3<L>(setup.s.c[0]);
        Vec<L> u = Lift3<L>(setup.s.c[1]);
        Vec<L> f = Lift3<L>(setup.s.c[2]);
        if constexpr (traits.facing) {
            // The quad looks along the line from the camera to the particle, so all three of
            // setup.s's axes are replaced. Two cases have no direction of their own and take fixed
            // fallbacks: a particle practically at the camera, and one seen along the camera's up
            // axis, where the cross product vanishes.
            const Vec<L> d = centre - Lift3<L>(setup.cameraPosition);
            const L epsilon = Lift<L>(LengthSquaredEpsilon);
            f = Select3(LengthSquared(d) > epsilon, Unit(d),
                        Lift3<L>({FallbackFacing[0], FallbackFacing[1], FallbackFacing[2]}));
            const Vec<L> side = Cross(Lift3<L>(setup.cameraUp), f);
            r = Select3(LengthSquared(side) > epsilon, Unit(side),
                        Lift3<L>({FallbackRight[0], FallbackRight[1], FallbackRight[2]}));
            u = Cross(f, r);
        }
        Vec<L> rp, up, w;
        if constexpr (traits.shared) {
            // One rotation stands for the whole draw, so the particle's own angles have no part in
            // this branch.
            const Mat<L> rotated = LiftMatrix<L>(setup.s * sharedRotation);
            rp = rotated.c[0];
            up = rotated.c[1];
            w = rotated * k;
        } else if constexpr (traits.euler) {
            const Mat<L> basis = Mat<L>{{r, u, f}} * EulerNegatedOf(in.rotation[0], in.rotation[1], in.rotation[2]);
            rp = basis.c[0];
            up = basis.c[1];
            // The forward axis goes through the same rotation as the quad, so that a pivot offset
            // in z turns with the particle.
            w = basis * k;
        } else {
            L s, c;
            ParticleLanes::SinCos(in.rotation[2], s, c);
            // Turns the quad's axes by the angle within their own plane. At angle 0 rp is r and up
            // is u; at a quarter turn rp is -u and up is r.
            rp = c * r - s * u;
            up = s * r + c * u;
            w = k.x * r + k.y * u + k.z * f;
            // These offsets match the general corners only where hx equals hy: at angle 0 they are
            // (-hy, hy) and (hy, hy) along r and u, and hx does not appear. Select sends particles
            // with hasSize3D to the general kernels, and this branch depends on that.
            if constexpr (!traits.general) {
                // Centred, one angle: two offsets from the unrotated axes, reflected.
                const Vec<L> o0 = (s * hx - c * hy) * r + (s * hx + c * hy) * u;
                const Vec<L> o1 = (s * hx + c * hy) * r + (c * hy - s * hx) * u;
                quad.corner[0] = centre + o0;
                quad.corner[1] = centre + o1;
                quad.corner[2] = centre - o0;
                quad.corner[3] = centre - o1;
                SetNormals(setup, o0, o1, quad);
                return;
            }
        }
        if constexpr (traits.general) {
            // The pivot moves the edges and leaves the centre, which is also the point of
            // rotation, in place. With hx 1 and px 0.5 the quad reaches from -0.5 to 1.5 along rp.
            const L left = -hx + px;
            const L right = hx + px;
            const L top = hy + py;
            const L bottom = -hy + py;
            const Vec<L> lift = pz * w;
            quad.corner[0] = centre + left * rp + top * up + lift;
            quad.corner[1] = centre + right * rp + top * up + lift;
            quad.corner[2] = centre + right * rp + bottom * up + lift;
            quad.corner[3] = centre + left * rp + bottom * up + lift;
            SetNormals(setup, quad.corner[0] - centre, quad.corner[1] - centre, quad);
        } else {
            // Without a pivot the quad is symmetric, so two offsets and their negatives give all
            // four corners.
            const Vec<L> o0 = -hx * rp + hy * up;
            const Vec<L> o1 = hx * rp + hy * up;
            quad.corner[0] = centre + o0;
            quad.corner[1] = centre + o1;
            quad.corner[2] = centre - o0;
            quad.corner[3] = centre - o1;
            SetNormals(setup, o0, o1, quad);
        }
    } else if constexpr (traits.mode == ParticleRenderSettings::StretchedBillboard) {
        const L epsilon = Lift<L>(LengthSquaredEpsilon);
        // In view space the camera is at the origin, which the cross product below depends on.
        const Vec<L> pv = TransformPoint(setup.view, centre);
        const Vec<L> vv = LiftMatrix<L>(setup.simulationToView) * in.velocity - Lift3<L>(setup.cameraVelocity);
        const L q = LengthSquared(vv);
        // A particle practically at rest gets 0 here instead of an infinite reciprocal, which
        // removes the size-based part of the stretch and the pivot's shift along the motion.
        const L inv = Select(q > epsilon, Lift<L>(1.0f) / ParticleLanes::Sqrt(q), zero);
        Vec<L> hv = pv;
        if constexpr (traits.general)
            hv = pv + (py * inv) * vv;
        // The tail lies sizeY * lengthScale + speed * velocityScale behind the head. With speed 2,
        // sizeY 1, a length scale of 3 and a velocity scale of 0.5, inv is 0.5 and f is 1.5 + 0.5
        // = 2, so f * vv is 4 long: 3 from the size and 1 from the speed.
        const L f = inv * in.sizeY * Lift<L>(setup.lengthScale) + Lift<L>(settings.velocityScale);
        Vec<L> tv = hv - f * vv;
        // The cross product is perpendicular to the plane through the camera, the tail and the
        // head. Its x and y, brought to length hx, point across the streak as the camera sees it.
        // When the streak is seen end on, that direction vanishes and the side becomes zero, so
        // the quad collapses.
        const Vec<L> n = Cross(tv, hv);
        const L nSquared = n.x * n.x + n.y * n.y;
        const L invN = Lift<L>(1.0f) / ParticleLanes::Sqrt(nSquared);
        const Vec<L> side = Select3(nSquared > epsilon, Vec<L>{hx * n.x * invN, hx * n.y * invN, zero}, Vec<L>{zero, zero, zero});
        // A centred kernel keeps the world-space centre as its head and spares the way through
        // view space and back. With a pivot the head has moved in view space and must be
        // transformed.
        Vec<L> headW = centre;
        if constexpr (traits.general) {
            hv = hv + px * side;
            tv = tv + px * side;
            headW = TransformPoint(draw.viewMatrixInverse, hv);
        }
        const Vec<L> tailW = TransformPoint(draw.viewMatrixInverse, tv);
        // The side is a direction, so it goes through the scaled 3x3 matrix without translation.
        // The head and tail are points and take the full inverse view matrix.
        const Vec<L> sideW = LiftMatrix<L>(setup.s) * side;
        // The corner order differs from the other modes: 0 and 3 are at the head, 1 and 2 at the
        // tail, so the texture's u axis runs along the streak.
        quad.corner[0] = headW + sideW;
        quad.corner[1] = tailW + sideW;
        quad.corner[2] = tailW - sideW;
        quad.corner[3] = headW - sideW;
        // The normals bend only across the streak's width, so the two corners on the same side
        // share one.
        const Vec<L> unitSide = Unit(sideW);
        const Vec<L> bend = Lift3<L>(setup.bendDirection);
        const L factor = Lift<L>(setup.bendFactor);
        quad.normal[0] = bend + factor * unitSide;
        quad.normal[1] = quad.normal[0];
        quad.normal[2] = bend - factor * unitSide;
        quad.normal[3] = quad.normal[2];
    } else {
        const L theta = in.rotation[2];
        const L phi = theta + Lift<L>(FixedAxesAngleOffset);
        L sp, cp;
        ParticleLanes::SinCos(phi, sp, cp);
        const Vec<L> a = Lift3<L>(setup.billboardRight);
        const Vec<L> b = Lift3<L>(setup.billboardUp);
        const Mat<L> s = LiftMatrix<L>(setup.s);
        // x1 and x2 are half diagonals and not half edges: corners 0 and 2 lie at either end of
        // x1, corners 1 and 3 at either end of x2. The drawn axes come from the draw's
        // billboardRight and billboardUp.
        const Vec<L> x1 = s * ((cp * hx) * a + (sp * hy) * b);
        const Vec<L> x2 = s * ((cp * hy) * b - (sp * hx) * a);
        Vec<L> pw{zero, zero, zero};
        if constexpr (traits.general) {
            // The pivot turns by the particle's plain angle, without the offset added to phi. A
            // horizontal billboard turns the y and z parts and keeps x; a vertical one turns x and
            // y and keeps z.
            L sine, c;
            ParticleLanes::SinCos(theta, sine, c);
            const Vec<L> offset = traits.mode == ParticleRenderSettings::HorizontalBillboard
                                      ? Vec<L>{px, pz * c - py * sine, py * c + pz * sine}
                                      : Vec<L>{px * c + py * sine, py * c - px * sine, pz};
            pw = s * offset;
        }
        quad.corner[0] = centre + x1 + pw;
        quad.corner[1] = centre + x2 + pw;
        quad.corner[2] = centre - x1 + pw;
        quad.corner[3] = centre - x2 + pw;
        SetNormals(setup, x1, x2, quad);
    }
}

// What only the custom layouts carry: the tangent along the quad's top edge and the world velocity.
template <class L>
void AddTangentAndVelocity(const ParticleDrawData& draw, const ParticleInputs<L>& in, Geometry<L>& quad)
{
    // Needs the finished corners, so it runs after BuildQuad. A collapsed quad has no top edge and
    // gets a zero tangent.
    quad.tangent = Unit(quad.corner[1] - quad.corner[0]);
    quad.velocity = LiftMatrix<L>(Upper3x3(draw.simulationToWorld)) * in.velocity;
}

// ======== Four particles at a time: the centred one-angle kernels in the default layout ========
//
// The same formulas as BuildQuad and SetNormals, in the same order of operations, on four
// lanes; only the sine and cosine come from ParticleSimd4::SinCos (within a few units in the
// last place of the C library's). A group's 16 vertices go out in whole 16-byte stores.

constexpr uint32_t DefaultVertexFloats = 9;
// Four particles of four vertices with nine floats each: 144 floats or 576 bytes. The nine are
// three for the position, three for the normal, one for the packed colour and two for UV0.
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
    // A zero length gives an infinite inverse; the mask below turns such a lane into zeros, as
    // Unit does.
    const __m128 inverse = _mm_div_ps(Splat(1.0f), _mm_sqrt_ps(squared));
    const __m128 valid = _mm_cmpgt_ps(squared, Splat(LengthSquaredEpsilon));
    return {_mm_and_ps(valid, _mm_mul_ps(inverse, a.x)), _mm_and_ps(valid, _mm_mul_ps(inverse, a.y)),
            _mm_and_ps(valid, _mm_mul_ps(inverse, a.z))};
}
// `towards` is true for corners 0 and 1 and false for 2 and 3, the same signs as in SetNormals.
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

// The corners' UV0 of a group in lanes, uv[corner][u or v][lane], for particles with frames
// or flips of their own.
void GroupUVs(const DrawSetup& setup, const ParticleDrawData& draw, const ParticleTextureSheet* sheet,
              const GeometryScratch& scratch, const ParticleData& data, const uint32_t (&index)[4],
              float (&uv)[4][2][4])
{
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const uint32_t i = index[lane];
        // Only the first texture set is taken over, because the default layout has no place for
        // the second.
        Texture quad;
        ComputeUVs(setup, draw, sheet, data.randomSeed.Words()[i],
                   scratch.sheetFrames != nullptr ? scratch.sheetFrames[i] : 0.0f, quad);
        for (uint32_t corner = 0; corner < 4; ++corner) {
            uv[corner][0][lane] = quad.uv0[corner][0];
            uv[corner][1][lane] = quad.uv0[corner][1];
        }
    }
}

// Every corner's UV0 at its default, in lanes.
void DefaultUVs(float (&uv)[4][2][4])
{
    for (uint32_t corner = 0; corner < 4; ++corner)
        for (uint32_t lane = 0; lane < 4; ++lane) {
            uv[corner][0][lane] = CornerUV[corner][0];
            uv[corner][1][lane] = CornerUV[corner][1];
        }
}

// A group's 16 vertices in the default layout.
inline void StoreDefaultGroup(const Lanes3 (&corners)[4], const Lanes3 (&normals)[4], __m128 colors,
                              const float (&uv)[4][2][4], uint8_t* cursor, bool streamed)
{
    // A particle's four vertices are 36 floats, nine whole 16-byte blocks. With the group's
    // values as 36 four-lane columns in vertex order, block k of each particle is the
    // transpose of columns 4k to 4k + 3, stored straight into the output: the group's nine
    // cache lines are each written whole within a few dozen stores.
    alignas(16) __m128 columns[4 * DefaultVertexFloats];
    // The colours sit in a float register as raw bits. They are only moved and never enter
    // arithmetic, so any bit pattern arrives unchanged.
    for (uint32_t corner = 0; corner < 4; ++corner) {
        __m128* column = columns + corner * DefaultVertexFloats;
        column[0] = corners[corner].x;
        column[1] = corners[corner].y;
        column[2] = corners[corner].z;
        column[3] = normals[corner].x;
        column[4] = normals[corner].y;
        column[5] = normals[corner].z;
        column[6] = colors;
        // An aligned load, so the uv array must start on a 16-byte boundary; its rows of four
        // floats then keep that alignment.
        column[7] = _mm_load_ps(uv[corner][0]);
        column[8] = _mm_load_ps(uv[corner][1]);
    }
    // Block 2, for example, gathers columns 8 to 11: corner 0's last texture coordinate and corner
    // 1's position. After the transpose a0 holds these four floats for the first particle and a1
    // for the second, whose vertices begin 36 floats further on.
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
    // Without frames or flips each particle has the same coordinates, and the defaults filled in
    // below serve the whole draw.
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
    DefaultUVs(uv);
    // Groups are processed whole. With a count of 5 the second group reads indices 4 to 7, so the
    // streams, the scratch arrays and any sort entries must be readable up to the next multiple of
    // four. A group that does not fit entirely into the output is not written.
    for (uint32_t base = 0; base < count && base + 4 <= room; base += 4, cursor += GroupFloats * sizeof(float)) {
        uint32_t index[4] = {base, base + 1, base + 2, base + 3};
        Lanes3 p;
        __m128 sizeX, sizeY, age, angle, colors;
        // Sorted particles lie scattered and are collected by index. In store order each group is
        // contiguous and loads directly, with no alignment required of the streams.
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
        // The size limits of BuildQuad, with masks in place of selections: a lane whose lo is
        // negative becomes 0 through the AND, and one whose hi is negative keeps its t.
        __m128 t = _mm_and_ps(_mm_cmpge_ps(lo, _mm_setzero_ps()), _mm_mul_ps(_mm_max_ps(largest, lo), Splat(HalfExtent)));
        t = ParticleSimd4::Select(_mm_cmpge_ps(hi, _mm_setzero_ps()), _mm_min_ps(t, _mm_mul_ps(hi, Splat(HalfExtent))), t);
        const __m128 scale = _mm_div_ps(t, largest);
        const __m128 alive = _mm_cmplt_ps(age, Splat(EndOfLife));
        const __m128 hx = _mm_and_ps(alive, _mm_mul_ps(sizeX, scale));
        const __m128 hy = _mm_and_ps(alive, _mm_mul_ps(sizeY, scale));

        Lanes3 o0, o1;
        if constexpr (Shared) {
            // Flipping the sign bit negates a float exactly, zero included, just as the unary
            // minus in BuildQuad does.
            const __m128 negativeHx = _mm_xor_ps(hx, Splat(-0.0f));
            o0 = Combine(negativeHx, rotatedRight, hy, rotatedUp);
            o1 = Combine(hx, rotatedRight, hy, rotatedUp);
        } else {
            __m128 sine, cosine;
            // If the group's angles are outside the vector routine's range, all four lanes go
            // through the C library instead.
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
            // The two products appear in both offsets and are computed once. The sums equal those
            // of BuildQuad's centred branch, and like them they presume hx equal to hy.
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
            GroupUVs(setup, draw, sheet, scratch, data, index, uv);
        StoreDefaultGroup(corners, normals, colors, uv, cursor, streamed);
    }
    // Streaming stores are weakly ordered. The fence makes them visible before any store that
    // follows, such as one that hands the buffer on.
    _mm_sfence();
}

// Four lanes back into four particles.
void Scatter(const Geometry<Lanes4>& lanes, Geometry<float> (&particles)[4])
{
    constexpr size_t Members = sizeof(Geometry<float>) / sizeof(float);
    alignas(16) float columns[Members][4];
    // Seen as floats, the four-lane structure is a table with one row per member and one column
    // per lane. Swapping rows and columns gives four complete Geometry<float> values, which relies
    // on both forms having the same member order.
    std::memcpy(columns, &lanes, sizeof(columns));
    float rows[4][Members];
    for (size_t member = 0; member < Members; ++member)
        for (uint32_t lane = 0; lane < 4; ++lane)
            rows[lane][member] = columns[member][lane];
    std::memcpy(particles, rows, sizeof(rows));
}

// What a kernel holds for the whole draw.
struct KernelContext {
    // The references are not owned and must outlive the draw; the context itself exists only
    // within one WriteKernel call.
    const ParticleDrawData& draw;
    const GeometryScratch& scratch;
    const ParticleData& data;
    DrawSetup setup;
    M3 sharedRotation;
    uint32_t mask;
    bool needsUVs;
    bool custom;
};

// Particle i's four vertices, from its quad.
template <Kernel K>
void WriteParticle(const KernelContext& context, uint32_t i, const Geometry<float>& quad, ParticleVertexWriter& writer)
{
    constexpr KernelTraits traits = TraitsOf(K);
    const ParticleData& data = context.data;
    const GeometryScratch& scratch = context.scratch;
    // i is the particle's place in the store, not its place in the drawing order, so the streams
    // and the scratch arrays share one index.
    const uint32_t color = scratch.colors[i];
    const uint32_t seed = data.randomSeed.Words()[i];
    Texture texture;
    if (context.needsUVs)
        ComputeUVs(context.setup, context.draw, context.draw.share.spriteFrame, seed,
                   scratch.sheetFrames != nullptr ? scratch.sheetFrames[i] : 0.0f, texture);
    // The default layout ends here, before the tangent and velocity, which are not set for it,
    // could be read.
    if (!context.custom) {
        for (int corner = 0; corner < 4; ++corner)
            writer.WriteDefault(&quad.corner[corner].x, &quad.normal[corner].x, color, texture.uv0[corner]);
        return;
    }
    const float age = data.ageFraction.Floats()[i];
    const float angle = data.rotation[2].Floats()[i];
    ParticleVertexExtras extras;
    extras.centre = &quad.centre.x;
    // Doubling the half extents gives the full drawn size after the limits, so a particle past its
    // end reports 0.
    extras.size[0] = 2.0f * quad.hx;
    extras.size[1] = 2.0f * quad.hy;
    extras.size[2] = 0.0f;
    // With a single angle the same value fills all three components.
    if (traits.euler) {
        extras.rotation[0] = data.rotation[0].Floats()[i];
        extras.rotation[1] = data.rotation[1].Floats()[i];
        extras.rotation[2] = angle;
    } else {
        extras.rotation[0] = extras.rotation[1] = extras.rotation[2] = angle;
    }
    extras.velocity[0] = quad.velocity.x;
    extras.velocity[1] = quad.velocity.y;
    extras.velocity[2] = quad.velocity.z;
    extras.lifetime[0] = age * LifetimeAgeFactor;
    extras.lifetime[1] = data.inverseStartLifetime.Floats()[i];
    ReadCustomData(data, 0, i, extras.custom1);
    ReadCustomData(data, 1, i, extras.custom2);
    extras.random[0] = ParticleRandom::ForUse(seed, RandomSeedOffsets[0]);
    extras.random[1] = ParticleRandom::ForUse(seed, RandomSeedOffsets[1]);
    extras.random[2] = ParticleRandom::ForUse(seed, RandomSeedOffsets[2]);
    // The first three numbers depend on the seed alone and stay the same as the particle ages. The
    // fourth adds a whole-number step derived from the age to the seed offset, so it changes when
    // the age reaches the next step.
    extras.random[3] = ParticleRandom::ForUse(seed, RandomSeedOffsets[0] + TruncatedSeedStep(age * RandomAgeFactor));
    extras.tangent[0] = quad.tangent.x;
    extras.tangent[1] = quad.tangent.y;
    extras.tangent[2] = quad.tangent.z;
    extras.tangent[3] = TangentSign;
    // The corner number is the only one of the extras that changes between a particle's four
    // vertices.
    for (int corner = 0; corner < 4; ++corner) {
        extras.cornerNumber = float(corner);
        writer.WriteCustom(&quad.corner[corner].x, &quad.normal[corner].x, color, texture.uv0[corner],
                           texture.uv1[corner], extras);
    }
}

// The four particles at base (in sorted order when sorting), in lanes, then written one by one.
template <Kernel K>
void WriteGroup(const KernelContext& context, uint32_t base, ParticleVertexWriter& writer)
{
    const ParticleSortEntry* order = context.scratch.sortEntries;
    uint32_t index[4] = {base, base + 1, base + 2, base + 3};
    if (order != nullptr)
        for (uint32_t lane = 0; lane < 4; ++lane)
            index[lane] = order[base + lane].index;
    const ParticleInputs<Lanes4> in = Gather<Lanes4>(context.data, context.scratch, index);
    Geometry<Lanes4> lanes;
    BuildQuad<K>(context.setup, context.draw, context.sharedRotation, in, lanes);
    // Computed on the four lanes while they are still together, and before Scatter, which copies
    // the tangent and velocity along with the rest.
    if (context.custom)
        AddTangentAndVelocity(context.draw, in, lanes);
    Geometry<float> quads[4];
    Scatter(lanes, quads);
    for (uint32_t lane = 0; lane < 4; ++lane)
        WriteParticle<K>(context, index[lane], quads[lane], writer);
}

// The same four particles, each through the formulas on its own.
template <Kernel K>
void WriteGroupOneAtATime(const KernelContext& context, uint32_t base, ParticleVertexWriter& writer)
{
    // Takes the same four places as WriteGroup, so both ways write the same particles in the same
    // order and stop at the same group.
    const ParticleSortEntry* order = context.scratch.sortEntries;
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const uint32_t index[1] = {order != nullptr ? order[base + lane].index : base + lane};
        const ParticleInputs<float> in = Gather<float>(context.data, context.scratch, index);
        Geometry<float> quad;
        BuildQuad<K>(context.setup, context.draw, context.sharedRotation, in, quad);
        if (context.custom)
            AddTangentAndVelocity(context.draw, in, quad);
        WriteParticle<K>(context, index[0], quad, writer);
    }
}

inline Lanes3 AsLanes3(const Vec<Lanes4>& v) { return {v.x.v, v.y.v, v.z.v}; }

// The groups of any kernel in the default layout, written as the centred pair's are.
template <Kernel K>
void WriteDefaultGroups(const KernelContext& context, uint32_t count, uint32_t room, uint8_t* cursor)
{
    const ParticleDrawData& draw = context.draw;
    const GeometryScratch& scratch = context.scratch;
    const ParticleTextureSheet* sheet = draw.share.spriteFrame;
    const bool perParticleUVs = (draw.drawFlags & ParticleDrawFlags::SheetFrames) != 0 ||
                                ((draw.drawFlags & ParticleDrawFlags::Flips) != 0 && sheet != nullptr);
    const ParticleSortEntry* order = scratch.sortEntries;
    const bool streamed = (reinterpret_cast<uintptr_t>(cursor) & 15u) == 0;
    alignas(16) float uv[4][2][4];
    DefaultUVs(uv);
    // The last group is filled up to four here as well, with the same demands on readable streams
    // and on room in the output as in WriteCentredDefaultGroups.
    for (uint32_t base = 0; base < count && base + 4 <= room; base += 4, cursor += GroupFloats * sizeof(float)) {
        uint32_t index[4] = {base, base + 1, base + 2, base + 3};
        if (order != nullptr)
            for (uint32_t lane = 0; lane < 4; ++lane)
                index[lane] = order[base + lane].index;
        // Reads through the index array in either case; without sort entries the indices are
        // simply consecutive.
        const ParticleInputs<Lanes4> in = Gather<Lanes4>(context.data, scratch, index);
        Geometry<Lanes4> quad;
        BuildQuad<K>(context.setup, draw, context.sharedRotation, in, quad);
        if (perParticleUVs)
            GroupUVs(context.setup, draw, sheet, scratch, context.data, index, uv);
        const __m128 colors = _mm_castsi128_ps(_mm_setr_epi32(int32_t(scratch.colors[index[0]]), int32_t(scratch.colors[index[1]]),
                                                              int32_t(scratch.colors[index[2]]), int32_t(scratch.colors[index[3]])));
        const Lanes3 corners[4] = {AsLanes3(quad.corner[0]), AsLanes3(quad.corner[1]), AsLanes3(quad.corner[2]),
                                   AsLanes3(quad.corner[3])};
        const Lanes3 normals[4] = {AsLanes3(quad.normal[0]), AsLanes3(quad.normal[1]), AsLanes3(quad.normal[2]),
                                   AsLanes3(quad.normal[3])};
        StoreDefaultGroup(corners, normals, colors, uv, cursor, streamed);
    }
    _mm_sfence();
}

template <Kernel K, bool Grouped>
void WriteKernel(const ParticleDrawData& draw, uint8_t* cursor, uint32_t vertexCount, const GeometryScratch& scratch,
                 const ParticleData& data)
{
    constexpr KernelTraits traits = TraitsOf(K);
    const uint32_t count = data.ParticleCount();
    // Mended: the output was sized at preparation; a store that grew since writes no more
    // particles than the output holds.
    const uint32_t room = vertexCount / 4;
    // Returning here also guards the shared rotation below, which reads the particle at index 0
    // and therefore needs at least one.
    if (count == 0 || room == 0)
        return;
    const uint32_t mask = draw.renderSettings.appliedStreamMask;
    // Initialised in member order. The shared rotation starts as the identity and is replaced only
    // for the shared kernels; any stream mask other than the billboard default counts as a custom
    // layout.
    KernelContext context{draw,
                          scratch,
                          data,
                          MakeSetup(draw, traits.mode),
                          M3{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
                          mask,
                          (mask & (ParticleVertexStream::UV0 | ParticleVertexStream::UV1)) != 0,
                          mask != ParticleVertexStream::BillboardDefault};
    if constexpr (traits.shared) {
        // The rotation of store index 0, not of the first drawn particle.
        const float z = data.rotation[2].Floats()[0];
        context.sharedRotation = traits.euler ? EulerNegated(data.rotation[0].Floats()[0], data.rotation[1].Floats()[0], z)
                                              : EulerNegated(0.0f, 0.0f, z);
    }
    if constexpr (Grouped) {
        // The block-wise writers know only the nine-float default layout. Custom layouts, and
        // everything in the ungrouped variant, go on to the vertex writer below.
        if (!context.custom) {
            if constexpr (K == Kernel::Centred2D || K == Kernel::Centred2DShared)
                WriteCentredDefaultGroups<traits.shared>(context.setup, draw, context.sharedRotation,
                                                         draw.share.spriteFrame, scratch, data, count, room, cursor);
            else
                WriteDefaultGroups<K>(context, count, room, cursor);
            return;
        }
    }
    // One writer serves all groups, so its position in the output carries over from each group to
    // the next.
    ParticleVertexWriter writer{cursor, mask};
    for (uint32_t base = 0; base < count && base + 4 <= room; base += 4) {
        if constexpr (Grouped)
            WriteGroup<K>(context, base, writer);
        else
            WriteGroupOneAtATime<K>(context, base, writer);
    }
}

using KernelFunction = void (*)(const ParticleDrawData&, uint8_t*, uint32_t, const GeometryScratch&, const ParticleData&);

// Write indexes this table with the kernel's number, so the entries must follow the order of the
// Kernel enumeration, starting with none. The assertion below checks only the number of entries;
// two swapped entries would pass it and draw with the wrong kernel.
template <bool Grouped>
constexpr KernelFunction Kernels[] = {
    nullptr,
    &WriteKernel<Kernel::General2D, Grouped>,
    &WriteKernel<Kernel::General2DShared, Grouped>,
    &WriteKernel<Kernel::General3D, Grouped>,
    &WriteKernel<Kernel::General3DShared, Grouped>,
    &WriteKernel<Kernel::Centred2D, Grouped>,
    &WriteKernel<Kernel::Centred2DShared, Grouped>,
    &WriteKernel<Kernel::Centred3D, Grouped>,
    &WriteKernel<Kernel::Centred3DShared, Grouped>,
    &WriteKernel<Kernel::Facing2D, Grouped>,
    &WriteKernel<Kernel::Facing3D, Grouped>,
    &WriteKernel<Kernel::StretchedGeneral, Grouped>,
    &WriteKernel<Kernel::StretchedCentred, Grouped>,
    &WriteKernel<Kernel::HorizontalGeneral, Grouped>,
    &WriteKernel<Kernel::VerticalGeneral, Grouped>,
    &WriteKernel<Kernel::FixedAxesCentred, Grouped>,
};
static_assert(sizeof(Kernels<true>) / sizeof(Kernels<true>[0]) == KernelCount + 1, "one entry per kernel and none");

Kernel SelectMode0(const ParticleDrawData& draw, const ParticleData& data, bool general)
{
    const bool euler = data.hasRotation3D;
    // Facing alignment is tested first, so it wins over a shared rotation and over a centred quad:
    // both facing kernels are general ones.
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
    // The processor's estimate is good to about 12 bits, and each Newton step roughly doubles
    // that. For 0 tiles the estimate is infinite and the steps give 0 * infinity, which is NaN, so
    // the infinite estimate itself is returned.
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
    // Both modes share one kernel, as without a pivot their corners come from the same formulas.
    case ParticleRenderSettings::VerticalBillboard:
        return Kernel::FixedAxesCentred;
    default:
        return Kernel::None;
    }
}

Kernel Select(const ParticleDrawData& draw, const ParticleData& data)
{
    const Vector3f& p = draw.renderSettings.pivot;
    // The squared length of the pivot is summed in double and rounded to float before the
    // comparison, so a tiny pivot counts as none. Separate sizes per axis need the general kernels
    // too, because the centred one-angle formulas presume equal half extents.
    const float squared = float(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    if (double(squared) > PivotThreshold || data.hasSize3D)
        return SelectGeneral(draw, data);
    return SelectCentred(draw, data);
}

namespace {

void Run(KernelFunction function, const ParticleDrawData& draw, void* vertices, uint32_t vertexCount,
         const GeometryScratch& scratch, const ParticleData& data)
{
    // An unsupported render mode arrives as a null function. In that case, or without an output or
    // colours, nothing is written and the buffer keeps its contents.
    if (function != nullptr && vertices != nullptr && scratch.colors != nullptr)
        function(draw, static_cast<uint8_t*>(vertices), vertexCount, scratch, data);
}

}  // namespace

void Write(Kernel kernel, const ParticleDrawData& draw, void* vertices, uint32_t vertexCount,
           const GeometryScratch& scratch, const ParticleData& data)
{
    // Draws with the grouped kernels. In the default layout the centred one-angle kernel uses the
    // vector sine and cosine, so its last digits can differ from those of WriteOneAtATime.
    Run(Kernels<true>[uint32_t(kernel)], draw, vertices, vertexCount, scratch, data);
}

void WriteOneAtATime(Kernel kernel, const ParticleDrawData& draw, void* vertices, uint32_t vertexCount,
                     const GeometryScratch& scratch, const ParticleData& data)
{
    // The same kernels with BuildQuad run on single floats and each vertex sent through the vertex
    // writer, whatever the layout.
    Run(Kernels<false>[uint32_t(kernel)], draw, vertices, vertexCount, scratch, data);
}

void Dispatch(const ParticleDrawData& draw, void* vertices, uint32_t vertexCount, const GeometryScratch& scratch,
              const ParticleData& data)
{
    Write(Select(draw, data), draw, vertices, vertexCount, scratch, data);
}

}  // namespace ParticleBillboard
