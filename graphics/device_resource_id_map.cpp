/*
 * Wraps a dense hash map that marks its buckets with two reserved key values, and keeps two
 * process-wide instances behind shared create and destroy helpers.
 */
#include "graphics/device_resource_id_map.h"

#include "core/log/report.h"
#include "core/memory/labelled_new.h"

namespace {

DeviceResourceIdMap* deviceMap = nullptr;
DeviceResourceIdMap* textureMap = nullptr;

void Create(DeviceResourceIdMap*& map)
{
    if (map == nullptr)
        map = NewLabelled<DeviceResourceIdMap>(Label52);
}

void Destroy(DeviceResourceIdMap*& map)
{
    DeleteLabelled(map, Label52);
    // A null pointer lets a later Create make a new map and keeps the getters from handing out the
    // freed one.
    map = nullptr;
}

}  // namespace

DeviceResourceIdMap::DeviceResourceIdMap()
{
    // Both marker keys must be set before the table takes its first insert or erase.
    entries.set_empty_key(EmptyKey);
    entries.set_deleted_key(DeletedKey);
}

bool DeviceResourceIdMap::Set(uint32_t id, uint32_t value)
{
    if (id == EmptyKey || id == DeletedKey) {
        ReportAt("A device resource id map cannot hold the ids 0xFFFFFFFF and 0xFFFFFFFE", ReportMode::Error);
        return false;
    }
    entries[id] = value;
    return true;
}

void DeviceResourceIdMap::Erase(uint32_t id)
{
    // Set never stores a reserved id, so there is nothing to erase.
    if (id != EmptyKey && id != DeletedKey)
        entries.erase(id);
}

bool DeviceResourceIdMap::Find(uint32_t id, uint32_t& outValue) const
{
    const auto found = entries.find(id);
    if (found == entries.end())
        return false;
    // Written only on success; a missing id leaves the caller's value untouched.
    outValue = found->second;
    return true;
}

void CreateDeviceResourceIdMap() { Create(deviceMap); }
void DestroyDeviceResourceIdMap() { Destroy(deviceMap); }
DeviceResourceIdMap* GetDeviceResourceIdMap() { return deviceMap; }

void CreateTextureIdMap() { Create(textureMap); }
void DestroyTextureIdMap() { Destroy(textureMap); }
DeviceResourceIdMap* GetTextureIdMap() { return textureMap; }
