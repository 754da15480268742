#include "scripting/script_message.h"

#include <string>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "objects/transform/transform.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_method_cache.h"

namespace ScriptMessage {

namespace {

// Whether the entity's id still names an object after a handler ran. Once it was found at one
// erasure count it stays alive while the count is unchanged (ids are never reused), so only
// the first handler and those after an erasure take the lock and the lookup.
struct EntityLiveness {
    int32_t instanceId;
    bool found = false;
    uint64_t foundAtErasures = 0;

    bool StillExists()
    {
        const InstanceIdMap* map = InstanceIdMap::Get();
        if (map == nullptr)
            return false;
        // Taken before the lookup, so that an erasure after it is seen by the next check.
        const uint64_t erasures = map->EraseCount();
        if (found && erasures == foundAtErasures)
            return true;
        ObjectLockScope lock;
        found = map->Find(instanceId) != nullptr;
        foundAtErasures = erasures;
        return found;
    }
};

// Send, telling the caller whether the entity survived its handlers.
bool SendTo(Entity* entity, const char* methodName, ScriptObjectPtr argument, bool& survived)
{
    survived = true;
    if (entity == nullptr || methodName == nullptr || !entity->IsActive())
        return false;
    if ((GetCallbackGuardFlags() & CallbackGuardAwakingEntities) != 0)
        ReportAt(AwakingWarning, ReportMode::Warning, entity->GetInstanceId());
    EntityLiveness liveness{entity->GetInstanceId()};
    const uint32_t nameHash = ScriptMethodCache::NameHash(methodName);
    bool called = false;
    // A handler may add or remove components: the count is read anew at every step.
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        Behaviour* behaviour = Behaviour::Cast(entity->GetComponentAtIndex(index));
        if (behaviour == nullptr || behaviour->Instance() == nullptr)
            continue;
        const ScriptMethodCacheEntry method = ScriptMethodCache::FindToCall(behaviour->ScriptClass(), methodName, nameHash);
        if (method.method.IsEmpty())
            continue;
        behaviour->CallAndStartCoroutine(method.method, method.parameterCount, argument);
        called = true;
        if (!liveness.StillExists()) {
            survived = false;
            return true;
        }
    }
    return called;
}

Entity* EntityOf(const Transform* transform)
{
    return transform != nullptr ? transform->GetEntity() : nullptr;
}

}  // namespace

bool Send(Entity* entity, const char* methodName, ScriptObjectPtr argument)
{
    bool survived = true;
    return SendTo(entity, methodName, argument, survived);
}

bool Broadcast(Entity* entity, const char* methodName, ScriptObjectPtr argument)
{
    if (entity == nullptr)
        return false;
    bool survived = true;
    bool any = SendTo(entity, methodName, argument, survived);
    if (!survived)
        return any;
    const Transform* transform = entity->GetTransform();
    if (transform == nullptr)
        return any;
    // Ids first: the handlers below may destroy or replace any child, and a child may load
    // only now.
    DynamicArray<int32_t> children(LabelTempThread);
    for (uint32_t index = 0; index < transform->GetChildCount(); ++index) {
        if (const Entity* child = EntityOf(transform->GetChild(index)))
            children.PushBack(child->GetInstanceId());
    }
    for (uint32_t index = 0; index < children.Size(); ++index) {
        NativeObject* child = ObjectRef::Dereference(children[index]);
        if (child != nullptr && child->IsDerivedFrom(Entity::typeRecord))
            any = Broadcast(static_cast<Entity*>(child), methodName, argument) || any;
    }
    return any;
}

bool SendUpwards(Entity* entity, const char* methodName, ScriptObjectPtr argument)
{
    bool any = false;
    while (entity != nullptr) {
        bool survived = true;
        any = SendTo(entity, methodName, argument, survived) || any;
        if (!survived)
            return any;
        const Transform* transform = entity->GetTransform();
        entity = transform != nullptr ? EntityOf(transform->GetParent()) : nullptr;
    }
    return any;
}

bool Send(Entity* entity, ScriptStringPtr methodName, ScriptObjectPtr argument)
{
    const std::string name = ScriptString::ToStdString(methodName);
    return Send(entity, name.c_str(), argument);
}

bool Broadcast(Entity* entity, ScriptStringPtr methodName, ScriptObjectPtr argument)
{
    const std::string name = ScriptString::ToStdString(methodName);
    return Broadcast(entity, name.c_str(), argument);
}

bool SendUpwards(Entity* entity, ScriptStringPtr methodName, ScriptObjectPtr argument)
{
    const std::string name = ScriptString::ToStdString(methodName);
    return SendUpwards(entity, name.c_str(), argument);
}

}  // namespace ScriptMessage
