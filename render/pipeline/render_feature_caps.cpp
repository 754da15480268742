/*
 * Answers two separate questions, whether a device can run the compute-driven features and whether
 * the build turns them on; neither function consults the other.
 */
#include "render/pipeline/render_feature_caps.h"

#include "graphics/graphics_caps.h"
#include "objects/build_configuration.h"

bool RenderPipeline::HasFeatureCaps(const GraphicsCaps& caps)
{
    return caps.supportsComputePrograms != 0 && caps.supportsIndirectArguments != 0 && caps.maxUAVParameters > 0;
}

bool RenderPipeline::AreComputeFeaturesBuilt()
{
    const BuildConfiguration* build = BuildConfiguration::Get();
    return build != nullptr && build->Flag(ComputeFeaturesBuildFlag) != 0;
}
