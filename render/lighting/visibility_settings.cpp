/*
 * Connects the settings objects of the scenes to the renderer scene through one file-wide source
 * object. The source keeps no state: each call starts from the settings in the manager slot, takes
 * their data, and looks up the live settings that share it. InitializeClass installs the source
 * and CleanupClass takes it out. Loading or destroying settings only invalidates the renderer
 * scene's baked state; the new state is then read through the source.
 */
#include "render/lighting/visibility_settings.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/native_class_registration.h"
#include "render/lighting/visibility_data.h"
#include "render/lighting/visibility_portal.h"
#include "render/pipeline/baked_visibility_source.h"
#include "render/pipeline/renderer_scene.h"

namespace {

// Copies the Guid bytes unchanged, so the key from a data record and the key from loaded settings
// are equal for the same scene.
BakedSceneKey KeyOf(const Guid& guid)
{
    BakedSceneKey key;
    static_assert(sizeof(key.bytes) == sizeof(guid.data));
    std::memcpy(key.bytes, guid.data, sizeof(key.bytes));
    return key;
}

// What the renderer scene binds: the data of the active settings, its scene records, and every
// live settings object that uses the same data.
class SettingsVisibilitySource final : public BakedVisibilitySource {
public:
    const uint8_t* GetBlockHandle() override
    {
        const VisibilityData* data = ActiveData();
        return data != nullptr ? data->GetHandle() : nullptr;
    }
    std::vector<BakedSceneRecord> GetSceneRecords() override
    {
        std::vector<BakedSceneRecord> records;
        if (const VisibilityData* data = ActiveData())
            for (const VisibilitySceneRecord& scene : data->GetScenes())
                records.push_back({KeyOf(scene.sceneGuid), scene.rendererOffset, scene.rendererCount});
        return records;
    }
    std::vector<LoadedBakedScene> GetLoadedScenes() override
    {
        std::vector<LoadedBakedScene> loaded;
        const VisibilityData* data = ActiveData();
        if (data == nullptr)
            return loaded;
        DynamicArray<NativeObject*> found(LabelTempThread);
        InstanceIdMap::FindObjectsOfType(VisibilitySettings::typeRecord, found, true);
        for (NativeObject* object : found) {
            const auto* settings = static_cast<const VisibilitySettings*>(object);
            // Only ids are compared, so the data of other settings is not resolved here, which
            // could load it.
            if (settings->GetDataId() != data->GetInstanceId())
                continue;
            LoadedBakedScene scene;
            scene.key = KeyOf(settings->GetSceneGuid());
            // The ids go over unresolved and none is left out, because a renderer's position in
            // this list is its baked number.
            for (const ObjectRef& renderer : settings->GetStaticRenderers())
                scene.staticRendererIds.push_back(renderer.instanceId);
            loaded.push_back(std::move(scene));
        }
        return loaded;
    }

    // Portal i of a placed scene is gate portalOffset + i of the block; portals past the scene
    // record's count, or whose reference does not lead to a portal, get none.
    void AssignPortalIndices() override
    {
        const VisibilityData* data = ActiveData();
        if (data == nullptr)
            return;
        DynamicArray<NativeObject*> found(LabelTempThread);
        InstanceIdMap::FindObjectsOfType(VisibilitySettings::typeRecord, found, true);
        for (NativeObject* object : found) {
            const auto* settings = static_cast<const VisibilitySettings*>(object);
            if (settings->GetDataId() != data->GetInstanceId())
                continue;
            const VisibilitySceneRecord* record = data->FindScene(settings->GetSceneGuid());
            if (record == nullptr || record->portalOffset < 0)
                continue;
            const DynamicArray<ObjectRef>& portals = settings->GetPortals();
            // A negative portalCount becomes 0 before the conversion to unsigned, which would turn
            // it into a huge number. With 5 references and a count of 3, i runs from 0 to 2; at
            // offset 10 these are gates 10, 11 and 12.
            const uint32_t count = std::min(portals.Size(), uint32_t(std::max(record->portalCount, 0)));
            for (uint32_t i = 0; i < count; ++i) {
                NativeObject* native = portals[i].Dereference();
                // A skipped entry still uses up its number, so the portals after it keep their
                // baked gates.
                if (native == nullptr || !native->IsDerivedFrom(VisibilityPortal::typeRecord))
                    continue;
                auto* portal = static_cast<VisibilityPortal*>(native);
                // The index must be set before SetOpen, which sends nothing while it is -1.
                portal->SetPortalIndex(record->portalOffset + int32_t(i));
                // Storing the same byte sends the effective state to the new gate.
                portal->SetOpen(portal->GetOpen());
            }
        }
    }

private:
    static const VisibilityData* ActiveData()
    {
        const VisibilitySettings* settings = VisibilitySettings::Get();
        return settings != nullptr ? settings->GetData() : nullptr;
    }
};

// The one instance; its address also tells CleanupClass whether the installed source is this one.
SettingsVisibilitySource source;

void InvalidateRendererScene()
{
    if (RendererScene* scene = RendererScene::Get())
        scene->InvalidateBakedVisibility();
}

}  // namespace

void VisibilitySettings::RegisterClass()
{
    RegisterNativeClass<VisibilitySettings, PerSceneManager>(GlobalManagerTable::SlotClassNames[Slot],
                                                             {.initialise = &InitializeClass, .cleanup = &CleanupClass});
}

void VisibilitySettings::InitializeClass() { SetBakedVisibilitySource(&source); }

void VisibilitySettings::CleanupClass()
{
    // A source installed by someone else in the meantime stays in place.
    if (GetBakedVisibilitySource() == &source)
        SetBakedVisibilitySource(nullptr);
}

VisibilitySettings::VisibilitySettings(MemoryLabel label, CreateMode mode)
    : PerSceneManager(label, mode), staticRenderers(ArrayLabel), portals(ArrayLabel)
{
}

VisibilitySettings* VisibilitySettings::Get()
{
    NativeObject* object = GetGlobalManager(Slot);
    // The slot yields a plain NativeObject, so the type is checked before the cast.
    return object != nullptr && object->IsDerivedFrom(typeRecord) ? static_cast<VisibilitySettings*>(object) : nullptr;
}

VisibilityData* VisibilitySettings::GetData() const
{
    // Id 0 means no reference. An id that leads to another kind of object gives null as well.
    NativeObject* object = data.instanceId != 0 ? ObjectRef::Dereference(data.instanceId) : nullptr;
    return object != nullptr && object->IsDerivedFrom(VisibilityData::typeRecord) ? static_cast<VisibilityData*>(object)
                                                                                   : nullptr;
}

void VisibilitySettings::SetBakedContents(const Guid& scene, int32_t dataInstanceId,
                                          const std::vector<int32_t>& rendererIds,
                                          const std::vector<int32_t>& portalIds)
{
    sceneGuid = scene;
    data.instanceId = dataInstanceId;
    // The lists are emptied and refilled in the order given, since the position of an id is its
    // baked number. The ids are not resolved here.
    staticRenderers.Resize(0);
    for (const int32_t id : rendererIds)
        staticRenderers.PushBack(ObjectRef{id});
    portals.Resize(0);
    for (const int32_t id : portalIds)
        portals.PushBack(ObjectRef{id});
}

void VisibilitySettings::OnLoaded(LoadMode mode)
{
    PerSceneManager::OnLoaded(mode);
    // Done for any settings, not just the active ones, because the source reports every live
    // object that shares the active data.
    InvalidateRendererScene();
}

void VisibilitySettings::WillDestroy()
{
    // The baked state is dropped while these settings are still in their slot and whole; only then
    // do the slot and the base class let go.
    InvalidateRendererScene();
    GlobalManagerTable::RemoveManager(this);
    PerSceneManager::WillDestroy();
}

void VisibilitySettings::ReportOldFormat() { ReportAt(OldFormatMessage, ReportMode::Error); }
