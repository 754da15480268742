/*
 * Holds an entity's ordered list of components, each stored with its class index so that type
 * queries can match without reading the component. Adding and removing keep three things in step:
 * the list, each component's pointer back to its entity, and the combined flags that
 * RefreshComponentFlags gathers from the components. Property setters store the new value first
 * and then tell the components or the change hook. After a read, CheckConsistency repairs the list
 * in passes that build on each other, dropping bad pairs and reporting each one.
 */
#include "objects/entity.h"

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/entity_activation.h"
#include "objects/message_catalogue.h"
#include "objects/script_class_slots.h"
#include "objects/transform/transform.h"
#include "objects/native_class_registration.h"
#include "objects/unreferenced_object_collector.h"

namespace {

// The handling flags a component listed by a foreign entity receives (1 + 4 + 8 + 16 + 32),
// which keep it out of the teardown, collection and component passes.
constexpr uint32_t ForeignComponentHandlingFlags = 61;

const char* ClassNameOrNull(const Component* component)
{
    return component != nullptr ? component->GetClassName() : "(null)";
}

// One unsigned comparison tests both ends. For a range starting at 10 with count 5, index 12 gives
// 2 and is inside, 15 gives 5 and is outside, and 9 wraps to a huge value and is outside.
bool InRange(int32_t classIndex, const ClassRange& range)
{
    return static_cast<uint32_t>(classIndex) - static_cast<uint32_t>(range.classIndex) <
           static_cast<uint32_t>(range.descendantCount);
}

void RunEntityChangedHook(Entity* entity)
{
    // The hook is optional; without one, changes go unannounced.
    if (GetObjectHooks().entityChanged != nullptr)
        GetObjectHooks().entityChanged(entity);
}

}  // namespace

void Entity::RegisterClass()
{
    RegisterNativeClass<Entity, ContentObject>(
        "Entity", {.initialise = &CreateActiveEntityLists, .cleanup = &DestroyActiveEntityLists});
}

Entity::Entity(MemoryLabel label, CreateMode mode) : ContentObject(label, mode), components(label)
{
    // Lets code that holds only the link get back to its entity.
    activeLink.entity = this;
}

void Entity::WillDestroy()
{
    // The link is embedded in the entity, so it must leave its list before the entity goes away,
    // or the list would keep a dangling node.
    ListNode::Unlink(activeLink.node);
    ContentObject::WillDestroy();
}

void Entity::ReportError(const char* text) const { ReportAt(text, ReportMode::Error, GetInstanceId()); }

// ---- Properties -------------------------------------------------------------------------------

void Entity::SetName(const char* text)
{
    name.Assign(text, GetMemoryLabel());
    RunEntityChangedHook(this);
}

void Entity::Reset()
{
    // Written directly, so unlike SetLayer and SetTag no message goes out.
    layer = 0;
    tag = 0;
}

void Entity::SetLayer(int32_t value)
{
    // The unsigned comparison also rejects negative values, since -1 becomes the largest one. A
    // rejected layer leaves the old one in place and sends nothing.
    if (static_cast<uint32_t>(value) >= static_cast<uint32_t>(LayerCount)) {
        ReportAt(FormatString("Entity::SetLayer: layer %d is out of range; layers are 0 to %d", value, LayerCount - 1)
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    layer = value;
    MessageData empty;
    SendMessage(LayerOrTagChangedMessage, &empty);
}

void Entity::SetTag(uint16_t value)
{
    tag = value;
    // Done before the message, so receivers find the active list link already matching the new
    // tag. Setting the same tag again still sends the message.
    UpdateActiveListLink();
    MessageData empty;
    SendMessage(LayerOrTagChangedMessage, &empty);
}

void Entity::SetHandlingFlags(uint32_t flags)
{
    NativeObject::SetHandlingFlags(flags);
    // Components receive the value the base has stored, read back rather than taken from the
    // argument.
    const uint32_t value = GetHandlingFlags();
    for (uint32_t index = 0; index < components.Size(); ++index) {
        if (Component* component = components[index].component)
            component->SetHandlingFlags(value);
    }
}

void Entity::CopySettingsFrom(const Entity& source)
{
    layer = source.layer;
    tag = source.tag;
    isActiveSelf = source.isActiveSelf;
    name.CopyFrom(source.name);
    // The copied isActiveSelf can make the cached active state stale, so it has to be worked out
    // again. The component list is not copied.
    activeCache = ActiveCacheUnknown;
}

void Entity::OnLoaded(LoadMode mode)
{
    // The cached state may predate the values just read.
    if (mode == LoadMode::AfterRead)
        activeCache = ActiveCacheUnknown;
    RefreshComponentFlags();
    UpdateActiveListLink();
    RunEntityChangedHook(this);
}

// ---- Component list ---------------------------------------------------------------------------

void Entity::AddComponentInternal(Component* component)
{
    // If the list can't take the pair, the component is left untouched.
    if (component == nullptr ||
        !components.PushBack(ComponentPair{static_cast<int32_t>(component->GetClassIndex()), component}))
        return;
    component->entity = this;
    component->SetHandlingFlags(GetHandlingFlags());
    RefreshComponentFlags();
    // Comes last because the callback may rely on everything above: EnabledComponent::OnLoaded,
    // for one, asks for its entity and whether that is active before joining its manager.
    component->OnLoaded(IsActive() ? LoadMode::Activated : LoadMode::InPlace);
}

// Only lists the component and sets its entity. Handling flags, combined flags and the load
// callback are left to the caller, unlike in AddComponentInternal.
void Entity::AddComponentRaw(Component* component)
{
    if (component == nullptr ||
        !components.PushBack(ComponentPair{static_cast<int32_t>(component->GetClassIndex()), component}))
        return;
    component->entity = this;
}

// Closes the gap and keeps the order, on which the first-match queries depend. With 5 pairs and
// index 1, the last 3 move down by one. The index must be below the size, or the unsigned count
// wraps. The component's entity pointer is not touched; that is up to the caller.
void Entity::ErasePair(uint32_t index)
{
    ComponentPair* pairs = components.Data();
    const uint32_t count = components.Size();
    std::memmove(static_cast<void*>(pairs + index), pairs + index + 1,
                 size_t(count - index - 1) * sizeof(ComponentPair));
    components.Resize(count - 1);
}

void Entity::RemoveComponentAtIndex(uint32_t index)
{
    if (index >= components.Size()) {
        ReportError(FormatString("Entity::RemoveComponentAtIndex: index %u is outside the %u components of '%s'", index,
                                 components.Size(), GetName())
                        .c_str());
        return;
    }
    Component* component = components[index].component;
    ErasePair(index);
    if (component != nullptr)
        component->entity = nullptr;
    // Sent after the pair is gone, so receivers no longer find the component in the list and get
    // it through the message instead. The pointer is null if the pair held none. The combined
    // flags still include the component until the refresh below.
    MessageData data = MessageData::Pointer(&Component::typeRecord, component);
    SendMessage(ComponentRemovedMessage, &data);
    RefreshComponentFlags();
}

int32_t Entity::GetComponentIndex(const Component* component) const
{
    // Passing null finds the first pair without a component.
    for (uint32_t index = 0; index < components.Size(); ++index) {
        if (components[index].component == component)
            return static_cast<int32_t>(index);
    }
    return -1;
}

// ORs the flags of all components and notifies them only if the result changed. Components with 1
// and 4 give 5; adding another with 4 leaves 5 and calls nobody. During destruction the flags stay
// 0 and no one is notified.
void Entity::RefreshComponentFlags()
{
    const uint32_t old = componentFlags;
    componentFlags = 0;
    if ((activationState & BeingDestroyed) != 0)
        return;
    uint32_t flags = 0;
    for (const ComponentPair& pair : components) {
        if (pair.component != nullptr)
            flags |= pair.component->GetEntityFlags();
    }
    componentFlags = flags;
    if (flags == old)
        return;
    for (uint32_t index = 0; index < components.Size(); ++index) {
        if (Component* component = components[index].component)
            component->OnEntityFlagsChanged(flags);
    }
}

void Entity::MarkBeingDestroyed()
{
    // Replaces the whole state, not just one bit, and does so before the calls, so a flag refresh
    // made from WillBeDestroyed already yields 0.
    activationState = BeingDestroyed;
    for (uint32_t index = 0; index < components.Size(); ++index) {
        if (Component* component = components[index].component)
            component->WillBeDestroyed();
    }
}

void Entity::MarkReferences(MarkingContext& context) const
{
    for (const ComponentPair& pair : components)
        context.MarkById(InstanceIdOrZero(pair.component));
}

// ---- Queries ----------------------------------------------------------------------------------

Component* Entity::QueryComponentByTypeRange(const TypeRecord& record) const
{
    // The first match in list order wins, and derived classes count. GetComponentExact accepts
    // only the class itself.
    for (const ComponentPair& pair : components) {
        if (TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(pair.classIndex), record))
            return pair.component;
    }
    return nullptr;
}

Component* Entity::GetComponentExact(const TypeRecord& record) const
{
    for (const ComponentPair& pair : components) {
        if (pair.classIndex == record.classIndex)
            return pair.component;
    }
    return nullptr;
}

Transform* Entity::GetTransform() const
{
    // The cast holds because the query matches only Transform and classes derived from it.
    return static_cast<Transform*>(QueryComponentByTypeRange(Transform::typeRecord));
}

int32_t Entity::CountComponentsDerivedFrom(int32_t classId) const
{
    const ClassRange* range = TypeRegistry::RangeOfId(classId);
    if (range == nullptr)
        return 0;
    int32_t count = 0;
    // Pairs without a component count too, so the total can exceed what CollectComponentsOfClassId
    // gathers.
    for (const ComponentPair& pair : components)
        count += InRange(pair.classIndex, *range) ? 1 : 0;
    return count;
}

Component* Entity::GetComponentByClassId(int32_t classId, void* scriptClass) const
{
    if (classId != ScriptBehaviourClassId) {
        const TypeRecord* record = TypeRegistry::FindByPersistentID(classId);
        return record != nullptr ? QueryComponentByTypeRange(*record) : nullptr;
    }
    // Script behaviours are told apart by their script class, not by native class index, so this
    // branch needs scriptClass and the subclass callback; without either, nothing is found.
    const ScriptClassSlots& slots = GetScriptClassSlots();
    if (scriptClass == nullptr || slots.IsSubclassOf == nullptr)
        return nullptr;
    for (const ComponentPair& pair : components) {
        if (pair.component == nullptr || !IsScriptBehaviourClassIndex(static_cast<uint32_t>(pair.classIndex)))
            continue;
        void* componentClass = ScriptClassOfObject(*pair.component);
        if (componentClass != nullptr &&
            (componentClass == scriptClass || slots.IsSubclassOf(componentClass, scriptClass)))
            return pair.component;
    }
    return nullptr;
}

void Entity::CollectComponentsOfClassId(int32_t classId, DynamicArray<Component*>& out) const
{
    const ClassRange* range = TypeRegistry::RangeOfId(classId);
    if (range == nullptr)
        return;
    for (const ComponentPair& pair : components) {
        // Appends to out without clearing it, so results of several calls can be gathered.
        if (pair.component != nullptr && InRange(pair.classIndex, *range))
            out.PushBack(pair.component);
    }
}

// ---- Repair after reading -----------------------------------------------------------------

void Entity::CheckConsistency()
{
    // Duplicates: the later pair of two with one instance id (null counts as 0) goes.
    for (uint32_t first = 0; first < components.Size(); ++first) {
        const int32_t id = InstanceIdOrZero(components[first].component);
        for (uint32_t later = first + 1; later < components.Size();) {
            const Component* duplicate = components[later].component;
            if (InstanceIdOrZero(duplicate) != id) {
                ++later;
                continue;
            }
            ReportError(FormatString("The %s '%s' lists its component %s twice; the second entry is dropped",
                                     GetClassName(), GetName(), ClassNameOrNull(duplicate))
                            .c_str());
            // The next pair slides into this position, so later does not advance. With ids 7, 9,
            // 7, 7 both trailing 7s go in turn, leaving 7, 9.
            ErasePair(later);
        }
    }

    // Components that are neither in memory nor loadable.
    for (uint32_t index = 0; index < components.Size();) {
        const Component* component = components[index].component;
        if (IsObjectAvailable(InstanceIdOrZero(component))) {
            ++index;
            continue;
        }
        ReportError(FormatString("The entity '%s' lists a component (instance id %d) that is not available; the entry "
                                 "is dropped",
                                 GetName(), InstanceIdOrZero(component))
                        .c_str());
        ErasePair(index);
    }

    // Refreshes the stored class indices, which the type queries trust, from the components
    // themselves. A null pair keeps its stored index, which the next pass uses to name the class
    // in its report.
    for (ComponentPair& pair : components) {
        if (pair.component != nullptr)
            pair.classIndex = static_cast<int32_t>(pair.component->GetClassIndex());
    }

    // Ownership.
    for (uint32_t index = 0; index < components.Size();) {
        Component* component = components[index].component;
        if (component == nullptr) {
            const TypeRecord* record = TypeRegistry::RecordByIndex(static_cast<uint32_t>(components[index].classIndex));
            ReportError(FormatString("The entity '%s' lists a null component of class %s; the entry is dropped",
                                     GetName(), record != nullptr && record->name != nullptr ? record->name : "")
                            .c_str());
            ErasePair(index);
        } else if (component->entity == this) {
            ++index;
        } else if (component->entity == nullptr) {
            ReportError(FormatString("The component %s of entity '%s' had no entity; it is attached to it",
                                     component->GetClassName(), GetName())
                            .c_str());
            // A component without an entity is adopted, whereas one owned by another entity stays
            // with its owner and only the pair here is dropped.
            component->entity = this;
            ++index;
        } else {
            ReportError(FormatString("The entity '%s' lists a component %s that belongs to the entity '%s'; the entry "
                                     "is dropped",
                                     GetName(), component->GetClassName(), component->entity->GetName())
                            .c_str());
            component->SetHandlingFlags(ForeignComponentHandlingFlags);
            ErasePair(index);
        }
    }
    // Checked last, on the repaired list, since the passes above may have dropped a Transform. A
    // failure is only reported here, worded by whether the entity is persistent.
    if (EnsureSingleTransform(false, false))
        return;
    if (IsPersistent())
        ReportError(FormatString("The stored entity '%s' does not have exactly one Transform", GetName()).c_str());
    else
        ReportError(FormatString("The entity '%s' made at run time does not have exactly one Transform", GetName())
                        .c_str());
}
