#include "modules/animation/runtime/state_machine_records.h"

#include <algorithm>

#include "modules/animation/runtime/skeleton_pose.h"
#include "serialize/blob/blob_allocation.h"

StateMachineOutput* StateMachineOutput::Create(const StateMachineDefinition& machine, BlobAllocator& allocator)
{
    auto* output = BlobFields::Detail::NewDefaultRecord<StateMachineOutput>(&allocator);
    if (output == nullptr || machine.treeSlotCount == 0)
        return output;
    output->rootMixers = static_cast<MixerNode**>(
        AllocateBlobRecord(&allocator, sizeof(MixerNode*) * size_t(machine.treeSlotCount), alignof(MixerNode*)));
    if (output->rootMixers == nullptr) {
        allocator.Deallocate(output);
        return nullptr;
    }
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

StateMachineScratch* StateMachineScratch::Create(const StateMachineDefinition&, uint32_t n, BlobAllocator& allocator)
{
    auto* scratch = BlobFields::Detail::NewDefaultRecord<StateMachineScratch>(&allocator);
    if (scratch == nullptr || n == 0)
        return scratch;
    scratch->blendScratch = BlendScratch::Create(n, allocator);
    scratch->leaves = BlendLeafList::Create(n, allocator);
    if (scratch->blendScratch == nullptr || scratch->leaves == nullptr) {
        Release(scratch, allocator);
        return nullptr;
    }
    scratch->leafCapacity = n;
    return scratch;
}

void StateMachineScratch::Release(StateMachineScratch* scratch, BlobAllocator& allocator)
{
    if (scratch == nullptr)
        return;
    BlendScratch::Release(scratch->blendScratch, allocator);
    BlendLeafList::Release(scratch->leaves, allocator);
    allocator.Deallocate(scratch);
}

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
            if (count < capacity)
                clipIndices[count] = leaf->IsLeaf() ? static_cast<int32_t>(leaf->clipIndex) : -1;
            ++count;
        }
    }
    return count;
}

uint32_t LargestChosenTree(const StateMachineDefinition& machine)
{
    uint32_t largest = 0;
    for (const OffsetPtr<StateDefinition>& state : machine.states) {
        if (state.IsNull())
            continue;
        const uint32_t slots = std::min(machine.treeSlotCount, state->blendTreeIndices.Size());
        for (uint32_t slot = 0; slot < slots; ++slot)
            if (const BlendTreeDefinition* tree = BlendTreeForSelector(*state, slot))
                largest = std::max(largest, tree->NodeCount());
    }
    return largest;
}

}  // namespace StateMachine
