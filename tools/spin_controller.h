#pragma once
// The sample's spinning cube, shared by the sample writer and the player's test of its frame:
// two clips prepared for the animation controller, "Idle" (IdleLength seconds, the cube still
// at its stored turn) and "Spin" (one turn about y in SpinLength seconds from that turn), each
// one Euler rotation of the child "cube" of the controller's entity, and a controller asset of one
// layer whose states play them, Idle first, with a transition from Idle to Spin once Idle has
// played through. The clips carry their prepared data as an authoring tool would leave it:
// streamed linear keys of the three angles, then the terminating frame. A clip may also carry a
// root position curve (path "", along z), which its curve index table names as the motion of
// the controller's own entity: a controller that applies root motion moves by it. The same
// clips may turn another child, and the asset may declare parameters, one of them a trigger
// that Idle then waits for instead of playing through.
//
// Build tooling and tests only: the engine reads these objects, it never makes them.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/hash/crc32.h"
#include "files/cache/byte_array_cache_providers.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/binding/clip_set.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "modules/animation/runtime/blend_tree_weights.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "objects/object_ref.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/object_copy.h"
#include "serialize/stream_write_transfer.h"

namespace SpinController {

inline constexpr const char* IdleName = "Idle";
inline constexpr const char* SpinName = "Spin";
inline constexpr const char* LayerName = "Base Layer";
// The controller's entity, and the path of the animated child below it.
inline constexpr const char* ControllerEntityName = "turntable";
inline constexpr const char* AnimatedPath = "cube";
inline constexpr float IdleLength = 0.5f;
inline constexpr float SpinLength = 2.0f;
inline constexpr float SpinDegreesPerSecond = 360.0f / SpinLength;
// Idle's normalised time at which the transition to Spin passes, and its length: Spin takes
// over at once.
inline constexpr float IdleExitTime = 1.0f;
inline constexpr float TransitionDuration = 0.0f;
// The clip indices of the asset's clip list.
inline constexpr uint32_t IdleClip = 0;
inline constexpr uint32_t SpinClip = 1;
// The arena reserve a read of a clip's or the asset's prepared data makes: one block that
// holds these small blobs whole.
inline constexpr uint32_t StoredBlobReserve = 4096;
// The Euler angles x, y, z applied in that order (rotation order 0); only y moves.
inline constexpr uint8_t EulerOrder = 0;
inline constexpr uint32_t EulerValueCount = 3;
inline constexpr uint16_t TransformClassId = 4;
// Spin moves the controller's entity forward (its local z) at this speed; Idle stands still.
inline constexpr float SpinMetresPerSecond = 1.0f;
// The root position curves follow the angles; the motion group's position entries of the
// curve index table (0-2) name them.
inline constexpr uint32_t RootPositionFirstCurve = EulerValueCount;
inline constexpr uint32_t PositionValueCount = 3;
inline constexpr const char* RootPath = "";

inline uint32_t Bits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// The clip's prepared data: the angles (0, startDegrees + degreesPerSecond * t, 0) of the child
// at animatedPath over [0, length], with rootMetresPerSecond the root position
// (0, 0, rootMetresPerSecond * t) too, one streamed frame of linear keys at 0 and one at the
// end, then the terminator.
inline bool PrepareClip(AnimationClip& clip, float length, float startDegrees, float degreesPerSecond,
                        std::optional<float> rootMetresPerSecond = std::nullopt,
                        const char* animatedPath = AnimatedPath)
{
    BlobArena& arena = clip.blobAllocator;
    void* runtimeMemory = arena.Allocate(sizeof(ClipRuntimeDefinition), alignof(ClipRuntimeDefinition));
    void* dataMemory = arena.Allocate(sizeof(ClipData), alignof(ClipData));
    if (runtimeMemory == nullptr || dataMemory == nullptr)
        return false;
    auto* runtime = new (runtimeMemory) ClipRuntimeDefinition();
    auto* data = new (dataMemory) ClipData();
    const uint32_t curveCount = EulerValueCount + (rootMetresPerSecond ? PositionValueCount : 0);
    std::vector<uint32_t> words;
    for (const float time : {0.0f, length}) {
        words.push_back(Bits(time));
        words.push_back(curveCount);
        const float metresPerSecond = rootMetresPerSecond.value_or(0.0f);
        const float values[EulerValueCount + PositionValueCount] = {
            0.0f, startDegrees + degreesPerSecond * time, 0.0f, 0.0f, 0.0f, metresPerSecond * time};
        const float slopes[EulerValueCount + PositionValueCount] = {0.0f, degreesPerSecond, 0.0f,
                                                                     0.0f, 0.0f, metresPerSecond};
        for (uint32_t curve = 0; curve < curveCount; ++curve)
            for (const uint32_t word : {curve, Bits(0.0f), Bits(0.0f), Bits(slopes[curve]), Bits(values[curve])})
                words.push_back(word);
    }
    words.push_back(Bits(std::numeric_limits<float>::infinity()));
    words.push_back(0);
    auto* out = static_cast<uint32_t*>(
        OffsetPtrArray::AllocateWords(RefOf(data->streamed.data, &arena), uint32_t(words.size())));
    if (out == nullptr)
        return false;
    std::copy(words.begin(), words.end(), out);
    data->streamed.curveCount = curveCount;
    runtime->clipData.Set(data);
    runtime->stopTime = length;
    clip.runtime = runtime;
    clip.runtimeSize = StoredBlobReserve;

    CurveBindingRecord rotation;
    rotation.pathHash = Crc32OfCString(animatedPath);
    rotation.attributeHash = TransformAttribute::EulerRotation;
    rotation.classId = TransformClassId;
    rotation.bindingKind = uint8_t(TransformAttribute::EulerKindBase + EulerOrder);
    clip.bindings.curveBindings.PushBack(rotation);
    if (rootMetresPerSecond) {
        CurveBindingRecord position;
        position.pathHash = Crc32OfCString(RootPath);
        position.attributeHash = TransformAttribute::Position;
        position.classId = TransformClassId;
        clip.bindings.curveBindings.PushBack(position);
        for (uint32_t axis = 0; axis < PositionValueCount; ++axis)
            runtime->humanoidCurveIndex.indices[axis] = int32_t(RootPositionFirstCurve + axis);
    }
    return true;
}

inline uint32_t StatePathId(const char* state)
{
    const std::string path = std::string(LayerName) + "." + state;
    return Crc32OfCString(path.c_str());
}

// A parameter of the asset: its name, whose hash is its id, and its value type (ValueType).
struct Parameter {
    const char* name;
    uint32_t type;
};

// The layout of the parameters, in order, each indexed among those of its kind of value (the
// triggers among the bools). Null when the arena refuses it.
inline ValueSetLayout* MakeParameterLayout(BlobAllocator& allocator, std::span<const Parameter> parameters)
{
    auto* layout = static_cast<ValueSetLayout*>(allocator.Allocate(sizeof(ValueSetLayout), alignof(ValueSetLayout)));
    if (layout == nullptr)
        return nullptr;
    new (layout) ValueSetLayout();
    if (parameters.empty())
        return layout;
    auto* descriptors = static_cast<ValueDescriptor*>(OffsetPtrArray::AllocateZeroed(
        RefOf(layout->descriptors, &allocator), uint32_t(parameters.size()), sizeof(ValueDescriptor), 4));
    if (descriptors == nullptr)
        return nullptr;
    uint32_t floats = 0, integers = 0, bools = 0;
    for (size_t index = 0; index < parameters.size(); ++index) {
        const uint32_t type = parameters[index].type;
        uint32_t& counter = type == ValueType::Float ? floats : type == ValueType::Integer ? integers : bools;
        descriptors[index] = ValueDescriptor{Crc32OfCString(parameters[index].name), type, counter++};
    }
    return layout;
}

// The definition: one layer, one state machine of Idle (clip 0) with its transition to Spin
// (clip 1), and the parameters. The transition passes once Idle has played through, or with
// spinTrigger once that trigger is set. Null when the arena refuses a record.
inline ControllerDefinition* MakeDefinition(BlobAllocator& allocator, std::span<const Parameter> parameters = {},
                                            const char* spinTrigger = nullptr)
{
    TransitionDefinition* toSpin = TransitionDefinition::New(allocator);
    if (toSpin == nullptr)
        return nullptr;
    toSpin->destination = 1;
    toSpin->duration = TransitionDuration;
    if (spinTrigger == nullptr) {
        toSpin->hasExitTime = 1;
        toSpin->exitTime = IdleExitTime;
    } else {
        auto* condition = static_cast<ConditionDefinition*>(
            allocator.Allocate(sizeof(ConditionDefinition), alignof(ConditionDefinition)));
        auto* conditions = static_cast<OffsetPtr<ConditionDefinition>*>(
            OffsetPtrArray::AllocateIndices(RefOf(toSpin->conditions, &allocator), 1));
        if (condition == nullptr || conditions == nullptr)
            return nullptr;
        new (condition) ConditionDefinition();
        condition->mode = uint32_t(ConditionMode::BoolTrue);
        condition->parameterId = Crc32OfCString(spinTrigger);
        conditions[0].Set(condition);
    }
    toSpin->id = Crc32OfCString((std::string(IdleName) + " -> " + SpinName).c_str());

    StateDefinition* states[2] = {};
    const char* names[2] = {IdleName, SpinName};
    const uint32_t clipsOfStates[2] = {IdleClip, SpinClip};
    for (uint32_t index = 0; index < 2; ++index) {
        BlendTreeDefinition* tree = BlendTree::CreateSingleClip(clipsOfStates[index], allocator);
        if (tree == nullptr)
            return nullptr;
        StateDefinitionParts parts;
        if (index == 0) {
            parts.transitions = &toSpin;
            parts.transitionCount = 1;
        }
        parts.blendTrees = &tree;
        parts.motionSetCount = 1;
        parts.nameId = Crc32OfCString(names[index]);
        parts.pathId = parts.fullPathId = StatePathId(names[index]);
        states[index] = StateDefinition::Create(parts, allocator);
        if (states[index] == nullptr)
            return nullptr;
    }
    StateMachineDefinition* machine =
        StateMachineDefinition::Create(states, 2, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerDefinition* layer = LayerDefinition::Create(0, 0, allocator);
    ValueSetLayout* layout = MakeParameterLayout(allocator, parameters);
    if (machine == nullptr || layer == nullptr || layout == nullptr)
        return nullptr;
    layer->indexC = Crc32OfCString(LayerName);
    ValueSet* defaults = ValueSets::Create(*layout, allocator);
    if (defaults == nullptr)
        return nullptr;
    return ControllerDefinition::Assemble(1, &layer, 1, &machine, layout, defaults, allocator);
}

// The record's stored bytes, as an asset's blob field holds them.
template <class Record>
bool WriteRecord(Record& record, BlobAllocator& allocator, DynamicArray<uint8_t>& bytes)
{
    bytes.ClearAndFree();
    ByteArrayWriteProvider provider(bytes);
    StreamWriteTransfer transfer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                 StreamWriteTransfer::EngineSecondWriterWord);
    transfer.writer.Init(&provider);
    transfer.SetBlobAllocator(&allocator);
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, record, transfer);
    const uint32_t position = transfer.writer.Position();
    return transfer.writer.Complete() && bytes.Size() == position;
}

// Gives the unnamed asset, which holds nothing yet, the definition: the asset's stored bytes
// with the definition in place of the empty one a fresh asset writes are read back into it,
// as a load would read them. Then the names of the layer, states and parameters, and the clips.
inline bool FillAsset(AnimationControllerAsset& asset, AnimationClip& idle, AnimationClip& spin,
                      std::span<const Parameter> parameters = {}, const char* spinTrigger = nullptr)
{
    BlobArena arena(StoredBlobReserve);
    ControllerDefinition* definition = MakeDefinition(arena, parameters, spinTrigger);
    ControllerDefinition empty;
    DynamicArray<uint8_t> fresh(LabelTempThread), emptyBytes(LabelTempThread), definitionBytes(LabelTempThread);
    if (definition == nullptr || !WriteObjectToBuffer(fresh, asset, 0) || !WriteRecord(empty, arena, emptyBytes) ||
        !WriteRecord(*definition, arena, definitionBytes))
        return false;
    // The empty name's length word, then the stored size and the blob.
    constexpr uint32_t SizeAt = 4;
    constexpr uint32_t BlobAt = SizeAt + 4;
    if (fresh.Size() < BlobAt + emptyBytes.Size())
        return false;
    DynamicArray<uint8_t> filled(LabelTempThread);
    for (uint32_t at = 0; at < SizeAt; ++at)
        filled.PushBack(fresh[at]);
    for (uint32_t shift = 0; shift < 32; shift += 8)
        filled.PushBack(uint8_t(StoredBlobReserve >> shift));
    for (const uint8_t byte : definitionBytes)
        filled.PushBack(byte);
    for (uint32_t at = BlobAt + emptyBytes.Size(); at < fresh.Size(); ++at)
        filled.PushBack(fresh[at]);
    if (!ReadObjectFromBuffer(asset, filled, 0) || asset.GetControllerDefinition(false) == nullptr)
        return false;
    for (const char* name : {LayerName, IdleName, SpinName})
        asset.GetNameTable().AddName(name);
    for (const Parameter& parameter : parameters)
        asset.GetNameTable().AddName(parameter.name);
    asset.clips.PushBack(ObjectRef{idle.GetInstanceId()});
    asset.clips.PushBack(ObjectRef{spin.GetInstanceId()});
    return true;
}

}  // namespace SpinController
