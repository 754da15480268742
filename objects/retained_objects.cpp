#include "objects/retained_objects.h"

#include "core/containers/dense_hash_map.h"
#include "core/containers/lazy_global.h"
#include "core/hash/integer_hash.h"
#include "core/startup/global_callbacks.h"
#include "objects/unreferenced_object_collector.h"

namespace {

constexpr int32_t EmptyKey = 0;
constexpr int32_t DeletedKey = -1;

struct RetainedMap {
    DenseHashMap<int32_t, int32_t, IntegerHash, Label128> counts;

    RetainedMap()
    {
        counts.set_empty_key(EmptyKey);
        counts.set_deleted_key(DeletedKey);
    }
};

constinit LazyGlobal<RetainedMap> retained{nullptr, Label128, 16};

void MarkAllListener(MarkingContext* context) { RetainedObjects::MarkAll(context); }

}  // namespace

void RetainedObjects::Retain(int32_t instanceId)
{
    if (instanceId == EmptyKey || instanceId == DeletedKey)
        return;
    if (retained.object == nullptr) {
        retained.Create();
        if (retained.object == nullptr)
            return;
        GlobalCallbacks::Get().Register<GlobalList::UnreferencedObjectMarking>(&MarkAllListener);
    }
    ++retained.object->counts[instanceId];
}

void RetainedObjects::Release(int32_t instanceId)
{
    if (retained.object == nullptr || instanceId == EmptyKey || instanceId == DeletedKey)
        return;
    auto found = retained.object->counts.find(instanceId);
    if (found == retained.object->counts.end())
        return;
    if (--found->second <= 0)
        retained.object->counts.erase(found);
}

int32_t RetainedObjects::CountOf(int32_t instanceId)
{
    if (retained.object == nullptr || instanceId == EmptyKey || instanceId == DeletedKey)
        return 0;
    auto found = retained.object->counts.find(instanceId);
    return found != retained.object->counts.end() ? found->second : 0;
}

void RetainedObjects::MarkAll(MarkingContext* context)
{
    if (retained.object == nullptr || context == nullptr)
        return;
    for (const auto& [instanceId, count] : retained.object->counts)
        UnreferencedObjectCollector::MarkById(instanceId, *context);
}

void RetainedObjects::Destroy()
{
    if (retained.object == nullptr)
        return;
    GlobalCallbacks::Get().Unregister<GlobalList::UnreferencedObjectMarking>(&MarkAllListener);
    retained.Destroy();
}

RetainedObjectHandle::RetainedObjectHandle(int32_t id) : instanceId(id)
{
    if (instanceId != 0)
        RetainedObjects::Retain(instanceId);
}

void RetainedObjectHandle::Assign(const RetainedObjectHandle& other)
{
    if (&other == this || other.instanceId == instanceId)
        return;
    if (instanceId != 0)
        RetainedObjects::Release(instanceId);
    instanceId = other.instanceId;
    if (instanceId != 0)
        RetainedObjects::Retain(instanceId);
}

void RetainedObjectHandle::Release()
{
    if (instanceId == 0)
        return;
    RetainedObjects::Release(instanceId);
    instanceId = 0;
}
