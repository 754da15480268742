#pragma once
// Peripheral remotes: the client side of the peripheral protocol (peripheral_datagram.h). A
// remote stands for one device of one kind on one server and delivers the server's reports to
// a change handler from inside its main loop.
//
// A remote is named device + '@' + host, the host optionally followed by ":port" (a bracketed
// IPv6 host takes its port after the bracket); without a port it uses DefaultPort(). It talks
// over a connected non-blocking UDP socket, so the system drops datagrams from any address
// other than the server's. Until reports come it sends a subscribe once every SubscribePeriodMs;
// it is connected while a report or keep-alive arrived within ConnectionTimeoutMs().
//
// Main thread: a remote and its handler are used only by the thread that runs its main loop.
// The settings are read at every main loop; set them before remotes run.

#include <cstdint>

#include "platform/peripheral/peripheral_datagram.h"

namespace PeripheralProtocol {

using Kind = PeripheralDatagram::Kind;
using AnalogHandler = void (*)(void* userData, const PeripheralDatagram::AnalogReport& report);
using ButtonHandler = void (*)(void* userData, const PeripheralDatagram::ButtonReport& report);
// Called for every sensor's reports.
using TrackerHandler = void (*)(void* userData, const PeripheralDatagram::TrackerReport& report);

struct Remote;

constexpr uint16_t StandardPort = 3883;
constexpr uint32_t StandardConnectionTimeoutMs = 3000;
constexpr uint32_t SubscribePeriodMs = 1000;

uint16_t DefaultPort();
void SetDefaultPort(uint16_t port);
uint32_t ConnectionTimeoutMs();
void SetConnectionTimeoutMs(uint32_t milliseconds);

// Never null: a name without '@', or a host that does not resolve, gives a remote that never
// connects (the name is resolved again at every subscribe period).
Remote* CreateRemote(Kind kind, const char* name);
void DestroyRemote(Remote* remote);

// One handler per remote; a handler of another kind than the remote's is refused (false).
bool SetAnalogHandler(Remote* remote, AnalogHandler handler, void* userData);
bool SetButtonHandler(Remote* remote, ButtonHandler handler, void* userData);
bool SetTrackerHandler(Remote* remote, TrackerHandler handler, void* userData);

// Subscribes when due, then drains every waiting datagram and calls the handler for each report
// of this remote's kind and device. Never blocks.
void MainLoop(Remote* remote);
bool IsConnected(const Remote* remote);

// Hands one datagram to the remote as if it had arrived on its socket (the fuzz target's entry).
void Deliver(Remote* remote, const uint8_t* bytes, uint32_t size);

}  // namespace PeripheralProtocol
