#pragma once
// LightProbeVolume (persistent id 259, base EnabledComponent): per-pixel light-probe lighting for
// the renderers below it. The scene's light probes are sampled on a regular grid over a box and
// the grid is kept in one of two 3D textures that the shaders read; the other texture is the one
// a resample writes, so a frame never reads a texture being written.
//
// Stored form (default version), after the EnabledComponent fields, every field four bytes (a
// vector three floats): boundingMode, customGridResolution x, y, z, probeDensity, boxSize,
// boxOrigin, resolutionMode, probePositionMode, refreshMode.
//
// Listed in the LightProbeVolumeManager while active and enabled; resampled by its frame update
// while dirty, or every frame with refresh mode 1. Main thread.

#include <cstdint>
#include <vector>

#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"
#include "render/lighting/light_probe_volume_sampling.h"

class Texture3D;

namespace ProbeVolumeMode {
constexpr int32_t BoundsLocal = 0;  // fitted to the renderers below, in the volume's own space
constexpr int32_t BoundsWorld = 1;  // fitted to the renderers below, in world space
constexpr int32_t BoundsCustom = 2; // boxSize around boxOrigin
constexpr int32_t RefreshAutomatic = 0;
constexpr int32_t RefreshEveryFrame = 1;
}  // namespace ProbeVolumeMode

class LightProbeVolume : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 259;
    static constexpr uint32_t MaximumCustomResolution = 32;
    // The grid size in use never exceeds this on an axis.
    static constexpr int32_t MaximumResolution = 32;
    static constexpr float DefaultProbeDensity = 1.0f;
    static constexpr float MinimumProbeDensity = 0.01f;
    static constexpr float MaximumProbeDensity = 10.0f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    LightProbeVolume(MemoryLabel label, CreateMode mode);
    ~LightProbeVolume() override;
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The stored settings made valid: grid sizes within 1 to 32, density within its bounds, and a
    // custom box still at its unset size fitted to the renderers below.
    void Validate();

    // ---- Frame update (the manager calls these in order) ------------------------------------
    // The box from the renderers or the custom box; a changed world box marks an automatic
    // volume dirty.
    void UpdateBounds();
    // The grid from the density or the custom sizes; a changed grid marks an automatic volume
    // dirty.
    void ComputeResolution();
    // Both textures at 4 x resolution.x by resolution.y by resolution.z, made anew when the grid
    // changed size.
    void EnsureTextures();
    // Switches to the other texture and fills it with the probes sampled at every grid point, in
    // jobs of 64 points on the main job queue (run in place without one).
    void SampleProbes();
    // The grid's points in z, y, x order, 64 to a batch, each batch starting from the hint and
    // writing into pixels (four floats a texel, the layout of the volume texture).
    ProbeVolumeSamplePlan PlanSampling(const SceneLightingContext& context, int32_t hint, float* pixels);
    void FitCustomBox();

    // Volume space to world: false (identity) for world-space bounds.
    bool GetVolumeToWorld(Matrix4x4f& out);
    void GetWorldToVolume(Matrix4x4f& out);
    // volumeBounds, with the extents widened so that with probePositionMode 0 the outermost
    // samples lie on the faces.
    AABB GetSamplingBox() const;

    // ---- Settings ---------------------------------------------------------------------------
    int32_t boundingMode = ProbeVolumeMode::BoundsLocal;
    int32_t resolutionMode = 0;
    int32_t refreshMode = ProbeVolumeMode::RefreshAutomatic;
    uint32_t customGridResolution[3] = {2, 2, 2};
    float probeDensity = DefaultProbeDensity;
    Vector3f boxSize = Maths::InfinityVector;
    Vector3f boxOrigin{0.0f, 0.0f, 0.0f};
    int32_t probePositionMode = 0;

    // ---- State ------------------------------------------------------------------------------
    AABB volumeBounds;
    AABB worldBounds;
    int32_t resolution[3] = {1, 1, 1};
    int16_t listIndex = -1;
    uint8_t dirty = 1;
    ObjectRef textures[2];
    int32_t currentTexture = 0;

    Texture3D* GetTexture(int32_t index) const;
    Texture3D* GetCurrentTexture() const { return GetTexture(currentTexture); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Int32("boundingMode", boundingMode);
        visitor.UInt32("customGridResolutionX", customGridResolution[0]);
        visitor.UInt32("customGridResolutionY", customGridResolution[1]);
        visitor.UInt32("customGridResolutionZ", customGridResolution[2]);
        visitor.Float("probeDensity", probeDensity);
        visitor.Record("boxSize", boxSize);
        visitor.Record("boxOrigin", boxOrigin);
        visitor.Int32("resolutionMode", resolutionMode);
        visitor.Int32("probePositionMode", probePositionMode);
        visitor.Int32("refreshMode", refreshMode);
    }

private:
    void DestroyTextures();
    Texture3D* CreateTexture() const;
};

// The axis count of the automatic grid: n = trunc(size x density + 0.5), then the nearer power of
// two (the larger on a tie), at least 1.
int32_t ProbeVolumeAxisResolution(float size, float density);
