// Blend-tree playback of a state: its trees become the weights and playback settings of the
// clip nodes under the state's mixer, and its motion sets' durations one weighted duration.

#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/state_machine.h"
#include "modules/animation/runtime/state_machine_frame.h"
#include "modules/animation/runtime/value_set_ops.h"

using AnimationConstants::kComplementBase;
using AnimationConstants::kMirrorCycleShift;
using AnimationConstants::kUnitWeight;

namespace StateMachine {

namespace {

// The entry of a state parameter (0 = none) when it has the type (a trigger is a bool).
const ValueDescriptor* TypedParameter(const ValueSetLayout* layout, uint32_t id, uint32_t type)
{
    const ValueDescriptor* parameter = id != 0 ? Detail::FindParameter(layout, id) : nullptr;
    if (parameter == nullptr)
        return nullptr;
    // Triggers are accepted for a bool because both keep their value in the bools array.
    const bool boolean = type == ValueType::Bool && parameter->valueType == ValueType::Trigger;
    return parameter->valueType == type || boolean ? parameter : nullptr;
}

// A parameter of fitting type and valid index wins over the state's fixed flag; in every other
// case the fixed flag stands.
bool MirrorOf(const StateDefinition& state, const ValueSetLayout* layout, const ValueSet* values)
{
    const ValueDescriptor* parameter = values != nullptr ? TypedParameter(layout, state.mirrorParameterId, ValueType::Bool)
                                                         : nullptr;
    if (parameter != nullptr && parameter->index < values->bools.Size())
        return values->bools[parameter->index] != 0;
    return state.mirror != 0;
}

// The parameter replaces the fixed offset rather than adding to it, and the limits below apply to
// whichever was chosen.
float CycleOffsetOf(const StateDefinition& state, const ValueSetLayout* layout, const ValueSet* values)
{
    float offset = state.cycleOffset;
    const ValueDescriptor* parameter =
        values != nullptr ? TypedParameter(layout, state.cycleOffsetParameterId, ValueType::Float) : nullptr;
    if (parameter != nullptr && parameter->index < values->floats.Size())
        offset = values->floats[parameter->index];
    if (offset < 0.0f)
        offset = 0.0f;
    if (offset > kComplementBase)
        offset = kUnitWeight;
    return offset;
}

// Without a weight array only set 0 counts towards timing. With one, it must hold an entry for
// each motion set, as the index is not checked here.
float TimingWeight(const StateMachineInput& input, uint32_t set)
{
    if (input.timingWeights == nullptr)
        return set == 0 ? kUnitWeight : 0.0f;
    return input.timingWeights[set];
}

}  // namespace

float MirrorCycleShift(bool mirror) { return mirror ? kMirrorCycleShift : 0.0f; }

// Evaluates the blend tree of each motion set, passes the leaves to the clip nodes of the current
// or next state's mixer, and returns the weighted duration. Without roots no node is touched, but
// the trees are still evaluated and the duration is still computed.
float EvaluateStateMotion(const StateDefinition& state, MixerNode* const* roots, StateMachineWorkspace& workspace,
                          const StateMachineInput& input, bool next)
{
    const ValueSetLayout* layout = workspace.parameterLayout;
    const bool mirror = MirrorOf(state, layout, input.parameters);
    const float cycleOffset = CycleOffsetOf(state, layout, input.parameters) + MirrorCycleShift(mirror);
    StateInfoBlock info;
    info.stateIds[0] = state.idA;
    info.stateIds[1] = state.idB;
    info.stateIds[2] = state.id;
    info.tagId = state.idC;
    info.loop = state.flagC;

    const uint32_t setCount = workspace.motionSetCount;
    float sum = 0.0f;
    for (uint32_t set = 0; set < setCount; ++set) {
        const BlendTreeDefinition* tree = BlendTreeForSelector(state, set);
        AnimGraphNode* mixer = roots != nullptr ? Detail::StateMixer(roots[set], next ? NextSlot : CurrentSlot) : nullptr;
        // Leaves missing from this evaluation would otherwise keep their old weight. This also
        // runs ahead of the skip below, so a set without a tree has all its inputs at zero.
        for (int32_t slot = 0; mixer != nullptr && slot < mixer->GetInputCount(); ++slot)
            mixer->SetInputWeight(slot, 0.0f);
        BlendParameters* parameters = workspace.blendInputs[set];
        BlendLeafList* leaves = workspace.blendOutputs[set];
        BlendScratch* memory = workspace.blendMemories[set];
        // A set skipped here adds nothing to the duration.
        if (tree == nullptr || parameters == nullptr || leaves == nullptr || memory == nullptr)
            continue;
        parameters->layout = layout;
        parameters->values = input.parameters;
        BlendTree::Evaluate(*tree, *parameters, *leaves, *memory, input.clipData);

        const uint32_t capacity = leaves->capacity < leaves->leaves.Size() ? leaves->capacity : leaves->leaves.Size();
        // The last input of a state mixer is its snapshot, never a leaf's slot.
        const int32_t clipSlots = mixer != nullptr ? mixer->GetInputCount() - 1 : 0;
        // The list ends at the first entry with clipIndex -1, or at the capacity when it is
        // completely full.
        for (uint32_t entry = 0; entry < capacity && leaves->leaves[entry].clipIndex != -1; ++entry) {
            const BlendLeaf& leaf = leaves->leaves[entry];
            // This also covers a missing mixer: clipSlots is then 0, so every leaf is skipped
            // before the mixer is used.
            if (leaf.leafIndex < 0 || leaf.leafIndex >= clipSlots)
                continue;
            mixer->SetInputWeight(leaf.leafIndex, leaf.weight);
            // The weight is set before the cast, so an input that is no ClipNode still takes part
            // in the blend and misses only the playback settings.
            auto* clip = dynamic_cast<ClipNode*>(mixer->FindInputWrapper(leaf.leafIndex));
            if (clip == nullptr)
                continue;
            clip->SetSpeed(leaf.speed * state.speed);
            // A mirrored leaf in a mirrored state plays unmirrored, yet keeps the state's shift.
            clip->SetMirror((leaf.mirror != 0) != mirror);
            clip->SetCycleOffset(leaf.cycleOffset + cycleOffset);
            // The block is read, changed and written back so that its other fields keep what the
            // clip already holds.
            StateInfoBlock block = clip->GetStateInfo();
            block.stateIds[0] = info.stateIds[0];
            block.stateIds[1] = info.stateIds[1];
            block.stateIds[2] = info.stateIds[2];
            block.tagId = info.tagId;
            block.loop = info.loop;
            clip->SetStateInfo(block);
        }

        // Each synchronised layer above that affects timing overrides this one by its weight.
        float override = kUnitWeight;
        // With durations 2 and 4 and timing weights 1 and 0.25, set 0 keeps 1 - 0.25 = 0.75 and
        // adds 1.5, set 1 adds 4 * 0.25 = 1, and the sum is 2.5. Sets without a tree take nothing
        // from those below.
        for (uint32_t above = setCount - 1; above > set; --above)
            if (BlendTreeForSelector(state, above) != nullptr)
                override -= TimingWeight(input, above) * override;
        sum += leaves->averageDuration * TimingWeight(input, set) * override;
    }
    return sum;
}

}  // namespace StateMachine
