/*
 * Delivers state and state machine messages to the behaviours attached to them. Notify and
 * NotifyState each fill in a message and pass it to Invoke, which looks up the behaviours for a
 * path id and layer and calls the installed host for each usable one. Attach has to supply the
 * node first; until then IsAlive is false and nothing is delivered.
 */
#include "modules/animation/controller/state_behaviour_dispatcher.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/controller/state_behaviour_host.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "objects/object_ref.h"

int32_t StateBehaviourDispatcher::SlotOf(uint32_t messageType)
{
    // The type must be exactly one bit: 8 matches at bit 3, while 0, 3 and 128 match nothing.
    for (int32_t bit = 0; bit < MessageTypeCount; ++bit)
        if (messageType == (1u << bit))
            return FirstMessageSlot + bit;
    return UnsentSlot;
}

void StateBehaviourDispatcher::Attach(AnimationController* ownerController, ControllerGraphNode* ownerNode)
{
    owner = ownerController;
    node = ownerNode;
}

bool StateBehaviourDispatcher::IsAlive() const { return node != nullptr && node->IsValid(); }

bool StateBehaviourDispatcher::HasBehaviours() const { return IsAlive() && node->GetBehaviourInstanceCount() != 0; }

StateBehaviourDispatcher::Range StateBehaviourDispatcher::FindBehaviourRange(uint32_t pathId, int32_t layer) const
{
    // IsAlive comes first because it also guards against a null node.
    const RangeTable* table = IsAlive() ? node->GetController()->GetBehaviourTable() : nullptr;
    if (table == nullptr)
        return Range{};
    // The path id fills the high half, so comparing the packed numbers orders by path id and then
    // by layer: id 5, layer 1 is 0x500000001. The binary search needs the table sorted in this
    // same order.
    const auto key = [](uint32_t a, int32_t b) { return (uint64_t(a) << 32) | uint32_t(b); };
    const uint64_t wanted = key(pathId, layer);
    const auto found = std::lower_bound(
        table->entries.begin(), table->entries.end(), wanted,
        [&](const RangeTableEntry& entry, uint64_t value) { return key(entry.key.keyA, entry.key.keyB) < value; });
    // The search returns the first entry not below the key, which may belong to another state, so
    // equality is checked as well.
    if (found == table->entries.end() || key(found->key.keyA, found->key.keyB) != wanted)
        return Range{};
    return Range{found->range.valueA, found->range.valueB};
}

bool StateBehaviourDispatcher::Invoke(uint32_t pathId, int32_t layer, StateBehaviourMessage& message)
{
    StateBehaviourHost* host = StateBehaviourHosts::Current();
    const Range range = FindBehaviourRange(pathId, layer);
    if (host == nullptr || range.count == 0)
        return false;
    // These fields are the same for both kinds of message, so the callers leave them unset.
    message.controller = owner;
    message.node = node;
    message.slot = SlotOf(message.type);
    bool completed = false;
    // Counted in 64 bits because the sum could wrap: first 0xFFFFFFFF with count 2 would end at 1
    // in 32 bits. IsAlive is asked again before each turn, as the previous method may have made
    // the node let go of its asset.
    for (uint64_t i = range.first; i < uint64_t(range.first) + range.count && IsAlive(); ++i) {
        // The table comes from a stored asset: an index past its lists is skipped.
        const RangeTable* table = node->GetController()->GetBehaviourTable();
        if (table == nullptr || i >= table->indices.Size())
            break;
        const int32_t index = table->indices[uint32_t(i)];
        // The sign is tested before the cast, and one bad index skips only its own behaviour.
        if (index < 0 || uint32_t(index) >= node->GetBehaviourInstanceCount())
            continue;
        NativeObject* behaviour = ObjectRef::Dereference(node->GetBehaviourInstance(uint32_t(index)));
        if (behaviour == nullptr || !host->HasInstance(*behaviour) || !host->IsActive(*behaviour))
            continue;
        // Tested after the instance and activity checks, so unusable behaviours cause no error.
        if (message.slot == UnsentSlot) {
            ReportAt(FormatString("A state machine behaviour cannot receive the message type %u.", message.type)
                         .c_str(),
                     ReportMode::Error, owner != nullptr ? owner->GetInstanceId() : 0);
            continue;
        }
        // The call stands left of the ||, so it runs even when an earlier behaviour has completed;
        // swapped, the first success would silence the rest.
        completed = host->Invoke(*behaviour, message) == StateBehaviourHost::InvokeResult::Completed || completed;
    }
    return completed;
}

void StateBehaviourDispatcher::Notify(uint32_t pathId, int32_t layerIndex, uint32_t messageType)
{
    StateBehaviourMessage message;
    message.type = messageType;
    message.pathId = pathId;
    message.layer = layerIndex;
    Invoke(pathId, layerIndex, message);
}

bool StateBehaviourDispatcher::NotifyState(const StateInfoBlock& state, int32_t layerIndex, uint32_t messageType)
{
    StateBehaviourMessage message;
    message.type = messageType;
    // Only the address is kept, so the state must stay in place until Invoke returns.
    message.state = &state;
    message.layer = layerIndex;
    // The third id is the state's full path id, the key under which the table lists its
    // behaviours.
    return Invoke(state.stateIds[2], layerIndex, message);
}
