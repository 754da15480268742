/*
 * Ties the life of a stored controller definition to that of the clip set resolved from it.
 * Reading the fields fills one arena and the definition is validated at the end; the clip set is
 * built into a second arena on first demand. A change message discards only the set, while
 * clearing or a refused definition discards both, the set first.
 */
#include "modules/animation/runtime/animation_controller_asset.h"

#include "core/text/format_string.h"
#include "modules/animation/clips/animation_messages.h"
#include "modules/animation/controller/controller_messages.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

void InitialiseControllerAssetClass()
{
    // Both messages lead to one handler that ignores the message id, since either change makes the
    // same derived data stale.
    MessageTable& table = MessageTable::Get();
    table.RegisterHandler(AnimationControllerAsset::typeRecord, ClipChangedMessage,
                          &AnimationControllerAsset::OnSourceChanged, nullptr);
    table.RegisterHandler(AnimationControllerAsset::typeRecord, ControllerSourceChangedMessage,
                          &AnimationControllerAsset::OnSourceChanged, nullptr);
    ControllerDefinitions::RegisterFormerFieldNames();
}

}  // namespace

void AnimationControllerAsset::RegisterClass()
{
    // The messages are registered first, so that they exist by the time the class initialiser
    // attaches handlers to them.
    AnimationMessages::Register();
    ControllerMessages::Register();
    RegisterNativeClass<AnimationControllerAsset, ControllerAsset>("AnimationControllerAsset",
                                                                   {.initialise = &InitialiseControllerAssetClass});
}

void AnimationControllerAsset::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AnimationControllerAsset>::routines);
}

AnimationControllerAsset::AnimationControllerAsset(MemoryLabel label, CreateMode mode) : ControllerAsset(label, mode) {}

AnimationControllerAsset::~AnimationControllerAsset() { Clear(); }

void AnimationControllerAsset::WillDestroy()
{
    Clear();
    Teardown();
}

void AnimationControllerAsset::OnLoaded(LoadMode) { RelinkDependencies(); }

void AnimationControllerAsset::OnSourceChanged(NativeObject* receiver, int32_t, MessageData*)
{
    auto* asset = static_cast<AnimationControllerAsset*>(receiver);
    // The set holds the clips' own pointers and what was derived from them.
    asset->DropClipSet();
    // The users are told after the drop, so one that asks for the set while handling the message
    // gets a newly built one.
    asset->NotifyUsers(ControllerChangedMessage);
}

void AnimationControllerAsset::DropClipSet()
{
    clipSet = nullptr;
    clipSetArena.Release();
}

void AnimationControllerAsset::DropController()
{
    DropClipSet();
    controller = nullptr;
    arena.Release();
}

ClipSet* AnimationControllerAsset::EnsureClipSet()
{
    // A refused set leaves the pointer null, so the next call tries again.
    if (clipSet == nullptr && controller != nullptr)
        clipSet = ClipSets::ResolveClipsAndCreateClipSet(controller, clips, clipSetArena);
    return clipSet;
}

void AnimationControllerAsset::Clear()
{
    DropController();
    nameTable.Clear();
    clips = DynamicArray<ObjectRef>(Label68);
    linkedObjects = DynamicArray<ObjectRef>(Label68);
    rangeTable.entries.clear();
    rangeTable.indices = DynamicArray<int32_t>(Label68);
    flagA = 1;
}

CoreString AnimationControllerAsset::GetText(uint32_t hash)
{
    const char* text = nameTable.Find(hash);
    return text != nullptr ? CoreString(text) : CoreString();
}

void AnimationControllerAsset::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    // Only the definition and its clip set go when the check fails; the clips, names and ranges
    // that were read stay.
    if (controller != nullptr &&
        !ValidateControllerDefinition(*controller,
                                      FormatString("The animation controller '%s'", GetName()).c_str()))
        DropController();
}
