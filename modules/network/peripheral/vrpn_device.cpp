/*
 * Keeps one device's latest values and moves them to and from a stream. Refresh polls the registry
 * under a cached key and stores what the device's kind provides; WriteValues and ReadValues carry
 * the whole set, whatever the kind.
 */
#include "modules/network/peripheral/vrpn_device.h"

#include <bit>

#include "modules/network/peripheral/vrpn_device_registry.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace {

// The float travels as its bit pattern, so ReadFloat restores it exactly.
void WriteFloat(StreamWriteTransfer& writer, float value) { writer.Write32(std::bit_cast<uint32_t>(value)); }

float ReadFloat(StreamReadTransfer& reader)
{
    uint32_t word = 0;
    reader.Read32(word);
    return std::bit_cast<float>(word);
}

}  // namespace

void VrpnDevice::Refresh()
{
    VrpnDeviceRegistry* registry = VrpnDeviceRegistry::Get();
    if (registry == nullptr)
        return;
    // The key is rebuilt only when marked stale, which saves building a string on each refresh.
    // Code that changes the kind or device name must set the mark, or the old key stays in use.
    if (keyStale != 0) {
        keyStale = 0;
        key = VrpnDeviceRegistry::KeyPrefix(kind);
        key += device;
    }
    switch (static_cast<VrpnDeviceKind>(kind)) {
    case VrpnDeviceKind::Button: button = registry->Button(key, device, host, channel); break;
    case VrpnDeviceKind::Analog: analog = registry->Analog(key, device, host, channel); break;
    case VrpnDeviceKind::Tracker:
        position = registry->TrackerPosition(key, device, host, channel);
        rotation = registry->TrackerRotation(key, device, host, channel);
        break;
    default: break;  // script-fed and unknown kinds: scripts set the values
    }
}

void VrpnDevice::WriteValues(StreamWriteTransfer& writer) const
{
    // One byte and eight floats, 33 bytes of values. ReadValues takes them in this same order,
    // with no tags to detect a mismatch, so change both together.
    writer.Write8(button);
    WriteFloat(writer, analog);
    WriteFloat(writer, position.x);
    WriteFloat(writer, position.y);
    WriteFloat(writer, position.z);
    WriteFloat(writer, rotation.x);
    WriteFloat(writer, rotation.y);
    WriteFloat(writer, rotation.z);
    WriteFloat(writer, rotation.w);
}

void VrpnDevice::ReadValues(StreamReadTransfer& reader)
{
    reader.Read8(button);
    analog = ReadFloat(reader);
    position.x = ReadFloat(reader);
    position.y = ReadFloat(reader);
    position.z = ReadFloat(reader);
    rotation.x = ReadFloat(reader);
    rotation.y = ReadFloat(reader);
    rotation.z = ReadFloat(reader);
    rotation.w = ReadFloat(reader);
}
