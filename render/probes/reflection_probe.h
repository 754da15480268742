#pragma once
// ReflectionProbe (persistent id 215, base EnabledComponent): one reflection capture, a box in
// the world (or a plane) and the cube texture that renderers inside it reflect. The texture is
// baked (stored), custom (the user's) or realtime (rendered by ReflectionProbeManager through
// its capture camera, into the probe's internal render texture or the texture given with the
// last request). While enabled the probe is in the manager's probe list, and the manager hands
// its box, texture and values to the render jobs through its snapshot.
//
// Stored form, class version 2, after the EnabledComponent fields: probeKind, mode,
// refreshMode, timeSlicingMode, resolution, auxiliaryValue, boxSize, boxOffset, nearClip,
// farClip, shadowDistance, clearFlags, backgroundColor, cullingMask (a LayerMask), intensity,
// blendDistance, hdr, boxProjection, auxiliaryFlag, useOcclusionCulling (one byte each),
// importance (int16), aligned, customTexture, bakedTexture. By name, version 1 stored the
// intensity in linear space: it is taken to gamma space.
//
// Main thread only.

#include <cstdint>

#include "math/aabb.h"
#include "math/color.h"
#include "math/color_space.h"
#include "math/layer_mask.h"
#include "math/vector3.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"
#include "graphics/image/texture_format.h"
#include "render/camera/camera.h"

class RenderTexture;
class Texture;
struct ProbeRenderContext;

class ReflectionProbe : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 215;
    static constexpr int32_t ClassVersion = 2;
    static constexpr int32_t LastLinearIntensityVersion = 1;

    enum class Kind : int32_t { Box = 0, Planar = 1 };
    enum class Mode : int32_t { Baked = 0, Realtime = 1, Custom = 2 };
    enum class RefreshMode : int32_t { OnLoad = 0, EveryFrame = 1, ViaScript = 2 };
    enum class TimeSlicing : int32_t { AllFacesAtOnce = 0, IndividualFaces = 1, NoTimeSlicing = 2 };

    static constexpr int32_t DefaultResolution = 128;
    static constexpr int32_t MinimumResolution = 2;
    static constexpr Vector3f DefaultBoxSize{10.0f, 10.0f, 10.0f};
    static constexpr float DefaultNearClip = 0.3f;
    static constexpr float DefaultFarClip = 1000.0f;
    static constexpr float DefaultShadowDistance = 100.0f;
    static constexpr float MinimumNearClip = CameraDefaults::MinimumNearClip;
    // The far clip stays at least this far beyond the near clip.
    static constexpr float FarClipEpsilon = 0.01f;
    // boxSize is the full size: half of it gives the extents.
    static constexpr float ExtentsFactor = 0.5f;
    static constexpr ColorRGBAf DefaultBackgroundColor = CameraDefaults::BackgroundColor;
    static constexpr float Unit = 1.0f;
    static constexpr uint32_t DefaultClearFlags = CameraDefaults::ClearWithSky;
    static constexpr int32_t NeverRenderedFrame = -9999;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ReflectionProbe(MemoryLabel label, CreateMode mode);

    void Reset() override;
    void AfterRead() override { CheckConsistency(); }
    void OnLoaded(LoadMode mode) override;
    // resolution at least 2; auxiliaryValue, importance, shadowDistance, intensity and
    // blendDistance at least 0; nearClip at least MinimumNearClip; farClip beyond nearClip.
    void CheckConsistency();

    // ---- Settings -----------------------------------------------------------------------
    Kind GetKind() const { return Kind(probeKind); }
    void SetKind(Kind value) { probeKind = int32_t(value); }
    int32_t GetMode() const { return mode; }
    void SetMode(int32_t value);
    int32_t GetRefreshMode() const { return refreshMode; }
    void SetRefreshMode(int32_t value);
    int32_t GetTimeSlicingMode() const { return timeSlicingMode; }
    void SetTimeSlicingMode(int32_t value);
    int32_t GetResolution() const { return resolution; }
    void SetResolution(int32_t value);
    int16_t GetImportance() const { return importance; }
    // A negative importance logs a message and stores 0.
    void SetImportance(int16_t value);
    void SetBakedTexture(int32_t instanceId);
    void SetCustomTexture(int32_t instanceId);
    bool IsRealtime() const { return mode == int32_t(Mode::Realtime); }
    bool IsContinuous() const { return IsRealtime() && refreshMode == int32_t(RefreshMode::EveryFrame); }

    // ---- What the manager and the render jobs read -------------------------------------
    bool IsFinishedRendering(int32_t renderFrame) const { return lastRenderFrame >= renderFrame; }
    // The texture in use: baked; realtime: the request's target, else the rendered internal
    // texture, else baked; custom. Any other mode: an error naming it, and 0.
    int32_t GetTexture() const;
    Texture* GetTextureObject() const;
    TextureDecodeValues GetTextureDecodeValues() const;
    // Centre = world position + boxOffset (the rotation is ignored); extents GetExtents.
    AABB GetWorldBounds() const;
    Vector3f GetExtents() const;
    Vector3f GetWorldPosition() const;

    // Queues the render that timeSlicing asks (ReflectionProbeManager's request rules); the
    // frame counter of the request.
    int32_t RequestRender(int32_t timeSlicing, int32_t targetInstanceId, bool force);
    // Marks the snapshot slot dirty and queues a whole render for a continuous probe that is
    // in the manager.
    void RequestIfContinuous();
    // Destroys the internal render texture and forgets the context; a probe with a snapshot
    // slot hands the texture now in use to it.
    void ReleaseRenderTexture();
    RenderTexture* GetInternalTexture() const;

    // ---- Stored form --------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        EnabledComponent::Fields(visitor);
        visitor.Int32("probeKind", probeKind);
        visitor.Int32("mode", mode);
        visitor.Int32("refreshMode", refreshMode);
        visitor.Int32("timeSlicingMode", timeSlicingMode);
        visitor.Int32("resolution", resolution);
        visitor.Int32("auxiliaryValue", auxiliaryValue);
        visitor.Record("boxSize", boxSize);
        visitor.Record("boxOffset", boxOffset);
        visitor.Float("nearClip", nearClip);
        visitor.Float("farClip", farClip);
        visitor.Float("shadowDistance", shadowDistance);
        visitor.UInt32("clearFlags", clearFlags);
        visitor.Record("backgroundColor", backgroundColor);
        visitor.Record("cullingMask", cullingMask);
        visitor.Float("intensity", intensity);
        visitor.Float("blendDistance", blendDistance);
        visitor.Bool("hdr", hdr);
        visitor.Bool("boxProjection", boxProjection);
        visitor.Bool("auxiliaryFlag", auxiliaryFlag);
        visitor.Bool("useOcclusionCulling", useOcclusionCulling);
        visitor.Int16("importance", importance);
        visitor.Align();
        visitor.Ref("customTexture", "ObjectRef<Texture>", customTexture);
        visitor.Ref("bakedTexture", "ObjectRef<Texture>", bakedTexture);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastLinearIntensityVersion))
            intensity = LinearToGamma(intensity);
    }

    // ---- Stored fields --------------------------------------------------------------------
    int32_t probeKind = int32_t(Kind::Box);
    int32_t mode = int32_t(Mode::Baked);
    int32_t refreshMode = int32_t(RefreshMode::OnLoad);
    int32_t timeSlicingMode = int32_t(TimeSlicing::AllFacesAtOnce);
    int32_t resolution = DefaultResolution;
    // Stored and kept at least 0; nothing reads it.
    int32_t auxiliaryValue = 0;
    int16_t importance = 1;
    Vector3f boxSize = DefaultBoxSize;
    Vector3f boxOffset{};
    float nearClip = DefaultNearClip;
    float farClip = DefaultFarClip;
    float shadowDistance = DefaultShadowDistance;
    LayerMask cullingMask{CameraDefaults::EveryLayer};
    uint32_t clearFlags = DefaultClearFlags;
    ColorRGBAf backgroundColor = DefaultBackgroundColor;
    ObjectRef bakedTexture;
    ObjectRef customTexture;
    float intensity = Unit;
    float blendDistance = Unit;
    uint8_t hdr = 1;
    uint8_t boxProjection = 0;
    // Stored and written back; nothing reads it.
    uint8_t auxiliaryFlag = 0;
    uint8_t useOcclusionCulling = 1;

    // ---- Run-time state (not stored; the manager writes it) -------------------------------
    uint8_t renderPending = 0;
    uint8_t snapshotDirty = 1;
    uint8_t hasRendered = 0;
    int32_t lastRenderFrame = NeverRenderedFrame;
    int32_t requestFrame = 0;
    int32_t snapshotIndex = -1;
    // By id: the object teardown may destroy the texture before the probe.
    ObjectRef internalTexture;
    ProbeRenderContext* renderContext = nullptr;
    ObjectRef requestTarget;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    void WillDestroy() override;

private:
    void DestroyInternalTexture();
};
