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
// clips and plays each of its state machines for 16 frames over the node graph a controller
// builds (deltas, parameter values, play requests and a behaviour that destroys the
// controller taken from the input's bytes); an override walks its effective clips and its
// clip set. Every object is written.
//
// No input may read outside the bytes, reserve beyond what its size justifies, or loop without
// end: the target traps when a stream read ends past the data, a by-name read leaves a frame
// open, or an arena holds more than a bound set by the input's size.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/hash/crc32.h"
#include "core/memory/labelled_new.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/binding/controller_override.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/controller/pose_snapshot_node.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/rig/human_index.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "modules/animation/runtime/controller_assembly.h"
#include "modules/animation/runtime/state_machine.h"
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
        PlaybackSystem::Create();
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

// ===== State machines =====

constexpr int32_t EvaluatedFrames = 16;
// Graphs beyond this many nodes are not built: the evaluation's cost grows with them, not
// its reach.
constexpr size_t MaximumGraphNodes = 2048;

// The input's bytes, read round and round.
struct ByteSource {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t Next() { return size == 0 ? 0 : data[at++ % size]; }
    float Fraction() { return float(Next()) / 64.0f - 1.0f; }
};

struct InputDispatcher final : BehaviourDispatcher {
    ByteSource* bytes = nullptr;
    bool alive = true;

    bool IsAlive() const override { return alive; }
    bool HasBehaviours() const override { return true; }
    // One notification in 64 destroys the controller.
    void Notify(uint32_t, int32_t, uint32_t) override { alive = alive && (bytes->Next() & 63u) != 0; }
};

// Per motion set a root {current mixer, next mixer, spare snapshot}; each state mixer holds
// `slots` clip nodes and a snapshot; every weight 0.
void BuildLayerGraph(StateMachineOutput& output, uint32_t slots, std::vector<PlaybackNode*>& nodes)
{
    auto make = [&nodes]<class T>() {
        T* node = NewLabelled<T>(PlaybackLabels::Records);
        nodes.push_back(node);
        return node;
    };
    for (uint32_t set = 0; set < output.rootMixerCount; ++set) {
        MixerNode* root = make.template operator()<MixerNode>();
        for (int32_t slot = 0; slot < StateMachine::SpareSlot; ++slot) {
            MixerNode* mixer = make.template operator()<MixerNode>();
            for (uint32_t clip = 0; clip < slots; ++clip)
                AnimGraphNode::ConnectInput(make.template operator()<ClipNode>(), mixer, 0, -1);
            AnimGraphNode::ConnectInput(make.template operator()<PoseSnapshotNode>(), mixer, 0, -1);
            for (int32_t input = 0; input < mixer->GetInputCount(); ++input)
                mixer->SetInputWeight(input, 0.0f);
            AnimGraphNode::ConnectInput(mixer, root, 0, -1);
        }
        AnimGraphNode::ConnectInput(make.template operator()<PoseSnapshotNode>(), root, 0, -1);
        root->SetInputWeight(StateMachine::NextSlot, 0.0f);
        root->SetInputWeight(StateMachine::SpareSlot, 0.0f);
        output.rootMixers[set] = root;
    }
}

void SetParameters(ValueSet& values, ByteSource& bytes)
{
    for (float& value : values.floats)
        value = bytes.Fraction();
    for (int32_t& value : values.integers)
        value = int32_t(bytes.Next() & 7u) - 2;
    for (uint8_t& value : values.bools)
        value = bytes.Next() & 1u;
}

void EvaluateStateMachines(const ControllerDefinition& definition, const uint8_t* data, size_t size)
{
    BlobArena arena;
    ControllerRunState* memory = ControllerRunState::Create(definition, arena);
    ControllerScratch* workspace = ControllerScratch::Create(definition, arena);
    if (memory == nullptr || workspace == nullptr || memory->values.IsNull() ||
        workspace->stateMachineOutputs == nullptr || workspace->stateMachineWorkspaces == nullptr)
        return;
    ByteSource bytes{data, size};
    InputDispatcher dispatcher;
    dispatcher.bytes = &bytes;
    const ClipRuntimeDefinition* clipData[2] = {fixedClips[0]->GetRuntime(), fixedClips[1]->GetRuntime()};
    std::vector<float> timingWeights(workspace->motionWeightCount + 1, 0.0f);
    timingWeights[0] = 1.0f;
    std::vector<PlaybackNode*> nodes;
    PlayRequest request;

    for (uint32_t k = 0; k < workspace->stateMachineCount; ++k) {
        const StateMachineDefinition* machine = definition.stateMachines[k].Get();
        StateMachineOutput* output = workspace->stateMachineOutputs[k];
        StateMachineWorkspace* machineWorkspace = workspace->stateMachineWorkspaces[k];
        StateMachineMemory* machineMemory = memory->stateMachineRunStates[k].Get();
        if (machine == nullptr || output == nullptr || machineWorkspace == nullptr || machineMemory == nullptr ||
            size_t(output->rootMixerCount) * (2 * (size_t(machineWorkspace->leafCapacity) + 2) + 2) +
                    nodes.size() > MaximumGraphNodes)
            continue;
        BuildLayerGraph(*output, machineWorkspace->leafCapacity, nodes);
        StateMachineInput input;
        input.clips = fixedClips;
        input.clipData.clips = clipData;
        input.clipData.count = 2;
        input.parameters = memory->values.Get();
        input.timingWeights = timingWeights.data();
        input.request = &request;
        input.dispatcher = &dispatcher;
        input.layerIndex = int32_t(k);
        for (int32_t frame = 0; frame < EvaluatedFrames && dispatcher.alive; ++frame) {
            input.deltaTime = bytes.Fraction();
            input.layerSpeed = (bytes.Next() & 7u) == 0 ? 0.0f : 1.0f;
            input.firstEvaluationDone = frame == 0 ? StateMachine::FirstEvaluation::ThisFrame
                                                   : StateMachine::FirstEvaluation::Done;
            SetParameters(*memory->values, bytes);
            const uint8_t choice = bytes.Next();
            if ((choice & 3u) == 0 && machine->states.Size() != 0) {
                // A cross-fade to one of the machine's states, or to an id none has.
                const StateDefinition* state = machine->states[choice % machine->states.Size()].Get();
                request.stateId = state != nullptr && (choice & 4u) == 0 ? state->id : choice;
                request.normalizedOffset = bytes.Fraction();
                request.duration = bytes.Fraction() + 1.0f;
                request.transitionTime = 0.0f;
                request.fixedTime = choice >> 7;
                machineMemory->startPending = 1;
            }
            machineMemory->rebindPending = (choice & 8u) != 0 ? 1 : 0;
            StateMachine::Evaluate(*machine, input, *output, *machineMemory, *machineWorkspace);
        }
    }
    for (PlaybackNode* node : nodes)
        PlaybackSystem::Get()->RequestNodeDestroy(node);
    PlaybackSystem::Get()->RunStage(2);
}

void UseController(AnimationControllerAsset& asset, const uint8_t* data, size_t size)
{
    if (asset.GetControllerDefinition(false) == nullptr)
        return;
    asset.clips.Resize(0);
    for (AnimationClip* clip : fixedClips)
        asset.clips.PushBack(ObjectRef{clip->GetInstanceId()});
    asset.EnsureClipSet();
    EvaluateStateMachines(*asset.GetControllerDefinition(false), data, size);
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
        UseController(asset, data, size);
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
