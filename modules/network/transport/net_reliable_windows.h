#pragma once
// The two windows of reliable delivery on one connection. NetReceiveWindow decides whether a
// reliable sequence number from the peer is new, and remembers the last 32 or 64 it accepted
// as the mask that acknowledgements carry. NetSendWindow holds the reliable messages in
// flight, oldest to newest, until the peer's acknowledgements free them in order. Sequence
// numbers are 16-bit and wrap. Worker thread only.

#include <cstdint>

struct NetMessage;

// What the receive window says of a sequence number.
enum class NetReliableVerdict : uint8_t {
    Accepted,
    Duplicate,   // already accepted
    TooOld,      // behind the window: its acknowledgement has long been sent
    TooFarAhead, // more than a window ahead
    Gap,         // would push unaccepted older messages out of the window; the sender owes them
};

class NetReceiveWindow {
public:
    // size: 32 or 64 messages.
    NetReceiveWindow() { Reset(32); }
    explicit NetReceiveWindow(uint32_t size) { Reset(size); }

    // Nothing received yet: every bit is set, so the first messages after 0 are in order.
    void Reset(uint32_t size);
    // Judges s; with commit, an accepted s is recorded. Every verdict but TooOld and
    // TooFarAhead means an acknowledgement is owed (ackOwed becomes 3).
    NetReliableVerdict Accept(uint16_t sequence, bool commit);

    uint16_t Newest() const { return newest; }
    uint64_t Mask() const { return mask; }
    uint32_t Size() const { return size; }
    // Acknowledgement-only packets still owed to the peer; the flush counts them down.
    uint8_t AckOwed() const { return ackOwed; }
    void SetAckOwed(uint8_t count) { ackOwed = count; }

private:
    uint64_t WindowBits() const { return size >= 64 ? ~0ull : (1ull << size) - 1; }

    uint32_t size = 32;
    uint16_t newest = 0;
    uint64_t mask = 0;
    uint8_t ackOwed = 0;
};

class NetSendWindow {
public:
    static constexpr uint32_t MaxSize = 64;
    // Acknowledgements further behind the newest message sent are stale and ignored.
    static constexpr uint16_t StaleDistance = 512;

    NetSendWindow() { Reset(32); }
    explicit NetSendWindow(uint32_t size) { Reset(size); }
    void Reset(uint32_t size);

    bool Full() const { return inFlight == size; }
    uint32_t InFlight() const { return inFlight; }
    uint16_t NewestSequence() const { return sequence; }
    // The next reliable sequence number, advancing the counter.
    uint16_t NextSequence() { return ++sequence; }
    // The message just sent with the newest sequence number; false when the window is full.
    bool Push(NetMessage* message);

    // The peer's acknowledgement: newest it received and a mask of 64 bits (bit k: newest - k).
    // onAcked runs for each message newly acknowledged, onRetired for each that leaves the
    // window, oldest first. False when it was stale.
    template <class Acked, class Retired>
    bool ProcessAck(uint16_t newestAcked, uint64_t ackMask, Acked&& onAcked, Retired&& onRetired);

    // Every message in flight, oldest first, leaving the window empty (a closing connection).
    template <class Visit>
    void Clear(Visit&& visit);

private:
    struct Slot {
        NetMessage* message = nullptr;
        bool acked = false;
    };
    Slot& At(uint32_t behindNewest) { return slots[(newestSlot + size - behindNewest) % size]; }

    Slot slots[MaxSize];
    uint32_t size = 32;
    uint32_t newestSlot = 0;
    uint32_t inFlight = 0;
    uint16_t sequence = 0;  // last reliable sequence number sent
};

template <class Acked, class Retired>
bool NetSendWindow::ProcessAck(uint16_t newestAcked, uint64_t ackMask, Acked&& onAcked, Retired&& onRetired)
{
    const uint16_t behind = static_cast<uint16_t>(sequence - newestAcked);
    if (behind > StaleDistance)
        return false;
    for (uint32_t k = 0; behind + k < inFlight && k < 64 && (ackMask >> k) != 0; ++k) {
        if ((ackMask >> k & 1) == 0)
            continue;
        Slot& slot = At(behind + k);
        if (!slot.acked) {
            slot.acked = true;
            onAcked(slot.message);
        }
    }
    while (inFlight > 0) {
        Slot& oldest = At(inFlight - 1);
        if (!oldest.acked)
            break;
        NetMessage* message = oldest.message;
        oldest = Slot{};
        --inFlight;
        onRetired(message);
    }
    return true;
}

template <class Visit>
void NetSendWindow::Clear(Visit&& visit)
{
    while (inFlight > 0) {
        Slot& oldest = At(inFlight - 1);
        NetMessage* message = oldest.message;
        const bool acked = oldest.acked;
        oldest = Slot{};
        --inFlight;
        visit(message, acked);
    }
}
