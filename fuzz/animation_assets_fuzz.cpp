// Fuzz target of the readers of the rig (class 90), the animation controller asset (91) and
// the controller override (221): the stored object read natively, byte-swapped, or by name
// against the class's own field tree, each read ending in the class's check of its blob; then
// the object used as the engine uses it.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. (options & 3) % 3 picks the context (native, swapped, by name),
// ((options >> 2) & 3) % 3 the class (rig, controller, override), and bit 0x80 takes by-name
// data as stored in the other byte order. After the read a rig with a definition installs a
// copy of it into a second rig (SetDefinition) and answers BoneToNode for every bone and its
// humanoid queries; a controller with a definition builds its clip set over two small fixed
// clips; an override walks its effective clips and its clip set. Every object is written.
//
// No input may read outside the bytes, reserve beyond what its size justifies, or loop without
// end: the target traps when a stream read ends past the data, a by-name read leaves a frame
// open, or an arena holds more than a bound set by the input's size.

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/containers/common_string_set.h"
#include "core/hash/crc32.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/binding/controller_override.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/rig/human_index.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "modules/animation/runtime/human_tables.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"
#include "serialize/stream_write_transfer.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
constexpr uint32_t ClassChoices = 3;
constexpr uint64_t ArenaBytesPerInputByte = 64;
constexpr uint64_t ArenaSlack = 64 * 1024;

const TypeRecord* ClassOf(uint32_t choice)
{
    const TypeRecord* records[ClassChoices] = {&RigAsset::typeRecord, &AnimationControllerAsset::typeRecord,
                                               &ControllerOverride::typeRecord};
    return records[choice];
}

// A clip with a prepared blob: a varying position, a constant scale and a float.
AnimationClip* MakeFixedClip(const char* name, float scale)
{
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    clip->SetName(name);
    BlobArena& arena = clip->blobAllocator;
    auto* runtime = new (arena.Allocate(sizeof(ClipRuntimeDefinition), 16)) ClipRuntimeDefinition();
    auto* data = new (arena.Allocate(sizeof(ClipData), 16)) ClipData();
    runtime->clipData.Set(data);
    data->streamed.curveCount = 3 + 1;
    auto* constants = static_cast<float*>(OffsetPtrArray::AllocateFloats(RefOf(data->constant.data, &arena), 3));
    constants[0] = constants[1] = constants[2] = scale;
    constexpr uint16_t TransformClass = 4;
    constexpr uint32_t Position = 1, Scale = 3;
    clip->bindings.curveBindings.PushBack(
        CurveBindingRecord{Crc32OfCString("Hips"), Position, ObjectRef{0}, TransformClass, 0, 0});
    clip->bindings.curveBindings.PushBack(CurveBindingRecord{Crc32OfCString("Body"), Crc32OfCString("_Cutoff"),
                                                             ObjectRef{0}, 23, 0, 0});
    clip->bindings.curveBindings.PushBack(
        CurveBindingRecord{Crc32OfCString("Arm"), Scale, ObjectRef{0}, TransformClass, 0, 0});
    clip->runtime = runtime;
    clip->runtimeSize = 1;
    return clip;
}

AnimationClip* fixedClips[2] = {};

void StartOnce()
{
    static const bool started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        ControllerAsset::RegisterClass();
        AnimationControllerAsset::RegisterClass();
        RigAsset::RegisterClass();
        ControllerOverride::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        AnimationClip::RegisterTransfers();
        AnimationControllerAsset::RegisterTransfers();
        RigAsset::RegisterTransfers();
        ControllerOverride::RegisterTransfers();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        fixedClips[0] = MakeFixedClip("walk", 1.0f);
        fixedClips[1] = MakeFixedClip("run", 2.0f);
        return true;
    }();
    (void)started;
}

// The class's stored tree, built once from a fresh object.
FieldTree& TreeOf(uint32_t choice)
{
    static FieldTree* trees[ClassChoices] = {};
    FieldTree*& tree = trees[choice];
    if (tree == nullptr) {
        tree = new FieldTree(LabelTempThread);
        NativeObject* object = ProduceObject(ClassOf(choice), 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*object, *tree, 0);
        NativeObject::Destroy(object);
    }
    return *tree;
}

void UseRig(RigAsset& rig)
{
    if (!rig.HasDefinition())
        return;
    auto* copy = static_cast<RigAsset*>(ProduceObject(&RigAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    copy->SetDefinition(*const_cast<RigDefinition*>(rig.GetDefinition()), rig.GetNameTable());
    for (int32_t bone = -1; bone <= HumanIndex::BoneCount; ++bone) {
        copy->BoneToNode(bone);
        copy->BodyBoneHasCollider(bone);
    }
    copy->RefreshHumanToRig();
    copy->GetHumanScale();
    if (copy->IsHuman() && copy->BoneToNode(HumanTables::LeftFoot) >= 0)
        copy->GetFootAxesLength(true);
    NativeObject::Destroy(copy);
}

void UseController(AnimationControllerAsset& asset)
{
    if (asset.GetControllerDefinition(false) == nullptr)
        return;
    asset.clips.Resize(0);
    for (AnimationClip* clip : fixedClips)
        asset.clips.PushBack(ObjectRef{clip->GetInstanceId()});
    asset.EnsureClipSet();
}

void UseOverride(ControllerOverride& asset)
{
    asset.OnLoaded(LoadMode{});
    asset.GetEffectiveClips();
    asset.GetClipSet();
    ControllerOverride::ResolveBaseController(&asset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    const uint8_t options = data[0];
    const uint32_t context = (options & 3u) % 3u;
    const uint32_t choice = ((options >> 2) & 3u) % ClassChoices;
    NativeObject* object = ProduceObject(ClassOf(choice), 0, LabelCoreRecords, CreateMode::Normal);
    if (object == nullptr)
        __builtin_trap();
    FieldTree* tree = context == 2 ? &TreeOf(choice) : nullptr;
    const FuzzReadContext readContext =
        context == 0 ? FuzzReadContext::Native : context == 1 ? FuzzReadContext::Swapped : FuzzReadContext::ByName;
    ReadObjectFromFuzzInput(*object, readContext, tree, (options & 0x80) != 0, data + 1, size - 1);

    const uint64_t bound = uint64_t(size) * ArenaBytesPerInputByte + ArenaSlack;
    if (choice == 0) {
        auto& rig = static_cast<RigAsset&>(*object);
        if (rig.GetArena().CapacityBytes() > bound)
            __builtin_trap();
        UseRig(rig);
    } else if (choice == 1) {
        auto& asset = static_cast<AnimationControllerAsset&>(*object);
        if (asset.GetArena().CapacityBytes() > bound)
            __builtin_trap();
        UseController(asset);
    } else {
        UseOverride(static_cast<ControllerOverride&>(*object));
    }

    DynamicArray<uint8_t> written(LabelTempThread);
    ByteArrayWriteProvider provider(written);
    StreamWriteTransfer writer(0, 0, -2, 0);
    writer.writer.Init(&provider);
    object->TransferWrite(writer);
    writer.writer.Complete();
    NativeObject::Destroy(object);
    return 0;
}
