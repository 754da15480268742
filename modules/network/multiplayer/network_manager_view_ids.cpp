// The view-id operations of the network manager: batches asked for and handed out.

#include <algorithm>

#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"

using namespace MultiplayerEncoding;

// A server adds the batches it lacks on the spot. A client only sends requests, whose answers come
// later through OnViewIdReply, so the id returned now must come from batches it already holds.
NetworkViewId NetworkManager::AllocateViewId()
{
    const int32_t needed = allocator.BatchesNeeded();
    if (IsServer()) {
        for (int32_t i = 0; i < needed; ++i)
            allocator.AddOwnBatch(allocator.AddBatchOwner(ownPlayerId));
    } else if (needed > 0) {
        // Counted before the requests leave; BatchArrived in OnViewIdReply is the counterpart for
        // each answer.
        allocator.AddRequestedBatches(needed);
        PacketBitStream empty;
        PacketTarget target;
        target.address = serverAddress;
        // One request per batch, because a reply carries a single batch number: a need of 2 sends
        // two calls.
        for (int32_t i = 0; i < needed; ++i) {
            if (!peer->CallProcedure(ViewIdRequestProcedure, empty, 1, PacketReliability::ReliableOrdered, 0, target,
                                     false, 0))
                NetworkLogError("Failed to ask the server for view ids (%s)", ViewIdRequestProcedure);
        }
    }
    const NetworkViewId id = allocator.Take();
    // An empty allocator is no hard failure: the zero id is logged and still returned to the
    // caller.
    if (id.IsZero())
        NetworkLogError("No view ids are left: more are asked for from the server");
    NetworkLog("Allocated view id %s", id.ToText().c_str());
    return id;
}

void NetworkManager::RegisterProcedure(const std::string& name, RemoteProcedure handler)
{
    peer->RegisterProcedure(name, std::move(handler));
}

void NetworkManager::OnViewIdRequest(const RemoteCallRecord& call)
{
    // A peer that is not a server gets a null record here and so takes the same refusal as an
    // unknown sender.
    const NetworkPlayerRecord* record = IsServer() ? FindPlayerByAddress(call.sender) : nullptr;
    if (record == nullptr || record->playerId == -1) {
        NetworkLogError("View ids asked for by %s, which is no player of this server", call.sender.ToText(true).c_str());
        return;
    }
    const int32_t playerId = record->playerId;
    // The batch is entered under the player before the reply goes out, and its number is all the
    // reply carries.
    const int32_t batch = allocator.AddBatchOwner(playerId);
    PacketBitStream arguments;
    WriteI32(arguments, batch);
    PacketTarget target;
    target.address = call.sender;
    if (!peer->CallProcedure(ViewIdReplyProcedure, arguments, 1, PacketReliability::ReliableOrdered, 0, target, false, 0))
        NetworkLogError("Failed to send view ids to player %d (%s)", playerId, ViewIdReplyProcedure);
    NetworkLogFull("Gave view-id batch %d of %d to player %d", batch, allocator.BatchSize(), playerId);
}

void NetworkManager::OnViewIdReply(const RemoteCallRecord& call)
{
    PacketBitStream arguments(call.data, (call.bitCount + 7) / 8);
    int32_t batch = 0;
    if (!ReadI32(arguments, batch)) {
        NetworkLogError("Malformed view-id reply from %s", call.sender.ToText(true).c_str());
        return;
    }
    // The unassigned check comes first, so a peer that knows no server accepts ids from nobody.
    if (serverAddress.IsUnassigned() || call.sender != serverAddress) {
        NetworkLogError("Ignored view ids from %s, which is not the server", call.sender.ToText(true).c_str());
        return;
    }
    allocator.AddReceivedBatch(batch);
    allocator.BatchArrived();
}

// ---- The view lists ---------------------------------------------------------------------

namespace {
bool Contains(const std::vector<NetworkView*>& list, const NetworkView* view)
{
    return std::find(list.begin(), list.end(), view) != list.end();
}
void Remove(std::vector<NetworkView*>& list, const NetworkView* view)
{
    // A view that is not in the list leaves it unchanged, so callers need not look first.
    list.erase(std::remove(list.begin(), list.end(), view), list.end());
}
}  // namespace

// Keeps a view in at most one of the two lists and there only once. Calling it again with the
// other flag moves the view across; with the same flag nothing changes, its place in the list
// included.
void NetworkManager::ListView(NetworkView* view, bool synchronised)
{
    std::vector<NetworkView*>& target = synchronised ? synchronisedViews : unsynchronisedViews;
    if (Contains(target, view))
        return;
    Remove(synchronised ? unsynchronisedViews : synchronisedViews, view);
    target.push_back(view);
}

void NetworkManager::UnlistView(NetworkView* view)
{
    Remove(synchronisedViews, view);
    Remove(unsynchronisedViews, view);
}

// This list is separate from the other two: UnlistView leaves a view in it, and ForgetView takes
// it out.
void NetworkManager::AddToAllViews(NetworkView* view)
{
    if (!Contains(allViews, view))
        allViews.push_back(view);
}

// The view's destructor calls this. The lists hold plain pointers, so a view left in one of them
// would dangle.
void NetworkManager::ForgetView(NetworkView* view)
{
    UnlistView(view);
    Remove(allViews, view);
}

// Looks through the two sync lists but not allViews, so a view that is loaded but not listed is
// reported as missing and gives null.
NetworkView* NetworkManager::FindView(const NetworkViewId& id) const
{
    for (const std::vector<NetworkView*>* list : {&synchronisedViews, &unsynchronisedViews}) {
        for (NetworkView* view : *list) {
            if (view->GetViewId() == id)
                return view;
        }
    }
    NetworkLogError("No network view has the id %s", id.ToText().c_str());
    return nullptr;
}

// One above the largest scene number in use: 1, 4 and 7 give 8, and no scene ids at all give 1.
// Gaps are not filled. allViews is searched too, so that ids held by unlisted views are not handed
// out again.
NetworkViewId NetworkManager::NextSceneViewId() const
{
    int32_t largest = 0;
    for (const std::vector<NetworkView*>* list : {&synchronisedViews, &unsynchronisedViews, &allViews}) {
        for (const NetworkView* view : *list) {
            const NetworkViewId id = view->GetViewId();
            if (id.IsSceneId() && id.number > largest)
                largest = id.number;
        }
    }
    return NetworkViewId{0, largest + 1, 1};
}

// AssignViewId passes the view's own id by reference, so the view must not be changed before the
// last use of id.
void NetworkManager::MakeViewIdUnique(NetworkView& view, const NetworkViewId& id)
{
    // An id that is no scene id, or has the number 0, is replaced even if no other view holds it.
    bool unique = id.IsSceneId() && id.number != 0;
    for (const std::vector<NetworkView*>* list : {&synchronisedViews, &unsynchronisedViews}) {
        for (const NetworkView* other : *list) {
            // The view itself is skipped: it may already be listed under this id and would
            // otherwise clash with itself.
            if (other != &view && other->GetViewId() == id)
                unique = false;
        }
    }
    if (unique) {
        view.SetViewId(id);
        return;
    }
    NetworkLog("View id %s is taken: the view gets a new scene id", id.ToText().c_str());
    view.SetViewId(NextSceneViewId());
}
