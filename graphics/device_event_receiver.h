#pragma once
// The device event receiver: the one function that the graphics device's event operation
// (HandleDeviceEvent, 214) hands every event to, with its code and value, on the thread that
// sent it. The VR module installs its device's relay while a VR device exists and empties the
// slot when the device goes; null means nobody listens and the operation does nothing.
// Written on the main thread; read by the device on its own thread (an atomic pointer).

#include <cstdint>

using DeviceEventReceiver = void (*)(int32_t code, intptr_t value);

DeviceEventReceiver GetDeviceEventReceiver();
void SetDeviceEventReceiver(DeviceEventReceiver receiver);
