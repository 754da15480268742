#pragma once
// Test helpers: datagrams of the transport's layouts, written byte by byte, and a host engine
// over a few slots without a socket.

#include <cstdint>
#include <vector>

#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_pool.h"

namespace NetTestPackets {

inline std::vector<uint8_t> System(uint8_t kind, uint32_t length, uint16_t sequence = 0x1234,
                                   uint8_t tokenHigh = 0xAB, uint8_t tokenLow = 0xCD, uint16_t sender = 0x0102,
                                   uint16_t receiver = 0)
{
    std::vector<uint8_t> bytes(length, 0);
    if (length > 2)
        bytes[2] = kind;
    if (length >= 11) {
        NetPacket::WriteBig16(&bytes[3], sequence);
        bytes[5] = tokenHigh;
        bytes[6] = tokenLow;
        NetPacket::WriteBig16(&bytes[7], sender);
        NetPacket::WriteBig16(&bytes[9], receiver);
    }
    return bytes;
}

inline std::vector<uint8_t> Data(uint16_t connectionId, uint32_t length)
{
    std::vector<uint8_t> bytes(length, 0x5A);
    NetPacket::WriteBig16(&bytes[0], connectionId);
    return bytes;
}

}  // namespace NetTestPackets

// An engine over slotCount slots, all free, and its incoming pool.
class NetTestEngine {
public:
    static constexpr uint16_t MaxPacket = 256;

    explicit NetTestEngine(uint32_t slotCount = 4, uint32_t poolLimit = 1024)
        : pool(sizeof(NetPacketBuffer) + MaxPacket, poolLimit), slots(new NetConnectionSlot[slotCount]),
          connections(new NetConnection[slotCount]),
          engine(slots, connections, slotCount, MaxPacket, 10, 1000, pool)
    {
        for (uint32_t i = 0; i < slotCount; ++i)
            slots[i].id = static_cast<uint16_t>(i);
    }
    ~NetTestEngine()
    {
        delete[] connections;
        delete[] slots;
    }

    // Dispatches a copy of the bytes the way the reader does: its own reference released after.
    NetDispatchResult Feed(const std::vector<uint8_t>& bytes, bool truncated = false)
    {
        NetPacketBuffer* buffer = pool.AcquireCounted(MaxPacket);
        const size_t length = bytes.size() < MaxPacket ? bytes.size() : MaxPacket;
        for (size_t i = 0; i < length; ++i)
            buffer->Data()[i] = bytes[i];
        buffer->usedLength = static_cast<uint16_t>(length);
        lastBuffer = buffer;
        const NetDispatchResult result = engine.Dispatch(*buffer, truncated);
        lastReferences = buffer->references.load();
        buffer->Release(NetPoolSide::Owner);
        return result;
    }

    NetPool pool;
    NetConnectionSlot* slots;
    NetConnection* connections;
    NetHostEngine engine;
    NetPacketBuffer* lastBuffer = nullptr;
    int32_t lastReferences = 0;  // of the last datagram right after its dispatch
};
