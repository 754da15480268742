#pragma once
// ControllerOverride (persistent id 221, base ControllerAsset): another controller asset with
// some of its clips replaced. It refers to the overridden controller and keeps pairs {base
// clip, override clip}; every query is forwarded to the controller, except the clip list,
// which is the controller's with each overridden clip replaced.
//
// Stored form: the name; `controller` (a reference); `clipPairs` (u32 count, then per pair the
// base and the override clip references).
//
// The override sits in the overridden controller's users list through its link slot, so a
// change there reaches it (ControllerChangedMessage), and it passes every change of its own or
// of its sources on to its users as ControllerChangedMessage, once per change.
//
// The clip set of the effective clips is built on demand and dropped with every change.
//
// An override never overrides another override (SetController refuses one), but loaded data may
// chain them: queries go to the first asset down the chain that is not an override, and a chain
// that comes back on itself answers null with one report.
//
// Main thread only.

#include <cstdint>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/binding/clip_set.h"
#include "modules/animation/controller/controller_asset.h"
#include "objects/object_ref.h"
#include "runtime/link_list.h"

namespace ControllerOverrideField {
inline constexpr const char* Controller = "controller";
inline constexpr const char* ClipPairs = "clipPairs";
inline constexpr const char* BaseClip = "baseClip";
inline constexpr const char* OverrideClip = "overrideClip";
inline constexpr const char* ControllerReferenceType = "PPtr<ControllerAsset>";
inline constexpr const char* ClipReferenceType = "PPtr<AnimationClip>";
}  // namespace ControllerOverrideField

struct ClipOverridePair {
    ObjectRef baseClip;
    ObjectRef overrideClip;  // 0 when not overridden

    static constexpr const char* TypeName = "ClipOverridePair";
    static constexpr uint32_t MinimumStreamSize = 24;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref(ControllerOverrideField::BaseClip, ControllerOverrideField::ClipReferenceType, baseClip);
        visitor.Ref(ControllerOverrideField::OverrideClip, ControllerOverrideField::ClipReferenceType, overrideClip);
    }
};

class ControllerOverride : public ControllerAsset {
public:
    static constexpr int32_t PersistentId = 221;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ControllerOverride(MemoryLabel label, CreateMode mode);
    ~ControllerOverride() override;
    // Leaves the controller's users list, then the base's teardown.
    void WillDestroy() override;
    // A loaded override joins its controller's users list.
    void OnLoaded(LoadMode mode) override;

    // The handler of ControllerChangedMessage, ClipChangedMessage and
    // ControllerSourceChangedMessage: the users are told.
    static void OnControllerMessage(NativeObject* receiver, int32_t messageId, MessageData* data);

    // Refused with a report for an override; nothing for the current controller.
    void SetController(int32_t instanceId);
    int32_t GetController() const { return controller.instanceId; }
    // The first clip of the controller with that name gets the override (rebuild: the derived
    // clip data is to be rebuilt); nothing when no clip has the name.
    void SetOverrideByName(const char* clipName, int32_t overrideClipId, bool rebuild);
    void SetOverride(ObjectRef baseClip, int32_t overrideClipId, bool rebuild);
    // The override of the clip of that name (resolve: a missing override gives the base); 0
    // when no clip has the name.
    int32_t GetOverrideByName(const char* clipName, bool resolve);
    int32_t GetOverride(ObjectRef baseClip, bool resolve);
    // The controller's clips, each overridden one replaced by its override when it resolves.
    const DynamicArray<ObjectRef>& GetEffectiveClips();
    // The same walk, an override given as stored (0 when it is empty).
    void CopyEffectiveClips(DynamicArray<ObjectRef>& out);
    // The first asset down the override chain that is not an override (asset itself when it is
    // not one), or null.
    static ControllerAsset* ResolveBaseController(ControllerAsset* asset);

    const DynamicArray<ClipOverridePair>& GetClipPairs() const { return clipPairs; }

    // The clip set of the effective clips, rebuilt when there is none; null while the
    // controller or its definition is missing.
    ClipSet* GetClipSet();
    // A missing controller leaves the set null and keeps the pairs: a controller that is
    // away for a moment must not cost the user's overrides, which the next save would store.
    void RebuildClipSet();
    void ClearClipSet();

    // ---- ControllerAsset: forwarded to the controller ----------------------------------------
    const ControllerDefinition* GetControllerDefinition(bool flag) override;
    // All but the clips: these are the effective ones, which carry the overrides.
    const DynamicArray<ObjectRef>& GetClips() override;
    bool GetFlag() override;
    const DynamicArray<ObjectRef>* GetBehaviourObjects() override;
    const RangeTable* GetBehaviourTable() override;
    CoreString GetText(uint32_t hash) override;
    const ClipSet* GetBindingSet() override { return GetClipSet(); }

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Ref(ControllerOverrideField::Controller, ControllerOverrideField::ControllerReferenceType, controller);
        visitor.Sequence(ControllerOverrideField::ClipPairs, clipPairs, 0, "the clip pairs of a controller override");
    }

private:
    // The overridden controller down the chain, or null.
    ControllerAsset* Base();
    // The first clip of the controller named clipName, or 0.
    int32_t FindBaseClip(const char* clipName);
    ClipOverridePair* PairOf(int32_t baseClip);
    void Relink();

    ObjectRef controller;
    DynamicArray<ClipOverridePair> clipPairs{Label68};
    LinkSlot controllerLink{this};
    DynamicArray<ObjectRef> effectiveClips{Label68};
    BlobArena setArena;
    ClipSet* clipSet = nullptr;
};
