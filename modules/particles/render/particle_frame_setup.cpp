// The camera-dependent part of a particle renderer's draw record, on the main thread before
// its job is scheduled.

#include <cmath>
#include <cstring>

#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_frame_data.h"
#include "modules/particles/render/particle_renderer.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"

namespace {

// An exponent field of all ones means infinity or NaN. 1.0f has the bits 0x3F800000 and passes;
// infinity is 0x7F800000 and fails. The memcpy reads the bits without breaking aliasing rules.
bool IsFinite(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) != 0x7F800000u;
}

}  // namespace

void ParticleRenderer::SetupFrameData(ParticleSystem& system, const Camera& camera, const Matrix4x4f& viewMatrix,
                                      float viewWidth, ParticleDrawData& draw)
{
    ParticleData& data = system.GetData();
    // This changes the store, so it has to happen here on the main thread, before jobs of several
    // cameras read the same store at once.
    if (settings.renderMode == ParticleRenderSettings::Meshes && !data.hasRotationAxis)
        data.EnableRotationAxis();

    const ParticleSystemState& state = system.GetState();
    const bool worldSpace = system.GetMain().IsWorldSpace();
    draw.simulationToWorld = worldSpace ? Matrix4x4f() : state.localToWorld;
    Transform* transform = GetRenderTransform();
    draw.rotationMatrix = Matrix4x4f();
    if (transform != nullptr)
        draw.rotationMatrix.SetTranslationRotation(Vector3f(0.0f, 0.0f, 0.0f), transform->GetRotation());

    Matrix4x4f depth;
    Matrix4x4f::Multiply(viewMatrix, draw.simulationToWorld, depth);
    // Takes the third row of the column-major product; its dot product with (x, y, z, 1) is the
    // view-space z of a simulation-space point.
    for (int column = 0; column < 4; ++column)
        draw.viewDepthRow[column] = depth.data[column * 4 + 2];

    draw.minSizePerspective = 0.0f;
    draw.maxSizePerspective = 0.0f;
    draw.minSizeOrthographic = 0.0f;
    draw.maxSizeOrthographic = 0.0f;
    if (camera.GetOrthographic()) {
        draw.minSizeOrthographic = settings.minParticleSize * viewWidth;
        draw.maxSizeOrthographic = settings.maxParticleSize * viewWidth;
        if (!IsFinite(draw.minSizeOrthographic))
            draw.minSizeOrthographic = 0.0f;
        if (!IsFinite(draw.maxSizeOrthographic))
            draw.maxSizeOrthographic = ParticleFrameData::LargeSize;
    } else {
        const float far = camera.GetFarClipPlane();
        // A limit per unit of distance, negative for a positive width and far plane: size 0.5,
        // width 100 and far 50 give -1. With a far plane of 0 the division yields infinity or NaN,
        // and both are replaced below.
        draw.minSizePerspective = settings.minParticleSize * -viewWidth / far;
        draw.maxSizePerspective = settings.maxParticleSize * -viewWidth / far;
        if (!IsFinite(draw.minSizePerspective))
            draw.minSizePerspective = 0.0f;
        if (!IsFinite(draw.maxSizePerspective))
            draw.maxSizePerspective = ParticleFrameData::LargeSize;
    }

    draw.viewMatrix = viewMatrix;
    if (!Matrix4x4f::InvertFull(viewMatrix, draw.viewMatrixInverse))
        draw.viewMatrixInverse.SetIdentity();
    Matrix4x4f::MultiplyAffine(viewMatrix, draw.simulationToWorld, draw.simulationToView);
    // Still in world space here; PrepareVertexStreams rotates it into view space later.
    draw.cameraVelocity = camera.GetVelocity();
    draw.systemScale = state.particleScale;

    int32_t tilesX = 1;
    int32_t tilesY = 1;
    system.GetSpriteFrameCounts(tilesX, tilesY);
    // Keeps the top byte and replaces the 24 tile bits: 4 by 2 tiles give 0x2004. Each count is
    // cut to 12 bits, so 4096 is stored as 0.
    draw.drawFlags = (draw.drawFlags & 0xFF000000u) | (uint32_t(tilesX) & ParticleDrawFlags::TileMask) |
                     ((uint32_t(tilesY) & ParticleDrawFlags::TileMask) << ParticleDrawFlags::TilesYShift);
}
