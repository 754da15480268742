/*
 * Keeps one receiver for the whole process; the release store pairs with the acquire load, and
 * setting replaces the previous receiver.
 */
#include "graphics/device_event_receiver.h"

#include <atomic>

namespace {
std::atomic<DeviceEventReceiver> receiverSlot{nullptr};
}  // namespace

DeviceEventReceiver GetDeviceEventReceiver() { return receiverSlot.load(std::memory_order_acquire); }

void SetDeviceEventReceiver(DeviceEventReceiver receiver) { receiverSlot.store(receiver, std::memory_order_release); }
