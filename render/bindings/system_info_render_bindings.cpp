// Engine.Core.SystemInfo's answers that need the render pipeline: whether the compute-driven
// render features can run (the build turned them on and the device has what they need), also
// with instanced draws, and whether motion vectors can be drawn.

#include <cstdint>

#include "graphics/graphics_caps.h"
#include "render/bindings/render_bindings.h"
#include "render/pipeline/motion_pass.h"
#include "render/pipeline/render_feature_caps.h"
#include "scripting/bindings/binding_glue.h"

namespace {

bool ComputeFeaturesRun()
{
    return RenderPipeline::AreComputeFeaturesBuilt() && RenderPipeline::HasFeatureCaps(GetGraphicsCaps());
}

// 1 or 0, as the script side declares it a number.
int32_t GetComputeFeatureSupport() { return ComputeFeaturesRun() ? 1 : 0; }
int32_t GetSupportsIndirectInstancing() { return GetGraphicsCaps().supportsInstancing != 0 && ComputeFeaturesRun(); }
int32_t GetSupportsMotionVectors() { return IsMotionPassAvailable(); }

#define SYSTEM_INFO_CALL(function) BindNativeCall<&function>("Engine.Core.SystemInfo::" #function)

const NativeCallBinding Entries[] = {
    SYSTEM_INFO_CALL(GetComputeFeatureSupport),
    SYSTEM_INFO_CALL(GetSupportsIndirectInstancing),
    SYSTEM_INFO_CALL(GetSupportsMotionVectors),
    NativeCallBinding::EndMark(),
};

#undef SYSTEM_INFO_CALL

}  // namespace

std::span<const NativeCallBinding> RenderBindings::SystemInfoEntries() { return Entries; }
