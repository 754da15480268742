// Screen-space shadow decisions.

#include "render/shadows/screen_space_shadow_choice.h"

#include "graphics/graphics_device_types.h"

namespace {

constexpr int32_t AllShadows = 2;

}  // namespace

bool CanCollectScreenSpaceShadows(const ScreenSpaceShadowInputs& inputs)
{
    return inputs.capsShadows != 0 && inputs.capsScreenSpaceShadows != 0 && inputs.capsShadowShaderLevel != 0;
}

bool UsesScreenSpaceShadows(const ScreenSpaceShadowInputs& inputs, bool requirePositiveDistance)
{
    return inputs.screenSpaceShadows != 0 && CanCollectScreenSpaceShadows(inputs) && inputs.qualityShadows != 0 &&
           (!requirePositiveDistance || inputs.qualityShadowDistance > 0.0f);
}

bool UsesSoftScreenSpaceShadows(const ScreenSpaceShadowInputs& inputs)
{
    return inputs.screenSpaceShadows != 0 && inputs.screenSpaceFiltering != 0 && inputs.capsBlocksSoftShadows == 0 &&
           inputs.qualityShadows >= AllShadows && inputs.qualityShadowDistance > 0.0f;
}

bool IsPerspectiveProjection(bool orthographic, const Matrix4x4f& projection)
{
    const float* m = projection.data;
    const bool affine = m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
    return !orthographic && !affine;
}

ScreenSpaceShadowPass ChooseScreenSpaceShadowPass(bool soft, bool perspective, bool hasSoftPerspectivePass)
{
    if (soft)
        return perspective && hasSoftPerspectivePass ? ScreenSpaceShadowPass::SoftPerspective
                                                     : ScreenSpaceShadowPass::Soft;
    return perspective ? ScreenSpaceShadowPass::HardPerspective : ScreenSpaceShadowPass::Hard;
}

void ScreenSpaceQuadUvRange(int32_t eye, int32_t stereoMode, float& uOffset, float& uScale)
{
    if (stereoMode == SideBySideStereoMode) {
        uOffset = eye == 0 ? 0.0f : 0.5f;
        uScale = 0.5f;
    } else {
        uOffset = 0.0f;
        uScale = 1.0f;
    }
}
