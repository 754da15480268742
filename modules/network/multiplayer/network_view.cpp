/*
 * Ties an object's state to an id that the peers share, and turns that state into bits and back.
 * On loading, a view enters the manager's full list and, if its entity is active, gets a scene id
 * or has its own checked; adding it to the manager then puts it in the list that fits its
 * synchronisation mode. PackState writes header, time, message id and view id before the state,
 * while UnpackState reads the state alone. In delta mode both sides work against the previous
 * state's bytes, so a full state has to arrive before the first update.
 */
#include "modules/network/multiplayer/network_view.h"

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "core/text/format_string.h"
#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/state_sync_serializer.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void NetworkView::RegisterClass() { RegisterNativeClass<NetworkView, EnabledComponent>("NetworkView"); }

void NetworkView::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<NetworkView>::routines);
}

NetworkView::NetworkView(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

// The manager keeps plain pointers to its views, so the view takes itself out of them; without a
// manager there is nothing to leave.
NetworkView::~NetworkView()
{
    if (NetworkManager* manager = NetworkManager::Get())
        manager->ForgetView(this);
}

void NetworkView::Reset()
{
    EnabledComponent::Reset();
    stateSynchronization = static_cast<int32_t>(StateSynchronization::ReliableDeltaCompressed);
    observed = ObjectRef{};
    viewId = NetworkViewId{};
}

// Derives the owner's address from the id, so an id written straight to the field leaves
// ownerAddress as it was. Without a manager there is no allocator to ask, and only the id is
// stored.
void NetworkView::SetViewId(const NetworkViewId& id)
{
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr) {
        viewId = id;
        return;
    }
    manager->NetworkLogFull("View id %s becomes %s", viewId.ToText().c_str(), id.ToText().c_str());
    // Three cases: an own id gives this peer's bound address; on a server, an id of player 2 gives
    // that player's address; a client holding someone else's id stores a zero address.
    const int32_t owner = manager->Allocator().OwnerOf(id);
    if (owner == manager->OwnPlayerId())
        ownerAddress = manager->Peer().BoundAddress();
    else if (manager->IsServer())
        ownerAddress = manager->AddressOfPlayer(owner);
    else
        ownerAddress = PeerAddress::FromHostOrder(0, 0);
    inScope.Resize(manager->ScopeSlotCount(), true);
    viewId = id;
}

void NetworkView::SetGroup(int32_t value)
{
    // A refused value keeps the old group: 31 is the last one accepted, 32 is reported.
    if (value < 0 || value >= 32) {
        ReportAt(FormatString("Network group %d is out of range (0 to 31)", value).c_str(), ReportMode::Error);
        return;
    }
    group = value;
}

void NetworkView::SetStateSynchronization(int32_t mode)
{
    stateSynchronization = mode;
    // The mode decides which list holds the view, so a listed view is listed again to move it. A
    // view not yet added is sorted by the new mode when it is added.
    if (IsAddedToManager())
        AddToManager();
}

bool NetworkView::SetScope(int32_t playerId, bool on)
{
    NetworkManager* manager = NetworkManager::Get();
    const NetworkPlayerRecord* record = manager != nullptr ? manager->FindPlayer(playerId) : nullptr;
    // A slot of -1 has to stop here: as an unsigned number it would be 4294967295, and
    // SetScopeSlot would use it as a bit index.
    if (record == nullptr || record->scopeSlot == -1) {
        ReportAt(FormatString("Player %d is not connected: the scope of view %s stays", playerId, viewId.ToText().c_str())
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // Scope bits are indexed by the player's slot, not by the player id, hence the lookup above.
    SetScopeSlot(static_cast<uint32_t>(record->scopeSlot), on);
    return true;
}

void NetworkView::SetScopeSlot(uint32_t slot, bool on)
{
    // The bits grow on demand: with 4 bits held, slot 6 enlarges them to 7.
    if (slot >= inScope.BitCount())
        inScope.Resize(slot + 1, false);
    inScope.BitAt(slot) = on;
    if (NetworkManager* manager = NetworkManager::Get())
        manager->NetworkLog("Scope slot %u of view %s is %s", slot, viewId.ToText().c_str(), on ? "on" : "off");
}

// A slot beyond the end counts as not sent, so clearing it needs no growth; only setting it
// enlarges the bits.
void NetworkView::SetInitialStateSent(uint32_t slot, bool sent)
{
    if (slot < initialStateSent.BitCount()) {
        initialStateSent.BitAt(slot) = sent;
    } else if (sent) {
        initialStateSent.Resize(slot + 1, false);
        initialStateSent.BitAt(slot) = true;
    }
}

void NetworkView::ResetForDisconnect()
{
    // Dropping all the bits forgets which players hold the full state, since those slots mean
    // nothing after the connection ends.
    initialStateSent.Resize(0, false);
    ownerAddress = PeerAddress::FromHostOrder(0, 0);
}

void NetworkView::AssignViewId()
{
    if (GetGlobalFlag())
        return;
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr)
        return;
    // A zero id gets the next free scene id; an existing one is kept only if MakeViewIdUnique
    // finds it valid and unused.
    if (viewId.IsZero()) {
        manager->NetworkLog("A network view gets a scene id");
        SetViewId(manager->NextSceneViewId());
    } else {
        manager->MakeViewIdUnique(*this, viewId);
    }
}

void NetworkView::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr)
        return;
    // Done for inactive entities too, although they get no id here: NextSceneViewId then counts
    // the ids they already store.
    manager->AddToAllViews(this);
    if (GetEntity() != nullptr && GetEntity()->IsActive())
        AssignViewId();
    // Has to follow AssignViewId, which may replace the whole id and with it the prefix.
    if ((static_cast<int32_t>(mode) & static_cast<int32_t>(LoadMode::Bit2)) != 0 && viewId.IsSceneId())
        viewId.prefix = manager->LevelPrefix();
}

void NetworkView::AddToManager()
{
    // A view whose mode is Off is listed as well, among the unsynchronised ones, so FindView still
    // reaches it.
    if (NetworkManager* manager = NetworkManager::Get())
        manager->ListView(this, stateSynchronization != static_cast<int32_t>(StateSynchronization::Off));
}

void NetworkView::RemoveFromManager()
{
    if (NetworkManager* manager = NetworkManager::Get())
        manager->UnlistView(this);
}

// ---- State ----------------------------------------------------------------------------------

bool NetworkView::PackState(PacketBitStream& stream, const std::vector<uint8_t>* previous, std::vector<uint8_t>& newState,
                            uint8_t messageId)
{
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr)
        return false;
    // The relay header goes in front of everything else, and only when a client sends through the
    // relay.
    if (manager->IsClient() && manager->UsesRelay())
        RelayHeader{MultiplayerMessageId::RelayToServer, manager->ServerAddress()}.Write(stream);
    MultiplayerEncoding::WriteTimestamp(stream, manager->NetworkTime());
    MultiplayerEncoding::WriteU8(stream, messageId);
    // From here on a false return leaves a partly written stream, which the caller must not send.
    if (!viewId.Write(stream))
        return false;
    // Cleared before the checks, so the caller never keeps bytes of an older state; outside delta
    // mode it stays empty.
    newState.clear();
    if (!ObservesKnownKind()) {
        manager->NetworkLogError("View %s observes an object whose state cannot be synchronised", viewId.ToText().c_str());
        return false;
    }
    const MessageInfo sending{NoTimestamp, -1, viewId};
    // Mode 1 writes against the previous state (none for a full state, which reads as zeros)
    // and builds the next one, as the receiver does; mode 2 writes every value whole.
    if (stateSynchronization == static_cast<int32_t>(StateSynchronization::ReliableDeltaCompressed)) {
        // Declared outside the serializer's line because base may refer to it and must stay valid
        // while the state is written.
        const std::vector<uint8_t> none;
        const std::vector<uint8_t>& base = previous != nullptr ? *previous : none;
        StateSyncSerializer serializer(stream, &newState, base.data(), static_cast<int32_t>(base.size()), false);
        return SerializeObserved(serializer, sending) && serializer.IsOk();
    }
    StateSyncSerializer serializer(stream, false);
    return SerializeObserved(serializer, sending) && serializer.IsOk();
}

void NetworkView::UnpackState(PacketBitStream& stream, uint8_t messageId, const MessageInfo& info)
{
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr)
        return;
    const bool delta = stateSynchronization == static_cast<int32_t>(StateSynchronization::ReliableDeltaCompressed);
    // A full state starts over from an empty base, matching what PackState writes when it is given
    // no previous state.
    if (messageId == MultiplayerMessageId::InitialState) {
        initialStateReceived = 1;
        lastReceivedState.clear();
    } else if (delta && initialStateReceived == 0) {
        manager->NetworkLogError("State update for view %s before its full state", viewId.ToText().c_str());
        return;
    }
    if (!ObservesKnownKind()) {
        // Observing nothing is a normal setup and only noted; a set reference of an unsupported
        // kind is an error.
        if (observed.instanceId != 0)
            manager->NetworkLogError("View %s observes an object whose state cannot be synchronised",
                                     viewId.ToText().c_str());
        else
            LogInfo("View %s observes nothing: its state is not read", viewId.ToText().c_str());
        lastReceivedState.clear();
        return;
    }
    manager->NetworkLogFull("State of view %s from player %d at %.3f s", viewId.ToText().c_str(), info.sender,
                            info.timestamp);
    if (delta) {
        // The new state is built apart from the old one and takes its place only after a complete
        // read, so a truncated update leaves the former base in force.
        const std::vector<uint8_t> previous = lastReceivedState;
        std::vector<uint8_t> state;
        StateSyncSerializer serializer(stream, &state, previous.data(), static_cast<int32_t>(previous.size()), true);
        SerializeObserved(serializer, info);
        if (!serializer.IsOk()) {
            manager->NetworkLogError("Truncated state of view %s", viewId.ToText().c_str());
            return;
        }
        lastReceivedState = state;
        return;
    }
    StateSyncSerializer serializer(stream, true);
    SerializeObserved(serializer, info);
    if (!serializer.IsOk())
        manager->NetworkLogError("Truncated state of view %s", viewId.ToText().c_str());
    // Whole values need no base, so none is kept in this mode.
    lastReceivedState.clear();
}
