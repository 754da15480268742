/*
 * Fits the device's stereo state to one blit's destination and undoes that when the scope ends.
 * The constructor compares what the destination needs with the mode the device is in and changes
 * mode and keyword together, so shaders and device agree. LoadOrthoMatrices comes next, then
 * SelectEye before each eye's draws; the destructor closes the per-eye rendering that
 * LoadOrthoMatrices opened.
 */
#include "render/effects/blit_stereo_scope.h"

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "math/matrix4x4.h"
#include "render/effects/viewport_operations.h"

namespace {

// The eye selection of the device: bit 0 the first eye, bit 1 the second.
constexpr uint32_t BothEyesSelected = 3;

void SetSinglePassKeyword(GlobalShaderProperties& globals, bool on)
{
    if (on)
        globals.keywords.Enable(SinglePassStereoKeyword);
    else
        globals.keywords.Disable(SinglePassStereoKeyword);
}

}  // namespace

BlitStereoScope::BlitStereoScope(GraphicsDevice& device, GlobalShaderProperties& globals,
                                 const RenderTexture* destination)
    : device(device), globals(globals), previousMode(device.GetStereoRenderingMode())
{
    stereo = destination != nullptr && destination->stereoEyeMode == StereoEyeModeBothEyes;
    // Any non-zero mode counts as stereo: a both-eyes destination on a device already in mode 2
    // changes nothing, while a plain one there switches to 0.
    if (stereo != (previousMode != 0)) {
        changedMode = true;
        device.SetStereoRenderingMode(stereo ? GetGraphicsCaps().singlePassStereoMode : 0);
        SetSinglePassKeyword(globals, stereo);
    }
}

BlitStereoScope::~BlitStereoScope()
{
    // Ends what LoadOrthoMatrices began and selects both eyes again, before the mode itself goes
    // back.
    if (stereo) {
        device.EndPerEyeRendering();
        device.SetStereoEyeMask(BothEyesSelected);
    }
    if (changedMode) {
        device.SetStereoRenderingMode(previousMode);
        SetSinglePassKeyword(globals, previousMode != 0);
    }
}

int32_t BlitStereoScope::GetStereoMode() const { return device.GetStereoRenderingMode(); }

void BlitStereoScope::LoadOrthoMatrices()
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, OrthoNear, OrthoFar);
    const Matrix4x4f identity;
    if (!stereo) {
        // The world matrix a scene draw left would move the quad off the target.
        device.SetWorldMatrix(identity);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(identity);
        return;
    }
    device.BeginPerEyeRendering();
    device.SetWorldMatrix(identity);
    for (const int32_t eye : {StereoEye::First, StereoEye::Second}) {
        device.SetStereoMatrix(eye, StereoMatrixKind::DeviceProjection, projection);
        device.SetStereoMatrix(eye, StereoMatrixKind::View, identity);
    }
}

void BlitStereoScope::SelectEye(int32_t index)
{
    // Index 0 gives mask 1 and index 1 gives mask 2, so one eye is drawn at a time.
    if (stereo)
        device.SetStereoEyeMask(1u << (index & 1));
}
