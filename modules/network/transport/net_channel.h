#pragma once
// The two records of one channel of a connection slot. NetSendChannel is the sending side:
// the caller numbers fragmented messages and exchanges state updates into `latest`; the worker
// numbers sequenced messages as it packs them. NetReceiveChannel is the receiving side: the
// worker filters by channel sequence, parks reliable sequenced messages in the reorder window
// and exchanges state updates into `latest`; the caller joins fragments in the assembly.
// `latest` is the one field both threads touch, always by atomic exchange.

#include <atomic>
#include <cstdint>

#include "modules/network/transport/net_fragment_assembly.h"

struct NetMessage;

// 8-bit serial numbers: a is newer than b when the difference is 1..127.
constexpr bool NetSequenceNewer(uint8_t a, uint8_t b)
{
    return static_cast<uint8_t>(a - b) - 1u < 127u;
}

// The fragment message id after id: 1..255, 0 skipped.
constexpr uint8_t NetNextFragmentId(uint8_t id)
{
    return id == 255 ? 1 : static_cast<uint8_t>(id + 1);
}

// Bytes of a sub-message's length prefix in a combined message.
constexpr uint32_t NetCombinedPrefixSize(uint32_t maxCombinedSize)
{
    return maxCombinedSize < 256 ? 1 : 2;
}

// Header room a packet keeps beyond any message header: the largest data packet header (16)
// and the fragment triple (8 with the reliable number) and a relay prefix (4). A message longer
// than a connection's packet size less this is refused.
constexpr uint32_t NetPacketReserve = 28;

// Reliable sequenced messages that came ahead of the next expected one, parked until the
// gap before them fills. A ring of 128 slots of which the 66 after the head are used.
class NetReorderWindow {
public:
    static constexpr uint32_t SlotCount = 128;
    static constexpr uint32_t Capacity = 66;

    // Parks the message of the channel sequence; false when it is Capacity or more ahead of
    // the expected one (older ones count as far ahead) or its slot is taken.
    bool Park(uint8_t sequence, NetMessage* message);
    // The message at the head when it is the expected one, moving the head on; else null.
    NetMessage* TakeNext();
    uint8_t Expected() const { return expected; }

    // Every parked message to release, and the window back to its start (expecting 1).
    template <class Release>
    void Clear(Release&& release)
    {
        for (NetMessage*& slot : slots) {
            if (slot != nullptr)
                release(slot);
            slot = nullptr;
        }
        head = 0;
        expected = 1;
    }

private:
    NetMessage* slots[SlotCount] = {};
    uint8_t head = 0;
    uint8_t expected = 1;
};

struct NetSendChannel {
    uint8_t flags = 0;
    uint8_t headerSize = 3;
    uint8_t sequence = 0;           // worker: last channel sequence written
    uint8_t fragmentMessageId = 0;  // caller: last fragment message id used
    std::atomic<NetMessage*> latest{nullptr};  // state updates: the newest not yet packed
};

struct NetReceiveChannel {
    uint8_t flags = 0;
    uint8_t headerSize = 3;
    uint8_t lastSequence = 0;   // worker: last channel sequence accepted
    uint8_t fragmentId = 0;     // worker, reliable fragmented: id of the message being taken
    uint8_t fragmentsLeft = 0;  // worker, reliable fragmented: its fragments still to come
    std::atomic<NetMessage*> latest{nullptr};  // state updates: the newest not yet delivered
    NetReorderWindow* reorder = nullptr;       // worker, reliable sequenced kinds only
    NetFragmentAssembly* assembly = nullptr;   // caller, fragmented kinds only
};
