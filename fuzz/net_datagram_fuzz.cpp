// Fuzz target of the network transport's receive dispatch: datagrams handed to a host engine
// of four slots, without a socket, the way its reader hands them.
//
// Input: byte 0 bit 0 marks the datagram as truncated (longer than the host's largest), bit 1
// writes the host's configuration checksum into a connect request (offset 15) so that the
// handshake's acceptance is reached, bit 2 registers the host with a relay and makes every
// datagram come from it (bit 3: the registration is already accepted); byte 1
// gives the states of slots 1 to 3, two bits each (free, connecting, connected, accepted);
// byte 2 bit 0 makes every slot know its peer's token, bytes 3 and 4, bit 1 gives the
// connections 64-bit acknowledgements, bit 2 makes the caller's first receive buffer 8 bytes
// short of anything larger, bit 3 makes every slot a connection through the relay (waiting
// for its answer; bit 4: already routed); byte 5 is how many
// times the datagram arrives, less one (up to 256: past every receive list's bound). The rest
// is the datagram. Each copy sits in a buffer of exactly its size, so a read past its end is
// seen. No slot state may change, no receive list may pass its bound, and every reference a
// list took must be given back.
//
// Then the same datagrams reach a host with its connection handshake and channels installed
// (still without a socket), whose connection lists one channel of each of the nine kinds:
// connect requests, pings, disconnects and data packets are processed, the timers run and the
// caller takes every event. Every slot must end in a state of the lifecycle, and every
// reference must be given back.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_pool.h"

namespace {

constexpr uint32_t SlotCount = 4;
constexpr uint16_t MaxPacket = 1500;
constexpr size_t HeaderBytes = 6;

constexpr NetSlotState SlotStates[4] = {NetSlotState::Free, NetSlotState::Connecting, NetSlotState::Connected,
                                        NetSlotState::Accepted};

// A packet buffer of exactly the datagram's size; it never returns to a pool.
struct ExactBuffer {
    explicit ExactBuffer(const uint8_t* bytes, size_t length, NetPool& pool)
        : storage(sizeof(NetPacketBuffer) + length)
    {
        NetPacketBuffer* buffer = new (storage.data()) NetPacketBuffer{};
        buffer->references.store(1);
        buffer->capacity = static_cast<uint32_t>(length);
        buffer->usedLength = static_cast<uint16_t>(length);
        buffer->pool = &pool;
        if (length > 0)
            std::memcpy(buffer->Data(), bytes, length);
    }
    NetPacketBuffer& Buffer() { return *reinterpret_cast<NetPacketBuffer*>(storage.data()); }
    std::vector<uint8_t> storage;
};

bool IsLifecycleState(int32_t state)
{
    for (NetSlotState known : {NetSlotState::Free, NetSlotState::Disconnected, NetSlotState::Connecting,
                               NetSlotState::Connected, NetSlotState::ConnectedReported, NetSlotState::Accepted})
        if (state == static_cast<int32_t>(known))
            return true;
    return false;
}

// The datagrams through a host whose handlers answer them.
void FeedLifecycle(const uint8_t* data, const uint8_t* datagram, size_t length, uint32_t copies, bool truncated)
{
    NetPool pool(sizeof(NetPacketBuffer) + MaxPacket, 1024);
    NetConnectionConfig config;
    for (uint8_t kind = 0; kind < NetChannelKindCount; ++kind)
        config.AddChannel(kind);
    config.SetUse64BitAcks((data[2] & 2) != 0);
    NetTopology topology(config, SlotCount - 1);
    std::vector<ExactBuffer> buffers;
    buffers.reserve(copies);
    {
        NetHost host(topology, NetHostPools{pool, pool, pool});
        host.hostId = 0;
        for (uint32_t i = 1; i < SlotCount; ++i) {
            host.Slot(i).SetState(SlotStates[(data[1] >> (2 * (i - 1))) & 3]);
            NetConnection& connection = host.Engine().Connection(static_cast<uint16_t>(i));
            connection.peerTokenKnown = (data[2] & 1) != 0;
            connection.peerToken[0] = data[3];
            connection.peerToken[1] = data[4];
            // The token a ping must echo: the fuzzer's bytes swapped, so pings can match.
            connection.token[0] = data[4];
            connection.token[1] = data[3];
            if (host.Slot(i).IsConnected())
                connection.packetTracker.Start(static_cast<uint16_t>(data[3] << 8 | data[4]));
        }
        sockaddr_in relayAddress{};
        relayAddress.sin_family = AF_INET;
        relayAddress.sin_port = htons(9);
        relayAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (uint32_t i = 1; i < SlotCount && (data[2] & 8) != 0; ++i) {
            NetConnection& connection = host.Engine().Connection(static_cast<uint16_t>(i));
            std::memcpy(&connection.peerAddress, &relayAddress, sizeof(relayAddress));
            connection.peerAddressLength = sizeof(relayAddress);
            connection.relayMode = NetRelayMode::Waiting;
            if ((data[2] & 16) != 0)
                connection.StartRouting(7, 3);
        }
        if ((data[0] & 4) != 0) {
            NetRelayRecord& relay = host.Relay();
            std::memcpy(&relay.address, &relayAddress, sizeof(relayAddress));
            relay.addressLength = sizeof(relayAddress);
            relay.networkId[0] = 0x04030201;
            relay.attemptsLeft = 3;
            relay.assignedNodeId = (data[0] & 8) != 0 ? 5 : 0;
            relay.SetState((data[0] & 8) != 0 ? NetRelayState::ConnectedReported : NetRelayState::Connecting);
        }
        for (uint32_t copy = 0; copy < copies; ++copy) {
            buffers.emplace_back(datagram, length, pool);
            if ((data[0] & 4) != 0) {
                std::memcpy(&buffers.back().Buffer().address, &relayAddress, sizeof(relayAddress));
                buffers.back().Buffer().addressLength = sizeof(relayAddress);
            }
            if ((data[0] & 2) != 0 && length >= NetPacket::ConnectRequestLength)
                NetPacket::WriteBig32(buffers.back().Buffer().Data() + 15, host.Slot(0).config->checksum);
            host.Engine().Dispatch(buffers.back().Buffer(), truncated);
        }
        host.Engine().ProcessReceiveLists();
        // The caller's side: combined runs, assemblies and state updates are read out.
        uint8_t received[70000];
        int32_t bufferSize = (data[2] & 4) != 0 ? 8 : static_cast<int32_t>(sizeof(received));
        for (uint32_t events = 0; events < 4096; ++events) {
            int32_t connectionId = 0, channelId = 0, size = 0;
            NetError error = NetError::Ok;
            const NetEventKind kind = host.Receive(&connectionId, &channelId, received, bufferSize, &size, &error);
            if (kind == NetEventKind::Nothing)
                break;
            if (size < 0 || size > static_cast<int32_t>(sizeof(received)))
                std::abort();
            bufferSize = static_cast<int32_t>(sizeof(received));
        }
        const uint32_t now = NetNowMs();
        host.Engine().Update(now + 5000);
        for (uint32_t i = 0; i < SlotCount; ++i) {
            if (!IsLifecycleState(host.Slot(i).state.load()))
                std::abort();
        }
        const int32_t relayState = host.Relay().state.load();
        if (relayState != 1 && relayState != 2 && relayState != 3 && relayState != 4 && relayState != 8 &&
            relayState != 12)
            std::abort();
    }
    for (ExactBuffer& buffer : buffers) {
        if (buffer.Buffer().references.load() != 1)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < HeaderBytes)
        return 0;
    const bool truncated = (data[0] & 1) != 0;
    const uint8_t* datagram = data + HeaderBytes;
    const size_t length = size - HeaderBytes < MaxPacket ? size - HeaderBytes : MaxPacket;
    const uint32_t copies = uint32_t{data[5]} + 1;

    NetPool pool(sizeof(NetPacketBuffer) + MaxPacket, 1024);
    NetConnectionSlot slots[SlotCount];
    NetConnection connections[SlotCount];
    for (uint32_t i = 1; i < SlotCount; ++i) {
        slots[i].id = static_cast<uint16_t>(i);
        slots[i].SetState(SlotStates[(data[1] >> (2 * (i - 1))) & 3]);
        connections[i].peerTokenKnown = (data[2] & 1) != 0;
        connections[i].peerToken[0] = data[3];
        connections[i].peerToken[1] = data[4];
    }
    int32_t states[SlotCount];
    for (uint32_t i = 0; i < SlotCount; ++i)
        states[i] = slots[i].state.load();

    std::vector<ExactBuffer> buffers;
    buffers.reserve(copies);
    {
        NetHostEngine engine(slots, connections, SlotCount, MaxPacket, 10, 5010, pool);
        for (uint32_t copy = 0; copy < copies; ++copy) {
            buffers.emplace_back(datagram, length, pool);
            engine.Dispatch(buffers.back().Buffer(), truncated);
            if (engine.QueuedConnectRequests() > NetHostEngine::MaxConnectRequests ||
                engine.QueuedDisconnects() > NetHostEngine::MaxDisconnects ||
                engine.QueuedPings() > NetHostEngine::MaxPings)
                std::abort();
        }
        engine.ProcessReceiveLists();
    }
    for (uint32_t i = 0; i < SlotCount; ++i) {
        if (slots[i].state.load() != states[i])
            std::abort();
    }
    for (ExactBuffer& buffer : buffers) {
        if (buffer.Buffer().references.load() != 1)
            std::abort();
    }
    FeedLifecycle(data, datagram, length, copies, truncated);
    return 0;
}
