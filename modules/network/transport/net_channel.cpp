/*
 * Parks messages that arrive early and releases them strictly in sequence order.
 */
#include "modules/network/transport/net_channel.h"

bool NetReorderWindow::Park(uint8_t sequence, NetMessage* message)
{
    // The difference wraps at 256: with 250 expected, sequence 3 is 9 ahead and parks, while 249
    // is 255 ahead and is refused.
    const uint8_t ahead = static_cast<uint8_t>(sequence - expected);
    if (ahead >= Capacity)
        return false;
    NetMessage*& slot = slots[(head + ahead) % SlotCount];
    if (slot != nullptr)
        return false;
    slot = message;
    return true;
}

NetMessage* NetReorderWindow::TakeNext()
{
    NetMessage*& slot = slots[head];
    NetMessage* message = slot;
    if (message == nullptr)
        return nullptr;
    slot = nullptr;
    head = static_cast<uint8_t>((head + 1) % SlotCount);
    ++expected;
    return message;
}
