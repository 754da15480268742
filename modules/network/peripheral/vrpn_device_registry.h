#pragma once
// VrpnDeviceRegistry: the process's peripheral remotes and their value holders, one per key
// (a per-kind prefix and the device text: the host is not part of the key, so two records of
// one kind with one device text share the remote made for the first of them). A holder is made
// on the first look-up of its key and keeps the last value the server reported for each of its
// 32 channels, buttons or sensors.
//
// Each frame, Update refreshes the device manager's records (configured, then added, in order)
// and then runs every remote's main loop in key order: a report that arrives in frame N shows
// in the records from frame N + 1. On a cluster slave it does nothing; the records come from
// the master's frame packet.
//
// Created at start-up when the build configuration enables peripherals; main thread only.
// Everything it holds is Label82.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/memory/stl_allocator.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/network/peripheral/vrpn_device.h"
#include "platform/peripheral/peripheral_remote.h"

class VrpnDeviceRegistry {
public:
    static constexpr int32_t ChannelCount = 32;

    struct TrackerSensor {
        Vector3f position;
        Quaternionf rotation;
    };

    // A labelled record: the kind says which of the value arrays is live.
    struct Holder {
        VrpnDeviceKind kind;
        PeripheralProtocol::Remote* remote;
        float analog[ChannelCount];
        uint8_t buttons[ChannelCount];
        // Positions start at zero and rotations at the identity, so a sensor reads the same
        // values before its first report as without a holder.
        TrackerSensor sensors[ChannelCount];
    };

    VrpnDeviceRegistry() = default;
    ~VrpnDeviceRegistry();
    VrpnDeviceRegistry(const VrpnDeviceRegistry&) = delete;
    VrpnDeviceRegistry& operator=(const VrpnDeviceRegistry&) = delete;

    static VrpnDeviceRegistry* Get();
    static void Create();
    static void Destroy();

    float Analog(std::string_view key, std::string_view device, std::string_view host, int32_t channel);
    uint8_t Button(std::string_view key, std::string_view device, std::string_view host, int32_t index);
    Vector3f TrackerPosition(std::string_view key, std::string_view device, std::string_view host, int32_t sensor);
    Quaternionf TrackerRotation(std::string_view key, std::string_view device, std::string_view host,
                                int32_t sensor);
    bool IsConnected(std::string_view key) const;
    void Update();
    // The frame hook.
    static void UpdateHook();

    // The per-kind prefix of a key; empty for kinds outside 0..3.
    static const char* KeyPrefix(int32_t kind);
    // Device + separator + host: the remote's name.
    static std::string RemoteName(std::string_view device, std::string_view host);

    uint32_t HolderCount() const { return static_cast<uint32_t>(holders.size()); }
    const Holder* Find(std::string_view key) const;

    // The holders' change handlers (public for the fuzz target, which feeds them datagrams).
    static void OnAnalog(void* holder, const PeripheralDatagram::AnalogReport& report);
    static void OnButton(void* holder, const PeripheralDatagram::ButtonReport& report);
    static void OnTracker(void* holder, const PeripheralDatagram::TrackerReport& report);

private:
    using HolderMap = std::map<std::string, Holder*, std::less<>,
                               StlAllocator<std::pair<const std::string, Holder*>, Label82>>;

    // The holder of the key, made with its remote on first use; null for an empty host.
    Holder* Acquire(std::string_view key, std::string_view device, std::string_view host, VrpnDeviceKind kind);

    HolderMap holders;
};
