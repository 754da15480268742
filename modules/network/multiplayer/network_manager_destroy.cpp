// The network manager's destruction of networked objects: a view's entity goes here and on
// every peer, and a player's objects go together.

#include <algorithm>
#include <vector>

#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"

namespace {

// Destroys the entity at once, or after DestroyDelaySeconds when that is above zero. A view
// without an entity is left as it is.
void DestroyEntityOf(NetworkView& view)
{
    Entity* entity = view.GetEntity();
    if (entity == nullptr)
        return;
    if (NetworkManager::DestroyDelaySeconds > 0.0f)
        DestroyObjectDelayed(entity, NetworkManager::DestroyDelaySeconds);
    else
        DestroyObjectChecked(entity, false);
}

// Compares pointers without following them, so it may be asked about a view that has already been
// destroyed.
bool Listed(const std::vector<NetworkView*>& list, const NetworkView* view)
{
    return std::find(list.begin(), list.end(), view) != list.end();
}

}  // namespace

// Destroys the local object first and then tells the others. An id without a view here is not
// announced to them.
void NetworkManager::Destroy(const NetworkViewId& id)
{
    NetworkLog("Destroying the object of view %s", id.ToText().c_str());
    NetworkView* view = FindView(id);
    if (view == nullptr)
        return;
    // Read before the destruction, after which the view may no longer exist.
    const int32_t group = view->GetGroup();
    DestroyEntityOf(*view);
    PacketBitStream stream;
    if (!id.Write(stream))
        return;
    if (IsServer() || !IsClient()) {
        SendCallToPlayers(DestroyProcedure, stream, nullptr, group, 0);
        return;
    }
    // A client tells the server alone, as player 0. The server checks the ownership in
    // OnDestroyCall and passes the call on to the other players.
    if (const NetworkPlayerRecord* server = FindPlayer(0)) {
        const NetworkPlayerRecord record = *server;
        SendCallToPlayer(DestroyProcedure, record, stream, group, 0);
    }
}

// The receiving end of Destroy: it checks the sender's right to the view, destroys the local
// object and, on a server, forwards the call.
void NetworkManager::OnDestroyCall(const RemoteCallRecord& call)
{
    // Rounds the bits up to whole bytes: 33 bits give 40 / 8 = 5 bytes, and 32 bits give 39 / 8 =
    // 4.
    PacketBitStream stream(call.data, (call.bitCount + 7) / 8);
    NetworkViewId id;
    if (!id.Read(stream)) {
        NetworkLogError("Malformed destroy call from %s", call.sender.ToText(true).c_str());
        return;
    }
    NetworkLogFull("Destroy call for view %s from %s", id.ToText().c_str(), call.sender.ToText(true).c_str());
    // The sender must own what it destroys: on a server the view's owner, on a client the server.
    const bool fromOwner = IsServer() ? PlayerIdOf(call.sender) != -1 && allocator.OwnerOf(id) == PlayerIdOf(call.sender)
                                      : !serverAddress.IsUnassigned() && call.sender == serverAddress;
    if (!fromOwner) {
        NetworkLogError("Refused to destroy view %s for %s, which does not own it", id.ToText().c_str(),
                        call.sender.ToText(true).c_str());
        return;
    }
    NetworkView* view = FindView(id);
    // Stays 0 when the view is unknown here; a server still forwards the call then, since other
    // players may have the object.
    int32_t group = 0;
    if (view != nullptr) {
        group = view->GetGroup();
        DestroyEntityOf(*view);
    }
    // The sender is left out because Destroy removed its copy before sending the call.
    if (IsServer())
        SendCallToPlayers(DestroyProcedure, stream, &call.sender, group, 0);
}

// Goes through both view lists and calls Destroy for each view whose id belongs to the player, so
// every removal is also announced. A client may do this for itself alone.
void NetworkManager::DestroyObjectsOfPlayer(int32_t playerId)
{
    if (IsClient() && playerId != ownPlayerId) {
        NetworkLogError("A client destroys only its own objects: player %d is not this one (%d)", playerId, ownPlayerId);
        return;
    }
    NetworkLog("Destroying the objects of player %d", playerId);
    bool found = false;
    for (std::vector<NetworkView*>* list : {&synchronisedViews, &unsynchronisedViews}) {
        // A destruction may take other views out of the list: walk a copy and test each view
        // only while it is still listed.
        const std::vector<NetworkView*> walk = *list;
        for (NetworkView* view : walk) {
            if (!Listed(*list, view))
                continue;
            // Copied, because Destroy goes on using the id after the view that holds it may be
            // gone.
            const NetworkViewId id = view->GetViewId();
            if (allocator.OwnerOf(id) != playerId)
                continue;
            found = true;
            Destroy(id);
        }
    }
    if (!found)
        NetworkLog("No object belonged to player %d", playerId);
}
