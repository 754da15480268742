// The state synchronisation of network views: which players get a full state and which a
// delta, the state messages, and the serializers of the observed kinds.

#include <vector>

#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "modules/network/multiplayer/state_sync_serializer.h"
#include "objects/transform/transform.h"

namespace {

constexpr int32_t StatePriority = 1;
constexpr uint8_t StateChannel = 0;

// A transform's values, in stream order.
bool SerializeTransform(Transform& transform, StateSyncSerializer& serializer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    serializer.SerializeFloats(&position.x, 3, NetworkView::LinearTolerance);
    serializer.SerializeFloats(&rotation.x, 4, NetworkView::RotationTolerance);
    serializer.SerializeFloats(&scale.x, 3, NetworkView::LinearTolerance);
    if (serializer.IsReading() && serializer.IsOk()) {
        transform.SetLocalPosition(position);
        transform.SetLocalRotation(rotation);
        transform.SetLocalScale(scale);
    }
    return serializer.HasChanged();
}

Transform* ObservedTransform(const ObjectRef& observed)
{
    NativeObject* object = observed.Dereference();
    return object != nullptr && object->IsDerivedFrom(Transform::typeRecord) ? static_cast<Transform*>(object) : nullptr;
}

}  // namespace

bool NetworkView::SerializeObserved(StateSyncSerializer& serializer)
{
    if (Transform* transform = ObservedTransform(observed))
        return SerializeTransform(*transform, serializer);
    return false;
}

bool NetworkView::ObservesKnownKind() const { return ObservedTransform(observed) != nullptr; }

void NetworkView::SendState(const PeerAddress& address, bool others)
{
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr)
        return;
    std::vector<NetworkPlayerRecord> deltaGroup;
    std::vector<NetworkPlayerRecord> initialGroup;
    for (int32_t playerId : manager->PlayerIds()) {
        const NetworkPlayerRecord* found = manager->FindPlayer(playerId);
        if (found == nullptr)
            continue;
        const NetworkPlayerRecord record = *found;
        if (!manager->IsClient()) {
            const bool addressed = others ? record.address != address : record.address == address;
            if (!addressed || !manager->SendsGroupTo(record.address, group))
                continue;
        }
        if (record.scopeSlot < 0)
            continue;
        const uint32_t slot = static_cast<uint32_t>(record.scopeSlot);
        if (slot >= inScope.BitCount()) {
            inScope.Resize(slot + 1, false);
            inScope.BitAt(slot) = true;
            manager->NetworkLog("Player %d of view %s is put in scope", record.playerId, viewId.ToText().c_str());
        } else if (!inScope[slot]) {
            continue;
        }
        if (slot < initialStateSent.BitCount() && initialStateSent[slot]) {
            deltaGroup.push_back(record);
        } else {
            initialGroup.push_back(record);
            SetInitialStateSent(slot, true);
        }
    }
    const bool delta = stateSynchronization == static_cast<int32_t>(StateSynchronization::ReliableDeltaCompressed);
    if (!deltaGroup.empty()) {
        // Mode 1 sends only changes, reliably; mode 2 whole values, the newest winning.
        const std::vector<uint8_t> previous = lastSentState;
        PacketBitStream stream;
        std::vector<uint8_t> state;
        if (PackState(stream, &previous, state, MultiplayerMessageId::StateUpdate)) {
            SendStateTo(*manager, deltaGroup, stream,
                        delta ? PacketReliability::ReliableOrdered : PacketReliability::UnreliableSequenced);
            lastSentState = state;
        }
    }
    if (!initialGroup.empty()) {
        PacketBitStream stream;
        std::vector<uint8_t> state;
        const std::vector<uint8_t> none;
        if (PackState(stream, &none, state, MultiplayerMessageId::InitialState)) {
            SendStateTo(*manager, initialGroup, stream, PacketReliability::ReliableOrdered);
            lastSentState = state;
        }
    }
}

void NetworkView::SendStateTo(NetworkManager& manager, const std::vector<NetworkPlayerRecord>& players,
                              const PacketBitStream& stream, PacketReliability reliability)
{
    for (const NetworkPlayerRecord& record : players) {
        PacketTarget target;
        bool sent = false;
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
        if (!sent)
            manager.NetworkLogError("Failed to send the state of view %s to player %d", viewId.ToText().c_str(),
                                    record.playerId);
    }
    manager.NetworkLogFull("Sent the state of view %s", viewId.ToText().c_str());
}

void NetworkView::SendStateAtRate(NetworkManager& manager, NetworkView& view, const PeerAddress& target)
{
    if (manager.IsServer())
        view.SendState(view.GetOwnerAddress(), true);
    else
        view.SendState(target, false);
}
