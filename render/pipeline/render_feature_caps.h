#pragma once
// The compute-driven render features: the build configuration turns them on (its flag
// ComputeFeaturesBuildFlag), and the device must run compute programs, take draw arguments
// from buffers and bind at least one random-write target for them.

#include <cstdint>

struct GraphicsCaps;

namespace RenderPipeline {

inline constexpr int32_t ComputeFeaturesBuildFlag = 12;

bool HasFeatureCaps(const GraphicsCaps& caps);
// The build configuration in its slot has ComputeFeaturesBuildFlag set; false before it loads.
bool AreComputeFeaturesBuilt();

}  // namespace RenderPipeline
