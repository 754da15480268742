// The remote calls of network views: the call header, the search among the entity's script
// behaviours, the receive handler and the forwarding of calls a client addresses to another
// player through the server.

#include <set>
#include <string>
#include <vector>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "modules/network/multiplayer/remote_call_arguments.h"
#include "objects/entity.h"
#include "scripting/behaviour.h"

using namespace MultiplayerEncoding;

namespace {

// Three bits hold every mode up to ModeMask, 7: target All with the buffered bit is 2 + 4 = 6. The
// writer and OnRemoteCall must use the same width, or everything after the mode is read shifted.
constexpr uint32_t ModeBits = 3;
// A kept stream that a call grew past this many bytes is let go after the send.
constexpr uint32_t KeptStreamBytes = 4096;

// The stream a call is written into. Each thread keeps one between sends, so a send takes no
// block; a send begun while the kept one is in use (a call run here that sends again) writes
// into a stream of its own.
class CallStream {
public:
    // When the kept stream is busy, taken stays null and Stream() hands out the object's own
    // stream. Reset drops the bits the previous call left in the kept one.
    CallStream()
    {
        if (!kept.inUse) {
            kept.inUse = true;
            kept.stream.Reset();
            taken = &kept;
        }
    }
    ~CallStream()
    {
        if (taken == nullptr)
            return;
        // The limit is compared in bits: 4096 bytes are 32768 bits. The stream is replaced while
        // inUse is still set, and only then is it offered to the next call.
        if (kept.stream.BitsAllocated() > KeptStreamBytes * 8)
            kept.stream = PacketBitStream();
        kept.inUse = false;
    }
    // A copy would hold the same taken pointer, and the first of the two to be destroyed would
    // free the kept stream while the other still writes into it.
    CallStream(const CallStream&) = delete;
    CallStream& operator=(const CallStream&) = delete;

    PacketBitStream& Stream() { return taken != nullptr ? taken->stream : own; }

private:
    struct Kept {
        PacketBitStream stream;
        bool inUse = false;
    };
    static thread_local Kept kept;
    Kept* taken = nullptr;
    PacketBitStream own;
};

thread_local CallStream::Kept CallStream::kept;

std::set<std::string>& KnownCallNames()
{
    // Built on the first call, so a name can be registered before this file's other statics exist.
    // The set holds a name once, however often it is registered.
    static std::set<std::string> names;
    return names;
}

void ReportNoBehaviourDefines(const Entity& entity, const std::string& name)
{
    const CoreString text =
        FormatString("No script behaviour of %s defines the remote call %s", entity.GetName(), name.c_str());
    ReportAt(text.c_str(), ReportMode::Error, entity.GetInstanceId());
}

// Checks the arguments against every behaviour that defines the method, writing them for the
// first only.
bool PrepareCallOnBehaviours(Entity& entity, const std::string& name, PacketBitStream& stream,
                             ScriptArrayPtr arguments)
{
    bool found = false;
    for (uint32_t i = 0; i < entity.GetComponentCount(); ++i) {
        Behaviour* behaviour = Behaviour::Cast(entity.GetComponentAtIndex(i));
        if (behaviour == nullptr)
            continue;
        ScriptMethodHandle method;
        const int32_t result = RemoteCallArguments::FindCallMethod(name.c_str(), *behaviour, method);
        // A negative result ends the whole call, even when an earlier behaviour already matched.
        // The arguments may then already be in the stream, so a caller that gets false must drop
        // the stream.
        if (result < 0)
            return false;
        if (result == 0)
            continue;
        // The last argument says whether to write. With two behaviours defining the method, the
        // first passes true and writes; the second passes false and is only checked, so the stream
        // holds one set of arguments.
        if (!RemoteCallArguments::WriteCallArguments(method.method, stream, arguments, *behaviour, !found))
            return false;
        found = true;
    }
    if (!found)
        ReportNoBehaviourDefines(entity, name);
    return found;
}

int32_t SenderPlayer(NetworkManager& manager, const PeerAddress& sender)
{
    // A call that target All runs on the sending peer carries that peer's bound address, so it is
    // matched here before the player lookup.
    if (manager.Peer().BoundAddress() == sender)
        return manager.OwnPlayerId();
    return manager.PlayerIdOf(sender);
}

// Runs the call on every behaviour that defines the method, each reading the same arguments.
bool InvokeCallOnBehaviours(Entity& entity, const std::string& name, PacketBitStream& stream, const PeerAddress& sender,
                            uint64_t time, const NetworkViewId& viewId)
{
    NetworkManager* manager = NetworkManager::Get();
    RemoteCallInfo info;
    info.timestamp = static_cast<double>(time) / ClockUnitsPerSecond;
    info.sender = manager != nullptr ? SenderPlayer(*manager, sender) : -1;
    info.viewId = viewId;
    // The caller has already moved the read offset to the first argument. After a 16-bit view id
    // and the 3 mode bits that is bit 19.
    const uint32_t start = stream.ReadOffset();
    bool found = false;
    for (uint32_t i = 0; i < entity.GetComponentCount(); ++i) {
        Behaviour* behaviour = Behaviour::Cast(entity.GetComponentAtIndex(i));
        if (behaviour == nullptr)
            continue;
        ScriptMethodHandle method;
        const int32_t result = RemoteCallArguments::FindCallMethod(name.c_str(), *behaviour, method);
        // Behaviours before this one have already run their method by now; a negative result stops
        // the ones after it but undoes nothing.
        if (result < 0)
            return false;
        if (result == 0)
            continue;
        found = true;
        // The previous behaviour's read left the offset behind the arguments, so it goes back to
        // the start of the stream and then forward over the header.
        stream.ResetReadOffset();
        stream.SkipBits(start);
        if (!RemoteCallArguments::ReadCallArgumentsAndInvoke(*behaviour, method.method, stream, info))
            return false;
    }
    if (!found)
        ReportNoBehaviourDefines(entity, name);
    return found;
}

}  // namespace

void NetworkView::RegisterCallName(const char* name)
{
    if (name == nullptr)
        return;
    // The name is stored even when no manager exists yet; RegisterKnownCallNames hands the stored
    // names to a manager later. With a manager present it is registered at once as well.
    KnownCallNames().insert(name);
    if (NetworkManager* manager = NetworkManager::Get())
        manager->RegisterProcedure(name, &NetworkView::OnRemoteCall);
}

void NetworkView::RegisterKnownCallNames(NetworkManager& manager)
{
    for (const std::string& name : KnownCallNames())
        manager.RegisterProcedure(name, &NetworkView::OnRemoteCall);
}

bool NetworkView::CanSendCall(const NetworkManager& manager) const
{
    // Both senders call this first. A true answer also means that the view has an entity, which
    // they then dereference without another check.
    if (manager.PeerType() == NetworkPeerType::NotConnected) {
        manager.NetworkLogError("A remote call needs a connection: the peer is neither a server nor a client");
        return false;
    }
    if (!manager.GroupSends(group)) {
        manager.NetworkLog("A remote call of view %s is dropped: group %d does not send", viewId.ToText().c_str(), group);
        return false;
    }
    return GetEntity() != nullptr;
}

bool NetworkView::SendCall(const std::string& name, int32_t mode, ScriptArrayPtr arguments)
{
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr || !CanSendCall(*manager))
        return false;
    CallStream call;
    PacketBitStream& stream = call.Stream();
    if (!viewId.Write(stream))
        return false;
    // The mask cuts the mode to the bits the header has room for, so a mode of 13 goes out as 5:
    // target Others, buffered.
    stream.WriteUnsigned(static_cast<uint32_t>(mode) & CallTarget::ModeMask, ModeBits);
    const uint32_t argumentsStart = stream.BitsUsed();
    // On failure the partly written stream is simply abandoned: nothing has been sent or run yet,
    // and the next user of the kept stream resets it.
    if (!PrepareCallOnBehaviours(*GetEntity(), name, stream, arguments))
        return false;
    // Of drops the buffered bit, so mode 6 runs here as mode 2 does. The run comes before the send
    // and its result is not used: the call goes out even if a behaviour here fails. A method that
    // itself sends a call gets a separate stream, because this one is still in use.
    if (CallTarget::Of(mode) == CallTarget::All) {
        stream.ResetReadOffset();
        stream.SkipBits(argumentsStart);
        InvokeCallOnBehaviours(*GetEntity(), name, stream, manager->Peer().BoundAddress(), manager->NetworkTime(),
                               viewId);
    }
    manager->SendCall(name, mode, stream, viewId, group);
    return true;
}

bool NetworkView::SendCallToPlayer(const std::string& name, int32_t playerId, ScriptArrayPtr arguments)
{
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr || !CanSendCall(*manager))
        return false;
    CallStream call;
    PacketBitStream& stream = call.Stream();
    if (!viewId.Write(stream))
        return false;
    // A one-player call has an extra bit after the mode: 0 means the receiver runs it, 1 means a
    // player id follows and the receiver passes it on. OnRemoteCall reads them in this order.
    stream.WriteUnsigned(CallTarget::OnePlayer, ModeBits);
    const NetworkPlayerRecord* target = manager->FindPlayer(playerId);
    if (target != nullptr) {
        stream.Write0();
    } else if (manager->IsClient()) {
        // A client that does not know the player addresses the call to player 0, the server, and
        // names the real target in the header.
        stream.Write1();
        WriteU32(stream, static_cast<uint32_t>(playerId));
        target = manager->FindPlayer(0);
    }
    // Reached on a server that has no such player, or on a client whose table lacks player 0.
    if (target == nullptr) {
        manager->NetworkLogError("Remote call %s: player %d is not connected", name.c_str(), playerId);
        return false;
    }
    if (!PrepareCallOnBehaviours(*GetEntity(), name, stream, arguments))
        return false;
    // The record is copied: the manager's table may change while it sends.
    const NetworkPlayerRecord record = *target;
    manager->SendCallToPlayer(name, record, stream, group, manager->NetworkTime());
    return true;
}

void NetworkView::OnRemoteCall(const RemoteCallRecord& record)
{
    NetworkManager* manager = NetworkManager::Get();
    if (manager == nullptr)
        return;
    // Rounded up to whole bytes: 19 bits take 3 bytes. The stream can therefore hold up to 7
    // padding bits past the call, so the true length stays record.bitCount.
    const uint32_t bytes = (record.bitCount + 7) / 8;
    PacketBitStream stream(record.data, bytes);
    NetworkViewId id;
    uint64_t mode = 0;
    if (!id.Read(stream) || !stream.ReadUnsigned(mode, ModeBits)) {
        manager->NetworkLogError("Malformed remote call %s from %s", record.procedureName.c_str(),
                                 record.sender.ToText(true).c_str());
        return;
    }
    manager->NetworkLogFull("Remote call %s, mode %u, from %s", record.procedureName.c_str(), static_cast<uint32_t>(mode),
                            record.sender.ToText(true).c_str());
    // Other targets have no forward bit; reading one for them would eat the first bit of the
    // arguments.
    if (CallTarget::Of(static_cast<int32_t>(mode)) == CallTarget::OnePlayer) {
        bool forward = false;
        if (!stream.ReadBit(forward)) {
            manager->NetworkLogError("Malformed remote call %s from %s", record.procedureName.c_str(),
                                     record.sender.ToText(true).c_str());
            return;
        }
        if (forward) {
            uint32_t playerId = 0;
            if (!ReadU32(stream, playerId)) {
                manager->NetworkLogError("Malformed remote call %s from %s", record.procedureName.c_str(),
                                         record.sender.ToText(true).c_str());
                return;
            }
            manager->NetworkLogFull("Remote call %s passed on to player %d", record.procedureName.c_str(),
                                    static_cast<int32_t>(playerId));
            // The header is written anew with the forward bit at 0, so the player who gets the
            // call runs it instead of passing it on again. The view is not looked up on this path,
            // so the call is forwarded even if this peer lacks the view.
            PacketBitStream passed;
            id.Write(passed);
            passed.WriteUnsigned(mode, ModeBits);
            passed.Write0();
            // Counted from the record's bits to leave the padding out. With 100 bits in the record
            // and 52 read, 48 remain and take a 6-byte buffer. The comparison keeps the unsigned
            // subtraction from wrapping.
            const uint32_t rest = record.bitCount > stream.ReadOffset() ? record.bitCount - stream.ReadOffset() : 0;
            std::vector<uint8_t> buffer((rest + 7) / 8);
            if (rest > 0 && stream.ReadBits(buffer.data(), rest))
                passed.WriteBits(buffer.data(), rest);
            manager->SendCallToPlayerId(record.procedureName, passed, static_cast<int32_t>(playerId));
            return;
        }
    }
    NetworkView* view = manager->FindView(id);
    if (view == nullptr) {
        manager->NetworkLogError("Remote call %s for view %s, which this peer does not have", record.procedureName.c_str(),
                                 id.ToText().c_str());
        return;
    }
    if (!manager->AcceptsGroupFrom(record.sender, view->GetGroup())) {
        manager->NetworkLog("Remote call %s of view %s in group %d is dropped: the group is not received",
                            record.procedureName.c_str(), id.ToText().c_str(), view->GetGroup());
        return;
    }
    // For a one-player call this lies behind the forward bit, so it must be taken here and not
    // right after the mode.
    const uint32_t argumentsStart = stream.ReadOffset();
    // The manager sees the call before any behaviour runs it, and also when the view has no
    // entity. It gets the stream itself and may move the read offset, hence the reset before the
    // invocation.
    manager->OnCallReceived(record.procedureName, static_cast<int32_t>(mode), id, view->GetGroup(), record.sender,
                            stream, record.senderTime);
    if (view->GetEntity() == nullptr)
        return;
    stream.ResetReadOffset();
    stream.SkipBits(argumentsStart);
    InvokeCallOnBehaviours(*view->GetEntity(), record.procedureName, stream, record.sender, record.senderTime, id);
}
