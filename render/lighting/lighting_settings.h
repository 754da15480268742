#pragma once
// LightingSettings (persistent id 157, base PerSceneManager, global manager slot 26): what the
// lit objects of a scene need at render time: the baked lightmaps (pairs of textures), the
// lightmaps mode, the scene's light probe data, the realtime lighting settings, the atlas data
// of the objects lit in realtime and the processor share of the realtime workers.
//
// The render-time view, the lightmaps' device texture ids and the realtime output ids, lives in
// a counted block: render jobs take it with AcquireSharedData and release it when done; every
// change first copies a block someone else holds (UnshareData), so a job keeps the ids it took.
//
// Additive scene loads append the scene's lightmaps and atlas data and shift the loaded
// renderers' lightmap indices (low half: lightmaps, high half: atlas systems; 0xFFFE and 0xFFFF
// are markers never shifted); unloading takes them out again and closes up the indices. The
// lightmap count is checked against its limit of 65,533 before any index moves, so a refused
// scene's renderers keep indices that point nowhere rather than at another scene's lightmaps.
//
// Stored form, version 7, after the manager's fields: atlasData (objects, tiles,
// probeSetHashes, systems, grids), lightProbes, lightmaps, lightmapsMode (aligned),
// realtimeGISettings (version 2), processorShare. By name: version 3 or lower has lightmaps
// mode 1; version 1 or lower was the legacy form, after which baked lighting is on and
// realtime off; realtime settings of version 1 stored environmentIsRealtime instead of the
// environment mode. The write stores environment mode 1 as 0 while baked lighting is off.
//
// Main thread only, but for the block's reference count.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/ref_counted_object.h"
#include "core/transfer/field_list.h"
#include "objects/manager_object.h"
#include "objects/object_ref.h"
#include "render/lighting/lightmap_atlas_data.h"
#include "render/pipeline/lightmap_set.h"

class LightProbeData;
struct LightProbeSetView;
class LoadQueue;

struct LightingSettingsSharedData : RefCountedObject {
    explicit LightingSettingsSharedData(MemoryLabel label) : RefCountedObject(label) {}
    LightingSettingsSharedData(const LightingSettingsSharedData&) = default;

    // Not stored: 2 marks data of the legacy form until the transfer that found it ends.
    int32_t legacyMode = 1;
    int32_t lightmapsMode = 1;
    std::vector<LightmapTexturePair> lightmapTextureIds;
    std::vector<LightmapTextureTriple> realtimeOutputTextureIds;
};

struct LightmapPair {
    static constexpr const char* TypeName = "LightmapData";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 24;

    ObjectRef color;
    ObjectRef auxiliary;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("color", "ObjectRef<Texture2D>", color);
        visitor.Ref("auxiliary", "ObjectRef<Texture2D>", auxiliary);
    }
};

namespace LightingSettingsDetail {
template <class Visitor>
constexpr bool IsStreamWrite = requires(Visitor& visitor) { visitor.context.Write32(uint32_t{}); };
}  // namespace LightingSettingsDetail

struct RealtimeGISettings {
    static constexpr const char* TypeName = "RealtimeGISettings";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 24;
    static constexpr const char* OlderEnvironmentFieldName = "environmentIsRealtime";

    float bounceScale = 1.0f;
    float indirectScale = 1.0f;
    float albedoRenderScale = 1.0f;
    float albedoScale = 1.0f;
    // 0: the environment goes to the realtime lighting; 1: it does not (only while bakedGI).
    uint32_t environmentMode = 0;
    uint8_t bakedGI = 1;
    uint8_t realtimeGI = 1;

    bool UsesRealtimeEnvironment() const { return realtimeGI != 0 && (environmentMode == 0 || bakedGI == 0); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("bounceScale", bounceScale);
        visitor.Float("indirectScale", indirectScale);
        visitor.Float("albedoRenderScale", albedoRenderScale);
        visitor.Float("albedoScale", albedoScale);
        if constexpr (LightingSettingsDetail::IsStreamWrite<Visitor>) {
            uint32_t stored = environmentMode == 1 && bakedGI == 0 ? 0 : environmentMode;
            visitor.UInt32("environmentMode", stored);
        } else {
            visitor.UInt32("environmentMode", environmentMode);
        }
        visitor.Bool("bakedGI", bakedGI);
        visitor.Bool("realtimeGI", realtimeGI);
        visitor.Align();
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(1))
            return;
        uint8_t environmentIsRealtime = 1;
        visitor.Bool(OlderEnvironmentFieldName, environmentIsRealtime);
        environmentMode = environmentIsRealtime == 0 ? 1 : 0;
    }
};

class LightingSettings : public PerSceneManager {
public:
    static constexpr int32_t PersistentId = 157;
    static constexpr int32_t ClassVersion = 7;
    static constexpr int32_t Slot = 26;
    static constexpr int32_t DefaultProcessorShare = 25;
    // Low halves 0xFFFE and 0xFFFF mark "none"; below them at most this many lightmaps.
    static constexpr int32_t MaximumLightmapCount = 0xFFFD;
    static constexpr uint32_t FirstIndexMarker = 0xFFFE;
    static constexpr MemoryLabel ArrayLabel = Label68;
    static constexpr int32_t LastVersionWithoutLightmapsMode = 3;
    static constexpr int32_t LastLegacyVersion = 1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    LightingSettings(MemoryLabel label, CreateMode mode);
    ~LightingSettings() override;

    static LightingSettings* Get();

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    // Leaves the manager table, so that the slot never names destroyed settings.
    void WillDestroy() override;

    // ---- Probes -------------------------------------------------------------------------
    LightProbeData* GetLightProbeData() const;
    // The current settings' probe set as a render captures it; null without settings or probes.
    static const LightProbeSetView* CurrentProbeView();
    bool HasLightProbes() const;
    bool HasProbeTetrahedra() const;
    void SetLightProbeData(LightProbeData* data);

    // ---- The shared block ---------------------------------------------------------------
    LightingSettingsSharedData* GetSharedData();
    // The block with one more reference: the caller releases it.
    LightingSettingsSharedData* AcquireSharedData();
    // Copies the block when another holder shares it; null only without memory for a block.
    LightingSettingsSharedData* UnshareData();
    int32_t GetLightmapsMode() const { return sharedData != nullptr ? sharedData->lightmapsMode : 1; }
    void SetLightmapsMode(int32_t mode);

    // ---- Lightmaps ----------------------------------------------------------------------
    const DynamicArray<LightmapPair>& GetLightmaps() const { return lightmaps; }
    const DynamicArray<AtlasSceneRange>& GetLightmapRanges() const { return lightmapRanges; }
    // The lightmaps become a copy of the pairs; the scene ranges are forgotten.
    void SetLightmaps(const LightmapPair* pairs, uint32_t count);
    void RebuildLightmapTextureIds();
    void SetRealtimeOutputTextures(const LightmapTextureTriple* triples, uint32_t count);
    // Appends the scene's pairs behind the others with its range; false (reported, nothing
    // appended) when the total would pass the limit.
    bool AppendLightmaps(int32_t owner, const DynamicArray<LightmapPair>& source);
    // Takes the scene's pairs out: (first index to shift, shift), or (-1, 0) when its range was
    // the last or it has none.
    std::pair<int32_t, int32_t> RemoveSceneLightmaps(int32_t owner);
    // The ranges become one range of every lightmap, owned by the scene.
    void SetSingleLightmapRange(int32_t owner);

    RealtimeGISettings& GetRealtimeGISettings() { return realtimeGISettings; }
    LightmapAtlasData& GetAtlasData() { return atlasData; }
    int32_t GetProcessorShare() const { return processorShare; }
    void SetProcessorShare(int32_t share) { processorShare = share; }

    // ---- Scene loads --------------------------------------------------------------------
    // Adds a scene's lighting settings to these (the active ones): its lightmaps (the loaded
    // renderers' low indices shift by the current count, only when they are taken), its atlas
    // data (high indices shift by the current system count) and its light probes.
    void MergeLoadedScene(int32_t sceneHandle, LightingSettings& scene, const DynamicArray<NativeObject*>& loadedRenderers);
    // The same from a load queue: the scene's settings from its managers, the renderers from its
    // components.
    void MergeLoadedScene(int32_t sceneHandle, const LoadQueue& loaded);
    void UnloadScene(int32_t sceneHandle);
    // Takes over the merged state of the settings that were active.
    void TakeMergedStateFrom(const LightingSettings& previous);
    static void ShiftRendererLightmapIndices(int32_t a, int32_t b, int32_t c, int32_t d);
    static void ShiftLoadedRendererLightmapIndices(const DynamicArray<NativeObject*>& renderers, int32_t a, int32_t b);

    static void RegisterSceneListeners();
    static void UnregisterSceneListeners();

    // ---- Stored form --------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        if constexpr (requires { visitor.context.WritesBack(); })
            if (visitor.context.WritesBack())
                UnshareData();
        visitor.Record("atlasData", atlasData);
        visitor.Ref("lightProbes", "ObjectRef<LightProbes>", lightProbes);
        visitor.Sequence("lightmaps", lightmaps, 0, "the lightmaps of lighting settings");
        visitor.Int32("lightmapsMode", FieldData().lightmapsMode);
        visitor.Align();
        visitor.Record("realtimeGISettings", realtimeGISettings);
        visitor.Int32("processorShare", processorShare);
        EndLegacyForm();
    }
    void BeforeRead() { UnshareData(); }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastVersionWithoutLightmapsMode))
            FieldData().lightmapsMode = 1;
        if (visitor.StoredVersionAtMost(LastLegacyVersion))
            FieldData().legacyMode = 2;
        EndLegacyForm();
    }

private:
    LightingSettingsSharedData& FieldData();
    // Legacy data means baked lighting on and realtime off.
    void EndLegacyForm();

    LightingSettingsSharedData* sharedData = nullptr;
    ObjectRef lightProbes;
    DynamicArray<LightmapPair> lightmaps;
    DynamicArray<AtlasSceneRange> lightmapRanges;
    RealtimeGISettings realtimeGISettings;
    LightmapAtlasData atlasData;
    int32_t processorShare = DefaultProcessorShare;
};
