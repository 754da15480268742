/*
 * Completes a draw record and its scratch streams before vertices are written.
 * PrepareVertexStreams works from the matrices, camera velocity and tile counts already in the
 * record, so the camera setup has to run first; it then derives the sort order, module render
 * data, sheet reciprocals, axes, normal bend and flags. SharesOneRotation checks the module
 * settings before it scans the rotation streams, and its answer is the last flag added.
 */
#include "modules/particles/render/particle_frame_data.h"

#include <cmath>

#include "modules/particles/particle_data.h"
#include "modules/particles/particle_render_data.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_sort.h"

namespace {

// Applies the upper 3x3 of a column-major matrix: translation is ignored, while any scale stays in
// the result.
Vector3f Rotate(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.data[0] * v.x + m.data[4] * v.y + m.data[8] * v.z,
                    m.data[1] * v.x + m.data[5] * v.y + m.data[9] * v.z,
                    m.data[2] * v.x + m.data[6] * v.y + m.data[10] * v.z);
}

// A length of SmallLength or less, or one that is not a number, fails the comparison and gives the
// zero vector, so the cross product of parallel axes causes no division by zero.
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > ParticleFrameData::SmallLength ? v * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
}

// The loop starts at element 0 on purpose of NaN: it differs from itself, so the stream counts as
// not uniform. values[0] is read at once, so padded must be at least 1.
bool StreamIsUniform(const float* values, uint32_t padded)
{
    const float first = values[0];
    for (uint32_t at = 0; at < padded; ++at)
        if (values[at] != first)
            return false;
    return true;
}

}  // namespace

bool ParticleFrameData::SharesOneRotation(const ParticleRenderShare& modules, const ParticleData& data)
{
    bool shared = true;
    if (modules.initial != nullptr && modules.initial->IsEnabled()) {
        const InitialModule& initial = *modules.initial;
        shared = initial.rotationZ.mode == MinMaxCurve::Constant &&
                 (initial.rotationPerAxis == 0 ||
                  (initial.rotationX.mode == MinMaxCurve::Constant && initial.rotationY.mode == MinMaxCurve::Constant));
    }
    if (modules.angularVelocityByAge != nullptr && modules.angularVelocityByAge->IsEnabled())
        shared = false;
    if (modules.angularVelocityBySpeed != nullptr && modules.angularVelocityBySpeed->IsEnabled())
        shared = false;
    // Rounds up to whole groups of four: 5 particles scan 8 lanes, so a differing value in a
    // padding lane also gives false. With no particles the module settings alone decide.
    const uint32_t padded = (data.ParticleCount() + 3) & ~3u;
    if (!shared || padded == 0)
        return shared;
    const int firstAxis = data.hasRotation3D ? 0 : 2;
    for (int axis = firstAxis; axis < 3 && shared; ++axis)
        shared = StreamIsUniform(data.rotation[axis].Floats(), padded);
    return shared;
}

// Run it once per setup of the record: the camera velocity is turned into view space in place, so
// a second run would rotate it again.
void ParticleFrameData::PrepareVertexStreams(const ParticleRenderShare& modules, GeometryScratch& scratch,
                                             const ParticleData& data, ParticleDrawData& draw)
{
    const ParticleRenderSettings& settings = draw.renderSettings;
    draw.cameraVelocity = Rotate(draw.viewMatrix, draw.cameraVelocity);

    if (settings.sortMode != ParticleRenderSettings::Unsorted && scratch.sortEntries != nullptr) {
        Matrix4x4f viewToSimulation;
        // A matrix that cannot be inverted becomes identity, so the sort still gets defined
        // values.
        if (!Matrix4x4f::InvertFull(draw.simulationToView, viewToSimulation))
            viewToSimulation.SetIdentity();
        ParticleSort::SortParticles(draw.simulationToView, viewToSimulation, data, settings.sortMode,
                                    scratch.sortEntries);
    }

    if (scratch.colors != nullptr) {
        ParticleRenderData renderData;
        renderData.colors = scratch.colors;
        renderData.sizeX = scratch.sizesX;
        renderData.sizeY = scratch.sizesY;
        renderData.sizeZ = scratch.sizesZ;
        renderData.sheetFrames = scratch.sheetFrames;
        ParticleSystem::PrepareRenderData(modules, renderData);
    }

    // Mended: a tile count of 0 (a multiple of 4096 cut to 12 bits) takes 1 for the
    // reciprocals, which would otherwise be infinite.
    const uint32_t tilesX = ParticleDrawFlags::TilesX(draw.drawFlags);
    const uint32_t tilesY = ParticleDrawFlags::TilesY(draw.drawFlags);
    draw.sheetTileCount = float(tilesX * tilesY);
    draw.sheetInvTilesX = 1.0f / float(tilesX > 1 ? tilesX : 1);
    draw.sheetInvTilesY = 1.0f / float(tilesY > 1 ? tilesY : 1);

    const Vector3f facing(Facing[0], Facing[1], Facing[2]);
    Vector3f right(AxisRight, 0.0f, 0.0f);
    Vector3f up(0.0f, 0.0f, AxisUp);
    if (settings.renderMode == ParticleRenderSettings::VerticalBillboard) {
        up = Vector3f(0.0f, AxisUp, 0.0f);
        const Vector3f w = Rotate(draw.viewMatrix, facing);
        const Vector3f c = Cross(up, w);
        right = UnitOrZero(c);
    }
    draw.billboardRight = Rotate(draw.viewMatrix, right);
    draw.billboardUp = Rotate(draw.viewMatrix, up);

    // Clears bits 24 to 30, which are worked out afresh below, and keeps the tile counts in bits 0
    // to 23 and SkipSystemScale in bit 31.
    uint32_t flags = draw.drawFlags & ~(0x7Fu << ParticleDrawFlags::UVChannelShift);
    const ParticleTextureSheet* sheet = modules.spriteFrame;
    const uint32_t uvChannels = sheet != nullptr ? uint32_t(sheet->uvChannelMask) & 0xFu : 0u;
    flags |= uvChannels << ParticleDrawFlags::UVChannelShift;
    if (uvChannels != 0) {
        if (scratch.sheetFrames != nullptr)
            flags |= ParticleDrawFlags::SheetFrames;
        if (sheet->IsEnabled() && (sheet->flipU > 0.0f || sheet->flipV > 0.0f))
            flags |= ParticleDrawFlags::Flips;
    }

    // Sine scales the bend direction and cosine the factor. A normalDirection of 0 gives a zero
    // direction and the full factor; 1 gives a quarter turn, so the direction keeps its length and
    // the factor is about 0.
    const float angle = settings.normalDirection * BendAngleA1 * BendAngleA2;
    const float factor = settings.renderMode == ParticleRenderSettings::Billboard ? BendFactorFacing : BendFactorOther;
    Vector3f direction = facing;
    if (settings.renderMode == ParticleRenderSettings::HorizontalBillboard ||
        settings.renderMode == ParticleRenderSettings::VerticalBillboard)
        direction = Rotate(draw.viewMatrix, UnitOrZero(Cross(draw.billboardRight, draw.billboardUp)));
    draw.normalBendDirection = Rotate(draw.viewMatrixInverse, direction * std::sin(angle));
    draw.normalBendFactor = std::cos(angle) * factor;

    if (SharesOneRotation(modules, data))
        flags |= ParticleDrawFlags::SharedRotation;
    draw.drawFlags = flags;
}
