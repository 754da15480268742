// Fuzz target of the peripheral protocol's datagram parser and the registry holders' change
// handlers: the datagrams a peripheral server sends.
//
// Input: one datagram. It is parsed; a parsed one is handed to a remote of its kind and device
// name, whose handler is the holder's. A holder never holds more than its 32 entries, and an
// analog report never takes more channels than it carries.

#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/network/peripheral/vrpn_device_registry.h"
#include "platform/peripheral/peripheral_datagram.h"
#include "platform/peripheral/peripheral_remote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PeripheralDatagram::Parsed parsed;
    if (!PeripheralDatagram::Parse(data, size, parsed))
        return 0;
    if (parsed.nameLength == 0 || parsed.nameLength > PeripheralDatagram::MaxNameBytes)
        __builtin_trap();
    VrpnDeviceRegistry::Holder holder{};
    for (VrpnDeviceRegistry::TrackerSensor& sensor : holder.sensors)
        sensor = VrpnDeviceRegistry::TrackerSensor{};
    // No host: the remote opens no socket, so only Deliver feeds it.
    const std::string name = std::string(parsed.name, parsed.nameLength) + "@";
    PeripheralProtocol::Remote* remote = PeripheralProtocol::CreateRemote(parsed.kind, name.c_str());
    PeripheralProtocol::SetAnalogHandler(remote, &VrpnDeviceRegistry::OnAnalog, &holder);
    PeripheralProtocol::SetButtonHandler(remote, &VrpnDeviceRegistry::OnButton, &holder);
    PeripheralProtocol::SetTrackerHandler(remote, &VrpnDeviceRegistry::OnTracker, &holder);
    PeripheralProtocol::Deliver(remote, data, static_cast<uint32_t>(size));
    PeripheralProtocol::DestroyRemote(remote);
    for (const uint8_t button : holder.buttons)
        if (button > 1)
            __builtin_trap();
    if (parsed.type == PeripheralDatagram::Type::Report && parsed.kind == PeripheralDatagram::Kind::Analog)
        for (uint32_t channel = parsed.analog.channelCount; channel < VrpnDeviceRegistry::ChannelCount; ++channel)
            if (holder.analog[channel] != 0.0f)
                __builtin_trap();
    return 0;
}
