// The settings the shadow code reads.

#include "render/shadows/shadow_settings.h"

#include "graphics/graphics_caps.h"
#include "objects/build_configuration.h"
#include "runtime/quality_settings.h"

// Copies the current quality level, the build configuration and the graphics capabilities into
// small plain records for the shadow code. The Current functions read the engine's objects, while
// the Of functions only convert what they are given. CurrentScreenSpaceShadowInputs joins both
// kinds, feeding fresh records into ScreenSpaceShadowInputsOf. A missing source is no error: its
// record keeps the defaults from its declaration.
QualityShadowSettings CurrentQualityShadowSettings()
{
    QualityShadowSettings out;
    const QualitySettings* settings = QualitySettings::Get();
    const QualityLevel* level = settings != nullptr ? settings->CurrentLevel() : nullptr;
    if (level == nullptr)
        return out;
    out.shadows = level->shadowMode;
    out.resolution = level->shadowResolution;
    out.projection = level->shadowProjection;
    out.cascades = level->shadowCascades;
    out.distance = level->shadowDistance;
    out.cascadeSplit2 = level->shadowCascadeSplit2;
    out.cascadeSplits4 = level->shadowCascadeSplits4;
    return out;
}

ShadowSwitches CurrentShadowSwitches()
{
    ShadowSwitches out;
    const BuildConfiguration* configuration = BuildConfiguration::Get();
    // The defaults are all 1, so a missing configuration turns the switches on, whereas a missing
    // quality level turns shadows off.
    if (configuration == nullptr)
        return out;
    out.screenSpaceShadows = configuration->screenSpaceShadows;
    out.screenSpaceShadowFiltering = configuration->screenSpaceShadowFiltering;
    out.threadedRendering = configuration->threadedShadowRendering;
    out.localLightShadows = configuration->localLightShadows;
    return out;
}

// Limits are passed on unchecked. A maximum of 0 makes the custom size path skip its clamp, but
// the automatic path still takes it as a limit.
ShadowMapLimits ShadowMapLimitsOf(const GraphicsCaps& caps)
{
    ShadowMapLimits limits;
    limits.largerMapsValue = caps.largerShadowMapsValue;
    limits.maxTextureSize = caps.maxTextureSize;
    limits.maxCubeMapSize = caps.maxCubeMapSize;
    return limits;
}

ShadowFormatCaps ShadowFormatCapsOf(const GraphicsCaps& caps)
{
    ShadowFormatCaps out;
    out.supportsShadows = caps.supportsShadows;
    // The names differ across this copy: cubeShadowsInColor becomes the cube-format flag, which
    // ChooseShadowMapLayout accepts only together with entry 62.
    out.cubeDepthFormat = caps.cubeShadowsInColor;
    out.nativeDepthComparison = caps.supportsNativeShadowComparison;
    out.supportsEntry62 = caps.supportsColorCubeShadows;
    // Entries 76, 74 and 77 are tried in that order and lead to formats 14, 12 and 15.
    out.supportsEntry76 = caps.supportsRFloatCubeShadows;
    out.supportsEntry74 = caps.supportsRGFloatCubeShadows;
    out.supportsEntry77 = caps.supportsRHalfCubeShadows;
    return out;
}

// Reads nothing global, so a caller that already holds the three records gets a result consistent
// with them even if the settings change meanwhile.
ScreenSpaceShadowInputs ScreenSpaceShadowInputsOf(const ShadowSwitches& switches, const GraphicsCaps& caps,
                                                  const QualityShadowSettings& quality)
{
    ScreenSpaceShadowInputs inputs;
    inputs.screenSpaceShadows = switches.screenSpaceShadows;
    inputs.screenSpaceFiltering = switches.screenSpaceShadowFiltering;
    inputs.capsShadows = caps.supportsShadows;
    inputs.capsScreenSpaceShadows = caps.supportsScreenSpaceShadows;
    inputs.capsShadowShaderLevel = caps.shadowShaderLevel;
    inputs.capsBlocksSoftShadows = caps.blocksSoftScreenSpaceShadows;
    inputs.qualityShadows = quality.shadows;
    inputs.qualityShadowDistance = quality.distance;
    return inputs;
}

ScreenSpaceShadowInputs CurrentScreenSpaceShadowInputs()
{
    return ScreenSpaceShadowInputsOf(CurrentShadowSwitches(), GetGraphicsCaps(), CurrentQualityShadowSettings());
}
