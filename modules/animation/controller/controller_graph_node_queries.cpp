// The layer, state and parameter queries of the controller graph node.

#include <cstring>
#include <utility>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/state_machine.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/controller_run_state.h"
#include "modules/animation/runtime/value_set_ops.h"

namespace {

// Layer names longer than this are hashed from their first bytes only.
constexpr size_t LayerNameHashLimit = 127;

// The root's inputs: the current-state mixer, then the next-state mixer.
constexpr int32_t CurrentStateInput = 0;
constexpr int32_t NextStateInput = 1;

}  // namespace

// Returns false without a word when the node is not valid, but reports a warning when only the
// index is out of range, so callers need no report of their own. The sign is tested before the
// cast, because -1 turned into uint32_t would be 4294967295.
bool ControllerGraphNode::IsValidLayer(int32_t layer) const
{
    if (!IsValid())
        return false;
    if (layer >= 0 && uint32_t(layer) < definition->layers.Size())
        return true;
    ReportAt(FormatString("Invalid layer index %d of the animation controller '%s'.", layer, controller->GetName())
                 .c_str(),
             ReportMode::Warning, controller->GetInstanceId());
    return false;
}

// Layers are matched by the CRC32 of their name, not by text: indexC of a layer definition holds
// that hash, and GetLayerName uses the same value to look the text up. When two layers carry the
// same hash the lower index wins, and -1 stands for no match, a null name or a node that is not
// valid.
int32_t ControllerGraphNode::FindLayerIndexByName(const char* name) const
{
    if (!IsValid() || name == nullptr)
        return -1;
    // One byte longer than the copy limit and zero-filled: strncpy writes no terminator when the
    // name fills the limit, so the last zero ends the string for the hash.
    char cut[LayerNameHashLimit + 1] = {};
    std::strncpy(cut, name, LayerNameHashLimit);
    const uint32_t hash = Crc32OfCString(cut);
    for (uint32_t i = 0; i < definition->layers.Size(); ++i)
        if (definition->layers[i]->indexC == hash)
            return int32_t(i);
    return -1;
}

float ControllerGraphNode::GetLayerWeight(int32_t layer) const
{
    // Without a stored weight, layer 0 counts as fully weighted and the others as absent. This
    // covers a node that is not valid as well as a weight array shorter than the layer list.
    if (!IsValidLayer(layer) || uint32_t(layer) >= memory->layerWeights.Size())
        return layer == 0 ? 1.0f : 0.0f;
    return memory->layerWeights[uint32_t(layer)];
}

// The weight is stored as given, with no clamping to 0..1. A layer that is out of range changes
// nothing.
void ControllerGraphNode::SetLayerWeight(int32_t layer, float weight)
{
    if (IsValidLayer(layer) && uint32_t(layer) < memory->layerWeights.Size())
        memory->layerWeights[uint32_t(layer)] = weight;
}

CoreString ControllerGraphNode::GetNameFromHash(uint32_t hash) const
{
    return controller != nullptr ? controller->GetText(hash) : CoreString();
}

CoreString ControllerGraphNode::GetLayerName(int32_t layer) const
{
    if (!IsValidLayer(layer))
        return CoreString();
    return GetNameFromHash(definition->layers[uint32_t(layer)]->indexC);
}

bool ControllerGraphNode::IsInTransition(int32_t layer) const
{
    if (!IsValidLayer(layer))
        return false;
    // Transition state belongs to the state machine, not to the layer, so layers that share a
    // stateMachineIndex give the same answer.
    const uint32_t machine = definition->layers[uint32_t(layer)]->stateMachineIndex;
    return memory->stateMachineRunStates[machine]->inTransition != 0;
}

bool ControllerGraphNode::HasState(int32_t layer, uint32_t id) const
{
    if (!IsValidLayer(layer))
        return false;
    const StateMachineDefinition& machine =
        *definition->stateMachines[definition->layers[uint32_t(layer)]->stateMachineIndex];
    // A state answers to three ids, and a match on one of them is enough. GetStateInfo hands out
    // the same three, and QueueCrossFade compares against them too.
    for (const OffsetPtr<StateDefinition>& state : machine.states)
        if (state->idA == id || state->idB == id || state->id == id)
            return true;
    return false;
}

// Joins the fixed data of a state (ids, tag, loop, speed) with the timing in the machine's run
// state. All checks come before the first write, so out is untouched when the result is false.
bool ControllerGraphNode::GetStateInfo(int32_t layer, int32_t stateIndex, StateInfoBlock& out) const
{
    if (!IsValidLayer(layer))
        return false;
    const uint32_t machineIndex = definition->layers[uint32_t(layer)]->stateMachineIndex;
    const StateMachineDefinition& machine = *definition->stateMachines[machineIndex];
    // The run state may hold a negative index, and GetStateInfoByKind passes its indices on
    // unchecked, so this test guards the array access for both methods.
    if (stateIndex < 0 || uint32_t(stateIndex) >= machine.states.Size())
        return false;
    const StateDefinition& state = *machine.states[uint32_t(stateIndex)];
    const StateMachineMemory& run = *memory->stateMachineRunStates[machineIndex];
    out.stateIds[0] = state.idA;
    out.stateIds[1] = state.idB;
    out.stateIds[2] = state.id;
    out.tagId = state.idC;
    out.loop = state.flagC;
    out.speed = state.speed;
    if (stateIndex == run.currentState) {
        out.normalizedTime = run.currentTime;
        out.length = run.currentPeriod;
        out.speedMultiplier = run.currentSpeedMultiplier;
    } else if (stateIndex == run.nextState) {
        out.normalizedTime = run.nextTime;
        out.length = run.nextPeriod;
        out.speedMultiplier = run.nextSpeedMultiplier;
    } else {
        // An index that is neither current nor next takes the previous state's period and
        // multiplier. No time is read from the run state here; the constant is used instead.
        out.normalizedTime = AnimationConstants::kUnitWeight;
        out.length = run.previousPeriod;
        out.speedMultiplier = run.previousSpeedMultiplier;
    }
    return true;
}

// Turns a kind into a state index of the layer's machine and leaves the rest to GetStateInfo. A
// kind outside 0 to 2 gives false.
bool ControllerGraphNode::GetStateInfoByKind(int32_t layer, int32_t kind, StateInfoBlock& out) const
{
    if (!IsValidLayer(layer))
        return false;
    const uint32_t machineIndex = definition->layers[uint32_t(layer)]->stateMachineIndex;
    const StateMachineMemory& run = *memory->stateMachineRunStates[machineIndex];
    constexpr int32_t Current = 0, Next = 1, Previous = 2;
    if (kind == Current)
        return GetStateInfo(layer, run.currentState, out);
    // The next state is reported only during a transition; outside one the call fails before
    // nextState is looked at.
    if (kind == Next)
        return run.inTransition != 0 && GetStateInfo(layer, run.nextState, out);
    if (kind == Previous)
        return GetStateInfo(layer, run.previousState, out);
    return false;
}

bool ControllerGraphNode::GetTransitionInfo(int32_t layer, TransitionInfo& out) const
{
    if (!IsValidLayer(layer))
        return false;
    const uint32_t machineIndex = definition->layers[uint32_t(layer)]->stateMachineIndex;
    const StateMachineMemory& run = *memory->stateMachineRunStates[machineIndex];
    if (run.inTransition == 0)
        return false;
    // Reset only once a transition is known to run: a false result leaves the caller's data alone,
    // while a true one carries nothing over from an earlier call.
    out = TransitionInfo();
    out.normalizedTime = run.transitionTime;
    // A forced transition returns before the definition lookup, so its ids and event flags keep
    // their defaults and only the time and fromAnyState are filled.
    if (run.forcedTransition != 0) {
        out.fromAnyState = 1;
        return true;
    }
    // The lookup can give null; the ids then stay at their defaults, and the call still succeeds
    // with the time and flags.
    if (const TransitionDefinition* transition =
            StateMachine::GetActiveTransition(*definition->stateMachines[machineIndex], run)) {
        out.ids[0] = transition->id;
        out.ids[1] = transition->idD;
        out.ids[2] = transition->idE;
    }
    out.fromAnyState = StateMachine::IsTransitionFromAnyState(run) ? 1 : 0;
    out.eventFlags = int32_t(run.eventFlags);
    return true;
}

void ControllerGraphNode::GetParameters(ParameterDescriptions& descriptions) const
{
    // Cleared before the validity check, so a node that is not valid yields an empty list rather
    // than the caller's old entries.
    descriptions.clear();
    if (!IsValid())
        return;
    const ValueSetLayout* table = definition->valueLayout.Get();
    const ValueSet* defaults = definition->defaultValues.Get();
    for (uint32_t i = 0; table != nullptr && i < table->descriptors.Size(); ++i) {
        const ValueDescriptor& entry = table->descriptors[i];
        ParameterDescription description;
        description.name = GetNameFromHash(entry.id);
        description.type = entry.valueType;
        // Each type has its own array, and entry.index counts within that array. An index past its
        // end keeps the description's own default: index 2 with two floats is not read. Triggers
        // match no branch, so they get no default from the value set.
        if (defaults != nullptr) {
            if (entry.valueType == ValueType::Float && entry.index < defaults->floats.Size())
                description.defaultFloat = defaults->floats[entry.index];
            else if (entry.valueType == ValueType::Integer && entry.index < defaults->integers.Size())
                description.defaultInteger = defaults->integers[entry.index];
            else if (entry.valueType == ValueType::Bool && entry.index < defaults->bools.Size())
                description.defaultBool = defaults->bools[entry.index];
        }
        descriptions.push_back(std::move(description));
    }
}

// Lists the clips on one side of the layer's blend, each with its share of the whole. True with an
// empty list means there is no mixer or no weighted clip; false means the layer, the root or the
// current side cannot be read.
bool ControllerGraphNode::GetClipInfos(int32_t layer, bool current, DynamicArray<ClipInfo>& infos) const
{
    infos.Resize(0);
    if (!IsValidLayer(layer))
        return false;
    const LayerDefinition& definitionOfLayer = *definition->layers[uint32_t(layer)];
    const StateMachineMemory& machine = *memory->stateMachineRunStates[definitionOfLayer.stateMachineIndex];
    // The loop below leaves the snapshot input out, so while the snapshot is in use the current
    // side is refused rather than listed. The next side can still be read.
    if (current && machine.snapshotInUse != 0)
        return false;
    MixerNode* root = GetRoot(definitionOfLayer.stateMachineIndex, definitionOfLayer.indexB);
    if (root == nullptr)
        return false;
    const float currentWeight = root->GetInputWeight(CurrentStateInput);
    // While a swap is pending, the state asked for as current is read from the next input, and its
    // weight has to come from that side as well.
    const bool readNext = !current || machine.swapPending != 0;
    const int32_t slot = readNext ? NextStateInput : CurrentStateInput;
    // The next side gets what the current side leaves: with a current input weight of 0.25 the
    // next mixer has 0.75, and a clip weighted 0.5 inside it is listed with 0.375.
    const float mixerWeight = readNext ? 1.0f - currentWeight
                                       : AnimationConstants::kComplementBase - (1.0f - currentWeight);
    const PlaybackNode* mixer = slot < root->GetInputCount() ? root->GetInput(slot) : nullptr;
    if (mixer == nullptr)
        return true;
    // The last input of a state mixer is its snapshot.
    for (int32_t input = 0; input + 1 < mixer->GetInputCount(); ++input) {
        const float weight = mixer->GetInputWeight(input);
        const PlaybackNode* node = mixer->GetInput(input);
        // The kind has to be tested before the static_cast below, which checks nothing itself.
        // Inputs with zero weight, or of another kind, are passed over.
        if (weight == 0.0f || node == nullptr || node->GetKind() != AnimationKind)
            continue;
        const AnimationClip* clip = static_cast<const AnimGraphNode*>(node)->GetClip();
        if (clip != nullptr)
            infos.PushBack(ClipInfo{clip->GetInstanceId(), mixerWeight * weight});
    }
    return true;
}

int32_t ControllerGraphNode::GetActiveClipCount(int32_t layer, bool current) const
{
    if (!IsValidLayer(layer))
        return 0;
    const LayerDefinition& definitionOfLayer = *definition->layers[uint32_t(layer)];
    const StateMachineMemory& machine = *memory->stateMachineRunStates[definitionOfLayer.stateMachineIndex];
    MixerNode* root = GetRoot(definitionOfLayer.stateMachineIndex, definitionOfLayer.indexB);
    // The same choice of input as in GetClipInfos, pending swap included; keep the two in step.
    const int32_t slot = !current || machine.swapPending != 0 ? NextStateInput : CurrentStateInput;
    const PlaybackNode* mixer = root != nullptr && slot < root->GetInputCount() ? root->GetInput(slot) : nullptr;
    int32_t count = 0;
    // Counts by weight alone, without looking at the connected node. The last input, the snapshot,
    // is left out: a mixer with four inputs has three that can count.
    for (int32_t input = 0; mixer != nullptr && input + 1 < mixer->GetInputCount(); ++input)
        count += mixer->GetInputWeight(input) != 0.0f ? 1 : 0;
    return count;
}

// Settles which layer a play call goes to and whether that layer may play. layer is both input and
// output: -1 asks for a search, and the caller goes on with the index found. With an explicit
// layer, the state id is not looked up here.
bool ControllerGraphNode::ResolvePlayTarget(int32_t& layer, uint32_t stateId) const
{
    if (!IsValid())
        return false;
    if (layer == -1) {
        // Id 0 names no state to search for, so the first layer is taken and the loop below does
        // not run.
        if (stateId == 0)
            layer = 0;
        for (uint32_t i = 0; layer == -1 && i < definition->layers.Size(); ++i) {
            const LayerDefinition& candidate = *definition->layers[i];
            // Synchronised layers (indexB other than 0) are skipped, as they would be refused
            // below. The machine index is tested before it is used, and the first layer with the
            // state wins.
            if (candidate.indexB == 0 && candidate.stateMachineIndex < definition->stateMachines.Size() &&
                StateMachine::FindStateById(*definition->stateMachines[candidate.stateMachineIndex], stateId) >= 0)
                layer = int32_t(i);
        }
        // layer stays -1 here, so the IsValidLayer call that follows adds its own warning and ends
        // the call with false.
        if (layer == -1)
            ReportAt(FormatString("No layer of the animation controller '%s' has the state %u.",
                                  controller->GetName(), stateId)
                         .c_str(),
                     ReportMode::Error, controller->GetInstanceId());
    }
    if (!IsValidLayer(layer))
        return false;
    const LayerDefinition& target = *definition->layers[uint32_t(layer)];
    // One FormatString call serves both texts, so each must take the layer as %d first and the
    // controller's name as %s second.
    const char* refusal = target.stateMachineIndex >= definition->stateMachines.Size()
                              ? "Layer %d of the animation controller '%s' has no state machine."
                          : target.indexB != 0 ? "Layer %d of the animation controller '%s' is synchronised: it "
                                                 "cannot play states."
                                               : nullptr;
    if (refusal == nullptr)
        return true;
    ReportAt(FormatString(refusal, layer, controller->GetName()).c_str(), ReportMode::Error,
             controller->GetInstanceId());
    return false;
}

void ControllerGraphNode::CrossFade(int32_t layer, uint32_t stateId, float normalizedOffset, float duration,
                                    float transitionTime)
{
    QueueCrossFade(layer, stateId, normalizedOffset, duration, transitionTime, false);
}

void ControllerGraphNode::CrossFadeFixed(int32_t layer, uint32_t stateId, float offsetSeconds, float duration,
                                         float transitionTime)
{
    QueueCrossFade(layer, stateId, offsetSeconds, duration, transitionTime, true);
}

// Nothing is played here: the request is stored per layer, and the layer's machine is marked with
// startPending. A newer request for the same layer replaces the stored one.
void ControllerGraphNode::QueueCrossFade(int32_t layer, uint32_t stateId, float offset, float duration,
                                         float transitionTime, bool fixedTime)
{
    if (!ResolvePlayTarget(layer, stateId))
        return;
    const uint32_t machineIndex = definition->layers[uint32_t(layer)]->stateMachineIndex;
    StateMachineMemory& machine = *memory->stateMachineRunStates[machineIndex];
    // NoTimeOffset means the caller gave no start time. It becomes 0, and a state that is already
    // playing outside a transition is left running. An explicit offset, 0 included, skips this
    // test and so restarts the state.
    if (offset == NoTimeOffset) {
        offset = 0.0f;
        const StateMachineDefinition& states = *definition->stateMachines[machineIndex];
        const bool knownState = machine.currentState >= 0 && uint32_t(machine.currentState) < states.states.Size();
        if (machine.inTransition == 0 && knownState) {
            const StateDefinition& playing = *states.states[uint32_t(machine.currentState)];
            if (playing.idA == stateId || playing.idB == stateId || playing.id == stateId)
                return;
        }
    }
    machine.startPending = 1;
    // The offset goes into one of two fields by its unit, and the other is 0: CrossFadeFixed with
    // 0.4 seconds stores 0 as the normalized offset, 0.4 as the fixed one and a flag of 1.
    playRequests[uint32_t(layer)] = PlayRequest{stateId,       fixedTime ? 0.0f : offset, duration, transitionTime,
                                                fixedTime ? offset : 0.0f, uint8_t(fixedTime ? 1 : 0)};
}
