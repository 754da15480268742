// The network manager's remote calls: sending them to players, relaying received ones, and
// keeping the buffered calls that players who join later get in order.

#include <utility>

#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"

namespace {
// Every remote call sent from here shares these three settings. Reliable ordered delivery on one
// channel makes calls arrive in the order they were sent, which the replay of buffered calls
// depends on. SendWorkStream uses the same channel and reliability, so a call sent after a welcome
// also arrives after it.
constexpr int32_t CallPriority = 1;
constexpr uint8_t CallChannel = 0;
constexpr PacketReliability CallReliability = PacketReliability::ReliableOrdered;
}  // namespace

// Chooses the route by the player's record and returns the peer's answer without reporting a
// failure; the callers log it with the player's id. No group or leaving test is made here, so a
// caller that needs one must make it first.
bool NetworkManager::CallPlayer(const std::string& name, const PacketBitStream& stream, const NetworkPlayerRecord& record,
                                uint64_t time)
{
    PacketTarget target;
    // A relayed player has no direct connection to this peer. The packet is addressed to the
    // relay, and the player's own address travels with it as the final destination.
    if (record.relayed != 0) {
        NetworkLogFull("Remote call %s goes to player %d through the relay", name.c_str(), record.playerId);
        target.address = relayAddress;
        return peer->CallProcedureRelayed(name, stream, CallPriority, CallReliability, CallChannel, target, false, time,
                                          MultiplayerMessageId::RelayToClient, record.address);
    }
    target.address = record.address;
    return peer->CallProcedure(name, stream, CallPriority, CallReliability, CallChannel, target, false, time);
}

// Sends one call to the whole player table, less the players filtered out below. A null excluded
// address leaves nobody out. A failed send is logged and the walk goes on, so one bad connection
// does not keep the call from the others.
void NetworkManager::SendCallToPlayers(const std::string& name, const PacketBitStream& stream,
                                       const PeerAddress* excluded, int32_t group, uint64_t time)
{
    // A send cannot change the table; the walk goes by index, so one that did would still be
    // walked safely (a copy of the table for every call cost more than the send).
    for (size_t index = 0; index < players.size(); ++index) {
        const NetworkPlayerRecord& record = players[index];
        // The null test must come before the comparison that dereferences the pointer. Players who
        // are leaving, or to whom this group is not sent, are passed over without a log line.
        if ((excluded != nullptr && record.address == *excluded) || record.leaving != 0 ||
            !SendsGroupTo(record, group))
            continue;
        // Taken before the send, so the error line below does not read the table again through the
        // reference.
        const int32_t playerId = record.playerId;
        if (!CallPlayer(name, stream, record, time))
            NetworkLogError("Failed to send the remote call %s to player %d", name.c_str(), playerId);
    }
}

// Unlike CallPlayer, this applies the group mask of the record and also covers a client calling
// its server through the relay. A call stopped by the mask is dropped silently and does not count
// as a failure.
void NetworkManager::SendCallToPlayer(const std::string& name, const NetworkPlayerRecord& record,
                                      const PacketBitStream& stream, int32_t group, uint64_t time)
{
    // The range test guards the shift, which is undefined for a negative count or for 32 and
    // above. Group 3 gives the bit 8: a sendMask of 11 contains it and the call goes out, while a
    // sendMask of 7 does not and the call is dropped.
    if (group < 0 || group >= 32 || (record.sendMask & (1u << group)) == 0)
        return;
    PacketTarget target;
    bool sent = false;
    // This case cannot be left to CallPlayer: OnWelcome does not mark the server's record as
    // relayed, and CallPlayer would wrap the call as RelayToClient, while the relay needs
    // RelayToServer here.
    if (IsClient() && useRelay != 0) {
        NetworkLogFull("Remote call %s goes to the server through the relay", name.c_str());
        target.address = relayAddress;
        sent = peer->CallProcedureRelayed(name, stream, CallPriority, CallReliability, CallChannel, target, false,
                                          time, MultiplayerMessageId::RelayToServer, serverAddress);
    } else {
        sent = CallPlayer(name, stream, record, time);
    }
    if (!sent)
        NetworkLogError("Failed to send the remote call %s to player %d", name.c_str(), record.playerId);
}

// Addresses one player by id, without a group test. An unknown id is logged and nothing is sent.
void NetworkManager::SendCallToPlayerId(const std::string& name, const PacketBitStream& stream, int32_t playerId)
{
    const NetworkPlayerRecord* found = FindPlayer(playerId);
    if (found == nullptr) {
        NetworkLogError("Remote call %s: player %d is not connected", name.c_str(), playerId);
        return;
    }
    // A copy, because the found pointer leads into the player table and would dangle if the table
    // changed during the send.
    const NetworkPlayerRecord record = *found;
    if (!CallPlayer(name, stream, record, NetworkTime()))
        NetworkLogError("Failed to send the remote call %s to player %d", name.c_str(), playerId);
}

// Starts a call made on this peer. A server sends it to the players itself; a client sends it once
// to the server, whose OnCallReceived passes it on and buffers it as the mode asks. A peer that is
// neither does nothing.
void NetworkManager::SendCall(const std::string& name, int32_t mode, const PacketBitStream& stream,
                              const NetworkViewId& viewId, int32_t group)
{
    if (IsServer()) {
        SendCallToPlayers(name, stream, nullptr, group, NetworkTime());
        // The view's text is made only when the log line is written: this runs for every call.
        if (debugLogLevel >= 1)
            NetworkLog("Sent the remote call %s of view %s", name.c_str(), viewId.ToText().c_str());
        // Players connected now have just been sent the call, so the buffer serves those who join
        // later. The entry is filed under the server's own player id, by which RemoveMatchingCalls
        // can find it again.
        if ((mode & CallTarget::Buffered) != 0)
            BufferCall(name, ownPlayerId, viewId, group, stream);
        return;
    }
    if (!IsClient())
        return;
    PacketTarget target;
    bool sent = false;
    if (useRelay != 0 && SendsGroupTo(serverAddress, group)) {
        NetworkLogFull("Remote call %s goes to the server through the relay", name.c_str());
        target.address = relayAddress;
        sent = peer->CallProcedureRelayed(name, stream, CallPriority, CallReliability, CallChannel, target, false,
                                          NetworkTime(), MultiplayerMessageId::RelayToServer, serverAddress);
    } else {
        target.address = serverAddress;
        sent = peer->CallProcedure(name, stream, CallPriority, CallReliability, CallChannel, target, false, NetworkTime());
    }
    if (!sent)
        NetworkLogError("Failed to send the remote call %s to the server", name.c_str());
}

// Does the server's share of a call that has arrived: passing it on and buffering it. On other
// peers it ends after the log line. The sender's time is handed on unchanged, so the other players
// get the time of the original call and not that of the forwarding.
void NetworkManager::OnCallReceived(const std::string& name, int32_t mode, const NetworkViewId& viewId, int32_t group,
                                    const PeerAddress& sender, const PacketBitStream& stream, uint64_t time)
{
    NetworkLogFull("Received the remote call %s of view %s from %s", name.c_str(), viewId.ToText().c_str(),
                   sender.ToText(true).c_str());
    if (!IsServer())
        return;
    const int32_t target = CallTarget::Of(mode);
    // The sender is excluded for both targets, so the server does not echo a call back to the
    // player who made it.
    if (target == CallTarget::Others || target == CallTarget::All)
        SendCallToPlayers(name, stream, &sender, group, time);
    // Filed under the player who made the call, not under the server, so that this player's later
    // removal request matches it.
    if ((mode & CallTarget::Buffered) != 0)
        BufferCall(name, PlayerIdOf(sender), viewId, group, stream);
}

// ---- Buffered calls ---------------------------------------------------------------------------

void NetworkManager::BufferCall(const std::string& name, int32_t playerId, const NetworkViewId& viewId, int32_t group,
                                const PacketBitStream& stream)
{
    BufferedCall call;
    call.name = name;
    call.viewId = viewId;
    call.playerId = playerId;
    call.group = group;
    // The bytes are copied because the entry must outlive the caller's stream, which may wrap a
    // packet that is freed after its dispatch.
    call.arguments.assign(stream.Data(), stream.Data() + stream.BytesUsed());
    // Appending keeps the list in the order the calls were made. SendBufferedCalls replays it from
    // the front, so inserting elsewhere would change what a late player sees.
    bufferedCalls.push_back(std::move(call));
    NetworkLog("Buffered the remote call %s of view %s for player %d", name.c_str(), viewId.ToText().c_str(), playerId);
}

// Replays the whole buffer to one player, oldest call first. The calls carry the current time,
// since the time of the original call is not stored. A failed send is logged and the rest still go
// out.
void NetworkManager::SendBufferedCalls(const NetworkPlayerRecord& record)
{
    for (const BufferedCall& call : bufferedCalls) {
        const PacketBitStream stream(call.arguments.data(), call.arguments.size());
        if (!CallPlayer(call.name, stream, record, NetworkTime()))
            NetworkLogError("Failed to send the buffered call %s to player %d", call.name.c_str(), record.playerId);
    }
}

// The server's buffer is the one that joining players receive, so a client asks the server to
// remove the calls, while other peers clear their own list at once.
void NetworkManager::RemoveBufferedCalls(int32_t playerId, const NetworkViewId& viewId, uint32_t groupMask)
{
    if (IsClient()) {
        // The work stream is shared by many handlers, so what an earlier one left must be cleared
        // before writing.
        workStream.Reset();
        RemoveBufferedCallsMessage message;
        message.playerId = playerId;
        message.viewId = viewId;
        message.groupMask = groupMask;
        // The send is tried only when the message was written completely; either failure ends in
        // the same error line.
        if (message.Write(workStream) && SendWorkStream(serverAddress))
            NetworkLog("Asked the server to remove buffered calls of player %d", playerId);
        else
            NetworkLogError("Failed to ask the server to remove buffered calls of player %d", playerId);
        return;
    }
    RemoveMatchingCalls(playerId, viewId, groupMask);
}

// Removes the calls that match group, view and player together. A zero view id stands for every
// view and a player id of -1 for every player, so a caller acting for a client must put in that
// client's real id.
void NetworkManager::RemoveMatchingCalls(int32_t playerId, const NetworkViewId& viewId, uint32_t groupMask)
{
    int32_t removed = 0;
    for (auto it = bufferedCalls.begin(); it != bufferedCalls.end();) {
        // A mask of 33 has bits 0 and 5 set, so it matches groups 0 and 5 but not group 1. An
        // entry whose group lies outside 0 to 31 never matches; the range test also keeps the
        // shift defined.
        const bool groupMatches = it->group >= 0 && it->group < 32 && (groupMask & (1u << it->group)) != 0;
        const bool viewMatches = viewId.IsZero() || it->viewId == viewId;
        const bool playerMatches = playerId == -1 || it->playerId == playerId;
        if (groupMatches && viewMatches && playerMatches) {
            NetworkLog("Removed the buffered call %s of view %s", it->name.c_str(), it->viewId.ToText().c_str());
            // Erasing invalidates the iterator, so the walk continues from the one returned, which
            // already stands on the next entry. Advancing here as well would skip that entry.
            it = bufferedCalls.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    NetworkLog("Removed %d buffered calls", removed);
}

// Handles the request that RemoveBufferedCalls sends from a client. It reads currentPacket, so it
// may run only during a dispatch.
void NetworkManager::OnRemoveBufferedCalls()
{
    const PeerAddress sender = currentPacket->sender;
    workStream.Wrap(currentPacket->data.data(), currentPacket->data.size());
    // The first byte is the message id, which the dispatcher has already acted on.
    workStream.SkipBits(8);
    RemoveBufferedCallsMessage message;
    if (!message.Read(workStream)) {
        NetworkLogError("Malformed request to remove buffered calls from %s", sender.ToText(true).c_str());
        return;
    }
    // A client removes only its own calls: -1 stands for itself.
    const int32_t senderPlayer = IsServer() ? PlayerIdOf(sender) : -1;
    // Player 3 may send 3 or -1; a request naming player 5 is refused. On a peer that is not the
    // server senderPlayer is -1, so every request is refused there.
    if (senderPlayer == -1 || (message.playerId != -1 && message.playerId != senderPlayer)) {
        NetworkLogError("Refused a request from %s to remove buffered calls of player %d", sender.ToText(true).c_str(),
                        message.playerId);
        return;
    }
    // The sender's id is passed, not the one in the message: a -1 from the message would match the
    // calls of every player in RemoveMatchingCalls.
    RemoveMatchingCalls(senderPlayer, message.viewId, message.groupMask);
}
