#pragma once
// VisibilitySettings (persistent id 29, base PerSceneManager, global manager slot 24): one per
// scene. It names the scene by a Guid, refers to the VisibilityData in use and lists the scene's
// static renderers and portals in the order the baked block numbers them. Loading or
// destroying one makes the renderer scene drop its baked visibility state and rebuild it from
// every live VisibilitySettings that uses the same data as the active one (the baked
// visibility source these settings install while the class is initialised).
//
// Stored form (version 2): sceneGuid, data, staticRenderers, portals. Version 1 data may also
// hold the block itself (bakedData); such bytes get one error that the scene must be baked
// again, and are dropped. Main thread.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "objects/manager_object.h"
#include "objects/object_ref.h"
#include "serialize/guid.h"

class VisibilityData;

class VisibilitySettings : public PerSceneManager {
public:
    static constexpr int32_t PersistentId = 29;
    static constexpr int32_t Slot = 24;
    static constexpr int32_t ClassVersion = 2;
    static constexpr int32_t LastInlineBlockVersion = 1;
    static constexpr MemoryLabel ArrayLabel = Label68;
    static constexpr const char* OldFormatMessage =
        "The visibility data of this scene was baked in an old format, which is no longer read; "
        "bake the scene's visibility again";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    // Installs the baked visibility source; the cleanup takes it out.
    static void InitializeClass();
    static void CleanupClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    VisibilitySettings(MemoryLabel label, CreateMode mode);

    // The manager of slot 24, or null.
    static VisibilitySettings* Get();

    // Whether data resolves to visibility data (resolving may load it).
    bool HasData() const { return GetData() != nullptr; }
    VisibilityData* GetData() const;
    int32_t GetDataId() const { return data.instanceId; }
    const Guid& GetSceneGuid() const { return sceneGuid; }
    const DynamicArray<ObjectRef>& GetStaticRenderers() const { return staticRenderers; }
    const DynamicArray<ObjectRef>& GetPortals() const { return portals; }

    // What the baking step stores: the scene, the data, the static renderers and the portals in
    // baked order.
    void SetBakedContents(const Guid& scene, int32_t dataInstanceId, const std::vector<int32_t>& rendererIds,
                          const std::vector<int32_t>& portalIds = {});

    void OnLoaded(LoadMode mode) override;
    // The renderer scene drops its baked state, and the slot lets go of these settings.
    void WillDestroy() override;

    // ---- Stored form --------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        visitor.Record("sceneGuid", sceneGuid);
        visitor.Ref("data", "PPtr<VisibilityData>", data);
        visitor.RefArray("staticRenderers", staticRenderers, "the static renderers of visibility settings",
                         ArrayLabel);
        visitor.RefArray("portals", portals, "the portals of visibility settings", ArrayLabel);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(LastInlineBlockVersion))
            return;
        DynamicArray<uint8_t> inlineBlock(LabelTempThread);
        visitor.ByteArray("bakedData", inlineBlock, "the inline visibility block");
        if (inlineBlock.Size() != 0)
            ReportOldFormat();
    }

private:
    static void ReportOldFormat();

    Guid sceneGuid;
    ObjectRef data;
    DynamicArray<ObjectRef> staticRenderers;
    DynamicArray<ObjectRef> portals;
};
