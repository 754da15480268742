#include "platform/packet/nat_punchthrough_plugin.h"

#include <cstring>

#include "platform/packet/packet_frames.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"

namespace NatPunchthrough {

namespace {

constexpr size_t IdOperationBytes = 1 + 8;
constexpr size_t PunchToBytes = 1 + 4 + 2 + 8;

}  // namespace

std::vector<uint8_t> EncodeIdOperation(Operation operation, PeerId id)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(operation)};
    PacketFrames::PutUnsigned(bytes, id.value, 8);
    return bytes;
}

std::vector<uint8_t> EncodePunchTo(const PunchTo& punch)
{
    // Reserved whole and filled byte by byte: a range insert into the one-byte vector trips
    // g++ 12's bounds warning at -O3.
    std::vector<uint8_t> bytes;
    bytes.reserve(1 + 4 + 2 + 8);
    bytes.push_back(static_cast<uint8_t>(Operation::PunchTo));
    for (int32_t index = 0; index < 4; ++index)
        bytes.push_back(punch.address.ip[index]);
    PacketFrames::PutUnsigned(bytes, punch.address.port, 2);
    PacketFrames::PutUnsigned(bytes, punch.id.value, 8);
    return bytes;
}

bool DecodeIdOperation(const uint8_t* bytes, size_t length, Operation& operation, PeerId& id)
{
    if (length != IdOperationBytes)
        return false;
    const auto kind = static_cast<Operation>(bytes[0]);
    if (kind != Operation::RouteRequest && kind != Operation::TargetNotConnected && kind != Operation::Punch &&
        kind != Operation::PunchAnswer)
        return false;
    operation = kind;
    id.value = PacketFrames::GetUnsigned(bytes + 1, 8);
    return true;
}

bool DecodePunchTo(const uint8_t* bytes, size_t length, PunchTo& punch)
{
    if (length != PunchToBytes || bytes[0] != static_cast<uint8_t>(Operation::PunchTo))
        return false;
    std::memcpy(punch.address.ip, bytes + 1, 4);
    punch.address.port = static_cast<uint16_t>(PacketFrames::GetUnsigned(bytes + 5, 2));
    punch.id.value = PacketFrames::GetUnsigned(bytes + 7, 8);
    return true;
}

}  // namespace NatPunchthrough

using NatPunchthrough::Operation;

bool NatPunchthroughPlugin::OpenRoute(PeerId target, const PeerAddress& facilitatorAddress)
{
    PacketPeer* peer = Peer();
    if (peer == nullptr)
        return false;
    const std::vector<uint8_t> request = NatPunchthrough::EncodeIdOperation(Operation::RouteRequest, target);
    if (!peer->SendPluginFrame(Kind(), request.data(), request.size(), facilitatorAddress, false))
        return false;
    facilitator = facilitatorAddress;
    requesting = true;
    requestedTarget = target;
    requestDeadline = peer->Time() + NatPunchthrough::RouteTimeoutMs;
    return true;
}

NatPunchthroughPlugin::Session* NatPunchthroughPlugin::SessionOf(const PeerAddress& address)
{
    for (Session& session : sessions) {
        if (session.address == address)
            return &session;
    }
    return nullptr;
}

void NatPunchthroughPlugin::Finish(uint8_t id, const PeerAddress& from, const std::vector<uint8_t>& tail)
{
    requesting = false;
    std::vector<uint8_t> packet{id};
    packet.insert(packet.end(), tail.begin(), tail.end());
    Peer()->QueueLocalPacket(from, packet.data(), packet.size());
}

void NatPunchthroughPlugin::OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length)
{
    PacketPeer* peer = Peer();
    if (peer == nullptr || sender != facilitator)
        return;
    NatPunchthrough::PunchTo punch;
    Operation operation;
    PeerId id;
    if (NatPunchthrough::DecodePunchTo(bytes, length, punch)) {
        if (punch.address.IsUnassigned())
            return;
        Session* session = SessionOf(punch.address);
        if (session == nullptr) {
            sessions.push_back(Session{punch.address, punch.id, 0, 0});
            session = &sessions.back();
        }
        session->id = punch.id;
        session->punchesLeft = NatPunchthrough::PunchAttempts;
        session->nextPunch = 0;
        Punch(*session, peer->Time());
    } else if (NatPunchthrough::DecodeIdOperation(bytes, length, operation, id) &&
               operation == Operation::TargetNotConnected && requesting && id == requestedTarget) {
        std::vector<uint8_t> tail;
        PacketFrames::PutUnsigned(tail, id.value, 8);
        Finish(PacketMessageId::NatTargetNotConnected, sender, tail);
    }
}

void NatPunchthroughPlugin::Punch(Session& session, uint64_t now)
{
    if (session.punchesLeft == 0 || now < session.nextPunch)
        return;
    --session.punchesLeft;
    session.nextPunch = now + NatPunchthrough::PunchIntervalMs;
    const std::vector<uint8_t> punch = NatPunchthrough::EncodeIdOperation(Operation::Punch, Peer()->OwnId());
    Peer()->SendPluginDatagram(Kind(), session.address, punch.data(), punch.size());
}

void NatPunchthroughPlugin::Answer(const PeerAddress& to)
{
    const std::vector<uint8_t> answer = NatPunchthrough::EncodeIdOperation(Operation::PunchAnswer, Peer()->OwnId());
    Peer()->SendPluginDatagram(Kind(), to, answer.data(), answer.size());
}

void NatPunchthroughPlugin::OnDatagram(const PeerAddress& sender, const uint8_t* bytes, size_t length)
{
    Operation operation;
    PeerId id;
    if (Peer() == nullptr || !NatPunchthrough::DecodeIdOperation(bytes, length, operation, id) ||
        (operation != Operation::Punch && operation != Operation::PunchAnswer))
        return;
    // Only an address the facilitator named, speaking with the id it named, is answered.
    Session* session = SessionOf(sender);
    if (session == nullptr || session->id != id)
        return;
    if (operation == Operation::Punch)
        Answer(sender);
    session->punchesLeft = 0;
    if (requesting && id == requestedTarget)
        Finish(PacketMessageId::NatPunchthroughSucceeded, sender, {1});
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        if (it->address == sender && operation == Operation::PunchAnswer) {
            sessions.erase(it);
            break;
        }
    }
}

void NatPunchthroughPlugin::OnService(uint64_t now)
{
    if (Peer() == nullptr)
        return;
    for (Session& session : sessions)
        Punch(session, now);
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (it->punchesLeft == 0 && now >= it->nextPunch)
            it = sessions.erase(it);
        else
            ++it;
    }
    if (requesting && now >= requestDeadline) {
        std::vector<uint8_t> tail;
        PacketFrames::PutUnsigned(tail, requestedTarget.value, 8);
        Finish(PacketMessageId::NatTargetUnresponsive, facilitator, tail);
    }
}

void NatPunchthroughPlugin::OnConnectionClosed(const PeerAddress& address)
{
    if (requesting && address == facilitator)
        Finish(PacketMessageId::NatConnectionToTargetLost, address, {0x80});
}
