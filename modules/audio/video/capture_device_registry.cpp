/*
 * Finds capture devices by a linear scan of one process-wide list and joins that list to what the
 * platform enumerates. The membership test and the factory call share one private search, so both
 * settle on the same entry for a name. The device listing asks the platform first and lets the
 * registry fill the gaps, while name resolution asks the platform alone.
 */
#include "modules/audio/video/capture_device_registry.h"

#include "platform/capture/capture_devices.h"

namespace CaptureDeviceRegistry {

std::vector<CaptureDeviceEntry>& Entries()
{
    // Callers get the live list: adding an entry can move the elements and leave a pointer from
    // Find dangling.
    static std::vector<CaptureDeviceEntry> entries;
    return entries;
}

namespace {

const CaptureDeviceEntry* Find(const std::string& name)
{
    for (const CaptureDeviceEntry& entry : Entries())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

}  // namespace

bool Contains(const std::string& name) { return Find(name) != nullptr; }

CaptureTexture* Create(const std::string& name)
{
    const CaptureDeviceEntry* entry = Find(name);
    return entry != nullptr && entry->factory != nullptr ? entry->factory() : nullptr;
}

void AppendMissing(std::vector<CaptureDeviceInfo>& list)
{
    for (const CaptureDeviceEntry& entry : Entries()) {
        bool listed = false;
        // The scan also covers elements appended in earlier rounds, so two entries of one name add
        // one element.
        for (const CaptureDeviceInfo& info : list)
            listed = listed || info.name == entry.name;
        if (!listed)
            list.push_back({entry.name, entry.flag != 0 ? 1 : 0});
    }
}

}  // namespace CaptureDeviceRegistry

std::vector<CaptureDeviceInfo> ListCaptureDevices()
{
    std::vector<CaptureDevices::Description> devices;
    CaptureDevices::Enumerate(devices, 1);
    std::vector<CaptureDeviceInfo> list;
    for (const CaptureDevices::Description& device : devices)
        list.push_back({device.name, device.frontFacing ? 1 : 0});
    CaptureDeviceRegistry::AppendMissing(list);
    return list;
}

std::string ResolveCaptureDeviceName(const std::string& requested)
{
    if (!requested.empty())
        return requested;
    std::vector<CaptureDevices::Description> devices;
    CaptureDevices::Enumerate(devices, 0);
    return devices.empty() ? std::string(DefaultCaptureDeviceName) : devices.front().name;
}
