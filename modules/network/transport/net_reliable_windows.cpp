/*
 * Judges incoming reliable sequence numbers against a bit mask, and keeps sent messages in a ring.
 * Accept moves the mask and newest only with commit, but sets ackOwed even without it.
 */
#include "modules/network/transport/net_reliable_windows.h"

#include "core/log/report.h"
#include "core/text/format_string.h"

void NetReceiveWindow::Reset(uint32_t windowSize)
{
    size = windowSize >= 64 ? 64 : 32;
    newest = 0;
    mask = WindowBits();
    ackOwed = 0;
}

NetReliableVerdict NetReceiveWindow::Accept(uint16_t sequence, bool commit)
{
    // The 16-bit difference survives the wrap: newest 5 and sequence 65534 give age 7.
    const uint16_t age = static_cast<uint16_t>(newest - sequence);
    if (age < 0x7FFF) {
        if (age >= size) {
            if (age > size)
                ReportAt(FormatString("Reliable message %u is %u behind the newest, beyond the window", sequence, age)
                             .c_str(),
                         ReportMode::Log);
            return NetReliableVerdict::TooOld;
        }
        ackOwed = 3;
        if ((mask >> age & 1) != 0)
            return NetReliableVerdict::Duplicate;
        if (commit)
            mask |= 1ull << age;
        return NetReliableVerdict::Accepted;
    }
    const uint32_t ahead = static_cast<uint16_t>(sequence - newest);
    if (ahead > size) {
        ReportAt(FormatString("Reliable message %u is %u ahead of the newest, beyond the window", sequence, ahead).c_str(),
                 ReportMode::Log);
        return NetReliableVerdict::TooFarAhead;
    }
    ackOwed = 3;
    // The ahead oldest bits would leave the window: each must stand for a message received.
    const uint64_t leaving = ahead >= size ? WindowBits() : WindowBits() & ~(WindowBits() >> ahead);
    // With size 32 and ahead 2, bits 31 and 30 would leave; if either is clear, the message is
    // refused and the window stays put.
    if ((mask & leaving) != leaving) {
        ReportAt(FormatString("Reliable message %u arrived while older ones are still owed", sequence).c_str(),
                 ReportMode::Log);
        return NetReliableVerdict::Gap;
    }
    if (commit) {
        // Bit 0 now stands for the new sequence. A jump of the whole size is handled apart, since
        // shifting 64 bits by 64 is undefined.
        mask = ahead >= size ? 1 : ((mask << ahead) | 1) & WindowBits();
        newest = sequence;
    }
    return NetReliableVerdict::Accepted;
}

void NetSendWindow::Reset(uint32_t windowSize)
{
    size = windowSize >= MaxSize ? MaxSize : 32;
    for (Slot& slot : slots)
        slot = Slot{};
    newestSlot = 0;
    inFlight = 0;
    sequence = 0;
}

bool NetSendWindow::Push(NetMessage* message)
{
    // In a full ring the next slot still holds the oldest message.
    if (inFlight == size)
        return false;
    // ProcessAck takes this slot to hold the latest sequence, so each NextSequence needs exactly
    // one Push.
    newestSlot = (newestSlot + 1) % size;
    slots[newestSlot] = Slot{message, false};
    ++inFlight;
    return true;
}
