/*
 * Connects the value slots of a ClipSet to live objects and moves values both ways.
 * BindClipSetToHierarchy gives transform bindings their own entries, while BindClipSetToSkeleton
 * routes them through skeleton nodes; both bind floats and object references through the
 * BindingCache and build a SetValueBinding with default values. The Apply and Write functions
 * later push a ValueSet out, and they find a transform's value by counting entries per attribute,
 * so entry order must match the clip set's. Skeleton transforms and renderers have a separate
 * SkeletonTransformBinding. Destroyed targets are nulled by event callbacks, which the two Destroy
 * functions must take off before memory is released.
 */
#include "modules/animation/binding/clip_set_bindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/hash/crc32.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/binding/bound_property.h"
#include "modules/animation/binding/quaternion_to_euler.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/quaternion_lanes.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "modules/animation/runtime/state_machine_records.h"
#include "graphics/mesh/mesh.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "serialize/blob/blob_allocation.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using TransformAttribute::EulerRotation;
using TransformAttribute::Position;
using TransformAttribute::Rotation;
using TransformAttribute::Scale;

namespace {

using PathList = DynamicArray<TransformPathRecord>;

constexpr char PathSeparator = '/';

// Rounds up by integer division, so the alignment need not be a power of two: 13 with alignment 8
// gives 20 / 8 * 8 = 16. A value already aligned stays as it is, and 0 stays 0.
size_t RoundUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Quaternion and Euler bindings count as one attribute here because both take their place in the
// rotations array of a ValueSet, where the value is a quaternion.
bool IsRotation(uint32_t attribute) { return attribute == Rotation || attribute == EulerRotation; }

// The running index of one attribute among the transform bindings.
struct AttributeCursor {
    int32_t positions = 0;
    // Shared by quaternion and Euler bindings. For the attributes Position, Rotation, Position,
    // EulerRotation, Scale the cursor hands out 0, 0, 1, 1, 0.
    int32_t rotations = 0;
    int32_t scales = 0;

    // The binding's index among its attribute, then the count moved on; -1 for no attribute.
    int32_t Next(uint32_t attribute)
    {
        if (attribute == Position)
            return positions++;
        if (IsRotation(attribute))
            return rotations++;
        if (attribute == Scale)
            return scales++;
        return -1;
    }
};

// Linear search that returns the first match. CollectTransformPaths lists a parent before its
// children and siblings in child order, so of several transforms with the same path the first in
// the hierarchy is the one bound. Returns -1 when no record has the hash.
int32_t FindPath(const PathList& paths, uint32_t pathHash)
{
    for (uint32_t index = 0; index < paths.Size(); ++index)
        if (paths[index].pathHash == pathHash)
            return int32_t(index);
    return -1;
}

// Callers must pass a node of 0 or more: records of transforms the rig does not know carry -1, so
// a search for -1 would return one of those instead of reporting no match.
int32_t FindPathOfNode(const PathList& paths, int32_t node)
{
    for (uint32_t index = 0; index < paths.Size(); ++index)
        if (paths[index].nodeIndex == node)
            return int32_t(index);
    return -1;
}

// Maps a path hash to its index in the skeleton's node id table. A rig without a skeleton gives
// -1, which callers treat like a path that is not in the skeleton.
int32_t NodeOf(const RigDefinition& rig, uint32_t pathHash)
{
    if (rig.skeleton.IsNull())
        return -1;
    return FindIdInOffsetArray(rig.skeleton->nodeIds.Get(), rig.skeleton->NodeCount(), pathHash);
}

// True when the rig maps the node to a human bone. A null rig, a rig that is not humanoid, a node
// of -1 and a node past the end of rigToHuman all give false, so callers can pass lookup results
// unchecked.
bool NodeIsHumanoid(const RigDefinition* rig, int32_t node)
{
    return rig != nullptr && rig->IsHumanoid() && node >= 0 && uint32_t(node) < rig->rigToHuman.Size() &&
           rig->rigToHuman[uint32_t(node)] != -1;
}

// The attribute's current value of a transform: 3 floats, or 4 for a quaternion.
uint32_t ReadTransformAttribute(uint32_t attribute, Transform& transform, float* out)
{
    if (attribute == Position || attribute == Scale) {
        const Vector3f v = attribute == Position ? transform.GetLocalPosition() : transform.GetLocalScale();
        out[0] = v.x, out[1] = v.y, out[2] = v.z;
        return 3;
    }
    const Quaternionf q = transform.GetLocalRotation();
    if (attribute == Rotation) {
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        return 4;
    }
    if (attribute == EulerRotation) {
        constexpr RotationOrder CurveOrder = RotationOrder::ZXY;
        const Vector3f e = Quaternionf::ToEulerOrdered(q, CurveOrder);
        out[0] = e.x * ClipSetBinding::RadiansToCurveUnit;
        out[1] = e.y * ClipSetBinding::RadiansToCurveUnit;
        out[2] = e.z * ClipSetBinding::RadiansToCurveUnit;
        return 3;
    }
    return 0;
}

uint32_t ReadPoseAttribute(const TrsTransform& entry, uint32_t attribute, float* out)
{
    const float* lanes = nullptr;
    uint32_t count = 3;
    // Declared outside the switch because lanes may point into it until the copy below has run.
    Float4Slot euler;
    switch (attribute) {
    case Position: lanes = &entry.position.x; break;
    case Rotation: lanes = &entry.rotation.x, count = 4; break;
    case Scale: lanes = &entry.scale.x; break;
    case EulerRotation:
        euler = QuaternionToEuler(RotationOrder::XYZ, entry.rotation);
        lanes = &euler.x;
        break;
    default: return 0;
    }
    // Copies 3 or 4 consecutive floats starting at x, which relies on the slot types keeping their
    // lanes next to each other in x, y, z, w order.
    std::memcpy(out, lanes, sizeof(float) * count);
    return count;
}

// The float count a transform binding takes among the constant values.
uint32_t ConstantValueCount(uint32_t attribute) { return attribute == Rotation ? 4 : 3; }

// Algorithm: every varying binding, and the constant ones up to the last whose current value
// differs from its constant.
uint32_t CountTransformBindingsToKeep(const ClipSet& set, const PathList& paths, const int32_t* pathOfBinding,
                                      const RigDefinition* rig, bool fromTransforms)
{
    // The result is a prefix length, not a count of differing bindings. With 5 varying bindings, 9
    // in total and a single difference at index 6, the result is 7: index 5 stays although it
    // matches, and 7 and 8 are dropped. Keeping a prefix leaves the running index of every kept
    // binding unchanged.
    uint32_t kept = set.varyingTransformCount;
    uint32_t cursor = 0;
    for (uint32_t index = set.varyingTransformCount; index < set.transformCount; ++index) {
        const ClipSetTransformBinding& binding = set.transformBindings[index];
        const uint32_t valueCount = ConstantValueCount(binding.attribute);
        float current[4] = {};
        uint32_t read = 0;
        const int32_t path = pathOfBinding[index];
        if (fromTransforms && path >= 0) {
            read = ReadTransformAttribute(binding.attribute, *paths[uint32_t(path)].transform, current);
        } else if (!fromTransforms && rig != nullptr && !rig->defaultPose.IsNull()) {
            const int32_t node = NodeOf(*rig, binding.pathHash);
            if (node >= 0 && uint32_t(node) < rig->defaultPose->Count())
                read = ReadPoseAttribute((*rig->defaultPose)[uint32_t(node)], binding.attribute, current);
        }
        // Compares lane by lane, so a quaternion and its negation count as different although they
        // are the same rotation. A binding whose current value could not be read has read == 0 and
        // never extends the kept range by itself.
        for (uint32_t lane = 0; lane < read && cursor + lane < set.constantValueCount; ++lane)
            if (std::fabs(current[lane] - set.constantValues[cursor + lane]) > ClipSetBinding::DefaultMatchEpsilon)
                kept = index + 1;
        // Moves on by the binding's full width even when nothing was read, otherwise every later
        // binding would be compared with another binding's constants. A Position followed by a
        // Rotation puts the next binding's values at 3 + 4 = 7.
        cursor += valueCount;
    }
    return kept;
}

// ===== Listeners =====

void ClearEntriesOf(BoundProperty* entries, int32_t count, const NativeObject* target)
{
    // Resets the whole entry to the state AllocateBindings gave it. That is fine for floats and
    // object references, whose value is found by the entry's own index and not by counting the
    // kinds before it.
    for (int32_t index = 0; index < count; ++index)
        if (entries[index].target == target)
            entries[index] = BoundProperty{};
}

void OnBoundTargetEvent(void* userData, NativeObject* object, int32_t eventCode)
{
    // Other events of the target arrive here too and leave the bindings alone.
    if (eventCode != ObjectEventDestroyed)
        return;
    auto* bindings = static_cast<ClipSetBindings*>(userData);
    // A transform entry keeps its attribute: its place among the attribute's values must
    // still count for the entries after it.
    for (int32_t index = 0; index < bindings->transformCount; ++index)
        if (bindings->transforms[index].target == object)
            bindings->transforms[index].target = nullptr;
    ClearEntriesOf(bindings->floats, bindings->floatCount, object);
    ClearEntriesOf(bindings->objectRefs, bindings->objectRefCount, object);
}

void WatchEntries(ClipSetBindings& bindings, BoundProperty* entries, int32_t count)
{
    // One object is often the target of several entries, within a list and across the three lists.
    // The check registers the callback once per object; a single event then clears every entry
    // that names it. The address of the bindings is the user data, so the block must stay in place
    // until ClipSetBindings::Destroy.
    for (int32_t index = 0; index < count; ++index) {
        NativeObject* target = entries[index].target;
        if (target != nullptr && !target->HasEventCallback(&OnBoundTargetEvent, &bindings))
            target->AddEventCallback(&OnBoundTargetEvent, &bindings);
    }
}

void UnwatchEntries(ClipSetBindings& bindings, BoundProperty* entries, int32_t count)
{
    // Entries whose target was destroyed earlier hold null by now and are skipped, so no call is
    // made on a dead object.
    for (int32_t index = 0; index < count; ++index)
        if (NativeObject* target = entries[index].target)
            target->RemoveEventCallback(&OnBoundTargetEvent, &bindings);
}

// Keeps the skeleton arrays at their size and nulls the destroyed transform's places, because node
// and renderer indices must keep their meaning. ReadTransformsIntoPose and WritePoseToTransforms
// skip null nodes.
void OnSkeletonTransformEvent(void* userData, NativeObject* object, int32_t eventCode)
{
    if (eventCode != ObjectEventDestroyed)
        return;
    auto* binding = static_cast<SkeletonTransformBinding*>(userData);
    for (uint32_t node = 0; node < binding->nodeCount; ++node)
        if (binding->nodeTransforms[node] == object)
            binding->nodeTransforms[node] = nullptr;
    for (uint32_t index = 0; index < binding->rendererCount; ++index)
        if (binding->renderers[index].transform == object)
            binding->renderers[index].transform = nullptr;
}

// ===== Set value binding =====

// Whether a clip the layer's state machine reaches animates the body's placement.
bool MachineReachesRootCurves(const StateMachineDefinition& machine, const ClipSetRuntime& runtime)
{
    constexpr uint32_t LeafCapacity = 256;
    int32_t leaves[LeafCapacity];
    for (uint32_t state = 0; state < machine.states.Size(); ++state) {
        // The returned count is held to the buffer's capacity before the loop reads it, so a state
        // reporting more than 256 leaf clips has the first 256 looked at.
        const uint32_t count = std::min(StateMachine::LeafClipsOfState(machine, state, leaves, LeafCapacity), LeafCapacity);
        for (uint32_t leaf = 0; leaf < count; ++leaf) {
            // Leaf values index the clip set's runtime clips. Null clips keep an empty entry
            // there, so the clip pointer needs its own check besides the range.
            const int32_t clip = leaves[leaf];
            if (clip < 0 || uint32_t(clip) >= runtime.clipCount || runtime.clips[clip].clip == nullptr)
                continue;
            const ClipRuntimeDefinition* definition = runtime.clips[clip].clip->GetRuntime();
            if (definition == nullptr)
                continue;
            // An index other than -1 means the clip has a curve for that name. One such curve in
            // one reachable clip is enough, so the search ends at once.
            for (int32_t name = 0; name < ClipSetBinding::RootCurveNameCount; ++name)
                if (definition->humanoidCurveIndex.indices[name] != -1)
                    return true;
        }
    }
    return false;
}

void FillLayerRootFlags(SetValueBinding& binding, const ControllerDefinition& controller, const RigDefinition* rig)
{
    // Stays 0 when the rig has no valid root node; mask entries are then compared with 0.
    uint32_t rootId = 0;
    if (rig != nullptr && rig->rootIndex >= 0 && !rig->skeleton.IsNull() &&
        uint32_t(rig->rootIndex) < rig->skeleton->NodeCount())
        rootId = rig->skeleton->NodeId(uint32_t(rig->rootIndex));
    for (uint32_t layer = 0; layer < binding.layerCount; ++layer) {
        const LayerDefinition* record = controller.layers[layer].Get();
        // The flag is settled in order of strength. A mask entry for the root decides alone, even
        // for layer 0, by whether its weight exceeds the threshold. Without such an entry layer 0
        // is on, and any other layer is on when its state machine reaches a clip that animates the
        // root.
        bool flag = layer == 0;
        bool listed = false;
        if (record != nullptr && !record->mask.IsNull()) {
            for (const MaskEntry& entry : record->mask->entries) {
                if (entry.key == rootId) {
                    flag = entry.weight > ClipSetBinding::LayerRootWeightThreshold;
                    listed = true;
                    break;
                }
            }
        }
        // The state machine walk is the costly case, so it runs just when neither the mask nor
        // being layer 0 has settled the flag. It needs the runtime to turn leaf indices into
        // clips; without one the flag stays off.
        if (!listed && !flag && record != nullptr && binding.setRuntime != nullptr &&
            record->stateMachineIndex < controller.stateMachines.Size()) {
            const StateMachineDefinition* machine = controller.stateMachines[record->stateMachineIndex].Get();
            flag = machine != nullptr && MachineReachesRootCurves(*machine, *binding.setRuntime);
        }
        binding.layerRootFlags[layer] = flag ? 1 : 0;
    }
}

SetValueBinding* CreateSetValueBinding(const ControllerDefinition* controller, const ClipSetRuntime* runtime,
                                       const ValueSetLayout* layout, uint32_t recordCount, const RigDefinition* rig,
                                       BlobAllocator& allocator)
{
    // Null comes back just when this record is refused. A refused inner allocation leaves its
    // pointer null and its count 0, and the callers test each pointer before use. Fields that are
    // not assigned here are read later, so the code relies on AllocateBlobRecord returning cleared
    // memory.
    auto* binding = static_cast<SetValueBinding*>(
        AllocateBlobRecord(&allocator, sizeof(SetValueBinding), alignof(SetValueBinding)));
    if (binding == nullptr)
        return nullptr;
    // The rig, the controller definition and the set runtime are kept as plain pointers and not
    // released in ReleaseSetValueBinding, so they must outlive the binding.
    binding->rig = rig;
    binding->controllerDefinition = controller;
    binding->setRuntime = runtime;
    const uint32_t nodeCount = rig != nullptr && !rig->skeleton.IsNull() ? rig->skeleton->NodeCount() : 0;
    if (nodeCount != 0) {
        binding->nodeBindings = static_cast<NodeValueBinding*>(
            AllocateBlobRecord(&allocator, sizeof(NodeValueBinding) * nodeCount, alignof(NodeValueBinding)));
        if (binding->nodeBindings != nullptr) {
            // The count is set after the array is known to exist, so nodeCount never promises
            // entries that are not there.
            binding->nodeCount = nodeCount;
            std::fill_n(binding->nodeBindings, nodeCount, NodeValueBinding{});
        }
    }
    if (layout != nullptr) {
        // Copies the first recordCount layout records, which cuts off those of trimmed transform
        // bindings. The default values are created from this shortened copy, so their array sizes
        // can be smaller than the clip set's, and code that fills them checks each index against
        // the size.
        binding->valueLayout = ValueSetLayouts::CopyPrefix(*layout, recordCount, allocator);
        if (binding->valueLayout != nullptr)
            binding->defaultValues = ValueSets::Create(*binding->valueLayout, allocator);
    }
    if (controller != nullptr && controller->layers.Size() != 0) {
        binding->layerRootFlags = static_cast<uint8_t*>(AllocateBlobRecord(&allocator, controller->layers.Size(), 1));
        if (binding->layerRootFlags != nullptr) {
            // FillLayerRootFlags loops over layerCount and writes into layerRootFlags, and it
            // reads setRuntime, so all three must be in place before the call.
            binding->layerCount = controller->layers.Size();
            FillLayerRootFlags(*binding, *controller, rig);
        }
    }
    return binding;
}

void ReleaseSetValueBinding(SetValueBinding* binding, BlobAllocator& allocator)
{
    if (binding == nullptr)
        return;
    // The descriptor array is reached through the layout, so it has to go before the layout
    // itself. The default values are released first, ahead of the layout they were created from.
    ValueSets::Release(binding->defaultValues, allocator);
    Blob::ReleaseIfNotNull(binding->valueLayout != nullptr ? binding->valueLayout->descriptors.Data() : nullptr,
                           allocator);
    Blob::ReleaseIfNotNull(binding->valueLayout, allocator);
    Blob::ReleaseIfNotNull(binding->nodeBindings, allocator);
    Blob::ReleaseIfNotNull(binding->layerRootFlags, allocator);
    allocator.Deallocate(binding);
}

// ===== Shared steps of both variants =====

ClipSetBindings* AllocateBindings(uint32_t transformCount, uint32_t rendererCount, const ClipSet& set,
                                  BlobAllocator& allocator)
{
    constexpr size_t BlockAlignment = 64;
    // One block holds the ClipSetBindings header, then one flag byte per renderer, then the
    // entries for transforms, floats and object references. Both leading parts are rounded up so
    // that the entries start aligned: if BoundProperty needs 8 bytes, 3 renderer flags take 8. One
    // Deallocate in ClipSetBindings::Destroy therefore frees everything in it.
    const size_t header = RoundUp(sizeof(ClipSetBindings), alignof(BoundProperty));
    const size_t flags = RoundUp(rendererCount, alignof(BoundProperty));
    const size_t entries = sizeof(BoundProperty) * (size_t(transformCount) + set.floatCount + set.objectRefCount);
    auto* block = static_cast<uint8_t*>(AllocateBlobRecord(&allocator, header + flags + entries, BlockAlignment));
    if (block == nullptr)
        return nullptr;
    auto* bindings = reinterpret_cast<ClipSetBindings*>(block);
    uint8_t* cursor = block + header;
    if (rendererCount != 0) {
        bindings->rendererScaleFlags = cursor;
        bindings->rendererCount = rendererCount;
    }
    cursor += flags;
    auto* properties = reinterpret_cast<BoundProperty*>(cursor);
    // Gives every entry its default state, so one that finds no target is already in the form the
    // later code expects. The header gets no such fill: transformChangeMask is merely OR-ed into
    // later, which relies on the block arriving cleared.
    std::fill_n(properties, size_t(transformCount) + set.floatCount + set.objectRefCount, BoundProperty{});
    bindings->transformCount = int32_t(transformCount);
    bindings->transforms = properties;
    bindings->floatCount = int32_t(set.floatCount);
    // The three lists are slices of one array. With 7 transforms and 4 floats, floats starts at
    // entry 7 and objectRefs at entry 11.
    bindings->floats = properties + transformCount;
    bindings->objectRefCount = int32_t(set.objectRefCount);
    bindings->objectRefs = bindings->floats + set.floatCount;
    // -1 means that the root has no such binding; 0 would be a valid index into the value arrays.
    bindings->rootPositionIndex = -1;
    bindings->rootRotationIndex = -1;
    bindings->rootScaleIndex = -1;
    return bindings;
}

// Float and object-reference entries through the transform of each binding's path record.
template <class FindRecord>
void BindGenericEntries(const ClipSet& set, const PathList& paths, ClipSetBindings& bindings, FindRecord findRecord)
{
    // Without a cache all float and object reference entries keep their default state, and binding
    // goes on with the transforms alone.
    BindingCache* cache = BindingCache::Get();
    if (cache == nullptr)
        return;
    // Entry i always belongs to value i, bound or not, so a binding whose path is not found leaves
    // a gap and does not shift the ones after it. A refused value type resets the entry, so that
    // nothing the bind call wrote into it is used later.
    for (uint32_t index = 0; index < set.floatCount; ++index) {
        const int32_t path = findRecord(set.floatBindings[index]);
        if (path >= 0 &&
            cache->BindFloatCurve(set.floatBindings[index], *paths[uint32_t(path)].transform, bindings.floats[index]) ==
                BindingValueTypeRefused)
            bindings.floats[index] = BoundProperty{};
    }
    for (uint32_t index = 0; index < set.objectRefCount; ++index) {
        const int32_t path = findRecord(set.objectRefBindings[index]);
        if (path >= 0 && cache->BindObjectRefCurve(set.objectRefBindings[index], *paths[uint32_t(path)].transform,
                                                   bindings.objectRefs[index]) == BindingValueTypeRefused)
            bindings.objectRefs[index] = BoundProperty{};
    }
}

// Takes the targets' current values as defaults. Unbound entries keep what ValueSets::Create put
// there. Object references go into the integers array, the same place ApplyObjectRefValues reads
// them from. The size checks cover a value set shorter than the entry list.
void ReadGenericDefaults(const ClipSetBindings& bindings, ValueSet& defaults)
{
    for (int32_t index = 0; index < bindings.floatCount && uint32_t(index) < defaults.floats.Size(); ++index)
        if (bindings.floats[index].kind != BoundPropertyKind::Unbound)
            defaults.floats[uint32_t(index)] = BoundProperties::GetFloat(bindings.floats[index]);
    for (int32_t index = 0; index < bindings.objectRefCount && uint32_t(index) < defaults.integers.Size(); ++index)
        if (bindings.objectRefs[index].kind != BoundPropertyKind::Unbound)
            defaults.integers[uint32_t(index)] = BoundProperties::GetObjectRef(bindings.objectRefs[index]);
}

void CopyControllerDefaults(const ControllerDefinition* controller, const ClipSetRuntime* runtime, ValueSet& defaults,
                            const ValueSetLayout& layout)
{
    // Copies nothing unless the controller has both a layout and default values, and the parameter
    // map has at least one entry per descriptor of that layout; a shorter map could be read past
    // its end.
    if (controller == nullptr || runtime == nullptr || controller->valueLayout.IsNull() ||
        controller->defaultValues.IsNull() || runtime->parameterMap == nullptr ||
        runtime->parameterCount < controller->valueLayout->descriptors.Size())
        return;
    ValueSets::CopyBySourceMap(*controller->valueLayout, *controller->defaultValues, layout, defaults,
                               runtime->parameterMap);
}

void WatchAll(ClipSetBindings& bindings)
{
    WatchEntries(bindings, bindings.transforms, bindings.transformCount);
    WatchEntries(bindings, bindings.floats, bindings.floatCount);
    WatchEntries(bindings, bindings.objectRefs, bindings.objectRefCount);
}

void SetTransformValue(ValueSet& values, uint32_t attribute, int32_t index, Transform& transform)
{
    // The cast turns an index of -1 into a very large number, so the size check rejects it as
    // well. Euler bindings store the transform's quaternion, like quaternion bindings do.
    if (attribute == Position && uint32_t(index) < values.positions.Size())
        values.positions[uint32_t(index)] = QuaternionLanes::ToSlot(transform.GetLocalPosition());
    else if (IsRotation(attribute) && uint32_t(index) < values.rotations.Size())
        values.rotations[uint32_t(index)] = QuaternionLanes::ToSlot(transform.GetLocalRotation());
    else if (attribute == Scale && uint32_t(index) < values.scales.Size())
        values.scales[uint32_t(index)] = QuaternionLanes::ToSlot(transform.GetLocalScale());
}

}  // namespace

namespace ClipSetBinding {

// Walks the hierarchy depth first and records each transform with the hash of its path from the
// starting transform. The unfinished CRC state is passed down, so a child only adds its own part
// instead of hashing the whole path again. The first record is always the starting transform. The
// lookup picks which id table of the rig nodeIndex refers to, so indices from the two kinds of
// lookup are not interchangeable.
void CollectTransformPaths(Transform& transform, uint32_t crcState, PathList& paths, const RigDefinition* rig,
                           PathLookup lookup)
{
    const uint32_t pathHash = Crc32::Finish(crcState);
    int32_t node = -1;
    if (rig != nullptr) {
        if (lookup == PathLookup::SkeletonNodeIds)
            node = NodeOf(*rig, pathHash);
        else
            node = FindIdInOffsetArray(rig->values, pathHash);
    }
    paths.PushBack(TransformPathRecord{pathHash, &transform, node});
    for (uint32_t child = 0; child < transform.GetChildCount(); ++child) {
        Transform& next = *transform.GetChild(child);
        uint32_t state = crcState;
        // No separator goes before the first name: below the root, Hips is hashed as "Hips" and
        // its child Spine as "Hips/Spine". A leading slash would change every hash, and none would
        // match the bindings.
        if (state != Crc32::Start)
            state = Crc32::Update(state, &PathSeparator, 1);
        const char* name = next.GetName();
        state = Crc32::Update(state, name, std::strlen(name));
        CollectTransformPaths(next, state, paths, rig, lookup);
    }
}

ClipSetBindings* BindClipSetToHierarchy(const ClipSet& set, Transform& root, const RigDefinition* rig,
                                        const ControllerDefinition* controller, bool trim, BlobAllocator& allocator)
{
    PathList paths(LabelTempThread);
    CollectTransformPaths(root, Crc32::Start, paths, rig, PathLookup::SkeletonNodeIds);
    // The path record of each binding, or -1. It is resolved once, because trimming, the transform
    // entries and the node bindings must all agree on which bindings have a target.
    DynamicArray<int32_t> pathOfBinding(LabelTempThread);
    pathOfBinding.Resize(set.transformCount);
    for (uint32_t index = 0; index < set.transformCount; ++index) {
        int32_t path = FindPath(paths, set.transformBindings[index].pathHash);
        // Humanoid bones are driven by the humanoid solver, never by generic transform curves.
        if (path >= 0 && NodeIsHumanoid(rig, paths[uint32_t(path)].nodeIndex))
            path = -1;
        pathOfBinding[index] = path;
    }
    const uint32_t kept =
        trim ? CountTransformBindingsToKeep(set, paths, pathOfBinding.Data(), rig, true) : set.transformCount;

    ClipSetBindings* bindings = AllocateBindings(kept, 0, set, allocator);
    if (bindings == nullptr)
        return nullptr;
    // Set when trimming removed every constant binding. Without trim it stays 0, even for a set
    // that has no constant bindings.
    bindings->onlyVaryingTransforms = trim && kept == set.varyingTransformCount ? 1 : 0;
    AttributeCursor cursor;
    for (uint32_t index = 0; index < kept; ++index) {
        const ClipSetTransformBinding& binding = set.transformBindings[index];
        BoundProperty& entry = bindings->transforms[index];
        // For transform entries the kind holds the attribute, unlike float and object reference
        // entries, which hold a BoundPropertyKind. It is set even without a target, because
        // WriteTransformValues counts attributes by it.
        entry.kind = int32_t(binding.attribute);
        const int32_t path = pathOfBinding[index];
        Transform* target = path >= 0 ? paths[uint32_t(path)].transform : nullptr;
        entry.target = target;
        // Must run before the null check below: a binding without a target still uses up a place
        // among its attribute's values, and skipping it would give every later one the wrong
        // value.
        const int32_t running = cursor.Next(binding.attribute);
        if (target == nullptr)
            continue;
        // A scale binding also reports a position and rotation change. Bindings without a target
        // add nothing to the mask.
        bindings->transformChangeMask |=
            binding.attribute == Scale ? ChangeMaskPositionRotation | ChangeMaskScale : ChangeMaskPositionRotation;
        // The indices of the root's own values are remembered so that WriteRootTransformValues can
        // write them apart from the rest of the hierarchy.
        if (target != &root)
            continue;
        if (binding.attribute == Position)
            bindings->rootPositionIndex = running;
        else if (IsRotation(binding.attribute))
            bindings->rootRotationIndex = running;
        else if (binding.attribute == Scale)
            bindings->rootScaleIndex = running;
    }
    BindGenericEntries(set, paths, *bindings,
                       [&](const CurveBindingRecord& binding) { return FindPath(paths, binding.pathHash); });

    const ValueSetLayout* layout = set.runtime != nullptr ? set.runtime->layout : nullptr;
    // The trimmed bindings are taken off the end of the layout, which relies on the records of the
    // last transform bindings being the layout's last records. With 20 records and 9 bindings of
    // which 7 are kept, 20 - (9 - 7) = 18 remain.
    const uint32_t recordCount = layout != nullptr ? layout->descriptors.Size() - (set.transformCount - kept) : 0;
    bindings->valueBinding = CreateSetValueBinding(controller, set.runtime, layout, recordCount, rig, allocator);
    SetValueBinding* valueBinding = bindings->valueBinding;
    if (valueBinding != nullptr && valueBinding->nodeBindings != nullptr) {
        // A fresh cursor over the same kept bindings yields the same running indices as the entry
        // loop above, so the node bindings and the entries point at the same values.
        AttributeCursor nodeCursor;
        for (uint32_t index = 0; index < kept; ++index) {
            const uint32_t attribute = set.transformBindings[index].attribute;
            const int32_t running = nodeCursor.Next(attribute);
            const int32_t path = pathOfBinding[index];
            const int32_t node = path >= 0 ? paths[uint32_t(path)].nodeIndex : -1;
            // Humanoid bones had their path set to -1 earlier, so their nodes keep the default
            // NodeValueBinding, like nodes that no kept binding animates.
            if (node < 0 || uint32_t(node) >= valueBinding->nodeCount)
                continue;
            NodeValueBinding& nodeBinding = valueBinding->nodeBindings[node];
            if (attribute == Position)
                nodeBinding.positionIndex = running;
            else if (IsRotation(attribute))
                nodeBinding.rotationIndex = running;
            else if (attribute == Scale)
                nodeBinding.scaleIndex = running;
        }
    }
    // Runs after both binding steps, since it registers on the targets the entries hold at this
    // moment.
    WatchAll(*bindings);

    if (valueBinding != nullptr && valueBinding->defaultValues != nullptr) {
        ValueSet& defaults = *valueBinding->defaultValues;
        AttributeCursor defaultCursor;
        for (uint32_t index = 0; index < kept; ++index) {
            const uint32_t attribute = set.transformBindings[index].attribute;
            const int32_t running = defaultCursor.Next(attribute);
            if (auto* target = static_cast<Transform*>(bindings->transforms[index].target))
                SetTransformValue(defaults, attribute, running, *target);
        }
        // The order of these two calls matters: the values read from the scene come first, then
        // the controller's own defaults overwrite those its parameter map leads to.
        ReadGenericDefaults(*bindings, defaults);
        CopyControllerDefaults(controller, set.runtime, defaults, *valueBinding->valueLayout);
    }
    return bindings;
}

ClipSetBindings* BindClipSetToSkeleton(const ClipSet& set, Transform& root, const RigDefinition& rig,
                                       const ControllerDefinition* controller,
                                       const SkeletonTransformBinding* rendererBinding, bool trim,
                                       BlobAllocator& allocator)
{
    PathList paths(LabelTempThread);
    CollectTransformPaths(root, Crc32::Start, paths, &rig, PathLookup::RigValues);
    const uint32_t kept = trim ? CountTransformBindingsToKeep(set, paths, nullptr, &rig, false) : set.transformCount;
    const uint32_t rendererCount = rendererBinding != nullptr ? rendererBinding->rendererCount : 0;
    // This variant makes no transform entries. Transform values reach the skeleton through the
    // node bindings filled below, so WriteTransformValues has nothing to do for these bindings,
    // and the root indices stay -1.
    ClipSetBindings* bindings = AllocateBindings(0, rendererCount, set, allocator);
    if (bindings == nullptr)
        return nullptr;
    bindings->onlyVaryingTransforms = trim && kept == set.varyingTransformCount ? 1 : 0;

    // Renderer scale flags: nodes scaled by a binding, and their descendants outside the
    // humanoid.
    const uint32_t nodeCount = rig.skeleton.IsNull() ? 0 : rig.skeleton->NodeCount();
    if (rendererCount != 0 && nodeCount != 0) {
        DynamicArray<uint8_t> marks(LabelTempThread);
        marks.Resize(nodeCount);
        std::fill_n(marks.Data(), nodeCount, uint8_t(0));
        // Goes through all transform bindings, not just the kept ones, so a constant scale marks
        // its node even when trimming drops its binding.
        for (uint32_t index = 0; index < set.transformCount; ++index) {
            const int32_t node = NodeOf(rig, set.transformBindings[index].pathHash);
            if (set.transformBindings[index].attribute == Scale && node >= 0)
                marks[uint32_t(node)] = 1;
        }
        // A single forward pass is enough as long as parents come before their children in the
        // node array. If node 2 is scaled, its child 5 gets marked; a humanoid node 7 under 5 is
        // cleared, and so node 8 under 7 stays unmarked unless a binding scales it directly.
        for (uint32_t node = 1; node < nodeCount; ++node) {
            const int32_t parent = rig.skeleton->nodes[node].parentIndex;
            if (NodeIsHumanoid(&rig, int32_t(node)))
                marks[node] = 0;
            else if (parent >= 0 && marks[uint32_t(parent)] != 0)
                marks[node] = 1;
        }
        for (uint32_t index = 0; index < rendererCount; ++index) {
            const int32_t node = rendererBinding->renderers[index].nodeIndex;
            // The flags follow the order of rendererBinding's renderers. A renderer whose node is
            // -1 or out of range gets 0.
            bindings->rendererScaleFlags[index] = node >= 0 && uint32_t(node) < nodeCount ? marks[uint32_t(node)] : 0;
        }
    }
    BindGenericEntries(set, paths, *bindings, [&](const CurveBindingRecord& binding) {
        const int32_t node = NodeOf(rig, binding.pathHash);
        return node >= 0 ? FindPathOfNode(paths, node) : -1;
    });

    const ValueSetLayout* layout = set.runtime != nullptr ? set.runtime->layout : nullptr;
    const uint32_t recordCount = layout != nullptr ? layout->descriptors.Size() - (set.transformCount - kept) : 0;
    bindings->valueBinding = CreateSetValueBinding(controller, set.runtime, layout, recordCount, &rig, allocator);
    SetValueBinding* valueBinding = bindings->valueBinding;
    if (valueBinding != nullptr && valueBinding->nodeBindings != nullptr) {
        AttributeCursor cursor;
        // Nodes are found straight from the path hash, with no transform needed. Unlike
        // BindClipSetToHierarchy, this loop does not leave humanoid nodes out.
        for (uint32_t index = 0; index < kept; ++index) {
            const ClipSetTransformBinding& binding = set.transformBindings[index];
            const int32_t running = cursor.Next(binding.attribute);
            const int32_t node = NodeOf(rig, binding.pathHash);
            if (node < 0 || uint32_t(node) >= valueBinding->nodeCount)
                continue;
            NodeValueBinding& nodeBinding = valueBinding->nodeBindings[node];
            if (binding.attribute == Position)
                nodeBinding.positionIndex = running;
            else if (IsRotation(binding.attribute))
                nodeBinding.rotationIndex = running;
            else if (binding.attribute == Scale)
                nodeBinding.scaleIndex = running;
        }
    }
    WatchAll(*bindings);
    if (valueBinding != nullptr && valueBinding->defaultValues != nullptr) {
        ValueSet& defaults = *valueBinding->defaultValues;
        // Transform defaults come from the rig's default pose, spread through the node bindings,
        // and not from the scene. Floats and object references still start from their targets'
        // current values, and the controller's defaults are applied last.
        if (!rig.defaultPose.IsNull() && valueBinding->nodeBindings != nullptr)
            ValueSetKernels::WriteToValueSet(valueBinding->nodeCount, *rig.defaultPose, valueBinding->nodeBindings,
                                             defaults);
        ReadGenericDefaults(*bindings, defaults);
        CopyControllerDefaults(controller, set.runtime, defaults, *valueBinding->valueLayout);
    }
    return bindings;
}

void ApplyFloatValues(const ClipSetBindings& bindings, const ValueSet& values)
{
    // Holds back the notification until the target changes, so a run of successful writes to one
    // object ends in one notification after its last write. Targets A, A, B, A give A, B, A:
    // entries of the same target save calls only when they stand next to each other.
    NativeObject* pending = nullptr;
    const int32_t count = std::min(bindings.floatCount, int32_t(values.floats.Size()));
    for (int32_t index = 0; index < count; ++index) {
        const BoundProperty& entry = bindings.floats[index];
        if (entry.kind == BoundPropertyKind::Unbound)
            continue;
        // A write that SetFloat does not report as done neither triggers a notification nor ends
        // the current run.
        if (BoundProperties::SetFloat(entry, values.floats[uint32_t(index)]) && entry.target != pending) {
            if (pending != nullptr)
                BoundProperties::NotifyAnimatedTarget(pending);
            pending = entry.target;
        }
    }
    // The loop notifies a target when the next one begins, so the last one is still waiting here.
    if (pending != nullptr)
        BoundProperties::NotifyAnimatedTarget(pending);
}

void ApplyObjectRefValues(const ClipSetBindings& bindings, const ValueSet& values)
{
    NativeObject* pending = nullptr;
    // The same run-wise notification as in ApplyFloatValues, with the values taken from the
    // integers array. The smaller of both counts is used, so a value set made for fewer entries is
    // not read past its end.
    const int32_t count = std::min(bindings.objectRefCount, int32_t(values.integers.Size()));
    for (int32_t index = 0; index < count; ++index) {
        const BoundProperty& entry = bindings.objectRefs[index];
        if (entry.kind == BoundPropertyKind::Unbound)
            continue;
        if (BoundProperties::SetObjectRef(entry, values.integers[uint32_t(index)]) && entry.target != pending) {
            if (pending != nullptr)
                BoundProperties::NotifyAnimatedTarget(pending);
            pending = entry.target;
        }
    }
    if (pending != nullptr)
        BoundProperties::NotifyAnimatedTarget(pending);
}

void WriteTransformValues(const ClipSetBindings& bindings, const ValueSet& values, const Transform* excluded)
{
    // The arrays and their counts once, outside the per-entry loop.
    const Float3Slot* positions = values.positions.Data();
    const Float4Slot* rotations = values.rotations.Data();
    const Float3Slot* scales = values.scales.Data();
    const uint32_t positionCount = values.positions.Size();
    const uint32_t rotationCount = values.rotations.Size();
    const uint32_t scaleCount = values.scales.Size();
    // Three running counters pair entries with values, so the entries must have the order in which
    // the values were laid out. Every write is a deferred one and none is sent from here; the
    // caller sends them, for instance with FlushTransformChanges.
    uint32_t position = 0, rotation = 0, scale = 0;
    for (int32_t index = 0; index < bindings.transformCount; ++index) {
        const BoundProperty& entry = bindings.transforms[index];
        auto* target = static_cast<Transform*>(entry.target);
        // The excluded transform is skipped but still counted. Passing the root here lets
        // WriteRootTransformValues handle it separately; null excludes nothing.
        const bool write = target != nullptr && target != excluded;
        // The running index advances for unbound entries too.
        switch (uint32_t(entry.kind)) {
        case Position:
            if (write && position < positionCount) {
                const Float3Slot& p = positions[position];
                target->SetLocalPositionDeferred(Vector3f(p.x, p.y, p.z));
            }
            ++position;
            break;
        case Rotation:
        case EulerRotation:
            if (write && rotation < rotationCount) {
                const Float4Slot& q = rotations[rotation];
                target->SetLocalRotationDeferred(Quaternionf(q.x, q.y, q.z, q.w));
            }
            ++rotation;
            break;
        case Scale:
            if (write && scale < scaleCount) {
                const Float3Slot& v = scales[scale];
                target->SetLocalScaleDeferred(Vector3f(v.x, v.y, v.z));
            }
            ++scale;
            break;
        default: break;
        }
    }
}

void WriteRootTransformValues(const ClipSetBindings& bindings, const ValueSet& values, Transform& transform,
                              bool skipPositionAndRotation)
{
    if (!skipPositionAndRotation) {
        // The sign is tested first because the index is -1 when the root has no such binding. The
        // values go to the transform passed in, which need not be the one the indices were found
        // on.
        if (bindings.rootPositionIndex >= 0 && uint32_t(bindings.rootPositionIndex) < values.positions.Size()) {
            const Float3Slot& p = values.positions[uint32_t(bindings.rootPositionIndex)];
            transform.SetLocalPositionDeferred(Vector3f(p.x, p.y, p.z));
        }
        if (bindings.rootRotationIndex >= 0 && uint32_t(bindings.rootRotationIndex) < values.rotations.Size()) {
            const Float4Slot& q = values.rotations[uint32_t(bindings.rootRotationIndex)];
            transform.SetLocalRotationDeferred(Quaternionf(q.x, q.y, q.z, q.w));
        }
    }
    // Scale is written even when position and rotation are skipped, so a caller that places the
    // root by other means still gets its animated scale.
    if (bindings.rootScaleIndex >= 0 && uint32_t(bindings.rootScaleIndex) < values.scales.Size()) {
        const Float3Slot& s = values.scales[uint32_t(bindings.rootScaleIndex)];
        transform.SetLocalScaleDeferred(Vector3f(s.x, s.y, s.z));
    }
    // Unlike WriteTransformValues, this sends the deferred changes itself, and does so even when
    // no value was written.
    Transform::SendDeferredChanges(&transform);
}

bool HasRootTransformBinding(const ClipSetBindings& bindings, bool ignorePositionAndRotation)
{
    // Mirrors WriteRootTransformValues: scale counts in either case, position and rotation just
    // when they are not ignored. It tells whether that function would have a bound value to write.
    if (bindings.rootScaleIndex != -1)
        return true;
    return !ignorePositionAndRotation && (bindings.rootPositionIndex != -1 || bindings.rootRotationIndex != -1);
}

void FlushTransformChanges(Transform& transform) { Transform::SendDeferredChanges(&transform); }

// Returns null only when the record itself is refused. Without skeleton nodes or without room for
// the node array it returns a binding with nodeCount 0, which the read and write functions treat
// as having no nodes.
SkeletonTransformBinding* BindSkeletonTransforms(Transform& root, const RigDefinition& rig, BlobAllocator& allocator)
{
    auto* binding = static_cast<SkeletonTransformBinding*>(
        AllocateBlobRecord(&allocator, sizeof(SkeletonTransformBinding), alignof(SkeletonTransformBinding)));
    if (binding == nullptr)
        return nullptr;
    if (Entity* entity = root.GetEntity())
        binding->rootEntityId = entity->GetInstanceId();
    const uint32_t nodeCount = rig.skeleton.IsNull() ? 0 : rig.skeleton->NodeCount();
    if (nodeCount == 0)
        return binding;
    binding->nodeTransforms =
        static_cast<Transform**>(AllocateBlobRecord(&allocator, sizeof(Transform*) * nodeCount, alignof(Transform*)));
    if (binding->nodeTransforms == nullptr)
        return binding;
    binding->nodeCount = nodeCount;

    PathList paths(LabelTempThread);
    CollectTransformPaths(root, Crc32::Start, paths, &rig, PathLookup::SkeletonNodeIds);
    // Only marked nodes get a transform: those mapped to human bones and the ancestors of the
    // first of them. The others keep null and are skipped when poses are read or written.
    DynamicArray<uint8_t> marks(LabelTempThread);
    marks.Resize(nodeCount);
    std::fill_n(marks.Data(), nodeCount, uint8_t(0));
    for (uint32_t human = 0; human < rig.humanToRig.Size(); ++human) {
        const int32_t node = rig.humanToRig[human];
        if (node < 0 || uint32_t(node) >= nodeCount)
            continue;
        marks[uint32_t(node)] = 1;
        // Only entry 0 of humanToRig goes on to mark its ancestors.
        if (human != 0)
            continue;
        // The humanoid root's ancestors place it.
        for (int32_t parent = rig.skeleton->nodes[uint32_t(node)].parentIndex; parent >= 0 && parent < int32_t(node);
             parent = rig.skeleton->nodes[uint32_t(parent)].parentIndex)
            marks[uint32_t(parent)] = 1;
    }
    for (uint32_t node = 0; node < nodeCount; ++node) {
        if (marks[node] == 0)
            continue;
        const int32_t path = FindPathOfNode(paths, int32_t(node));
        if (path < 0)
            continue;
        Transform* transform = paths[uint32_t(path)].transform;
        binding->nodeTransforms[node] = transform;
        // Position and rotation are all that WritePoseToTransforms writes, so scale is not part of
        // the mask.
        binding->changeMask = ChangeMaskPositionRotation;
        if (!transform->HasEventCallback(&OnSkeletonTransformEvent, binding))
            transform->AddEventCallback(&OnSkeletonTransformEvent, binding);
    }
    // The pose is read from the transforms, so this must come after nodeTransforms is filled.
    // Nodes without a transform keep what SkeletonPose::Create gave them.
    binding->pose = SkeletonPose::Create(*rig.skeleton, allocator);
    if (binding->pose != nullptr)
        ReadTransformsIntoPose(*binding, *binding->pose);
    return binding;
}

SkeletonTransformBinding* BindRigRenderers(Transform& root, const RigDefinition& rig, BlobAllocator& allocator)
{
    auto* binding = static_cast<SkeletonTransformBinding*>(
        AllocateBlobRecord(&allocator, sizeof(SkeletonTransformBinding), alignof(SkeletonTransformBinding)));
    if (binding == nullptr)
        return nullptr;
    PathList paths(LabelTempThread);
    CollectTransformPaths(root, Crc32::Start, paths, &rig, PathLookup::RigValues);
    DynamicArray<RigRendererRecord> kept(LabelTempThread);
    for (const TransformPathRecord& path : paths) {
        // Just the direct children of the root are considered, although the path list covers the
        // whole hierarchy.
        if (path.transform->GetParent() != &root)
            continue;
        // The bone starts out as the child's own node and is replaced by the mesh's root bone when
        // the skeleton has it. A child without a skinned mesh is therefore still kept if the rig
        // knows its path, and a child the rig does not know is kept if its mesh's root bone is
        // found. In that last case nodeIndex stays -1.
        RigRendererRecord record{path.transform, path.nodeIndex, path.nodeIndex};
        Entity* entity = path.transform->GetEntity();
        auto* renderer = entity != nullptr ? static_cast<SkinnedMeshRenderer*>(
                                                 entity->QueryComponentByTypeRange(SkinnedMeshRenderer::typeRecord))
                                           : nullptr;
        const Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh != nullptr) {
            const int32_t bone = NodeOf(rig, mesh->rootBonePathHash);
            if (bone != -1)
                record.boneNodeIndex = bone;
        }
        if (record.boneNodeIndex != -1)
            kept.PushBack(record);
    }
    if (kept.Size() == 0)
        return binding;
    binding->renderers = static_cast<RigRendererRecord*>(
        AllocateBlobRecord(&allocator, sizeof(RigRendererRecord) * kept.Size(), alignof(RigRendererRecord)));
    if (binding->renderers == nullptr)
        return binding;
    // Set once the array exists, so that a refused allocation leaves a count of 0 for Destroy and
    // for BindClipSetToSkeleton, which sizes its scale flags by it.
    binding->rendererCount = kept.Size();
    for (uint32_t index = 0; index < kept.Size(); ++index) {
        binding->renderers[index] = kept[index];
        Transform* transform = kept[index].transform;
        if (!transform->HasEventCallback(&OnSkeletonTransformEvent, binding))
            transform->AddEventCallback(&OnSkeletonTransformEvent, binding);
    }
    return binding;
}

void ReadTransformsIntoPose(const SkeletonTransformBinding& binding, SkeletonPose& pose)
{
    // The smaller of the two counts is used, so a pose made for another skeleton size is not
    // overrun. Scale is not read; the pose keeps what it had.
    const uint32_t count = std::min(binding.nodeCount, pose.Count());
    for (uint32_t node = 0; node < count; ++node) {
        Transform* transform = binding.nodeTransforms[node];
        if (transform == nullptr)
            continue;
        pose[node].position = QuaternionLanes::ToSlot(transform->GetLocalPosition());
        pose[node].rotation = QuaternionLanes::ToSlot(transform->GetLocalRotation());
    }
}

void WritePoseToTransforms(const SkeletonTransformBinding& binding, const SkeletonPose& pose, bool skipRoot)
{
    const uint32_t count = std::min(binding.nodeCount, pose.Count());
    // Skipping the root starts the loop at node 1, as node 0 is the root. The writes are deferred
    // and not sent here, so the caller must send them afterwards.
    for (uint32_t node = skipRoot ? 1 : 0; node < count; ++node) {
        Transform* transform = binding.nodeTransforms[node];
        if (transform == nullptr)
            continue;
        const TrsTransform& entry = pose[node];
        transform->SetLocalPositionDeferred(Vector3f(entry.position.x, entry.position.y, entry.position.z));
        transform->SetLocalRotationDeferred(
            Quaternionf(entry.rotation.x, entry.rotation.y, entry.rotation.z, entry.rotation.w));
    }
}

}  // namespace ClipSetBinding

void ClipSetBindings::Destroy(ClipSetBindings* bindings, BlobAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // The callbacks carry the address of the bindings, so they have to come off before the block
    // is freed; a target destroyed later would otherwise write into released memory.
    UnwatchEntries(*bindings, bindings->transforms, bindings->transformCount);
    UnwatchEntries(*bindings, bindings->floats, bindings->floatCount);
    UnwatchEntries(*bindings, bindings->objectRefs, bindings->objectRefCount);
    ReleaseSetValueBinding(bindings->valueBinding, allocator);
    // Also frees the renderer flags and all three entry lists, which live in the same block. The
    // ClipSet is not touched and stays with its owner.
    allocator.Deallocate(bindings);
}

void SkeletonTransformBinding::Destroy(SkeletonTransformBinding* binding, BlobAllocator& allocator)
{
    if (binding == nullptr)
        return;
    // The callbacks are removed while both arrays are still there to name the transforms. Places
    // nulled by OnSkeletonTransformEvent are skipped, and counts of 0 cover bindings that were
    // returned before their arrays were allocated.
    for (uint32_t node = 0; node < binding->nodeCount; ++node)
        if (Transform* transform = binding->nodeTransforms[node])
            transform->RemoveEventCallback(&OnSkeletonTransformEvent, binding);
    for (uint32_t index = 0; index < binding->rendererCount; ++index)
        if (Transform* transform = binding->renderers[index].transform)
            transform->RemoveEventCallback(&OnSkeletonTransformEvent, binding);
    Blob::ReleaseIfNotNull(binding->nodeTransforms, allocator);
    Blob::ReleaseIfNotNull(binding->renderers, allocator);
    SkeletonPoses::Release(binding->pose, allocator);
    allocator.Deallocate(binding);
}
