/*
 * Connects a LOD group to its manager record and to the renderers listed in its levels. Register
 * rebuilds the runtime levels, obtains a record and claims the renderers, writing record index and
 * level bits into their scene entries; Unregister undoes this. recordIndex holds the state: not
 * registered, registered without a record while disabled, or the record's number. Changes to the
 * levels, size or reference point register the group anew, while fade settings and transform
 * changes update the record in place.
 */
#include "render/renderers/lod_group.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "objects/transform/transform_change_notifier.h"
#include "render/pipeline/renderer_scene.h"
#include "render/renderers/renderer.h"

namespace {

void HandleTransformChanged(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    (void)messageId;
    // Without message data the flags are 0, which OnTransformChanged treats as a change that
    // leaves the scale alone.
    static_cast<LodGroup*>(receiver)->OnTransformChanged(data != nullptr ? uint32_t(data->value) : 0u);
}

RendererSceneEntry* SceneEntryOf(const Renderer& renderer)
{
    RendererScene* scene = RendererScene::Get();
    // A negative scene index has no entry; it is tested before the casts, which would turn it into
    // a huge number.
    if (scene == nullptr || renderer.GetSceneIndex() < 0 || uint32_t(renderer.GetSceneIndex()) >= scene->Count())
        return nullptr;
    return &scene->EntryAt(uint32_t(renderer.GetSceneIndex()));
}

}  // namespace

// Null for the zero id, for an id that resolves to nothing and for an object that is no Renderer;
// claiming skips such slots.
Renderer* LodGroup::ResolveRenderer(const ObjectRef& reference)
{
    if (reference.instanceId == 0)
        return nullptr;
    NativeObject* object = ObjectRef::FindOrLoad(reference.instanceId);
    return object != nullptr && object->IsDerivedFrom(Renderer::typeRecord) ? static_cast<Renderer*>(object) : nullptr;
}

void LodGroup::RegisterClass()
{
    RegisterNativeClass<LodGroup, Component>("LODGroup", {.initialise = &InitializeClass});
}

void LodGroup::InitializeClass()
{
    MessageTable::Get().RegisterHandler(typeRecord, TransformChangedMessage, &HandleTransformChanged, nullptr);
}

LodGroup::LodGroup(MemoryLabel label, CreateMode mode) : Component(label, mode) { RefreshLevels(); }

// Claimed renderers and the manager were given this group's pointer, so both are detached before
// it dies.
LodGroup::~LodGroup() { Unregister(); }

void LodGroup::Reset()
{
    localReferencePoint = Vector3f();
    size = 1.0f;
    lods.clear();
    ReRegister();
}

void LodGroup::AddDefaultLods()
{
    // The defaults are appended, so levels already present stay in front of them.
    for (const float height : DefaultLodHeights) {
        LodEntry entry;
        entry.screenRelativeHeight = height;
        lods.push_back(std::move(entry));
    }
    ReRegister();
}

void LodGroup::OnLoaded(LoadMode mode)
{
    (void)mode;
    // Claims made before the load are dropped first; Register then starts from the newly loaded
    // levels.
    if (IsRegistered())
        Unregister();
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive())
        Register();
}

void LodGroup::Deactivate(DeactivateMode mode)
{
    (void)mode;
    Unregister();
}

void LodGroup::CheckConsistency()
{
    if (GetEntity() != nullptr)
        GetIndexInEntity();
    // A level's number becomes a bit position in the LOD masks, so levels beyond the limit are cut
    // from the end.
    if (lods.size() > MaxLodLevels)
        lods.resize(MaxLodLevels);
}

// ---- Registration -------------------------------------------------------------------------

Vector3f LodGroup::GetWorldReferencePoint() const
{
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(localReferencePoint) : localReferencePoint;
}

float LodGroup::GetWorldSize() const
{
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    if (transform == nullptr)
        return size;
    const Vector3f scale = transform->GetWorldScaleDiagonal();
    // The largest absolute axis decides, so mirroring does not matter: size 2 with scale (1, -3,
    // 2) gives 6.
    return size * std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

void LodGroup::RefreshLevels()
{
    levels.levels.clear();
    for (const LodEntry& entry : lods)
        levels.levels.push_back({entry.screenRelativeHeight, entry.fadeTransitionWidth});
    levels.fadeMode = fadeMode;
    levels.animateCrossFading = animateCrossFading != 0;
    levels.billboardTail = false;
}

void LodGroup::Register()
{
    // Done before AddGroup, which is handed this group, so that the levels it carries match the
    // stored settings.
    RefreshLevels();
    LodGroupManager* manager = LodGroupManager::Get();
    if (enabled != 0 && manager != nullptr)
        recordIndex = int32_t(manager->AddGroup(this, GetWorldReferencePoint(), GetWorldSize()));
    else
        recordIndex = DisabledRecord;
    // Must follow the choice of recordIndex, which is copied into each claimed entry. A disabled
    // group claims its renderers too, with the index of the reserved record.
    ClaimRenderers();
}

void LodGroup::ClaimRenderers()
{
    for (uint32_t level = 0; level < lods.size(); ++level) {
        for (const LodRendererRef& slot : lods[level].renderers) {
            Renderer* renderer = ResolveRenderer(slot.renderer);
            if (renderer == nullptr)
                continue;
            LodGroup* owner = renderer->GetLodGroup();
            // The first group to claim a renderer keeps it; a later one only warns and goes on
            // with its next slot.
            if (owner != nullptr && owner != this) {
                ReportAt(FormatString("Renderer '%s' is listed by LOD group '%s' but already belongs to LOD group '%s'; "
                                      "it stays with that group",
                                      renderer->GetName(), GetName(), owner->GetName())
                             .c_str(),
                         ReportMode::Warning, renderer->GetInstanceId());
                continue;
            }
            RendererSceneEntry* entry = SceneEntryOf(*renderer);
            if (owner == this) {
                // A renderer listed in several levels collects their bits: levels 0 and 1 give 1 |
                // 2 = 3. It is already in claimed, so it is not added again.
                if (entry != nullptr)
                    entry->lodMask |= 1u << level;
                continue;
            }
            renderer->SetLodGroup(this);
            if (entry != nullptr) {
                entry->lodManagerIndex = 0;
                entry->lodGroupIndex = uint16_t(recordIndex);
                entry->lodMask = 1u << level;
            }
            claimed.push_back(renderer);
        }
    }
}

void LodGroup::ReleaseRenderers()
{
    // Walks claimed rather than lods, because SetLods and Reset replace lods before registering
    // again, and the renderers of the old levels must still be let go.
    for (Renderer* renderer : claimed) {
        renderer->SetLodGroup(nullptr);
        if (RendererSceneEntry* entry = SceneEntryOf(*renderer)) {
            entry->lodManagerIndex = 0;
            entry->lodGroupIndex = 0;
            entry->lodMask = 0;
        }
    }
    claimed.clear();
}

void LodGroup::Unregister()
{
    // Makes repeated calls harmless, such as Deactivate followed by the destructor.
    if (recordIndex == NotRegistered)
        return;
    // The scene entries stop naming the record before the manager removes it.
    ReleaseRenderers();
    LodGroupManager* manager = LodGroupManager::Get();
    if (recordIndex != DisabledRecord && manager != nullptr)
        manager->RemoveGroup(uint32_t(recordIndex));
    recordIndex = NotRegistered;
}

void LodGroup::ReRegister()
{
    // An unregistered group needs nothing here: its next Register reads the changed fields.
    if (!IsRegistered())
        return;
    Unregister();
    Register();
}

void LodGroup::SetManagerIndex(uint32_t index)
{
    recordIndex = int32_t(index);
    // The entries hold copies of the index, so each must follow it. Their level masks stay, since
    // the levels are unchanged.
    for (Renderer* renderer : claimed) {
        if (RendererSceneEntry* entry = SceneEntryOf(*renderer)) {
            entry->lodManagerIndex = 0;
            entry->lodGroupIndex = uint16_t(index);
        }
    }
}

// ---- Settings -------------------------------------------------------------------------------

void LodGroup::SetEnabled(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    if (byte == enabled)
        return;
    enabled = byte;
    // A disabled group is still registered, only without a record, so switching either way needs a
    // full unregister and register.
    if (IsRegistered())
        Unregister();
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive())
        Register();
}

void LodGroup::SetLocalReferencePoint(const Vector3f& point)
{
    localReferencePoint = point;
    ReRegister();
}

void LodGroup::SetSize(float value)
{
    size = value;
    ReRegister();
}

void LodGroup::SetLods(const LodEntry* entries, uint32_t count)
{
    // The copy is complete before lods changes, so the caller may pass entries that point into the
    // current list.
    LodEntryList copies(entries, entries + count);
    lods.swap(copies);
    ReRegister();
}

void LodGroup::SetFadeMode(int32_t mode)
{
    if (mode == fadeMode)
        return;
    fadeMode = mode;
    // Fade settings do not affect which renderers are claimed, so the levels are rebuilt and the
    // existing record updated without releasing anything.
    RefreshLevels();
    if (recordIndex > DisabledRecord && LodGroupManager::Get() != nullptr)
        LodGroupManager::Get()->UpdateGroup(uint32_t(recordIndex), this, GetWorldReferencePoint(), GetWorldSize());
}

void LodGroup::SetAnimateCrossFading(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    if (byte == animateCrossFading)
        return;
    animateCrossFading = byte;
    RefreshLevels();
    if (recordIndex > DisabledRecord && LodGroupManager::Get() != nullptr)
        LodGroupManager::Get()->UpdateGroup(uint32_t(recordIndex), this, GetWorldReferencePoint(), GetWorldSize());
}

void LodGroup::ForceLod(int32_t level)
{
    // Record 0 is the manager's reserved all-zero record: a disabled group owns no record to
    // force, so it is refused like an unregistered one.
    LodGroupManager* manager = LodGroupManager::Get();
    // The size is compared as a signed number so that a negative level passes; it clears the
    // forced mask, while level 2 sets it to 4.
    if (level < int32_t(lods.size()) && recordIndex > DisabledRecord && manager != nullptr &&
        uint32_t(recordIndex) < manager->GetRecordCount()) {
        manager->GetRecord(uint32_t(recordIndex)).forcedMask = level < 0 ? 0u : 1u << uint32_t(level);
        return;
    }
    ReportAt("ForceLod: the level is out of range or the LOD group is not registered", ReportMode::Warning);
}

uint32_t LodGroup::GetRendererLodMask(const Renderer* renderer) const
{
    if (renderer == nullptr)
        return 0;
    const int32_t id = renderer->GetInstanceId();
    uint32_t mask = 0;
    for (uint32_t level = 0; level < lods.size(); ++level) {
        for (const LodRendererRef& slot : lods[level].renderers) {
            // Compares ids only, so no renderer is resolved or loaded and the answer does not
            // depend on registration. A renderer in levels 0 and 2 yields 5.
            if (slot.renderer.instanceId == id) {
                mask |= 1u << level;
                break;
            }
        }
    }
    return mask;
}

void LodGroup::RemoveRenderer(Renderer* renderer)
{
    // Only drops the pointer from claimed, leaving the renderer and its scene entry untouched. The
    // last element fills the gap, as the order of claimed carries no meaning.
    const auto found = std::find(claimed.begin(), claimed.end(), renderer);
    if (found == claimed.end())
        return;
    *found = claimed.back();
    claimed.pop_back();
}

void LodGroup::OnTransformChanged(uint32_t flags)
{
    if (recordIndex == NotRegistered)
        return;
    LodGroupManager* manager = LodGroupManager::Get();
    if (recordIndex == DisabledRecord || manager == nullptr || uint32_t(recordIndex) >= manager->GetRecordCount())
        return;
    const Vector3f position = GetWorldReferencePoint();
    // The world size depends on scale alone, so other changes just write the new position into the
    // record.
    if ((flags & uint32_t(TransformChangeFlag::Scale)) != 0)
        manager->UpdateGroup(uint32_t(recordIndex), this, position, GetWorldSize());
    else
        manager->GetRecord(uint32_t(recordIndex)).position = position;
}

// ---- Stored data ----------------------------------------------------------------------------

void LodGroup::UpgradeLodsV1(LodEntryV1List& stored)
{
    // Leaves the current levels and fade mode alone when nothing was stored; the front() calls
    // below also need at least one element.
    if (stored.empty())
        return;
    LodEntryList upgraded;
    for (LodEntryV1& old : stored) {
        LodEntry entry;
        entry.screenRelativeHeight = old.screenRelativeHeight;
        entry.fadeTransitionWidth = old.fadeTransitionWidth;
        // Takes the renderer list out of the stored level instead of copying it; the stored fade
        // mode stays readable for the conversion below.
        entry.renderers.swap(old.renderers);
        upgraded.push_back(std::move(entry));
    }
    lods.swap(upgraded);
    // The per-level modes of version 1 numbered cross-fade and continuous fade the other way.
    if (stored.front().fadeMode == LodFadeMode::Continuous)
        fadeMode = LodFadeMode::CrossFade;
    else if (stored.front().fadeMode == LodFadeMode::CrossFade)
        fadeMode = LodFadeMode::Continuous;
}
