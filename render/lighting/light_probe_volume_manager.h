#pragma once
// LightProbeVolumeManager: every active LightProbeVolume, and once per frame (Update) their
// boxes, grids and samples brought up to date and one render data record published per volume,
// in list order, for the renderers that draw with a volume. Made and destroyed with the render
// settings' class; it marks automatic volumes dirty when the scene's light probe data changes
// (global event list 49). Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"

class LightProbeVolume;

// What a renderer lit by a volume binds: the current texture, its texel width, the sampling box
// and the world-to-volume matrix.
struct ProbeVolumeRenderData {
    uint32_t textureId = 0;
    float texelWidth = 1.0f;
    Vector3f center{0.0f, 0.0f, 0.0f};
    Vector3f extents{0.0f, 0.0f, 0.0f};
    Matrix4x4f worldToVolume;
    uint8_t localSpace = 1;
};

class LightProbeVolumeManager {
public:
    static void Create();
    static void Destroy();
    static LightProbeVolumeManager* Get();

    // Appends the volume and stores its list index.
    void Add(LightProbeVolume& volume);
    // The last volume takes the removed one's place.
    void Remove(LightProbeVolume& volume);

    void Update();

    const DynamicArray<LightProbeVolume*>& GetVolumes() const { return volumes; }
    const DynamicArray<ProbeVolumeRenderData>& GetRenderData() const { return renderData; }
    // Whether the last update could sample (probes in the scene and a device that takes the
    // volume textures).
    bool IsSupported() const { return supported != 0; }

    // The record of a volume without a texture: the default 3D texture, infinite extents, the
    // identity matrix.
    static ProbeVolumeRenderData EmptyRenderData();

    // Made by Create only; public for the labelled allocation.
    LightProbeVolumeManager();

private:
    static void OnProbesChanged();
    static ProbeVolumeRenderData RenderDataOf(LightProbeVolume& volume);

    DynamicArray<LightProbeVolume*> volumes;
    DynamicArray<ProbeVolumeRenderData> renderData;
    uint8_t supported = 0;
};

// The device keeps 3D textures of four floats a texel (format 6 or 20).
bool IsProbeVolumeSupported();
