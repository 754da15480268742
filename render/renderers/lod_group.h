#pragma once
// LodGroup (persistent id 205, base Component): groups renderers into up to eight levels of
// detail. While registered it owns one record of the global LodGroupManager and claims its
// renderers: each claimed renderer links back to the group, and its scene entry carries the
// manager index (0, the global manager), the group's record index and the renderer's level
// mask (bit i: listed in level i). A disabled but active group registers with record index 0,
// the manager's reserved record, so its renderers are drawn as if ungrouped.
//
// Record index: -1 not registered, 0 registered while disabled, above 0 the manager's record.
// Any change of the reference point, the size or the levels registers the group again, and
// its renderers are claimed again.
//
// Stored form, class version 2: the Component fields, `localReferencePoint`, `size`,
// `fadeMode`, `animateCrossFading` (one byte), alignment, `lods` (u32 count; each level its
// screen-relative height, fade transition width and a u32 count of renderer references),
// `enabled` (one byte, meta flags 1), alignment. Read by name from version 1, the levels carry
// a per-level fade mode; the first level's mode sets the group's (2 gives cross-fade, 1
// continuous). Main thread.

#include <cstdint>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "math/aabb.h"
#include "math/vector3.h"
#include "objects/component.h"
#include "objects/object_ref.h"
#include "render/renderers/lod_group_manager.h"

class Renderer;

// One renderer of a level, stored as a struct holding its reference (0: an empty slot).
struct LodRendererRef {
    static constexpr const char* TypeName = "LODRenderer";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = FieldList::ReferenceStreamSize;

    ObjectRef renderer;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("renderer", "PPtr<Renderer>", renderer);
    }
};

using LodRendererList = std::vector<LodRendererRef, StlAllocator<LodRendererRef, Label68>>;

struct LodEntry {
    static constexpr const char* TypeName = "LOD";
    static constexpr int32_t Version = 0;
    // Two floats and the renderer count.
    static constexpr uint32_t MinimumStreamSize = 12;

    // The level is used while the object's relative height on screen is at least this.
    float screenRelativeHeight = 0.0f;
    // The share (0 to 1) of the level's height band used for cross-fading.
    float fadeTransitionWidth = 0.0f;
    LodRendererList renderers;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("screenRelativeHeight", screenRelativeHeight);
        visitor.Float("fadeTransitionWidth", fadeTransitionWidth);
        visitor.Sequence("renderers", renderers, 0, "the renderers of a LOD level");
    }
};

// The stored level of version 1, with a fade mode of its own.
struct LodEntryV1 {
    static constexpr const char* TypeName = "LOD";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 16;

    float screenRelativeHeight = 0.0f;
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    LodRendererList renderers;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("screenRelativeHeight", screenRelativeHeight);
        visitor.Int32("fadeMode", fadeMode);
        visitor.Float("fadeTransitionWidth", fadeTransitionWidth);
        visitor.Sequence("renderers", renderers, 0, "the renderers of a LOD level");
    }
};

using LodEntryList = std::vector<LodEntry, StlAllocator<LodEntry, Label68>>;
using LodEntryV1List = std::vector<LodEntryV1, StlAllocator<LodEntryV1, Label68>>;

// A box in the group's local space as its corners; empty while min is above max.
struct LodBoundsBox {
    Vector3f min = Maths::InfinityVector;
    Vector3f max{-Maths::InfinityVector.x, -Maths::InfinityVector.y, -Maths::InfinityVector.z};
};

class LodGroup : public Component, public LodGroupSource {
public:
    static constexpr int32_t PersistentId = 205;
    static constexpr int32_t ClassVersion = 2;
    static constexpr int32_t LastPerLevelFadeVersion = 1;
    static constexpr int32_t NotRegistered = -1;
    static constexpr int32_t DisabledRecord = 0;
    // The screen-relative heights of the three levels a new component gets.
    static constexpr float DefaultLodHeights[3] = {0.6f, 0.3f, 0.1f};
    static constexpr uint32_t EnabledFieldMetaFlags = 1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    LodGroup(MemoryLabel label, CreateMode mode);
    // Leaves the manager and releases its renderers, so that neither keeps a pointer to it.
    ~LodGroup() override;

    void Reset() override;
    void AddDefaultLods();
    void OnLoaded(LoadMode mode) override;
    void Deactivate(DeactivateMode mode) override;
    // The component check, then the levels cut to eight.
    void CheckConsistency();

    void Register();
    void Unregister();
    bool IsRegistered() const { return recordIndex != NotRegistered; }
    int32_t GetRecordIndex() const { return recordIndex; }

    void SetEnabled(bool value);
    bool GetEnabled() const { return enabled != 0; }
    void SetLocalReferencePoint(const Vector3f& point);
    const Vector3f& GetLocalReferencePoint() const { return localReferencePoint; }
    void SetSize(float value);
    float GetSize() const { return size; }
    void SetLods(const LodEntry* entries, uint32_t count);
    uint32_t GetLodCount() const { return uint32_t(lods.size()); }
    const LodEntry& GetLod(uint32_t index) const { return lods[index]; }
    void SetFadeMode(int32_t mode);
    int32_t GetFadeMode() const { return fadeMode; }
    void SetAnimateCrossFading(bool value);
    bool GetAnimateCrossFading() const { return animateCrossFading != 0; }
    // Forces one level (a negative level clears forcing). A level out of range, or a group
    // without a record of its own (unregistered or disabled), is warned about and changes
    // nothing.
    void ForceLod(int32_t level);
    // Size times the largest absolute component of the entity's lossy scale.
    float GetWorldSize() const;
    // Bit i set when level i lists the renderer; 0 for null.
    uint32_t GetRendererLodMask(const Renderer* renderer) const;
    void RemoveRenderer(Renderer* renderer);
    uint32_t GetClaimedRendererCount() const { return uint32_t(claimed.size()); }
    Renderer* GetClaimedRenderer(uint32_t index) const { return claimed[index]; }
    // The transform-changed handler: scale changes rebuild the record, moves replace its
    // position only.
    void OnTransformChanged(uint32_t flags);

    // ---- Bounds ------------------------------------------------------------------------------
    // The union of the renderers' own boxes, in the group's local space.
    LodBoundsBox ComputeRendererBounds() const;
    // The same from the renderers' meshes (tree prototypes of the terrain system).
    LodBoundsBox ComputePrototypeBounds() const;
    void ComputeReferencePointAndSize(Vector3f& center, float& outSize) const;
    void RecalculateBounds();

    // ---- LodGroupSource ------------------------------------------------------------------------
    const LodGroupLevels& GetLodLevels() const override { return levels; }
    void SetManagerIndex(uint32_t index) override;
    int32_t GetReportContext() const override { return GetInstanceId(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Record("localReferencePoint", localReferencePoint);
        visitor.Float("size", size);
        visitor.Int32("fadeMode", fadeMode);
        visitor.Bool("animateCrossFading", animateCrossFading);
        visitor.Align();
        if (visitor.StoredVersionAtMost(LastPerLevelFadeVersion)) {
            LodEntryV1List stored;
            visitor.Sequence(LodsFieldName, stored, 0, LodsWhat);
            UpgradeLodsV1(stored);
        } else {
            visitor.Sequence(LodsFieldName, lods, 0, LodsWhat);
        }
        visitor.Bool("enabled", enabled, EnabledFieldMetaFlags);
        visitor.Align();
    }

    // Levels of version 1 replace the entries when there is at least one; the first level's
    // fade mode sets the group's.
    void UpgradeLodsV1(LodEntryV1List& stored);

private:
    static constexpr const char* LodsFieldName = "lods";
    static constexpr const char* LodsWhat = "the levels of a LOD group";

    static void InitializeClass();
    // The renderer a level's slot names, in memory or loaded; null for an empty or unresolved
    // slot and for an object that is no renderer.
    static Renderer* ResolveRenderer(const ObjectRef& reference);
    void ClaimRenderers();
    void ReleaseRenderers();
    Vector3f GetWorldReferencePoint() const;
    // The levels as the manager reads them, taken from the entries.
    void RefreshLevels();
    // Registers again when registered.
    void ReRegister();
    template <class BoxOf>
    LodBoundsBox WalkRenderers(BoxOf boxOf) const;

    Vector3f localReferencePoint;
    float size = 1.0f;
    int32_t fadeMode = LodFadeMode::None;
    uint8_t animateCrossFading = 0;
    uint8_t enabled = 1;
    int32_t recordIndex = NotRegistered;
    LodEntryList lods;
    std::vector<Renderer*, StlAllocator<Renderer*, Label68>> claimed;
    LodGroupLevels levels;
};
