#pragma once
// VrpnDevice: one peripheral device record of the device manager. A project names its devices
// (name, the device's name on its server, the server's host, a channel and a kind); each frame's
// refresh copies the latest values of the device's holder in the registry into the record, and
// scripts read them by name. Script-fed records (kind 3) are written by scripts only.
//
// In a cluster the records' values travel in the frame packet, 33 bytes a record in native
// byte order: button (1), analog (4), position (3 x 4), rotation (4 x 4).

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/transfer/field_list.h"
#include "math/quaternion.h"
#include "math/vector3.h"

class StreamReadTransfer;
class StreamWriteTransfer;

enum class VrpnDeviceKind : int32_t {
    Button = 0,
    Analog = 1,
    Tracker = 2,
    ScriptFed = 3,
};

struct VrpnDevice {
    static constexpr const char* TypeName = "VrpnDevice";
    static constexpr uint32_t ValueBytes = 1 + 4 + 3 * 4 + 4 * 4;
    // Three empty texts and two integers.
    static constexpr uint32_t MinimumStreamSize = 3 * 4 + 4 + 4;
    static constexpr const char* NameField = "name";
    static constexpr const char* DeviceField = "device";
    static constexpr const char* HostField = "host";
    static constexpr const char* ChannelField = "channel";
    static constexpr const char* KindField = "kind";

    CoreString name;
    CoreString device;
    CoreString host;
    uint8_t button = 0;
    float analog = 0.0f;
    Vector3f position;
    Quaternionf rotation = Quaternionf::Identity();
    int32_t kind = 0;
    int32_t channel = 0;
    CoreString key;
    uint8_t keyStale = 1;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(NameField, name, 0, FieldList::StringByName::ByCharacter);
        visitor.String(DeviceField, device, 0, FieldList::StringByName::ByCharacter);
        visitor.String(HostField, host, 0, FieldList::StringByName::ByCharacter);
        visitor.Int32(ChannelField, channel);
        visitor.Int32(KindField, kind);
    }

    // Copies the holder's values of the device's kind from the registry (nothing without one);
    // builds the key first when it is stale.
    void Refresh();
    void WriteValues(StreamWriteTransfer& writer) const;
    // The caller has checked that ValueBytes remain.
    void ReadValues(StreamReadTransfer& reader);
};
