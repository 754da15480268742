#include "objects/instance_id_map.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/native_object.h"

InstanceIdMap* InstanceIdMap::instance = nullptr;

InstanceIdMap::InstanceIdMap(uint32_t expectedCount) : entries(expectedCount)
{
    entries.set_empty_key(EmptyKey);
    entries.set_deleted_key(DeletedKey);
}

bool InstanceIdMap::Insert(int32_t instanceId, NativeObject* object)
{
    if (object == nullptr || instanceId == 0 || instanceId == EmptyKey || instanceId == DeletedKey) {
        ReportAt(FormatString("The instance id %d cannot enter the instance-id map", instanceId).c_str(),
                 ReportMode::Error);
        return false;
    }
    auto inserted = entries.insert(Map::value_type(instanceId, object));
    if (!inserted.second && inserted.first->second != object) {
        ReportAt(FormatString("The instance id %d already names another object", instanceId).c_str(), ReportMode::Error);
        return false;
    }
    return true;
}

void InstanceIdMap::Erase(int32_t instanceId, const NativeObject* object)
{
    auto found = entries.find(instanceId);
    if (found == entries.end() || found->second != object)
        return;
    entries.erase(found);
    erasures.fetch_add(1, std::memory_order_release);
}

void InstanceIdMap::FindObjectsOfType(const TypeRecord& record, DynamicArray<NativeObject*>& out, bool sorted)
{
    if (instance == nullptr)
        return;
    const uint32_t first = out.Size();
    for (const auto& entry : instance->entries) {
        if (entry.second->IsDerivedFrom(record))
            out.PushBack(entry.second);
    }
    if (sorted) {
        std::sort(out.begin() + first, out.end(), [](const NativeObject* a, const NativeObject* b) {
            return a->GetInstanceId() < b->GetInstanceId();
        });
    }
}
