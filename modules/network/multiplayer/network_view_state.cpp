// The state synchronisation of network views: which players get a full state and which a
// delta, the state messages, and the serializers of the observed kinds.

#include <new>
#include <vector>

#include "core/memory/memory_manager.h"
#include "core/services/animation_network_interface.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics_network_interface.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/network_bit_stream_object.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "modules/network/multiplayer/remote_call_arguments.h"
#include "modules/network/multiplayer/state_sync_serializer.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "scripting/behaviour.h"
#include "scripting/script_invocation.h"

namespace {

constexpr int32_t StatePriority = 1;
constexpr uint8_t StateChannel = 0;
// A state buffer given back larger than this is let go rather than kept for the next view.
constexpr size_t KeptScratchStateBytes = 4096;

// A transform's values, in stream order.
bool SerializeTransform(Transform& transform, StateSyncSerializer& serializer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    // Passes the address of the first member and a count, which relies on the members lying next
    // to each other in memory. Position and scale use a tolerance of 0.001, rotation 0.0001: a
    // step of 0.0005 counts as a change in a rotation value but not in a position.
    serializer.SerializeFloats(&position.x, 3, NetworkView::LinearTolerance);
    serializer.SerializeFloats(&rotation.x, 4, NetworkView::RotationTolerance);
    serializer.SerializeFloats(&scale.x, 3, NetworkView::LinearTolerance);
    // Applied only after the last value was read without error, so a message that ends early
    // leaves the transform as it was instead of half updated.
    if (serializer.IsReading() && serializer.IsOk()) {
        transform.SetLocalPosition(position);
        transform.SetLocalRotation(rotation);
        transform.SetLocalScale(scale);
    }
    return serializer.HasChanged();
}

// A rigid body's values, in stream order, through the physics module.
bool SerializeRigidBody(PhysicsNetworkInterface& physics, Component& body, StateSyncSerializer& serializer)
{
    RigidBodyNetworkState state;
    // Only the writing side needs the body's present values. The order of the four blocks below is
    // the wire order, the same for writing and reading.
    if (!serializer.IsReading())
        physics.GetState(body, state);
    serializer.SerializeFloats(state.position, 3, NetworkView::LinearTolerance);
    serializer.SerializeFloats(state.rotation, 4, NetworkView::RotationTolerance);
    serializer.SerializeFloats(state.velocity, 3, NetworkView::LinearTolerance);
    serializer.SerializeFloats(state.angularVelocity, 3, NetworkView::LinearTolerance);
    if (serializer.IsReading() && serializer.IsOk())
        physics.SetState(body, state);
    return serializer.HasChanged();
}

// The states of a legacy animation, in the component's order: enabled, then two floats each.
// The records of up to StackAnimationStates states stay on the stack.
constexpr int32_t StackAnimationStates = 166;
// Bounds the stack space of SerializeAnimation at compile time. Records of 12 bytes would give 166
// * 12 + 3 = 1995, which passes; 16 bytes would give 2659 and stop the build, so a larger record
// needs a smaller count.
static_assert(StackAnimationStates * sizeof(AnimationNetworkState) + 3 < 2000);

bool SerializeAnimation(AnimationNetworkInterface& animation, Component& component, StateSyncSerializer& serializer)
{
    // The count is not put into the stream: the reader goes by its own component's count. Both
    // peers therefore need the same states in the same order, or the values land in the wrong
    // state.
    const int32_t count = animation.StateCount(component);
    if (count <= 0)
        return serializer.HasChanged();
    AnimationNetworkState stackStates[StackAnimationStates];
    AnimationNetworkState* states = stackStates;
    if (count > StackAnimationStates) {
        // From 167 states on the records go into a temporary block. It is freed below without
        // running destructors, so the record type must not come to need one.
        void* block = MemAllocLabel(sizeof(AnimationNetworkState) * static_cast<size_t>(count), LabelTempThread);
        states = new (block) AnimationNetworkState[static_cast<size_t>(count)];
    }
    if (!serializer.IsReading())
        animation.GetStates(component, states, count);
    for (int32_t i = 0; i < count; ++i) {
        // The flag goes through a local bool because the serializer takes it by reference; it is
        // stored back as exactly 0 or 1.
        bool enabled = states[i].enabled != 0;
        serializer.Serialize(enabled);
        states[i].enabled = enabled ? 1 : 0;
        serializer.Serialize(states[i].first, NetworkView::AnimationTolerance);
        serializer.Serialize(states[i].second, NetworkView::AnimationTolerance);
    }
    if (serializer.IsReading() && serializer.IsOk())
        animation.SetStates(component, states, count);
    // There must be no return between the allocation and this point, or the block would leak. The
    // label has to be the one it was allocated with.
    if (states != stackStates)
        MemFree(states, LabelTempThread);
    return serializer.HasChanged();
}

// A script behaviour's values: whatever its serialize callback writes or reads through the
// bit-stream object, which points at the serializer only during the call. Nothing runs while
// the behaviour's entity is inactive or its script has no callback.
bool SerializeScript(Behaviour& behaviour, StateSyncSerializer& serializer, const NetworkView::MessageInfo& message)
{
    Entity* entity = behaviour.GetEntity();
    const ScriptObjectPtr instance = behaviour.Instance();
    if (entity == nullptr || !entity->IsActive() || instance == nullptr)
        return false;
    // A script without the callback writes nothing and reports no change, so its view sends no
    // state.
    const ScriptMethodHandle callback = behaviour.FindMethod(NetworkView::SerializeCallbackName);
    if (callback.method == nullptr)
        return false;
    const ScriptObjectPtr bitStream = NetworkBitStreamObject::New(serializer);
    if (bitStream == nullptr) {
        if (NetworkManager* manager = NetworkManager::Get())
            manager->NetworkLogError("The bit-stream script class is missing: %s cannot serialize its state",
                                     entity->GetName());
        return false;
    }
    RemoteCallInfo info;
    info.timestamp = message.timestamp;
    info.sender = message.sender;
    info.viewId = message.viewId;
    ScriptInvocation invocation;
    invocation.InitWithTarget(instance, callback);
    invocation.PushObject(bitStream);
    // The script gets the address of a local, so the message info is valid only while the callback
    // runs.
    invocation.PushRawPointer(&info);
    ScriptObjectPtr exception = nullptr;
    // An exception from the script is received in the local, so control comes back here and Clear
    // still runs. Without Clear, a script that kept the stream object could reach the serializer
    // after its lifetime.
    invocation.Invoke(&exception);
    NetworkBitStreamObject::Clear(bitStream);
    return serializer.HasChanged();
}

Component* ObservedComponent(const ObjectRef& observed)
{
    // Gives null for an object that is gone and for one that is not a component; the checks below
    // accept null.
    NativeObject* object = observed.Dereference();
    return object != nullptr && object->IsDerivedFrom(Component::typeRecord) ? static_cast<Component*>(object) : nullptr;
}

bool IsTransform(const Component* component)
{
    return component != nullptr && component->IsDerivedFrom(Transform::typeRecord);
}

PhysicsNetworkInterface* PhysicsFor(const Component* component)
{
    // The physics module may be absent. The interface is then null and no component counts as a
    // rigid body; AnimationFor works the same way.
    PhysicsNetworkInterface* physics = GetPhysicsNetworkInterface();
    return component != nullptr && physics != nullptr && physics->IsRigidBody(*component) ? physics : nullptr;
}

AnimationNetworkInterface* AnimationFor(const Component* component)
{
    AnimationNetworkInterface* animation = GetAnimationNetworkInterface();
    return component != nullptr && animation != nullptr && animation->IsAnimation(*component) ? animation : nullptr;
}

}  // namespace

bool NetworkView::SerializeObserved(StateSyncSerializer& serializer, const MessageInfo& info)
{
    // The first kind that matches serializes the state and the rest are not tried. Both peers must
    // arrive at the same kind, since the message does not name it.
    Component* component = ObservedComponent(observed);
    if (PhysicsNetworkInterface* physics = PhysicsFor(component))
        return SerializeRigidBody(*physics, *component, serializer);
    if (IsTransform(component))
        return SerializeTransform(*static_cast<Transform*>(component), serializer);
    if (AnimationNetworkInterface* animation = AnimationFor(component))
        return SerializeAnimation(*animation, *component, serializer);
    if (Behaviour* behaviour = Behaviour::Cast(component))
        return SerializeScript(*behaviour, serializer, info);
    return false;
}

bool NetworkView::ObservesKnownKind() const
{
    // Tests the same four kinds as SerializeObserved without touching a stream. A kind added to
    // one must be added to the other.
    const Component* component = ObservedComponent(observed);
    return IsTransform(component) || PhysicsFor(component) != nullptr ||
           AnimationFor(component) != nullptr || Behaviour::Cast(component) != nullptr;
}

void NetworkView::SendState(const PeerAddress& address, bool others)
{
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr)
        return;
    // The scratch buffers belong to the manager and are reused from view to view, so both groups
    // are cleared before they are filled.
    NetworkManager::StateSendScratch& scratch = manager->StateScratch();
    // The table's own records: nothing below changes a player. Addresses are unique in the
    // table, so a record's own send mask is the one its address finds.
    std::vector<const NetworkPlayerRecord*>& deltaGroup = scratch.deltaGroup;
    std::vector<const NetworkPlayerRecord*>& initialGroup = scratch.initialGroup;
    deltaGroup.clear();
    initialGroup.clear();
    for (const NetworkPlayerRecord& record : manager->Players()) {
        // On a client neither the address nor the group filters the players; the scope checks
        // below still apply.
        if (!manager->IsClient()) {
            const bool addressed = others ? record.address != address : record.address == address;
            if (!addressed || !NetworkManager::SendsGroupTo(record, group))
                continue;
        }
        if (record.scopeSlot < 0)
            continue;
        const uint32_t slot = static_cast<uint32_t>(record.scopeSlot);
        // A slot past the end means that the view's bits were sized before this slot came into
        // use. With 2 bits and slot 4 the array grows to 5 bits, which Resize fills with false,
        // and bit 4 is then set so that the player gets the state.
        if (slot >= inScope.BitCount()) {
            inScope.Resize(slot + 1, false);
            inScope.BitAt(slot) = true;
            manager->NetworkLog("Player %d of view %s is put in scope", record.playerId, viewId.ToText().c_str());
        } else if (!inScope[slot]) {
            continue;
        }
        // A slot beyond the array counts as not having had a full state. The mark set below
        // matters from the next SendState on: in this one the player is in the initial group only.
        if (slot < initialStateSent.BitCount() && initialStateSent[slot]) {
            deltaGroup.push_back(&record);
        } else {
            initialGroup.push_back(&record);
            SetInitialStateSent(slot, true);
        }
    }
    const bool delta = stateSynchronization == static_cast<int32_t>(StateSynchronization::ReliableDeltaCompressed);
    // The deltas must be packed before the full state. Both blocks replace lastSentState, and if
    // the full state came first, the deltas would be compared with the values just stored and the
    // other players would miss the change.
    if (!deltaGroup.empty()) {
        // Mode 1 sends only changes, reliably; mode 2 whole values, the newest winning.
        scratch.stream.Reset();
        // When nothing changed, lastSentState stays as it is, so small steps add up in mode 1: a
        // position moving 0.0006 per send is held back once, then differs by 0.0012 and goes out.
        if (PackState(scratch.stream, &lastSentState, scratch.state, MultiplayerMessageId::StateUpdate)) {
            SendStateTo(*manager, deltaGroup, scratch.stream,
                        delta ? PacketReliability::ReliableOrdered : PacketReliability::UnreliableSequenced);
            KeepSentState(scratch.state);
        }
    }
    if (!initialGroup.empty()) {
        scratch.stream.Reset();
        // Without a previous state there is nothing to compare with, so the whole state is
        // written. It is sent reliably in mode 2 as well, because the player is already marked as
        // having it.
        if (PackState(scratch.stream, nullptr, scratch.state, MultiplayerMessageId::InitialState)) {
            SendStateTo(*manager, initialGroup, scratch.stream, PacketReliability::ReliableOrdered);
            KeepSentState(scratch.state);
        }
    }
}

void NetworkView::KeepSentState(std::vector<uint8_t>& sent)
{
    // Swapping avoids a copy and leaves the older buffer in the scratch state for reuse.
    lastSentState.swap(sent);
    // The buffer given back serves the next view: a large one kept would pass from view to
    // view until every view held one as large.
    if (sent.capacity() > KeptScratchStateBytes)
        std::vector<uint8_t>().swap(sent);
}

void NetworkView::SendStateTo(NetworkManager& manager, const std::vector<const NetworkPlayerRecord*>& players,
                              const PacketBitStream& stream, PacketReliability reliability)
{
    for (const NetworkPlayerRecord* player : players) {
        const NetworkPlayerRecord& record = *player;
        PacketTarget target;
        bool sent = false;
        // A relayed player is reached through the relay: the message is wrapped behind a header
        // with the player's address and sent to the relay's address instead. The wrapper is built
        // per player because that address differs.
        if (record.relayed != 0) {
            PacketBitStream relayed;
            RelayHeader{MultiplayerMessageId::RelayToClient, record.address}.Write(relayed);
            relayed.WriteBits(stream.Data(), stream.BitsUsed());
            target.address = manager.RelayAddress();
            manager.NetworkLogFull("State of view %s goes to player %d through the relay", viewId.ToText().c_str(),
                                   record.playerId);
            sent = manager.Peer().Send(relayed, StatePriority, reliability, StateChannel, target, false);
        } else {
            target.address = record.address;
            sent = manager.Peer().Send(stream, StatePriority, reliability, StateChannel, target, false);
        }
        // A failed send is logged and the loop goes on, so one unreachable player does not keep
        // the state from the others.
        if (!sent)
            manager.NetworkLogError("Failed to send the state of view %s to player %d", viewId.ToText().c_str(),
                                    record.playerId);
    }
    // The id's text costs a block: made only for a log that shows it.
    if (manager.LogsFull())
        manager.NetworkLogFull("Sent the state of view %s", viewId.ToText().c_str());
}

void NetworkView::SendStateAtRate(NetworkManager& manager, NetworkView& view, const PeerAddress& target)
{
    // The server leaves out the view's owner and sends to the other players; target is used on a
    // client only.
    if (manager.IsServer())
        view.SendState(view.GetOwnerAddress(), true);
    else
        view.SendState(target, false);
}
