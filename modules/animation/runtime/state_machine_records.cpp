/*
 * Allocates and frees the records a state machine evaluates into, and answers which blend trees
 * its states choose. BlendTreeForSelector is the shared look-up from a slot to a tree;
 * LeafClipsOfState and LargestChosenTree both walk states through it. The largest tree's node
 * count then sizes the scratch memory of every motion set in the workspace. A refused allocation
 * makes either Create give back what it took and answer null.
 */
#include "modules/animation/runtime/state_machine_records.h"

#include <algorithm>

#include "modules/animation/runtime/skeleton_pose.h"
#include "serialize/blob/blob_allocation.h"

StateMachineOutput* StateMachineOutput::Create(const StateMachineDefinition& machine, BlobAllocator& allocator)
{
    auto* output = BlobFields::Detail::NewDefaultRecord<StateMachineOutput>(&allocator);
    // Without blend-tree slots the record is complete as it is, with a null mixer array and a
    // count of 0.
    if (output == nullptr || machine.treeSlotCount == 0)
        return output;
    output->rootMixers = static_cast<MixerNode**>(
        AllocateBlobRecord(&allocator, sizeof(MixerNode*) * size_t(machine.treeSlotCount), alignof(MixerNode*)));
    if (output->rootMixers == nullptr) {
        allocator.Deallocate(output);
        return nullptr;
    }
    // The count is set only once the array exists, so a non-zero count implies a non-null
    // rootMixers.
    output->rootMixerCount = machine.treeSlotCount;
    return output;
}

void StateMachineOutput::Release(StateMachineOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    Blob::ReleaseIfNotNull(output->rootMixers, allocator);
    allocator.Deallocate(output);
}

StateMachineWorkspace* StateMachineWorkspace::Create(const StateMachineDefinition& machine, uint32_t leafCapacity,
                                                     BlobAllocator& allocator)
{
    auto* workspace = BlobFields::Detail::NewDefaultRecord<StateMachineWorkspace>(&allocator);
    if (workspace == nullptr)
        return nullptr;
    if (!CreateArrays(*workspace, machine.treeSlotCount, StateMachine::LargestChosenTree(machine), leafCapacity,
                      allocator)) {
        Release(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// Expects a freshly defaulted workspace: on failure it frees nothing itself and leaves the
// clean-up to Release, which relies on motionSetCount and on null pointers for whatever was not
// made.
bool StateMachineWorkspace::CreateArrays(StateMachineWorkspace& workspace, uint32_t motionSetCount,
                                         uint32_t nodeCapacity, uint32_t leafCapacity, BlobAllocator& allocator)
{
    workspace.leafCapacity = leafCapacity;
    if (motionSetCount == 0)
        return true;
    const size_t bytes = sizeof(void*) * size_t(motionSetCount);
    workspace.blendInputs = static_cast<BlendParameters**>(AllocateBlobRecord(&allocator, bytes, alignof(void*)));
    workspace.blendOutputs = static_cast<BlendLeafList**>(AllocateBlobRecord(&allocator, bytes, alignof(void*)));
    workspace.blendMemories = static_cast<BlendScratch**>(AllocateBlobRecord(&allocator, bytes, alignof(void*)));
    // motionSetCount is still 0 here, so Release skips the elements, which hold nothing yet, and
    // frees only the outer arrays that were obtained.
    if (workspace.blendInputs == nullptr || workspace.blendOutputs == nullptr || workspace.blendMemories == nullptr)
        return false;
    for (uint32_t set = 0; set < motionSetCount; ++set) {
        workspace.blendInputs[set] = nullptr;
        workspace.blendOutputs[set] = nullptr;
        workspace.blendMemories[set] = nullptr;
    }
    // The count covers the entries made so far, so that Release frees exactly those.
    for (uint32_t set = 0; set < motionSetCount; ++set) {
        // The count is raised before the set's pieces are made, so a set that fails halfway is
        // included. If set 1 of 3 is refused its leaf list, the count is 2 and Release visits sets
        // 0 and 1 but not 2.
        workspace.motionSetCount = set + 1;
        workspace.blendInputs[set] = BlendParameters::Create(allocator);
        workspace.blendOutputs[set] = BlendLeafList::Create(leafCapacity, allocator);
        workspace.blendMemories[set] = BlendScratch::Create(nodeCapacity, allocator);
        if (workspace.blendInputs[set] == nullptr || workspace.blendOutputs[set] == nullptr ||
            workspace.blendMemories[set] == nullptr)
            return false;
    }
    return true;
}

void StateMachineWorkspace::Release(StateMachineWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The elements must go before the arrays that hold their pointers.
    for (uint32_t set = 0; set < workspace->motionSetCount; ++set) {
        Blob::ReleaseIfNotNull(workspace->blendInputs[set], allocator);
        BlendLeafList::Release(workspace->blendOutputs[set], allocator);
        BlendScratch::Release(workspace->blendMemories[set], allocator);
    }
    Blob::ReleaseIfNotNull(workspace->blendInputs, allocator);
    Blob::ReleaseIfNotNull(workspace->blendOutputs, allocator);
    Blob::ReleaseIfNotNull(workspace->blendMemories, allocator);
    allocator.Deallocate(workspace);
}

// Resolves in two steps, slot to packed index to tree. With blendTreeIndices {0, -1, 1}, selector
// 2 reads 1 and answers the second tree, while selector 1 answers null.
const BlendTreeDefinition* BlendTreeForSelector(const StateDefinition& state, uint32_t selector)
{
    if (selector >= state.blendTreeIndices.Size())
        return nullptr;
    const int32_t tree = state.blendTreeIndices[selector];
    if (tree < 0 || static_cast<uint32_t>(tree) >= state.blendTrees.Size())
        return nullptr;
    return state.blendTrees[static_cast<uint32_t>(tree)].Get();
}

namespace StateMachine {

// The count keeps growing after the buffer is full, so a result above capacity tells the caller
// how much room is needed: 5 leaves with capacity 3 write 3 entries and answer 5. With capacity 0
// nothing is written and clipIndices may be null. A clip used by several leaves is listed once for
// each.
uint32_t LeafClipsOfState(const StateMachineDefinition& machine, uint32_t state, int32_t* clipIndices,
                          uint32_t capacity)
{
    if (state >= machine.states.Size() || machine.states[state].IsNull())
        return 0;
    const StateDefinition& record = *machine.states[state];
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < record.blendTreeIndices.Size(); ++slot) {
        const BlendTreeDefinition* tree = BlendTreeForSelector(record, slot);
        for (uint32_t node = 0; tree != nullptr && node < tree->NodeCount(); ++node) {
            const BlendTreeNode* leaf = tree->Node(node);
            if (leaf == nullptr || leaf->children.Size() != 0)
                continue;
            // Having no children is what makes a node count here; IsLeaf decides separately
            // whether its clip index can be used, and -1 keeps the position otherwise.
            if (count < capacity)
                clipIndices[count] = leaf->IsLeaf() ? static_cast<int32_t>(leaf->clipIndex) : -1;
            ++count;
        }
    }
    return count;
}

// Takes the maximum rather than the sum because each motion set gets its own scratch: chosen trees
// of 3 and 7 nodes give 7. Answers 0 when no state chooses a tree.
uint32_t LargestChosenTree(const StateMachineDefinition& machine)
{
    uint32_t largest = 0;
    for (const OffsetPtr<StateDefinition>& state : machine.states) {
        if (state.IsNull())
            continue;
        // Slots past the machine's count have no scratch in the workspace, so their trees must not
        // affect its size; a state with fewer slots is read only as far as its own array goes.
        const uint32_t slots = std::min(machine.treeSlotCount, state->blendTreeIndices.Size());
        for (uint32_t slot = 0; slot < slots; ++slot)
            if (const BlendTreeDefinition* tree = BlendTreeForSelector(*state, slot))
                largest = std::max(largest, tree->NodeCount());
    }
    return largest;
}

}  // namespace StateMachine
