// The Entity operations that walk the transform tree: collecting components below an entity,
// finding them above it, and the hierarchy path used in reports.

#include "core/text/format_string.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"

namespace {

// Fixed texts around the path of a hierarchy note (22 characters before, 1 after).
constexpr const char* HierarchyNotePrefix = " (in the hierarchy at ";
constexpr const char* HierarchyNoteSuffix = ")";

template <class T>
const T* ObjectAs(const NativeObject* object)
{
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? static_cast<const T*>(object) : nullptr;
}

Entity* EntityOfTransform(const Transform* transform) { return transform != nullptr ? transform->GetEntity() : nullptr; }

template <class Match>
Component* FirstInParents(const Entity* entity, Match match)
{
    while (entity != nullptr) {
        for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
            const ComponentPair& pair = entity->GetComponentPair(index);
            if (pair.component != nullptr && match(pair.classIndex))
                return pair.component;
        }
        const Transform* transform = entity->GetTransform();
        entity = transform != nullptr ? EntityOfTransform(transform->GetParent()) : nullptr;
    }
    return nullptr;
}

}  // namespace

void Entity::CollectComponentsOfClassIdInHierarchy(int32_t classId, DynamicArray<Component*>& out) const
{
    CollectComponentsOfClassId(classId, out);
    const Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    for (uint32_t i = 0; i < transform->GetChildCount(); ++i) {
        if (const Entity* child = EntityOfTransform(transform->GetChild(i)))
            child->CollectComponentsOfClassIdInHierarchy(classId, out);
    }
}

void Entity::CollectComponentsInHierarchy(bool includeInactive, const TypeRecord& record,
                                          DynamicArray<Component*>& out)
{
    if (includeInactive || IsActive()) {
        for (const ComponentPair& pair : components) {
            if (pair.component != nullptr && TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(pair.classIndex), record))
                out.PushBack(pair.component);
        }
    }
    const Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    for (uint32_t i = 0; i < transform->GetChildCount(); ++i) {
        if (Entity* child = EntityOfTransform(transform->GetChild(i)))
            child->CollectComponentsInHierarchy(includeInactive, record, out);
    }
}

Component* Entity::GetComponentInParents(int32_t classId) const
{
    const TypeRecord* record = TypeRegistry::FindByPersistentID(classId);
    if (record == nullptr)
        return nullptr;
    return FirstInParents(this, [record](int32_t classIndex) {
        return TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(classIndex), *record);
    });
}

Component* Entity::GetComponentInParentsExact(int32_t classId) const
{
    const TypeRecord* record = TypeRegistry::FindByPersistentID(classId);
    if (record == nullptr)
        return nullptr;
    return FirstInParents(this, [record](int32_t classIndex) { return classIndex == record->classIndex; });
}

Transform* GetTransformOfObject(const NativeObject* object)
{
    if (object == nullptr)
        return nullptr;
    if (const Entity* entity = ObjectAs<Entity>(object))
        return entity->GetTransform();
    if (const Component* component = ObjectAs<Component>(object))
        return component->GetEntity() != nullptr ? component->GetEntity()->GetTransform() : nullptr;
    return nullptr;
}

CoreString Entity::GetHierarchyPath(const NativeObject* object)
{
    const Entity* entity = ObjectAs<Entity>(object);
    if (entity == nullptr) {
        const Component* component = ObjectAs<Component>(object);
        entity = component != nullptr ? component->GetEntity() : nullptr;
    }
    if (entity == nullptr)
        return CoreString();
    if (const Transform* transform = entity->GetTransform())
        return Transform::BuildPath(transform, nullptr);
    return CoreString(entity->GetName());
}

CoreString Entity::GetHierarchyNote(const NativeObject* object)
{
    const CoreString path = GetHierarchyPath(object);
    if (path.empty())
        return CoreString();
    return FormatString("%s%s%s", HierarchyNotePrefix, path.c_str(), HierarchyNoteSuffix);
}
