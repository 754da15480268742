/*
 * Builds and frees the records a controller runs on: the definition root, and per character the
 * layer states, the run state and the scratch. Assemble ties together records the caller already
 * made, while the Create methods read sizes from a finished definition and allocate to match. A
 * builder answers null when its own record is refused; a refused inner allocation leaves a gap,
 * which is why later steps test pointers before they fill anything. The Release methods free inner
 * records before the arrays that lead to them. The scratch points at the definition's value
 * layout, so the definition has to outlive it.
 */
#include "modules/animation/runtime/controller_assembly.h"

#include <algorithm>

#include "modules/animation/runtime/controller_run_state.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "modules/animation/runtime/state_machine_records.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "serialize/blob/blob_allocation.h"

namespace {

// No constructor runs on the elements, so this suits plain types such as the pointers, floats and
// word records used here. A count of 0 answers null without asking the allocator, so null alone
// does not mean a refusal.
template <class T>
T* AllocateZeroedArray(uint32_t count, BlobAllocator& allocator)
{
    if (count == 0)
        return nullptr;
    return static_cast<T*>(AllocateBlobRecord(&allocator, sizeof(T) * size_t(count), alignof(T) < 4 ? 4 : alignof(T)));
}

// Allocates the array's entries and points them at the given records, which are not copied. False
// means that the entry storage was refused and nothing was pointed at.
template <class T>
bool PointAll(BlobArray<OffsetPtr<T>>& array, T* const* records, uint32_t count, BlobAllocator& allocator)
{
    if (count == 0)
        return true;
    auto* entries = static_cast<OffsetPtr<T>*>(OffsetPtrArray::AllocateIndices(RefOf(array, &allocator), count));
    if (entries == nullptr)
        return false;
    for (uint32_t index = 0; index < count; ++index)
        entries[index].Set(records[index]);
    return true;
}

// Gives the number of trigger flag bytes the scratch needs. Bools count as well as triggers: a
// layout of float, bool, trigger, bool gives 3. A missing layout gives 0.
uint32_t CountBoolValues(const ValueSetLayout* layout)
{
    if (layout == nullptr)
        return 0;
    return uint32_t(std::count_if(layout->descriptors.begin(), layout->descriptors.end(), [](const ValueDescriptor& d) {
        return d.valueType == ValueType::Bool || d.valueType == ValueType::Trigger;
    }));
}

}  // namespace

// ===== Controller definition root =====

ControllerDefinition* ControllerDefinition::Assemble(uint32_t layerCount, LayerDefinition* const* layers,
                                                     uint32_t stateMachineCount,
                                                     StateMachineDefinition* const* stateMachines,
                                                     ValueSetLayout* valueLayout, ValueSet* defaultValues,
                                                     BlobAllocator& allocator)
{
    auto* root = BlobFields::Detail::NewDefaultRecord<ControllerDefinition>(&allocator);
    if (root == nullptr)
        return nullptr;
    PointAll(root->layers, layers, layerCount, allocator);
    PointAll(root->stateMachines, stateMachines, stateMachineCount, allocator);
    // The root points at the caller's layout and default values just as it points at the layers
    // and machines, so these records have to live as long as the root does.
    root->valueLayout.Set(valueLayout);
    root->defaultValues.Set(defaultValues);
    return root;
}

// Frees the root and its two pointer arrays and nothing they point at. The layers, state machines,
// value layout and default values remain for the caller to release.
void ControllerDefinition::ReleaseRoot(ControllerDefinition* root, BlobAllocator& allocator)
{
    if (root == nullptr)
        return;
    Blob::ReleaseIfNotNull(root->layers.Data(), allocator);
    Blob::ReleaseIfNotNull(root->stateMachines.Data(), allocator);
    allocator.Deallocate(root);
}

// ===== Layer state set =====

LayerStateSet* LayerStateSet::Create(const ControllerDefinition& definition, BlobAllocator& allocator)
{
    auto* set = BlobFields::Detail::NewDefaultRecord<LayerStateSet>(&allocator);
    if (set == nullptr)
        return nullptr;
    // The set does not store how many layers it has, so a reader must take the count from the same
    // definition. The pointer is null both for a definition without layers and after a refusal.
    set->layers = AllocateZeroedArray<LayerState>(definition.layers.Size(), allocator);
    return set;
}

void LayerStateSet::Release(LayerStateSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    Blob::ReleaseIfNotNull(set->layers, allocator);
    allocator.Deallocate(set);
}

// ===== Run state =====

ControllerRunState* ControllerRunState::Create(const ControllerDefinition& definition, BlobAllocator& allocator)
{
    auto* state = BlobFields::Detail::NewDefaultRecord<ControllerRunState>(&allocator);
    if (state == nullptr)
        return nullptr;
    const uint32_t machineCount = definition.stateMachines.Size();
    const uint32_t layerCount = definition.layers.Size();
    // Both arrays are allocated before anything is filled in. If one is refused, its loop below is
    // skipped through the null test in the loop condition, and the rest of the state is still
    // built.
    auto* machines = static_cast<OffsetPtr<StateMachineMemory>*>(
        OffsetPtrArray::AllocateIndices(RefOf(state->stateMachineRunStates, &allocator), machineCount));
    auto* weights =
        static_cast<float*>(OffsetPtrArray::AllocateFloats(RefOf(state->layerWeights, &allocator), layerCount));
    if (!definition.valueLayout.IsNull()) {
        ValueSet* values = ValueSets::Create(*definition.valueLayout, allocator);
        // The defaults are copied, so a character can change its values without touching the
        // definition shared with others.
        if (values != nullptr && !definition.defaultValues.IsNull())
            ValueSets::CopyFrom(*definition.defaultValues, *values);
        state->values.Set(values);
    }
    for (uint32_t layer = 0; weights != nullptr && layer < layerCount; ++layer)
        if (const LayerDefinition* record = definition.layers[layer].Get())
            weights[layer] = record->defaultWeight;
    // A machine missing from the definition gets no memory and its entry stays unset, which
    // Release allows for.
    for (uint32_t machine = 0; machines != nullptr && machine < machineCount; ++machine)
        if (const StateMachineDefinition* record = definition.stateMachines[machine].Get())
            machines[machine].Set(StateMachineMemory::Create(*record, allocator));
    return state;
}

void ControllerRunState::Release(ControllerRunState* state, BlobAllocator& allocator)
{
    if (state == nullptr)
        return;
    // The machine memories must go before the array that holds their pointers, and each memory's
    // weight array before the memory itself, since that pointer is read from it.
    for (const OffsetPtr<StateMachineMemory>& machine : state->stateMachineRunStates) {
        if (machine.IsNull())
            continue;
        Blob::ReleaseIfNotNull(machine->motionSetWeights.Data(), allocator);
        allocator.Deallocate(machine.Get());
    }
    ValueSets::Release(state->values.Get(), allocator);
    Blob::ReleaseIfNotNull(state->layerWeights.Data(), allocator);
    Blob::ReleaseIfNotNull(state->stateMachineRunStates.Data(), allocator);
    allocator.Deallocate(state);
}

// ===== Scratch =====

ControllerScratch* ControllerScratch::Create(const ControllerDefinition& definition, BlobAllocator& allocator)
{
    auto* scratch = BlobFields::Detail::NewDefaultRecord<ControllerScratch>(&allocator);
    if (scratch == nullptr)
        return nullptr;
    const uint32_t machineCount = definition.stateMachines.Size();
    // The count is stored even if the arrays below are refused, so Release tests both arrays on
    // each step of its loop.
    scratch->stateMachineCount = machineCount;
    scratch->stateMachineOutputs = AllocateZeroedArray<StateMachineOutput*>(machineCount, allocator);
    scratch->stateMachineWorkspaces = AllocateZeroedArray<StateMachineWorkspace*>(machineCount, allocator);
    // One weight buffer serves all state machines, sized for the largest: slot counts of 3, 7 and
    // 2 give 7 floats. Its contents therefore belong to one machine at a time.
    uint32_t largestSlotCount = 0;
    for (const OffsetPtr<StateMachineDefinition>& machine : definition.stateMachines)
        if (!machine.IsNull())
            largestSlotCount = std::max(largestSlotCount, machine->treeSlotCount);
    scratch->motionWeights = AllocateZeroedArray<float>(largestSlotCount, allocator);
    // The count falls to 0 when the buffer is refused, so that the count and the pointer agree.
    scratch->motionWeightCount = scratch->motionWeights != nullptr ? largestSlotCount : 0;
    for (uint32_t index = 0; index < machineCount; ++index) {
        const StateMachineDefinition* machine = definition.stateMachines[index].Get();
        if (machine == nullptr)
            continue;
        if (scratch->stateMachineOutputs != nullptr)
            scratch->stateMachineOutputs[index] = StateMachineOutput::Create(*machine, allocator);
        if (scratch->stateMachineWorkspaces != nullptr)
            scratch->stateMachineWorkspaces[index] =
                StateMachineWorkspace::Create(*machine, StateMachine::LargestChosenTree(*machine), allocator);
    }
    const uint32_t boolCount = CountBoolValues(definition.valueLayout.Get());
    if (boolCount != 0)
        scratch->triggerFlags = static_cast<uint8_t*>(AllocateBlobRecord(&allocator, boolCount, 1));
    // A second pass is needed because the flag bytes are allocated after the workspaces. All
    // workspaces receive the same flag array, so a flag set through one is seen by the others.
    for (uint32_t index = 0; scratch->stateMachineWorkspaces != nullptr && index < machineCount; ++index)
        if (StateMachineWorkspace* workspace = scratch->stateMachineWorkspaces[index]) {
            workspace->parameterLayout = definition.valueLayout.Get();
            workspace->triggerFlags = scratch->triggerFlags;
            workspace->triggerFlagCount = scratch->triggerFlags != nullptr ? boolCount : 0;
        }
    return scratch;
}

void ControllerScratch::Release(ControllerScratch* scratch, BlobAllocator& allocator)
{
    if (scratch == nullptr)
        return;
    for (uint32_t index = 0; index < scratch->stateMachineCount; ++index) {
        if (scratch->stateMachineWorkspaces != nullptr)
            StateMachineWorkspace::Release(scratch->stateMachineWorkspaces[index], allocator);
        if (scratch->stateMachineOutputs != nullptr)
            StateMachineOutput::Release(scratch->stateMachineOutputs[index], allocator);
    }
    Blob::ReleaseIfNotNull(scratch->motionWeights, allocator);
    // The workspaces share these bytes, so they are freed once here, from the scratch that owns
    // them.
    Blob::ReleaseIfNotNull(scratch->triggerFlags, allocator);
    Blob::ReleaseIfNotNull(scratch->stateMachineOutputs, allocator);
    Blob::ReleaseIfNotNull(scratch->stateMachineWorkspaces, allocator);
    allocator.Deallocate(scratch);
}
