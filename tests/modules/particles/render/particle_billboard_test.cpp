// The billboard kernels against a scalar reference of their formulas written here (corners,
// sizes and their clamp, normals, texture coordinates with the sheet and flips, every custom
// channel, the tangent), in one table over kernel and stream mask; then the edge cases: the
// padding lanes with and without sorting, the family and kernel choice, collapsed quads, the
// crossed system scale, the flip tables, the sheet's last frame, the one-angle rotation channel
// and the stretched quad's tail.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "math/matrix3x3.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/render/particle_billboard.h"
#include "modules/particles/render/particle_frame_data.h"
#include "tests/modules/particles/render/particle_render_test_support.h"

namespace {

using Kernel = ParticleBillboard::Kernel;

struct R3 {
    float x = 0, y = 0, z = 0;
};
R3 operator+(R3 a, R3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
R3 operator-(R3 a, R3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
R3 operator*(float s, R3 a) { return {s * a.x, s * a.y, s * a.z}; }
R3 CrossOf(R3 a, R3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(R3 a, R3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Returns the zero vector for a length at or below the threshold, and for a NaN length too,
// because the comparison is then false. Collapsed quads therefore get a zero direction instead of
// a division by zero.
R3 UnitOf(R3 a)
{
    const float squared = Dot(a, a);
    return squared > ParticleBillboard::LengthSquaredEpsilon ? (1.0f / std::sqrt(squared)) * a : R3{};
}
// Matrices are stored column by column, so column c starts at element 4 * c and the translation
// sits in elements 12 to 14.
R3 Column(const Matrix4x4f& m, int c) { return {m.data[4 * c], m.data[4 * c + 1], m.data[4 * c + 2]}; }
// Applies the linear part alone, as directions and velocities need; ApplyPoint adds the
// translation for positions.
R3 Apply3(const Matrix4x4f& m, R3 v) { return v.x * Column(m, 0) + v.y * Column(m, 1) + v.z * Column(m, 2); }
R3 ApplyPoint(const Matrix4x4f& m, R3 p) { return Apply3(m, p) + R3{m.data[12], m.data[13], m.data[14]}; }
R3 FromV(const Vector3f& v) { return {v.x, v.y, v.z}; }

// (R, U, F) of a basis after the rotation E: column j of [r u f] x E.
void Rotated(R3 r, R3 u, R3 f, const Matrix3x3& e, R3 (&out)[3])
{
    for (int j = 0; j < 3; ++j)
        out[j] = e.Get(0, j) * r + e.Get(1, j) * u + e.Get(2, j) * f;
}

// One row of the kernel table. The reference branches on these fields, while the kernel under test
// is named directly, so the fields of a row have to describe what its kernel does.
struct KernelCase {
    Kernel kernel;
    uint16_t mode;
    // Three rotation angles per particle instead of one; this also selects the scene that has
    // three-axis rotation enabled.
    bool euler;
    // The pivot is not zero, so the reference takes its offset into account.
    bool general;
    // All particles take the rotation stored at index 0.
    bool shared;
    // The quad's axes are rebuilt for each particle from the direction between camera and centre.
    bool facing;
    // For mode 0, 1 means world axes, 2 the system's rotation matrix, and 0 or 3 the camera's
    // axes. Other modes use the camera's axes whatever the value.
    int32_t alignment;
};

// Every kernel, with the settings that make the choosers pick it.
constexpr KernelCase AllKernels[] = {
    {Kernel::General2D, 0, false, true, false, false, 0},
    {Kernel::General2DShared, 0, false, true, true, false, 0},
    {Kernel::General3D, 0, true, true, false, false, 2},
    {Kernel::General3DShared, 0, true, true, true, false, 1},
    {Kernel::Centred2D, 0, false, false, false, false, 0},
    {Kernel::Centred2DShared, 0, false, false, true, false, 0},
    {Kernel::Centred3D, 0, true, false, false, false, 0},
    {Kernel::Centred3DShared, 0, true, false, true, false, 0},
    {Kernel::Facing2D, 0, false, true, false, true, 3},
    {Kernel::Facing3D, 0, true, true, false, true, 3},
    {Kernel::StretchedGeneral, 1, false, true, false, false, 0},
    {Kernel::StretchedCentred, 1, false, false, false, false, 0},
    {Kernel::HorizontalGeneral, 2, false, true, false, false, 0},
    {Kernel::VerticalGeneral, 3, false, true, false, false, 0},
    {Kernel::FixedAxesCentred, 3, false, false, false, false, 0},
};

// Everything a vertex holds, as the layout table orders it for a mask.
void AppendVertex(std::vector<uint32_t>& out, uint32_t mask, R3 position, R3 normal, uint32_t color, const float* uv0,
                  const float* uv1, R3 centre, float corner, float hx, float hy, const float* rotation, R3 velocity,
                  const float* lifetime, const float* custom1, const float* custom2, const float* random, R3 tangent)
{
    // Stores the bits of a float as a word, so floats and the packed colour share one array and
    // can be compared word by word.
    auto f = [&](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        out.push_back(bits);
    };
    auto v3 = [&](R3 v) {
        f(v.x);
        f(v.y);
        f(v.z);
    };
    // Position has no mask test and is written for every layout. The order of the blocks below is
    // the vertex layout itself, so moving one shifts all later words.
    v3(position);
    if (mask & ParticleVertexStream::Normal)
        v3(normal);
    if (mask & ParticleVertexStream::Color)
        out.push_back(color);
    if (mask & ParticleVertexStream::UV0) {
        f(uv0[0]);
        f(uv0[1]);
    }
    if (mask & ParticleVertexStream::UV1)
        for (int k = 0; k < 4; ++k)
            f(uv1[k]);
    // The fourth float is the corner's index, 0 to 3, which is the one part of this block that
    // differs within a quad.
    if (mask & ParticleVertexStream::Center) {
        v3(centre);
        f(corner);
    }
    // Carries the full width and height after clamping, twice the half extents, so a dead particle
    // reports 0 here.
    if (mask & ParticleVertexStream::Size) {
        f(2.0f * hx);
        f(2.0f * hy);
        f(0.0f);
    }
    if (mask & ParticleVertexStream::Rotation)
        for (int k = 0; k < 3; ++k)
            f(rotation[k]);
    if (mask & ParticleVertexStream::Velocity)
        v3(velocity);
    if (mask & ParticleVertexStream::Lifetime) {
        f(lifetime[0]);
        f(lifetime[1]);
    }
    if (mask & ParticleVertexStream::Custom1)
        for (int k = 0; k < 4; ++k)
            f(custom1[k]);
    if (mask & ParticleVertexStream::Custom2)
        for (int k = 0; k < 4; ++k)
            f(custom2[k]);
    if (mask & ParticleVertexStream::Random)
        for (int k = 0; k < 4; ++k)
            f(random[k]);
    if (mask & ParticleVertexStream::Tangent) {
        v3(tangent);
        f(ParticleBillboard::TangentSign);
    }
}

// The kernels' formulas written out plainly, one particle at a time.
std::vector<uint32_t> Reference(const KernelCase& c, const ParticleDrawData& draw, const GeometryScratch& scratch,
                                const ParticleData& data)
{
    namespace B = ParticleBillboard;
    // The draw must already have been through Prepare, since its flags, sheet values and the
    // scratch arrays are read here as inputs and not recomputed.
    const ParticleRenderSettings& settings = draw.renderSettings;
    const uint32_t mask = settings.appliedStreamMask;
    std::vector<uint32_t> out;
    const uint32_t count = data.ParticleCount();
    // Kernels write whole groups of four, so the count is rounded up: 5 and 7 both become 8. The
    // padding lanes are read from the store like real particles, so they need defined values.
    const uint32_t padded = (count + 3) & ~3u;
    // The low 12 bits of the flags hold the number of sheet columns.
    const float tilesX = float(draw.drawFlags & 0xFFF);
    // Uses the kernels' own reciprocal, so that the floor calls below fall on the same side at a
    // row boundary.
    const float rx = B::TileReciprocal(tilesX);
    const Vector3f& scale = draw.systemScale;
    Matrix4x4f identity;
    // World alignment relies on a default-constructed matrix being the identity.
    const Matrix4x4f& alignment = c.mode != 0 || c.alignment == 0 || c.alignment >= 3 ? draw.viewMatrixInverse
                                  : c.alignment == 1                                ? identity
                                                                                    : draw.rotationMatrix;
    R3 s[3];
    for (int j = 0; j < 3; ++j) {
        const R3 m = Column(alignment, j);
        // The scale is crossed: y components take scale.z and z components take scale.y. With the
        // scale (1, 1.5, 0.75), a world up axis (0, 1, 0) becomes (0, 0.75, 0).
        s[j] = {m.x * scale.x, m.y * scale.z, m.z * scale.y};
    }
    // Takes coordinates along the aligned axes to a world offset, with the crossed scale included.
    auto sApply = [&](R3 v) { return v.x * s[0] + v.y * s[1] + v.z * s[2]; };
    const R3 k{B::Forward[0], B::Forward[1], B::Forward[2]};
    const R3 bend = FromV(draw.normalBendDirection);
    const float factor = draw.normalBendFactor;
    const ParticleTextureSheet* sheet = draw.share.spriteFrame;
    // Walks the store in index order and ignores sort entries, so the result is comparable with
    // unsorted draws only.
    for (uint32_t i = 0; i < padded; ++i) {
        const R3 p{data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]};
        // The particle's own velocity and the animated one are summed before either the stretch or
        // the velocity stream uses them.
        const R3 vel{data.velocity[0].Floats()[i] + data.animatedVelocity[0].Floats()[i],
                     data.velocity[1].Floats()[i] + data.animatedVelocity[1].Floats()[i],
                     data.velocity[2].Floats()[i] + data.animatedVelocity[2].Floats()[i]};
        const float sx = scratch.sizesX[i];
        const float sy = scratch.sizesY[i];
        const float rz = data.rotation[2].Floats()[i];
        // The x and y angles are read only if the store has them enabled; otherwise they count as
        // 0.
        const float rxAngle = data.hasRotation3D ? data.rotation[0].Floats()[i] : 0.0f;
        const float ryAngle = data.hasRotation3D ? data.rotation[1].Floats()[i] : 0.0f;
        const float age = data.ageFraction.Floats()[i];
        const uint32_t seed = data.randomSeed.Words()[i];
        const R3 centre = ApplyPoint(draw.simulationToWorld, p);
        // The z coordinate of the particle in camera space, taken from one matrix row. It is
        // negative in front of the test camera, which is why the perspective size factors are
        // negative as well: a depth of -9 with -0.01 and -0.06 gives limits of 0.09 and 0.54.
        const float depth = draw.viewDepthRow[0] * p.x + draw.viewDepthRow[1] * p.y + draw.viewDepthRow[2] * p.z +
                            draw.viewDepthRow[3];
        const float lo = depth * draw.minSizePerspective + draw.minSizeOrthographic;
        const float hi = depth * draw.maxSizePerspective + draw.maxSizeOrthographic;
        // The larger side steers the clamp. The lower bound keeps the division by m defined for a
        // zero size, and std::fmax drops a NaN operand, so m stays a number even if both sizes are
        // NaN.
        const float m = std::fmax(std::fmax(sx, sy), B::SizeEpsilon);
        // A negative lower limit collapses the quad, while a negative upper limit means no cap.
        // The cap is applied last, so it wins if the two limits contradict each other.
        float t = lo >= 0.0f ? std::fmax(m, lo) * B::HalfExtent : 0.0f;
        if (hi >= 0.0f)
            t = std::fmin(t, hi * B::HalfExtent);
        // An age at or past the end of life, or a NaN age, makes the extents zero. The particle is
        // still written, so the vertex count does not depend on how many are alive.
        const bool alive = age < B::EndOfLife;
        // Both sides are scaled by the same ratio t / m, so clamping keeps the quad's proportions:
        // sizes 0.4 and 0.2 stay two to one.
        const float hx = alive ? sx * (t / m) : 0.0f;
        const float hy = alive ? sy * (t / m) : 0.0f;
        // Pivot offsets come from the sizes before clamping. A dead particle therefore keeps its
        // offset although its quad has no extent. The depth offset is measured by the x size as
        // well.
        const float px = sx * settings.pivot.x;
        const float py = sy * settings.pivot.y;
        const float pz = sx * settings.pivot.z;
        R3 corner[4];
        R3 o0, o1;
        if (c.mode == 0) {
            R3 r = s[0], u = s[1], f = s[2];
            // These axes replace the scaled ones, so alignment and system scale do not shape a
            // facing quad.
            if (c.facing) {
                const R3 camera{draw.viewMatrixInverse.data[12], draw.viewMatrixInverse.data[13],
                                draw.viewMatrixInverse.data[14]};
                const R3 d = centre - camera;
                // A particle on the camera has no direction to it, so a fixed forward axis stands
                // in.
                f = Dot(d, d) > B::LengthSquaredEpsilon ? UnitOf(d) : R3{0, 0, 1};
                const R3 side = CrossOf(Column(draw.viewMatrixInverse, 1), f);
                // The side is zero if the view direction runs along the camera's up axis, which
                // would leave the quad without width; a fixed right axis replaces it.
                r = Dot(side, side) > B::LengthSquaredEpsilon ? UnitOf(side) : R3{1, 0, 0};
                u = CrossOf(f, r);
            }
            R3 basis[3];
            if (c.shared) {
                // Index 0 of the store is meant here, not the particle drawn first. The two differ
                // when the draw is sorted.
                const float z0 = data.rotation[2].Floats()[0];
                const float x0 = c.euler ? data.rotation[0].Floats()[0] : 0.0f;
                const float y0 = c.euler ? data.rotation[1].Floats()[0] : 0.0f;
                Rotated(r, u, f, Matrix3x3::FromEulerOrder4(Vector3f(-x0, -y0, -z0)), basis);
            } else if (c.euler) {
                Rotated(r, u, f, Matrix3x3::FromEulerOrder4(Vector3f(-rxAngle, -ryAngle, -rz)), basis);
            } else {
                // Turns right and up within the quad's plane and leaves forward alone. At a
                // quarter turn right becomes -u and up becomes r, which matches the negated angles
                // of the matrix forms above.
                const float cs = std::cos(rz), sn = std::sin(rz);
                basis[0] = cs * r - sn * u;
                basis[1] = sn * r + cs * u;
                basis[2] = f;
            }
            // The forward constant expressed in the rotated axes, so the pivot's depth offset
            // turns with the quad.
            const R3 w = k.x * basis[0] + k.y * basis[1] + k.z * basis[2];
            // Corners run top left, top right, bottom right, bottom left. The pivot shifts
            // opposite edges by the same amount, so it moves the quad without resizing it.
            const float left = -hx + px, right = hx + px, top = hy + py, bottom = -hy + py;
            corner[0] = centre + left * basis[0] + top * basis[1] + pz * w;
            corner[1] = centre + right * basis[0] + top * basis[1] + pz * w;
            corner[2] = centre + right * basis[0] + bottom * basis[1] + pz * w;
            corner[3] = centre + left * basis[0] + bottom * basis[1] + pz * w;
            // Offsets for the normals are measured from the particle's centre and so include the
            // pivot. Corners 2 and 3 later use the negatives of these two, not their own offsets.
            o0 = corner[0] - centre;
            o1 = corner[1] - centre;
        } else if (c.mode == 1) {
            Matrix4x4f view;
            // Stretched quads are built in camera space, where the eye is the origin, and taken
            // back to the world at the end.
            Matrix4x4f::InvertFull(draw.viewMatrixInverse, view);
            // The product is formed in double and rounded once to float. All three components use
            // the system's x scale, not the scale of their own axis.
            const R3 camVel{float(double(draw.cameraVelocity.x) * settings.cameraVelocityScale * scale.x),
                            float(double(draw.cameraVelocity.y) * settings.cameraVelocityScale * scale.x),
                            float(double(draw.cameraVelocity.z) * settings.cameraVelocityScale * scale.x)};
            const R3 pv = ApplyPoint(view, centre);
            // Velocity relative to the moving camera, so a resting particle still stretches while
            // the camera moves.
            const R3 vv = Apply3(draw.simulationToView, vel) - camVel;
            const float q = Dot(vv, vv);
            // Zero for a particle at rest relative to the camera. The length term then vanishes,
            // and with almost no velocity left the tail falls onto the head.
            const float inv = q > B::LengthSquaredEpsilon ? 1.0f / std::sqrt(q) : 0.0f;
            // The pivot's y moves the head along the direction of motion, because py * inv * vv is
            // a vector of length py.
            R3 hv = c.general ? pv + (py * inv) * vv : pv;
            // This factor multiplies the velocity, so the first term adds a length independent of
            // speed and the second one proportional to it. With sy 0.3, lengthScale 1.5,
            // velocityScale 0.2, speed 2 and scale 1, it is 0.225 + 0.2 = 0.425, and the tail lies
            // 0.85 behind the head: 0.45 from the size and 0.4 from the speed.
            const float stretch = inv * sy * settings.lengthScale * scale.x + settings.velocityScale;
            R3 tv = hv - stretch * vv;
            // Perpendicular to the plane through the eye, the head and the tail, so the quad's
            // width shows to the viewer. Its z is dropped, and a motion straight toward the eye
            // gives no usable side, so the quad collapses.
            const R3 n = CrossOf(tv, hv);
            const float nn = n.x * n.x + n.y * n.y;
            const R3 side = nn > B::LengthSquaredEpsilon ? R3{hx * n.x / std::sqrt(nn), hx * n.y / std::sqrt(nn), 0} : R3{};
            R3 head = centre;
            if (c.general) {
                // The side vector already carries hx as its length, so the shift along it is px
                // times hx.
                hv = hv + px * side;
                tv = tv + px * side;
                // With a pivot the head has moved in camera space and must be transformed back.
                // Without one the world centre is used as it is, which avoids the rounding of a
                // round trip.
                head = ApplyPoint(draw.viewMatrixInverse, hv);
            }
            const R3 tail = ApplyPoint(draw.viewMatrixInverse, tv);
            // The half width is a camera-space vector taken through the scaled axes, so the
            // crossed system scale affects the width, while head and tail go through the plain
            // inverse view matrix.
            const R3 sideW = sApply(side);
            // Corners 0 and 3 are at the head, 1 and 2 at the tail. Tests that look for the tail
            // read corners 1 and 2.
            corner[0] = head + sideW;
            corner[1] = tail + sideW;
            corner[2] = tail - sideW;
            corner[3] = head - sideW;
            // Both corners on one side of the quad share one offset, so the normals do not vary
            // along its length.
            o0 = sideW;
            o1 = sideW;
        } else {
            const float phi = rz + B::FixedAxesAngleOffset;
            const R3 a = FromV(draw.billboardRight), b = FromV(draw.billboardUp);
            // Half diagonals of the quad: corners 0 and 2 are plus and minus x1, corners 1 and 3
            // plus and minus x2. The angle is applied first and hx and hy scale the fixed axes
            // afterwards, so a quad with unequal sides is skewed by the rotation rather than
            // turned rigidly.
            const R3 x1 = sApply((std::cos(phi) * hx) * a + (std::sin(phi) * hy) * b);
            const R3 x2 = sApply((std::cos(phi) * hy) * b - (std::sin(phi) * hx) * a);
            R3 pw{};
            if (c.general) {
                const float cs = std::cos(rz), sn = std::sin(rz);
                // A horizontal quad turns the pivot's y and z and keeps x; the other mode turns x
                // and y and keeps z. The offset then goes through the scaled axes like the
                // corners.
                pw = c.mode == 2 ? sApply(R3{px, pz * cs - py * sn, py * cs + pz * sn})
                                 : sApply(R3{px * cs + py * sn, py * cs - px * sn, pz});
            }
            corner[0] = centre + x1 + pw;
            corner[1] = centre + x2 + pw;
            corner[2] = centre - x1 + pw;
            corner[3] = centre - x2 + pw;
            o0 = x1;
            o1 = x2;
        }
        // Opposite corners bend away from each other around the common direction. If the quad has
        // collapsed and no pivot offset is left, UnitOf gives zero and all four normals equal the
        // bend direction.
        R3 normal[4] = {bend + factor * UnitOf(o0), bend + factor * UnitOf(o1), bend - factor * UnitOf(o0),
                        bend - factor * UnitOf(o1)};
        if (c.mode == 1)
            normal[1] = normal[0], normal[3] = normal[2];

        // Without a sheet each quad shows the whole texture, with v = 1 along the top edge. The
        // last two values of the second set, blend and frame position, stay 0.
        float uv0[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        float uv1[4][4] = {{0, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}};
        if (draw.drawFlags & ParticleDrawFlags::SheetFrames) {
            // Splits the normalised frame into a tile and a remainder. On a 2 x 2 sheet 0.9 gives
            // position 3.6, so frame 3.
            const float position = scratch.sheetFrames[i] * draw.sheetTileCount;
            const float frame = std::floor(position);
            const float vBase = 1.0f - draw.sheetInvTilesY;
            if (draw.drawFlags & ParticleDrawFlags::SheetUV0) {
                // Rows count down from the top of the texture. For position 3.6 the row is
                // floor(1.8) = 1 and the column 3 - 2 = 1, so u runs from 0.5 to 1 and v from 0 to
                // 0.5.
                const float row = std::floor(position * rx);
                const float uL = (frame - row * tilesX) * draw.sheetInvTilesX, uR = uL + draw.sheetInvTilesX;
                const float vB = vBase - row * draw.sheetInvTilesY, vT = vB + draw.sheetInvTilesY;
                const float values[4][2] = {{uL, vT}, {uR, vT}, {uR, vB}, {uL, vB}};
                std::memcpy(uv0, values, sizeof(values));
            }
            if (draw.drawFlags & ParticleDrawFlags::SheetUV1) {
                // The second set shows the following frame, found by adding one tile before the
                // floor. It does not wrap: position 3.6 gives row floor(2.3) = 2 and column 0, so
                // v runs from -0.5 to 0, one row below the sheet.
                const float row = std::floor(position * rx + rx);
                const float uL = (frame + 1 - row * tilesX) * draw.sheetInvTilesX, uR = uL + draw.sheetInvTilesX;
                const float vB = vBase - row * draw.sheetInvTilesY, vT = vB + draw.sheetInvTilesY;
                // How far the position has moved from this frame toward the next: 0.6 for position
                // 3.6.
                const float blend = position - frame;
                const float values[4][4] = {
                    {uL, vT, blend, position}, {uR, vT, blend, position}, {uR, vB, blend, position}, {uL, vB, blend, position}};
                std::memcpy(uv1, values, sizeof(values));
            }
        }
        // Names the texture block each corner takes. Flips change this table only, so positions,
        // normals and the corner index stay as they are.
        int table[4] = {0, 1, 2, 3};
        if ((draw.drawFlags & ParticleDrawFlags::Flips) && sheet != nullptr) {
            // Each particle is flipped if its own random number lies below the sheet's share.
            // Separate seed offsets let the u and v decisions differ for one particle, and the
            // same seed gives the same flip on every draw.
            const bool fu = ParticleRandom::Float01(seed + B::FlipUSeedOffset) < sheet->flipU;
            const bool fv = ParticleRandom::Float01(seed + B::FlipVSeedOffset) < sheet->flipV;
            // A u flip swaps blocks 0 with 1 and 3 with 2, a v flip swaps 0 with 3 and 1 with 2,
            // and both together make a half turn. The index is 1 for u plus 2 for v.
            const int tables[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
            std::memcpy(table, tables[(fu ? 1 : 0) + (fv ? 2 : 0)], sizeof(table));
        }
        // Three separate angles appear only for plain billboards with three-axis rotation; other
        // cases repeat the z angle.
        const float rotation[3] = {c.euler && c.mode == 0 ? rxAngle : rz, c.euler && c.mode == 0 ? ryAngle : rz, rz};
        const R3 velocity = Apply3(draw.simulationToWorld, vel);
        const float lifetime[2] = {age * B::LifetimeAgeFactor, data.inverseStartLifetime.Floats()[i]};
        // Custom rows may hold fewer entries than there are particles. Particles beyond the end,
        // padding lanes included, read zeros.
        float custom[2][4] = {};
        for (uint32_t row = 0; row < 2; ++row)
            if (i < data.customData[row].Size()) {
                const Vector4f& value = data.customData[row][i];
                const float values[4] = {value.x, value.y, value.z, value.w};
                std::memcpy(custom[row], values, sizeof(values));
            }
        // The first three numbers depend on the seed alone and stay constant. The fourth adds the
        // age, scaled and truncated to an integer, to the first offset, so it steps to new values
        // during the particle's life.
        const float random[4] = {ParticleRandom::Float01(seed + B::RandomSeedOffsets[0]),
                                 ParticleRandom::Float01(seed + B::RandomSeedOffsets[1]),
                                 ParticleRandom::Float01(seed + B::RandomSeedOffsets[2]),
                                 ParticleRandom::Float01(seed + B::RandomSeedOffsets[0] +
                                                         uint32_t(int32_t(age * B::RandomAgeFactor)))};
        // Runs from corner 0 to corner 1: along the top edge of a plain billboard, from head to
        // tail of a stretched one. A collapsed quad gets a zero tangent.
        const R3 tangent = UnitOf(corner[1] - corner[0]);
        for (int k4 = 0; k4 < 4; ++k4)
            AppendVertex(out, mask, corner[k4], normal[k4], scratch.colors[i], uv0[table[k4]], uv1[table[k4]], centre,
                         float(k4), hx, hy, rotation, velocity, lifetime, custom[0], custom[1], random, tangent);
    }
    return out;
}

// Builds the scene, the draw and the output buffer that the tests share. A test calls MakeScene,
// then Prepare, then Written as often as it likes, and finally frees the scratch and releases the
// render share itself.
class ParticleBillboardTest : public ParticleRendererTest {
protected:
    // Seven particles of varied positions, speeds, sizes, ages and rotations (padding lane 7
    // filled too), custom data for the first three, a 2 x 2 sheet with flips on both sets.
    ParticleSystem* MakeScene(bool rotation3D)
    {
        ParticleSystem* system = MakeSystem(rotation3D ? "euler" : "angle");
        std::vector<Vector3f> positions, velocities;
        for (int i = 0; i < 7; ++i) {
            positions.push_back(Vector3f(0.7f * float(i) - 2.0f, 0.3f * float(i % 3), -0.4f * float(i % 2)));
            velocities.push_back(Vector3f(1.0f + 0.2f * float(i), 0.5f * float(i % 2), -0.25f));
        }
        WriteParticles(*system, positions, velocities, std::vector<float>(7, 2.0f));
        ParticleData& data = system->GetData();
        // Must come before the loop below, which writes the x and y angles only for this kind of
        // scene.
        if (rotation3D)
            data.EnableRotation3D();
        // Runs to 8 for seven particles, so the last lane of the second group has known values;
        // the reference reads it as well.
        for (uint32_t i = 0; i < 8; ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                data.position[axis].Floats()[i] = i < 7 ? data.position[axis].Floats()[i] : 0.5f;
                data.velocity[axis].Floats()[i] = i < 7 ? data.velocity[axis].Floats()[i] : 0.0f;
                data.animatedVelocity[axis].Floats()[i] = 0.1f * float(axis);
                if (axis == 0)
                    data.size[0].Floats()[i] = 0.3f + 0.1f * float(i);
                if (rotation3D || axis == 2)
                    data.rotation[axis].Floats()[i] = 0.35f * float(i) + 0.2f * float(axis);
            }
            // Even 7 * 0x112233 = 0x77EF65 fits in the lower 24 bits, so the top byte stays 0xFF
            // and each particle has its own colour.
            data.color.Words()[i] = 0xFF000000u | (i * 0x112233u);
            data.randomSeed.Words()[i] = 977u * i + 13u;
            // Particle 5 is put at the end of its life to exercise the collapse; the others reach
            // at most 0.84.
            data.ageFraction.Floats()[i] = i == 5 ? 1.0f : 0.12f * float(i);
            data.inverseStartLifetime.Floats()[i] = 0.5f;
        }
        const Vector4f custom[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
        // Covers fewer entries than particles on purpose, so one group mixes lanes with custom
        // data and lanes without.
        data.SetCustomData(custom, 0, 3);
        ParticleTextureSheet& sheet = *system->spriteFrame;
        sheet.enabled = 1;
        sheet.tilesX = 2;
        sheet.tilesY = 2;
        sheet.uvChannelMask = 3;
        sheet.flipU = 0.5f;
        sheet.flipV = 0.5f;
        return system;
    }

    // A draw of the system seen from a turned camera, prepared as the job prepares it.
    static void Prepare(ParticleSystem& system, const ParticleRenderSettings& settings, ParticleDrawData& draw,
                        GeometryScratch& scratch, ParticleRenderShare& share)
    {
        // Starts from a fresh draw, so nothing of an earlier Prepare on the same object remains.
        draw = ParticleDrawData{};
        draw.renderSettings = settings;
        Matrix4x4f cameraToWorld;
        const float angle = 0.3f;
        // A turn about y. Only elements that differ from the identity are set, here and in the
        // matrices below, so the default matrix has to be the identity.
        cameraToWorld.data[0] = std::cos(angle);
        cameraToWorld.data[2] = -std::sin(angle);
        cameraToWorld.data[8] = std::sin(angle);
        cameraToWorld.data[10] = std::cos(angle);
        cameraToWorld.data[12] = 1.0f;
        cameraToWorld.data[13] = 0.5f;
        cameraToWorld.data[14] = 9.0f;
        draw.viewMatrixInverse = cameraToWorld;
        Matrix4x4f::InvertFull(cameraToWorld, draw.viewMatrix);
        draw.simulationToWorld.data[12] = 0.25f;
        draw.simulationToWorld.data[0] = std::cos(0.2f);
        draw.simulationToWorld.data[1] = std::sin(0.2f);
        draw.simulationToWorld.data[4] = -std::sin(0.2f);
        draw.simulationToWorld.data[5] = std::cos(0.2f);
        // Needs the inverted view and the finished simulation matrix; the depth row below is read
        // from this product in turn.
        Matrix4x4f::Multiply(draw.viewMatrix, draw.simulationToWorld, draw.simulationToView);
        draw.rotationMatrix.data[5] = std::cos(0.4f);
        draw.rotationMatrix.data[6] = std::sin(0.4f);
        draw.rotationMatrix.data[9] = -std::sin(0.4f);
        draw.rotationMatrix.data[10] = std::cos(0.4f);
        // Row 2 of the matrix, which is elements 2, 6, 10 and 14 in column storage. Its dot
        // product with a position gives the camera-space z.
        for (int column = 0; column < 4; ++column)
            draw.viewDepthRow[column] = draw.simulationToView.data[column * 4 + 2];
        // Negative to match the negative depth in front of this camera, so that the resulting size
        // limits are positive.
        draw.minSizePerspective = -0.01f;
        draw.maxSizePerspective = -0.06f;
        draw.cameraVelocity = Vector3f(0.3f, -0.1f, 0.2f);
        // Three different factors, so a kernel that did not cross y and z would show in the
        // comparison.
        draw.systemScale = Vector3f(1.0f, 1.5f, 0.75f);
        draw.drawFlags = 2u | (2u << ParticleDrawFlags::TilesYShift);
        // The share is handed back through the parameter because the caller has to release it,
        // once for each call of Prepare.
        share = system.TakeRenderShare();
        draw.share = share;
        const ParticleData& data = system.GetData();
        GeometryScratch::Init(scratch, data.ParticleCount(), true, data.hasSize3D,
                              settings.sortMode != ParticleRenderSettings::Unsorted);
        // Comes last because it reads the settings, tile counts and share set above. It fills the
        // scratch arrays, and the sheet and flip flags appear on the draw only after it.
        ParticleFrameData::PrepareVertexStreams(share, scratch, data, draw);
    }

    static std::vector<uint32_t> Written(Kernel kernel, const ParticleDrawData& draw, const GeometryScratch& scratch,
                                         const ParticleData& data, uint32_t vertexCount)
    {
        // Sixteen extra words with a marker value follow the vertices, so a test can tell
        // untouched memory from written memory.
        std::vector<uint32_t> words(size_t(vertexCount) * draw.renderSettings.vertexStride / 4 + 16, 0xDEADBEEFu);
        ParticleBillboard::Write(kernel, draw, words.data(), vertexCount, scratch, data);
        return words;
    }
};

// Equal bits pass at once, which serves words that are not floats. Otherwise the tolerance is
// absolute up to magnitude 1 and relative above it: 1e-5 for 0.5, but 2e-3 for 200. A NaN passes
// only against identical bits.
bool Close(uint32_t a, uint32_t b)
{
    if (a == b)
        return true;
    float x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return std::fabs(x - y) <= 1.0e-5f * std::fmax(1.0f, std::fabs(y));
}

// A NaN's sign and payload follow the order the compiler gives an addition's operands, which
// neither form fixes; any NaN stands for the other.
bool IsNaN(uint32_t word) { return (word & 0x7F800000u) == 0x7F800000u && (word & 0x007FFFFFu) != 0; }

// Adds the bytes of each stream whose bit is set. Mask 27 has bits 0, 1, 3 and 4, so 12 + 12 + 4 +
// 8 = 36 bytes, or 9 words, the layout most tests below use.
uint16_t StrideOf(uint32_t mask)
{
    const uint8_t bytes[14] = {12, 12, 16, 4, 8, 16, 16, 12, 12, 12, 8, 16, 16, 16};
    uint16_t stride = 0;
    for (int bit = 0; bit < 14; ++bit)
        stride = uint16_t(stride + ((mask >> bit) & 1u ? bytes[bit] : 0));
    return stride;
}

// The settings of a case's kernel in the layout of mask.
ParticleRenderSettings SettingsOf(const KernelCase& c, uint32_t mask, uint16_t sortMode)
{
    ParticleRenderSettings settings;
    settings.renderMode = c.mode;
    settings.renderAlignment = c.alignment;
    settings.sortMode = sortMode;
    settings.normalDirection = 0.6f;
    settings.cameraVelocityScale = 0.5f;
    settings.velocityScale = 0.2f;
    settings.lengthScale = 1.5f;
    // All three pivot components differ, so a mix-up of axes shows. Cases that are not general
    // need exactly zero, since their kernels leave the pivot out.
    settings.pivot = c.general ? Vector3f(0.1f, -0.2f, 0.3f) : Vector3f(0.0f, 0.0f, 0.0f);
    settings.appliedStreamMask = mask;
    settings.vertexStride = StrideOf(mask);
    return settings;
}

TEST_F(ParticleBillboardTest, EveryKernelMatchesTheScalarReferenceInEveryLayout)
{
    ParticleSystem* angles = MakeScene(false);
    ParticleSystem* eulers = MakeScene(true);
    for (const KernelCase& c : AllKernels)
        for (uint32_t mask : {27u, 0x3fffu, 0x1Fu | ParticleVertexStream::Tangent}) {
            ParticleSystem& system = c.euler ? *eulers : *angles;
            const ParticleRenderSettings settings = SettingsOf(c, mask, ParticleRenderSettings::Unsorted);
            ParticleDrawData draw;
            GeometryScratch scratch;
            ParticleRenderShare share;
            Prepare(system, settings, draw, scratch, share);
            // Without these flags the texture coordinates would be the plain corners, and the
            // sheet and flip branches would pass untested.
            ASSERT_NE(draw.drawFlags & ParticleDrawFlags::SheetFrames, 0u);
            ASSERT_NE(draw.drawFlags & ParticleDrawFlags::Flips, 0u);
            const std::vector<uint32_t> expected = Reference(c, draw, scratch, system.GetData());
            // Eight lanes of four corners make 32 vertices: seven particles and one padding lane.
            const std::vector<uint32_t> written = Written(c.kernel, draw, scratch, system.GetData(), 32);
            ASSERT_EQ(expected.size(), size_t(32) * settings.vertexStride / 4);
            for (size_t word = 0; word < expected.size(); ++word)
                ASSERT_TRUE(Close(written[word], expected[word]))
                    << "kernel " << int(c.kernel) << " mask " << mask << " word " << word << " (vertex "
                    << word * 4 / settings.vertexStride << ")";
            // Nothing past the 32 vertices of two groups.
            EXPECT_EQ(written[expected.size()], 0xDEADBEEFu);
            // Scratch and share are acquired anew for each layout, so both are given back inside
            // the loop.
            scratch.Free();
            ReleaseParticleRenderShare(share);
        }
}

// The four-lane groups against the same formulas run one particle at a time, bit for bit,
// sorted and not, over a store with the cases that take the formulas' other branches: a
// zero-sized particle, one whose size is not a number, one on the camera (the facing kernels'
// fallback axes), one at rest (the stretched quad collapses), one turned beyond the four-lane
// polynomial's range, and one past its life; into an output on a 16-byte boundary and one word
// past it.
TEST_F(ParticleBillboardTest, EveryKernelInGroupsEqualsItsOneAtATimeFormBitForBit)
{
    ParticleSystem* systems[2] = {MakeScene(false), MakeScene(true)};
    for (ParticleSystem* system : systems) {
        ParticleData& data = system->GetData();
        data.size[0].Floats()[1] = 0.0f;
        // The size is the same for both axes here, so the clamp sees NaN twice and must still
        // treat both forms alike.
        data.size[0].Floats()[6] = std::nanf("");
        // The camera stands at (1, 0.5, 9) in the world; the system is turned 0.2 about z and
        // moved 0.25 along x.
        const float c = std::cos(0.2f), s = std::sin(0.2f);
        // Undoes the system's placement: subtracting the shift leaves (0.75, 0.5, 9), and turning
        // that by -0.2 about z gives the local position that lands on the camera.
        data.position[0].Floats()[2] = c * 0.75f + s * 0.5f;
        data.position[1].Floats()[2] = c * 0.5f - s * 0.75f;
        data.position[2].Floats()[2] = 9.0f;
        for (int axis = 0; axis < 3; ++axis) {
            // Both velocities must be zero, since the kernels add them.
            data.velocity[axis].Floats()[3] = 0.0f;
            data.animatedVelocity[axis].Floats()[3] = 0.0f;
        }
        data.rotation[2].Floats()[4] = 1.0e5f;
    }
    for (const KernelCase& c : AllKernels)
        for (uint32_t mask : {27u, 0x3fffu, 0x1Fu | ParticleVertexStream::Tangent})
            for (uint16_t sortMode : {ParticleRenderSettings::Unsorted, ParticleRenderSettings::ByDepth}) {
                if (mask == 27u && (c.kernel == Kernel::Centred2D || c.kernel == Kernel::Centred2DShared))
                    continue;  // the polynomial sine: matched within 1e-5 above
                ParticleSystem& system = *systems[c.euler ? 1 : 0];
                const ParticleRenderSettings settings = SettingsOf(c, mask, sortMode);
                ParticleDrawData draw;
                GeometryScratch scratch;
                ParticleRenderShare share;
                Prepare(system, settings, draw, scratch, share);
                // At a 16-byte boundary the blocks are streamed, one word past it they are stored plainly.
                for (size_t offset : {size_t(0), size_t(1)}) {
                    const size_t words = size_t(32) * settings.vertexStride / 4 + 16;
                    std::vector<uint32_t> grouped(words + offset, 0xDEADBEEFu), single(words + offset, 0xDEADBEEFu);
                    // If the vector's storage did not start on a 16-byte boundary, offset 0 would
                    // not be the aligned case and the test would cover one path twice.
                    ASSERT_EQ(reinterpret_cast<uintptr_t>(grouped.data()) % 16, 0u);
                    ParticleBillboard::Write(c.kernel, draw, grouped.data() + offset, 32, scratch, system.GetData());
                    ParticleBillboard::WriteOneAtATime(c.kernel, draw, single.data() + offset, 32, scratch,
                                                       system.GetData());
                    // The whole buffer is compared, with the skipped first word and the markers at
                    // the end, so a stray write by one form alone is found too.
                    for (size_t word = 0; word < grouped.size(); ++word)
                        ASSERT_TRUE(grouped[word] == single[word] || (IsNaN(grouped[word]) && IsNaN(single[word])))
                            << "kernel " << int(c.kernel) << " mask " << mask << " sort " << sortMode << " offset "
                            << offset << " word " << word << " (vertex " << word * 4 / settings.vertexStride << ")";
                }
                scratch.Free();
                ReleaseParticleRenderShare(share);
            }
}

TEST_F(ParticleBillboardTest, SortedPaddingLanesCopyTheLastSortedParticle)
{
    ParticleSystem* system = MakeScene(false);
    // Leaves five particles, so the second group holds one real lane and three padding lanes.
    system->GetData().Resize(5);
    ParticleRenderSettings settings;
    settings.sortMode = ParticleRenderSettings::ByDepth;
    settings.appliedStreamMask = 27;
    settings.vertexStride = 36;
    ParticleDrawData draw;
    GeometryScratch scratch;
    ParticleRenderShare share;
    Prepare(*system, settings, draw, scratch, share);
    const std::vector<uint32_t> written = Written(Kernel::Centred2D, draw, scratch, system->GetData(), 32);
    // Lanes 5, 6 and 7 repeat lane 4's quad (the last sorted particle).
    for (uint32_t lane = 5; lane < 8; ++lane)
        for (uint32_t word = 0; word < 36; ++word)
            EXPECT_EQ(written[lane * 36 + word], written[4 * 36 + word]) << lane;
    // A quad takes 4 vertices of 9 words, so word 8 * 36 is the first after two groups and must
    // still hold the marker.
    EXPECT_EQ(written[8 * 36], 0xDEADBEEFu);
    // Room for one group only: the second is not written.
    const std::vector<uint32_t> shortOutput = Written(Kernel::Centred2D, draw, scratch, system->GetData(), 16);
    EXPECT_EQ(shortOutput[4 * 36], 0xDEADBEEFu);
    scratch.Free();
    ReleaseParticleRenderShare(share);
}

TEST_F(ParticleBillboardTest, TheChoosersPickTheFamilyAlignmentAndSharedRotation)
{
    ParticleSystem* system = MakeScene(false);
    ParticleDrawData draw;
    const ParticleData& data = system->GetData();
    struct Case {
        Vector3f pivot;
        int32_t alignment;
        uint32_t flags;
        uint16_t mode;
        Kernel expected;
    };
    const float edge = 0.0009765625f;  // 2^-10: squared exactly the threshold
    // The first two pivots lie on either side of the threshold: 2^-10 squared is about 9.5e-7 and
    // does not exceed it, while 0.001 squared is 1e-6 and does. The facing cases show that
    // alignment 3 outranks a shared rotation, and mode 4 that an unknown mode selects no kernel.
    for (const Case& c : {Case{{edge, 0, 0}, 0, 0, 0, Kernel::Centred2D},
                          Case{{0.001f, 0, 0}, 0, 0, 0, Kernel::General2D},
                          Case{{0, 0, 0}, 3, 0, 0, Kernel::Facing2D},
                          Case{{0, 0, 0}, 0, ParticleDrawFlags::SharedRotation, 0, Kernel::Centred2DShared},
                          Case{{0, 0, 0}, 3, ParticleDrawFlags::SharedRotation, 0, Kernel::Facing2D},
                          Case{{0, 0, 0}, 0, 0, 1, Kernel::StretchedCentred},
                          Case{{1, 0, 0}, 0, 0, 2, Kernel::HorizontalGeneral},
                          Case{{0, 0, 0}, 0, 0, 2, Kernel::FixedAxesCentred},
                          Case{{0, 0, 0}, 0, 0, 4, Kernel::None}}) {
        draw.renderSettings.pivot = c.pivot;
        draw.renderSettings.renderAlignment = c.alignment;
        draw.renderSettings.renderMode = c.mode;
        draw.drawFlags = c.flags;
        EXPECT_EQ(ParticleBillboard::Select(draw, data), c.expected) << c.pivot.x << " " << c.alignment;
    }
    // Sizes per axis are enough to leave the centred family, even for a draw with default
    // settings.
    system->GetData().EnableSize3D();
    draw = ParticleDrawData{};
    EXPECT_EQ(ParticleBillboard::Select(draw, system->GetData()), Kernel::General2D);
}

TEST_F(ParticleBillboardTest, SharedRotationWithSortingTakesStoreIndexZero)
{
    ParticleSystem* system = MakeScene(false);
    ParticleData& data = system->GetData();
    ParticleRenderSettings settings;
    settings.sortMode = ParticleRenderSettings::ByDepth;
    settings.appliedStreamMask = 27;
    settings.vertexStride = 36;
    ParticleDrawData draw;
    GeometryScratch scratch;
    ParticleRenderShare share;
    Prepare(*system, settings, draw, scratch, share);
    // Store index 0 is not drawn first.
    ASSERT_NE(scratch.sortEntries[0].index, 0u);
    const std::vector<uint32_t> shared = Written(Kernel::Centred2DShared, draw, scratch, data, 32);
    // Giving every particle the angle of index 0 makes the per-particle kernel draw what the
    // shared one should have drawn. The prepared draw and scratch stay valid, because the angles
    // are read from the store at write time.
    const float z0 = data.rotation[2].Floats()[0];
    for (uint32_t i = 0; i < 8; ++i)
        data.rotation[2].Floats()[i] = z0;
    const std::vector<uint32_t> perParticle = Written(Kernel::Centred2D, draw, scratch, data, 32);
    for (size_t word = 0; word < 32 * 9; ++word)
        ASSERT_TRUE(Close(shared[word], perParticle[word])) << word;
    scratch.Free();
    ReleaseParticleRenderShare(share);
}

TEST_F(ParticleBillboardTest, DeadAndUnlimitedParticlesCollapseOntoTheirPivotPoint)
{
    ParticleSystem* system = MakeScene(false);
    ParticleRenderSettings settings;
    // Only x is offset, so the dead quad keeps a displacement while its corners coincide.
    settings.pivot = Vector3f(0.5f, 0.0f, 0.0f);
    settings.appliedStreamMask = 27;
    settings.vertexStride = 36;
    ParticleDrawData draw;
    GeometryScratch scratch;
    ParticleRenderShare share;
    Prepare(*system, settings, draw, scratch, share);
    std::vector<uint32_t> written = Written(Kernel::General2D, draw, scratch, system->GetData(), 32);
    // Particle 5 is at the end of its life: its corners coincide, off the centre by the pivot.
    auto corner = [&](const std::vector<uint32_t>& words, uint32_t particle, uint32_t c, int axis) {
        float value;
        std::memcpy(&value, &words[(particle * 4 + c) * 9 + uint32_t(axis)], 4);
        return value;
    };
    for (uint32_t c = 1; c < 4; ++c)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(corner(written, 5, c, axis), corner(written, 5, 0, axis));
    // Minimum and maximum 0 under a perspective camera: every quad collapses.
    draw.minSizePerspective = -0.0f;
    draw.maxSizePerspective = -0.0f;
    written = Written(Kernel::Centred2D, draw, scratch, system->GetData(), 32);
    for (uint32_t particle = 0; particle < 8; ++particle)
        for (uint32_t c = 1; c < 4; ++c)
            EXPECT_FLOAT_EQ(corner(written, particle, c, 0), corner(written, particle, 0, 0));
    scratch.Free();
    ReleaseParticleRenderShare(share);
}

TEST_F(ParticleBillboardTest, WorldAlignmentScalesTheAxesZByTheSystemY)
{
    ParticleSystem* system = MakeScene(false);
    ParticleRenderSettings settings;
    settings.renderAlignment = ParticleRenderSettings::WorldAlignment;
    settings.appliedStreamMask = 27;
    settings.vertexStride = 36;
    ParticleDrawData draw;
    GeometryScratch scratch;
    ParticleRenderShare share;
    Prepare(*system, settings, draw, scratch, share);
    ParticleData& data = system->GetData();
    // With no rotation the quad's right and up axes are the world axes, so each scale factor acts
    // on a single known component.
    for (uint32_t i = 0; i < 8; ++i)
        data.rotation[2].Floats()[i] = 0.0f;
    // Replaces the scale set by Prepare, to have a neutral drawing to compare with.
    draw.systemScale = Vector3f(1.0f, 1.0f, 1.0f);
    const std::vector<uint32_t> plain = Written(Kernel::Centred2D, draw, scratch, data, 32);
    draw.systemScale = Vector3f(1.0f, 2.0f, 1.0f);
    const std::vector<uint32_t> scaled = Written(Kernel::Centred2D, draw, scratch, data, 32);
    // World axes: right (1, 0, 0) and up (0, 1, 0); the y scale doubles z components (none
    // here), so the quads keep their shape; the z scale would move the up axis' y.
    for (size_t word = 0; word < plain.size(); ++word)
        EXPECT_TRUE(Close(plain[word], scaled[word])) << word;
    draw.systemScale = Vector3f(1.0f, 1.0f, 2.0f);
    const std::vector<uint32_t> byZ = Written(Kernel::Centred2D, draw, scratch, data, 32);
    float a, b;
    std::memcpy(&a, &plain[1], 4);  // corner 0's y
    std::memcpy(&b, &byZ[1], 4);
    // The y of particle 0's centre in the world. The z term is left out because the system is
    // turned about z only, which makes that matrix element 0.
    const float centreY = draw.simulationToWorld.data[1] * data.position[0].Floats()[0] +
              draw.simulationToWorld.data[5] * data.position[1].Floats()[0] + draw.simulationToWorld.data[13];
    // Only the offset from the centre doubles, not the position: an edge 0.1 above the centre
    // moves to 0.2 above it.
    EXPECT_NEAR(b - centreY, 2.0f * (a - centreY), 1e-5f);
    scratch.Free();
    ReleaseParticleRenderShare(share);
}

TEST_F(ParticleBillboardTest, StretchedQuadsCollapseAtRestAndTrailTheMovingCamera)
{
    ParticleSystem* system = MakeScene(false);
    ParticleData& data = system->GetData();
    // Clears the padding lane and the animated velocity too, so the camera's motion is the only
    // source of stretch.
    for (uint32_t i = 0; i < 8; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            data.velocity[axis].Floats()[i] = 0.0f;
            data.animatedVelocity[axis].Floats()[i] = 0.0f;
        }
    ParticleRenderSettings settings;
    settings.renderMode = ParticleRenderSettings::StretchedBillboard;
    settings.cameraVelocityScale = 1.0f;
    settings.velocityScale = 0.5f;
    settings.appliedStreamMask = 27;
    settings.vertexStride = 36;
    ParticleDrawData draw;
    GeometryScratch scratch;
    ParticleRenderShare share;
    Prepare(*system, settings, draw, scratch, share);
    // A scale of 1 removes the x scale from the camera velocity and from the length term, so the
    // expected tail below can leave it out.
    draw.systemScale = Vector3f(1.0f, 1.0f, 1.0f);
    auto corner = [](const std::vector<uint32_t>& words, uint32_t c, int axis) {
        float value;
        std::memcpy(&value, &words[c * 9 + uint32_t(axis)], 4);
        return value;
    };
    // With camera and particles at rest there is neither a direction nor a side, so all four
    // corners have to land on the particle's position.
    draw.cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    std::vector<uint32_t> written = Written(Kernel::StretchedCentred, draw, scratch, data, 32);
    const R3 head = ApplyPoint(draw.simulationToWorld, R3{data.position[0].Floats()[0], data.position[1].Floats()[0],
                                                           data.position[2].Floats()[0]});
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(corner(written, c, 0), head.x, 1e-5f);
        EXPECT_NEAR(corner(written, c, 1), head.y, 1e-5f);
        EXPECT_NEAR(corner(written, c, 2), head.z, 1e-5f);
    }
    // A camera moving along its x: the tail (corners 1 and 2) lies at head + f x camVel, in
    // camera space, with f = sizeY x lengthScale / |camVel| + velocityScale.
    draw.cameraVelocity = Vector3f(2.0f, 0.0f, 0.0f);
    written = Written(Kernel::StretchedCentred, draw, scratch, data, 32);
    // The two tail corners lie half a width to either side, so their mean cancels the width and
    // leaves the tail point.
    const R3 tailMid{0.5f * (corner(written, 1, 0) + corner(written, 2, 0)),
                     0.5f * (corner(written, 1, 1) + corner(written, 2, 1)),
                     0.5f * (corner(written, 1, 2) + corner(written, 2, 2))};
    // The camera moves at speed 2, hence the division by 2. The particle's relative velocity is
    // the negated camera velocity, and the tail trails opposite to it, so the offset from the head
    // points along the camera's motion.
    const float f = scratch.sizesY[0] * settings.lengthScale / 2.0f + settings.velocityScale;
    // The offset is known in camera space, so the inverse view matrix's linear part turns it into
    // the world.
    const R3 expected = head + f * Apply3(draw.viewMatrixInverse, R3{2.0f, 0.0f, 0.0f});
    EXPECT_NEAR(tailMid.x, expected.x, 1e-5f);
    EXPECT_NEAR(tailMid.y, expected.y, 1e-5f);
    EXPECT_NEAR(tailMid.z, expected.z, 1e-5f);
    scratch.Free();
    ReleaseParticleRenderShare(share);
}

TEST_F(ParticleBillboardTest, FlipTablesTheSheetsLastFrameAndTheOneAngleRotationChannel)
{
    ParticleSystem* system = MakeScene(false);
    ParticleRenderSettings settings;
    // Gives 12 words per vertex: position at 0 to 2, the first texture set at 3 and 4, the second
    // at 5 to 8 and the rotation at 9 to 11.
    settings.appliedStreamMask = ParticleVertexStream::Position | ParticleVertexStream::UV0 |
                                 ParticleVertexStream::UV1 | ParticleVertexStream::Rotation;
    settings.vertexStride = StrideOf(settings.appliedStreamMask);
    ParticleDrawData draw;
    GeometryScratch scratch;
    ParticleRenderShare share;
    Prepare(*system, settings, draw, scratch, share);
    const uint32_t stride = settings.vertexStride / 4;  // 3 + 2 + 4 + 3 words
    auto word = [&](const std::vector<uint32_t>& words, uint32_t vertex, uint32_t at) {
        float value;
        std::memcpy(&value, &words[vertex * stride + at], 4);
        return value;
    };
    // Both flips at share 1: every quad's texture turned by half a turn: corner 0 takes
    // block 2 (u 1, v 0) without a sheet.
    draw.drawFlags &= ~ParticleDrawFlags::SheetFrames;
    // Written to the system's sheet after Prepare; the draw's share has to refer to the same sheet
    // for the change to reach the kernel.
    system->spriteFrame->flipU = 1.0f;
    system->spriteFrame->flipV = 1.0f;
    std::vector<uint32_t> written = Written(Kernel::Centred2D, draw, scratch, system->GetData(), 32);
    EXPECT_EQ(word(written, 0, 3), 1.0f);
    EXPECT_EQ(word(written, 0, 4), 0.0f);
    system->spriteFrame->flipV = 0.0f;
    written = Written(Kernel::Centred2D, draw, scratch, system->GetData(), 32);
    EXPECT_EQ(word(written, 0, 3), 1.0f);  // flipU only: block 1 (1, 1)
    EXPECT_EQ(word(written, 0, 4), 1.0f);
    // The one-angle rotation channel: (z, z, z).
    const float z = system->GetData().rotation[2].Floats()[0];
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(word(written, 0, 9 + k), z);
    // The sheet's last frame (position just below 1 of a 2 x 2 sheet): UV1 lies a row below.
    draw.drawFlags |= ParticleDrawFlags::SheetFrames;
    system->spriteFrame->flipU = 0.0f;
    // Overwrites the prepared frames. On four tiles 0.9 is position 3.6, whose following frame
    // would be the fifth tile, at v from -0.5 to 0.
    for (uint32_t i = 0; i < 8; ++i)
        scratch.sheetFrames[i] = 0.9f;
    written = Written(Kernel::Centred2D, draw, scratch, system->GetData(), 32);
    for (uint32_t c = 0; c < 4; ++c) {
        // Word 6 is the v of the second texture set. A kernel that wrapped back to the first frame
        // would give 0.5 to 1 here.
        EXPECT_GE(word(written, c, 6), -0.5f);
        EXPECT_LE(word(written, c, 6), 0.0f);
    }
    scratch.Free();
    ReleaseParticleRenderShare(share);
}

}  // namespace
