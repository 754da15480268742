#pragma once
// The channel kinds a connection configuration lists, by the kind numbers scripts pass. The
// numbers are fixed here once and for all: reordering the table changes what every script's
// channel list means.

#include <cstdint>

namespace NetChannelFlag {
constexpr uint8_t Reliable = 1;     // acknowledged and resent; carries a reliable sequence number
constexpr uint8_t Fragmented = 2;   // a message may be split into up to 128 fragments
constexpr uint8_t StateUpdate = 4;  // only the newest message of the channel is sent and delivered
constexpr uint8_t Sequenced = 8;    // delivered in order
constexpr uint8_t QuickResend = 16; // only as Reliable | QuickResend: resent after quickResendDelay
}  // namespace NetChannelFlag

struct NetChannelKind {
    uint8_t flags;
    uint32_t headerSize;  // bytes of a channel message header of this kind
};

// The kind numbers.
enum class NetChannelKindId : uint8_t {
    Unreliable = 0,
    UnreliableFragmented = 1,
    UnreliableSequenced = 2,
    Reliable = 3,
    ReliableFragmented = 4,
    ReliableSequenced = 5,
    StateUpdate = 6,
    ReliableStateUpdate = 7,
    QuickResend = 8,
};

constexpr uint32_t NetChannelKindCount = 9;

// 3 bytes, plus 2 when reliable, plus 3 when fragmented or else 1 when sequenced or state update.
constexpr uint32_t NetChannelHeaderSize(uint8_t flags)
{
    uint32_t size = 3;
    if (flags & NetChannelFlag::Reliable)
        size += 2;
    if (flags & NetChannelFlag::Fragmented)
        size += 3;
    else if (flags & (NetChannelFlag::Sequenced | NetChannelFlag::StateUpdate))
        size += 1;
    return size;
}

inline constexpr NetChannelKind NetChannelKindTable[NetChannelKindCount] = {
    {0, NetChannelHeaderSize(0)},
    {NetChannelFlag::Fragmented, NetChannelHeaderSize(NetChannelFlag::Fragmented)},
    {NetChannelFlag::Sequenced, NetChannelHeaderSize(NetChannelFlag::Sequenced)},
    {NetChannelFlag::Reliable, NetChannelHeaderSize(NetChannelFlag::Reliable)},
    {NetChannelFlag::Reliable | NetChannelFlag::Fragmented,
     NetChannelHeaderSize(NetChannelFlag::Reliable | NetChannelFlag::Fragmented)},
    {NetChannelFlag::Reliable | NetChannelFlag::Sequenced,
     NetChannelHeaderSize(NetChannelFlag::Reliable | NetChannelFlag::Sequenced)},
    {NetChannelFlag::StateUpdate, NetChannelHeaderSize(NetChannelFlag::StateUpdate)},
    {NetChannelFlag::Reliable | NetChannelFlag::StateUpdate,
     NetChannelHeaderSize(NetChannelFlag::Reliable | NetChannelFlag::StateUpdate)},
    {NetChannelFlag::Reliable | NetChannelFlag::QuickResend,
     NetChannelHeaderSize(NetChannelFlag::Reliable | NetChannelFlag::QuickResend)},
};

static_assert(NetChannelKindTable[static_cast<int>(NetChannelKindId::Unreliable)].flags == 0);
static_assert(NetChannelKindTable[static_cast<int>(NetChannelKindId::Reliable)].flags == 1,
              "the plain reliable kind, the only one that combines, is exactly flag byte 1");
static_assert(NetChannelKindTable[static_cast<int>(NetChannelKindId::QuickResend)].flags == 17,
              "the quick-resend kind is exactly flag byte 17");
static_assert(NetChannelKindTable[static_cast<int>(NetChannelKindId::ReliableFragmented)].headerSize == 8);
static_assert(NetChannelKindTable[static_cast<int>(NetChannelKindId::UnreliableSequenced)].headerSize == 4);

// The table entry of a kind number; a number of 9 or more is reported (out-of-range kind) and
// yields entry 0.
const NetChannelKind& LookUpChannelKind(uint32_t kind);
