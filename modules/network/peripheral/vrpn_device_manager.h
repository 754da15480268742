#pragma once
// VrpnDeviceManager (class 236, global manager slot 18): the project's peripheral devices, kept
// in the global managers file, and the devices scripts add while the game runs (never stored).
// Look-ups by name search the configured devices first. Main thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "modules/network/peripheral/vrpn_device.h"
#include "objects/manager_object.h"

class StreamReadTransfer;
class StreamWriteTransfer;

class VrpnDeviceManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 236;
    static constexpr int32_t GlobalManagerSlot = 18;
    static constexpr const char* DevicesField = "devices";
    static constexpr const char* DevicesWhat = "the peripheral devices";

    using DeviceList = std::vector<VrpnDevice, StlAllocator<VrpnDevice, Label82>>;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.RecordArray(DevicesField, configured, DevicesWhat);
    }

    VrpnDeviceManager(MemoryLabel label, CreateMode mode);
    ~VrpnDeviceManager() override;

    // The manager in slot 18, or null.
    static VrpnDeviceManager* Get();

    // The configured device of that name, else the added one, else null.
    VrpnDevice* Find(std::string_view name);
    // False (logged) when the name is already configured or added.
    bool AddDevice(std::string_view name, std::string_view device, std::string_view host, int32_t channel,
                   int32_t kind);
    // Only added devices change; their key is rebuilt at the next refresh. False (logged) for a
    // configured device and for an unknown name.
    bool ChangeDevice(std::string_view name, std::string_view device, std::string_view host, int32_t channel,
                      int32_t kind);
    bool IsConnected(std::string_view name);
    // Configured devices, then added ones, in order.
    void RefreshAll();

    // Every record's values, configured then added: the frame packet's peripheral block.
    uint32_t ValueBytes() const { return uint32_t(configured.size() + added.size()) * VrpnDevice::ValueBytes; }
    void WriteValues(StreamWriteTransfer& writer) const;
    // The caller has checked that exactly ValueBytes() remain.
    void ReadValues(StreamReadTransfer& reader);

    DeviceList& Configured() { return configured; }
    DeviceList& Added() { return added; }

private:
    DeviceList configured;
    DeviceList added;
};
