/*
 * Presents another controller asset with some of its clips replaced. The definition, flag,
 * behaviours and text are forwarded to the base, found by following the controller reference
 * through overrides to the first asset that is not one. The clip list is the base's list with
 * paired clips swapped in place. The clip set is built from that definition and list on first
 * request and kept in an arena until something clears it. Changes to the linked controller arrive
 * as messages, which drop the set and are passed on to this asset's own users.
 */
#include "modules/animation/binding/controller_override.h"

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/animation/clips/animation_messages.h"
#include "modules/animation/controller/controller_messages.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

void InitialiseOverrideClass()
{
    MessageTable& table = MessageTable::Get();
    for (const MessageDescriptor* message : {&ControllerChangedMessage, &ClipChangedMessage, &ControllerSourceChangedMessage})
        table.RegisterHandler(ControllerOverride::typeRecord, *message, &ControllerOverride::OnControllerMessage, nullptr);
}

ControllerAsset* AsControllerAsset(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    if (object == nullptr || !object->IsDerivedFrom(ControllerAsset::typeRecord))
        return nullptr;
    return static_cast<ControllerAsset*>(object);
}

bool IsOverride(const NativeObject* object)
{
    // Until the type has a class index, no object counts as an override and the derivation test is
    // not reached.
    return object != nullptr && ControllerOverride::typeRecord.HasClassIndex() &&
           object->IsDerivedFrom(ControllerOverride::typeRecord);
}

bool NameIs(int32_t instanceId, const char* name)
{
    const NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && std::strcmp(object->GetName(), name) == 0;
}

}  // namespace

void ControllerOverride::RegisterClass()
{
    // Both message groups are registered before the class, whose initialise callback attaches
    // handlers to their descriptors.
    AnimationMessages::Register();
    ControllerMessages::Register();
    RegisterNativeClass<ControllerOverride, ControllerAsset>("ControllerOverride",
                                                             {.initialise = &InitialiseOverrideClass});
}

void ControllerOverride::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ControllerOverride>::routines);
}

ControllerOverride::ControllerOverride(MemoryLabel label, CreateMode mode) : ControllerAsset(label, mode) {}

ControllerOverride::~ControllerOverride()
{
    controllerLink.Detach();
    ClearClipSet();
}

void ControllerOverride::WillDestroy()
{
    // Detached first, so that no controller message reaches this object while Teardown runs.
    controllerLink.Detach();
    Teardown();
}

void ControllerOverride::OnLoaded(LoadMode) { Relink(); }

void ControllerOverride::Relink()
{
    // The link goes to the direct controller, not to the resolved base. If A overrides B and B
    // overrides C, a change in C still reaches A, because B answers it with its own notification.
    // Detach also runs when nothing was attached, as on the first load.
    controllerLink.Detach();
    if (ControllerAsset* asset = AsControllerAsset(controller.instanceId))
        asset->Users().Attach(controllerLink);
}

void ControllerOverride::OnControllerMessage(NativeObject* receiver, int32_t, MessageData*)
{
    auto* asset = static_cast<ControllerOverride*>(receiver);
    // Cleared before the users hear of it, so one that asks for the clip set from its handler gets
    // a fresh one.
    asset->ClearClipSet();
    asset->NotifyUsers(ControllerChangedMessage);
}

ClipSet* ControllerOverride::GetClipSet()
{
    // Without a base definition the set stays null, and the next call tries again.
    if (clipSet == nullptr)
        RebuildClipSet();
    return clipSet;
}

void ControllerOverride::RebuildClipSet()
{
    ClearClipSet();
    ControllerAsset* base = Base();
    const ControllerDefinition* definition = base != nullptr ? base->GetControllerDefinition(false) : nullptr;
    if (definition != nullptr)
        clipSet = ClipSets::ResolveClipsAndCreateClipSet(definition, GetEffectiveClips(), setArena);
}

void ControllerOverride::ClearClipSet()
{
    // The set's memory belongs to the arena, so releasing it ends every pointer GetClipSet handed
    // out before.
    clipSet = nullptr;
    setArena.Release();
}

void ControllerOverride::SetController(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    if (IsOverride(object)) {
        ReportAt(FormatString("The controller override '%s' cannot override another override ('%s')", GetName(),
                              object->GetName())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    if (instanceId == controller.instanceId)
        return;
    // Stored before Relink, which reads it. An id that names no controller is stored too: the link
    // then stays detached and Base() gives null.
    controller.instanceId = instanceId;
    Relink();
    ClearClipSet();
    NotifyUsers(ControllerChangedMessage);
}

// Returns a non-override unchanged and null for null, so the result is never an override. If A
// leads to B and B back to A, the list holds A and B when A comes up again, and the result is
// null.
ControllerAsset* ControllerOverride::ResolveBaseController(ControllerAsset* asset)
{
    if (!IsOverride(asset))
        return asset;
    // Loaded data may chain overrides back onto themselves: every step is checked against
    // the overrides already passed.
    DynamicArray<const ControllerAsset*> passed(LabelTempThread);
    ControllerAsset* at = asset;
    while (IsOverride(at)) {
        for (const ControllerAsset* earlier : passed) {
            if (earlier == at) {
                ReportAt(FormatString("The controller override '%s' leads back to itself through its controllers",
                                      asset->GetName())
                             .c_str(),
                         ReportMode::Error, asset->GetInstanceId());
                return nullptr;
            }
        }
        passed.PushBack(at);
        at = AsControllerAsset(static_cast<ControllerOverride*>(at)->controller.instanceId);
    }
    return at;
}

ControllerAsset* ControllerOverride::Base() { return ResolveBaseController(AsControllerAsset(controller.instanceId)); }

int32_t ControllerOverride::FindBaseClip(const char* clipName)
{
    ControllerAsset* base = Base();
    if (base == nullptr || clipName == nullptr)
        return 0;
    // The first clip with the name wins; a later one with the same name cannot be reached this
    // way. 0 means no match.
    for (const ObjectRef& clip : base->GetClips()) {
        if (NameIs(clip.instanceId, clipName))
            return clip.instanceId;
    }
    return 0;
}

// The pointer goes into clipPairs, so it must not be kept across an append.
ClipOverridePair* ControllerOverride::PairOf(int32_t baseClip)
{
    for (ClipOverridePair& pair : clipPairs) {
        if (pair.baseClip.instanceId == baseClip)
            return &pair;
    }
    return nullptr;
}

void ControllerOverride::SetOverrideByName(const char* clipName, int32_t overrideClipId, bool rebuild)
{
    const int32_t baseClip = FindBaseClip(clipName);
    if (baseClip == 0)
        return;
    // An existing pair is overwritten, so repeated calls for one clip do not add duplicates. An
    // override that resolves to nothing keeps its pair, but GetEffectiveClips then uses the base
    // clip.
    if (ClipOverridePair* pair = PairOf(baseClip))
        pair->overrideClip.instanceId = overrideClipId;
    else
        clipPairs.PushBack(ClipOverridePair{ObjectRef{baseClip}, ObjectRef{overrideClipId}});
    // With rebuild false the set already built stays in use, although users are still notified.
    if (rebuild)
        ClearClipSet();
    NotifyUsers(ControllerChangedMessage);
}

void ControllerOverride::SetOverride(ObjectRef baseClip, int32_t overrideClipId, bool rebuild)
{
    // The match goes by name, so the clip passed need not be the base's own object.
    if (const NativeObject* clip = baseClip.Dereference())
        SetOverrideByName(clip->GetName(), overrideClipId, rebuild);
}

int32_t ControllerOverride::GetOverrideByName(const char* clipName, bool resolve)
{
    const int32_t baseClip = FindBaseClip(clipName);
    if (baseClip == 0)
        return 0;
    const ClipOverridePair* pair = PairOf(baseClip);
    if (pair == nullptr)
        return baseClip;
    if (!resolve)
        return pair->overrideClip.instanceId;
    // With clip 10 paired to 20 and 20 not resolving, resolve gives 10, while without it the
    // caller gets 20.
    return pair->overrideClip.Dereference() != nullptr ? pair->overrideClip.instanceId : baseClip;
}

int32_t ControllerOverride::GetOverride(ObjectRef baseClip, bool resolve)
{
    const NativeObject* clip = baseClip.Dereference();
    return clip != nullptr ? GetOverrideByName(clip->GetName(), resolve) : 0;
}

// Refills and returns one member array, so the next call overwrites the earlier result. Base clips
// 10, 11, 12 with 11 paired to 20 give 10, 20, 12: count and order stay the base's.
const DynamicArray<ObjectRef>& ControllerOverride::GetEffectiveClips()
{
    effectiveClips.Resize(0);
    ControllerAsset* base = Base();
    if (base == nullptr)
        return effectiveClips;
    for (const ObjectRef& clip : base->GetClips()) {
        const ClipOverridePair* pair = PairOf(clip.instanceId);
        const bool overridden = pair != nullptr && pair->overrideClip.Dereference() != nullptr;
        effectiveClips.PushBack(overridden ? pair->overrideClip : clip);
    }
    return effectiveClips;
}

void ControllerOverride::CopyEffectiveClips(DynamicArray<ObjectRef>& out)
{
    out.Resize(0);
    ControllerAsset* base = Base();
    if (base == nullptr)
        return;
    for (const ObjectRef& clip : base->GetClips()) {
        const ClipOverridePair* pair = PairOf(clip.instanceId);
        // Unlike GetEffectiveClips, this copies the paired reference without resolving it, so an
        // entry may lead to no object.
        out.PushBack(pair != nullptr ? pair->overrideClip : clip);
    }
}

const ControllerDefinition* ControllerOverride::GetControllerDefinition(bool flag)
{
    ControllerAsset* base = Base();
    return base != nullptr ? base->GetControllerDefinition(flag) : nullptr;
}

const DynamicArray<ObjectRef>& ControllerOverride::GetClips() { return GetEffectiveClips(); }

bool ControllerOverride::GetFlag()
{
    ControllerAsset* base = Base();
    return base != nullptr && base->GetFlag();
}

const DynamicArray<ObjectRef>* ControllerOverride::GetBehaviourObjects()
{
    ControllerAsset* base = Base();
    return base != nullptr ? base->GetBehaviourObjects() : nullptr;
}

const RangeTable* ControllerOverride::GetBehaviourTable()
{
    ControllerAsset* base = Base();
    return base != nullptr ? base->GetBehaviourTable() : nullptr;
}

CoreString ControllerOverride::GetText(uint32_t hash)
{
    ControllerAsset* base = Base();
    return base != nullptr ? base->GetText(hash) : CoreString();
}
