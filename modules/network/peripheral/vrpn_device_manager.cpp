/*
 * Looks up, adds, changes and refreshes peripheral records held in two lists, one stored with the
 * project and one filled at run time. Both share one name space: AddDevice refuses a name found in
 * either, so Find can stop at its first match. Walks over the records take the configured list
 * first and then the added one, and WriteValues and ReadValues depend on sharing that order.
 */
#include "modules/network/peripheral/vrpn_device_manager.h"

#include <string>

#include "core/log/report.h"
#include "modules/network/peripheral/vrpn_device_registry.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

VrpnDevice* FindIn(VrpnDeviceManager::DeviceList& devices, std::string_view name)
{
    for (VrpnDevice& device : devices)
        if (std::string_view(device.name) == name)
            return &device;
    return nullptr;
}

// The precision of %.*s is an int, and it is needed because a string_view need not end in a null.
int PrintLength(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

void VrpnDeviceManager::RegisterClass()
{
    RegisterNativeClass<VrpnDeviceManager, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot], {});
}

void VrpnDeviceManager::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<VrpnDeviceManager>::routines);
}

VrpnDeviceManager::VrpnDeviceManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}

VrpnDeviceManager::~VrpnDeviceManager() = default;

VrpnDeviceManager* VrpnDeviceManager::Get()
{
    // The type check must precede the cast, since the slot hands out a plain NativeObject; an
    // empty slot and a foreign type both give null.
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<VrpnDeviceManager*>(manager)
                                                                     : nullptr;
}

VrpnDevice* VrpnDeviceManager::Find(std::string_view name)
{
    if (VrpnDevice* device = FindIn(configured, name))
        return device;
    return FindIn(added, name);
}

bool VrpnDeviceManager::AddDevice(std::string_view name, std::string_view device, std::string_view host,
                                  int32_t channel, int32_t kind)
{
    if (FindIn(configured, name) != nullptr) {
        LogInfo("The peripheral device '%.*s' is one of the project's devices: it cannot be added again",
                PrintLength(name), name.data());
        return false;
    }
    if (FindIn(added, name) != nullptr) {
        LogInfo("A peripheral device named '%.*s' was added already", PrintLength(name), name.data());
        return false;
    }
    VrpnDevice record;
    record.name = CoreString(name);
    record.device = CoreString(device);
    record.host = CoreString(host);
    record.channel = channel;
    record.kind = kind;
    // Growing the vector can move its records, so a pointer taken from Find earlier must not be
    // kept across an add.
    added.push_back(std::move(record));
    return true;
}

bool VrpnDeviceManager::ChangeDevice(std::string_view name, std::string_view device, std::string_view host,
                                     int32_t channel, int32_t kind)
{
    if (FindIn(configured, name) != nullptr) {
        LogInfo("The peripheral device '%.*s' is one of the project's devices and cannot be changed",
                PrintLength(name), name.data());
        return false;
    }
    VrpnDevice* record = FindIn(added, name);
    if (record == nullptr) {
        LogInfo("There is no peripheral device named '%.*s' to change", PrintLength(name), name.data());
        return false;
    }
    record->device = CoreString(device);
    record->host = CoreString(host);
    record->channel = channel;
    record->kind = kind;
    // The registry is searched by key, so without this mark the record would keep reading the
    // holder of its old kind and device text.
    record->keyStale = 1;
    return true;
}

bool VrpnDeviceManager::IsConnected(std::string_view name)
{
    const VrpnDevice* device = Find(name);
    const VrpnDeviceRegistry* registry = VrpnDeviceRegistry::Get();
    // Uses the key as the last refresh left it, so after a ChangeDevice the answer still concerns
    // the old key until the next refresh.
    return device != nullptr && registry != nullptr && registry->IsConnected(device->key);
}

void VrpnDeviceManager::RefreshAll()
{
    for (VrpnDevice& device : configured)
        device.Refresh();
    for (VrpnDevice& device : added)
        device.Refresh();
}

void VrpnDeviceManager::WriteValues(StreamWriteTransfer& writer) const
{
    // No count or name is written, so both ends must hold equally many records in the same order:
    // with two configured and one added, the block is 99 bytes and the added record starts at byte
    // 66.
    for (const VrpnDevice& device : configured)
        device.WriteValues(writer);
    for (const VrpnDevice& device : added)
        device.WriteValues(writer);
}

void VrpnDeviceManager::ReadValues(StreamReadTransfer& reader)
{
    for (VrpnDevice& device : configured)
        device.ReadValues(reader);
    for (VrpnDevice& device : added)
        device.ReadValues(reader);
}
