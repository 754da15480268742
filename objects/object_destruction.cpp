/*
 * Destroys objects on request once the rules for their kind allow it. DestroyObjectChecked sorts
 * them: an entity passes EntityRefusesDestruction and goes to DestroyEntityHierarchy, a component
 * goes to DestroyComponentChecked, which asks CanRemoveComponent unless forced, and other objects
 * are destroyed at once. A hierarchy is walked twice, first to mark and count it, then to fill
 * batches for the deletion thread. Both walks turn back at an entity whose activation is changing.
 * Refusals are reported and leave the object as it was.
 */
#include "objects/object_destruction.h"

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/component.h"
#include "objects/component_adding.h"
#include "objects/component_requirements.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/object_deletion_thread.h"
#include "objects/object_store_slots.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/script_class_slots.h"
#include "objects/transform/transform.h"

namespace {

constexpr int32_t TransformClassId = 4;
constexpr int32_t AssetArchiveClassId = 142;
constexpr uint32_t ChangingActivation =
    Entity::Activating | Entity::ActivatingComponents | Entity::Deactivating | Entity::DeactivatingComponents;
// Leaves out the two component flags: a parent that is only activating or deactivating its
// components does not keep a child from being destroyed.
constexpr uint32_t WalkingActivation = Entity::Activating | Entity::Deactivating;
constexpr const char* BeingDestroyedText = "The object is already being destroyed";

int32_t ClassIdOf(const NativeObject& object) { return object.GetTypeRecord()->persistentId; }

void Refuse(const CoreString& text, int32_t context) { ReportAt(text.c_str(), ReportMode::Error, context); }

bool InCallbacks() { return GetCallbackGuardFlags() == CallbackGuardPhysicsCallbacks; }

// Whether a component besides x and y satisfies the type. CanRemoveComponent passes the component
// to be removed as x and the one that requires the type as y, so neither can count as the
// substitute.
bool OtherComponentMatches(const Entity& entity, const Component* x, const Component* y, void* type)
{
    for (uint32_t index = 0; index < entity.GetComponentCount(); ++index) {
        const Component* other = entity.GetComponentAtIndex(index);
        if (other != nullptr && other != x && other != y && ScriptClassMatches(ScriptClassOfComponent(*other), type))
            return true;
    }
    return false;
}

// Compares pointers and never reads through object, so it can be asked about a component that a
// callback may already have destroyed. Without a map the answer is false.
bool StillNames(int32_t instanceId, const NativeObject* object)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr && map->Find(instanceId) == object;
}

// ---- Hierarchy walks ---------------------------------------------------------------------------

template <class Visit>
void ForEachChildEntity(const Entity& entity, Visit visit)
{
    const Transform* transform = entity.GetTransform();
    if (transform == nullptr)
        return;
    // The count is read again each round, and the walk goes by index: a visitor that took a child
    // out of the list could make it step over the next one.
    for (uint32_t index = 0; index < transform->GetChildCount(); ++index) {
        const Transform* child = transform->GetChild(index);
        if (child != nullptr && child->GetEntity() != nullptr)
            visit(*child->GetEntity());
    }
}

void ReportChangingActivation(const Entity& entity)
{
    Refuse(FormatString("The entity '%s' is not destroyed: its activation is changing", entity.GetName()),
           entity.GetInstanceId());
}

// Parents before their children.
void PrepareForDestruction(Entity& entity, uint32_t& total)
{
    // Turning back here leaves out the whole subtree below as well: it is neither marked nor
    // counted. QueueForDestruction makes the same test.
    if ((entity.GetActivationState() & ChangingActivation) != 0) {
        ReportChangingActivation(entity);
        return;
    }
    // The hook runs before the mark is set, so it sees each entity before this walk has marked it.
    if (GetObjectHooks().entityWillBeDestroyed != nullptr)
        GetObjectHooks().entityWillBeDestroyed(&entity);
    entity.MarkBeingDestroyed();
    // An entity with 3 components adds 4; with two children of 2 components each the total becomes
    // 4 + 3 + 3 = 10. Null component slots are counted too but not queued, so the total serves to
    // size the batch and is not an exact count.
    total += entity.GetComponentCount() + 1;
    ForEachChildEntity(entity, [&total](Entity& child) { PrepareForDestruction(child, total); });
}

void AppendToBatch(DeletionBatch& batch, NativeObject& object)
{
    if ((object.GetHandlingFlags() & NativeObject::HandlingDestructionRefused) != 0) {
        // A component cannot outlive its entity: the object goes with its hierarchy even
        // though its class refuses a destruction of its own.
        Refuse(FormatString("The object '%s' refuses destruction but is destroyed with its entity's hierarchy",
                            object.GetName()),
               object.GetInstanceId());
    }
    // The store is told before the object is queued, while its instance id can still be read here.
    if (object.IsPersistent()) {
        const auto forget = GetObjectStoreSlots().ForgetInstanceId;
        if (forget != nullptr)
            forget(object.GetInstanceId(), ForgetMode::DropFromFile);
    }
    // Testing before the append guarantees a free slot. A hierarchy too large for one batch leaves
    // in several, in walk order; how many objects remain is not known here, so each further batch
    // is reserved at full size. The last one is submitted by DestroyEntityHierarchy.
    if (batch.IsFull()) {
        ObjectDeletionThread::SubmitBatch(batch);
        ObjectDeletionThread::ReserveBatch(batch, DeletionBatch::MaxSlots);
    }
    batch.Append(&object);
}

// Children before their parents; each entity's components before the entity.
void QueueForDestruction(Entity& entity, DeletionBatch& batch)
{
    if ((entity.GetActivationState() & ChangingActivation) != 0) {
        ReportChangingActivation(entity);
        return;
    }
    // The child walk reads this entity's Transform, which the loop below queues. Were the
    // components queued first, a full batch could hand the Transform to the deletion thread while
    // its children are still being read. For a root R with Transform T and a child C the order is
    // C's components, C, T, R.
    ForEachChildEntity(entity, [&batch](Entity& child) { QueueForDestruction(child, batch); });
    for (uint32_t index = 0; index < entity.GetComponentCount(); ++index) {
        if (Component* component = entity.GetComponentAtIndex(index))
            AppendToBatch(batch, *component);
    }
    AppendToBatch(batch, entity);
}

// Reports the reason itself, so the caller only has to stop on true. The tests run in order and
// the first that applies gives the text: an entity both marked and changing is reported as already
// being destroyed.
bool EntityRefusesDestruction(const Entity& entity)
{
    if (InCallbacks()) {
        Refuse(FormatString("The entity '%s' cannot be destroyed from inside physics, particle or animation callbacks",
                            entity.GetName()),
               entity.GetInstanceId());
        return true;
    }
    if ((entity.GetActivationState() & Entity::BeingDestroyed) != 0) {
        Refuse(BeingDestroyedText, 0);
        return true;
    }
    if ((entity.GetActivationState() & ChangingActivation) != 0) {
        ReportChangingActivation(entity);
        return true;
    }
    // Only the direct parent is tested. An entity without a Transform, or at the top of its
    // hierarchy, has no parent entity and passes.
    const Transform* transform = entity.GetTransform();
    const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    const Entity* parentEntity = parent != nullptr ? parent->GetEntity() : nullptr;
    if (parentEntity != nullptr && (parentEntity->GetActivationState() & WalkingActivation) != 0) {
        Refuse(FormatString("The entity '%s' cannot be destroyed while its parent's activation is changing",
                            entity.GetName()),
               entity.GetInstanceId());
        return true;
    }
    return false;
}

// Force skips the CanRemoveComponent test alone; the callback, activation and Transform refusals
// hold either way. The component is deactivated, told of its end, taken off its entity's list and
// then destroyed, in that order.
void DestroyComponentChecked(Component* component, bool force)
{
    const ScriptBehaviourObjectSlots& behaviours = GetScriptBehaviourObjectSlots();
    if (IsScriptBehaviourClassIndex(component->GetClassIndex()) && behaviours.IsBehaviourBeingDestroyed != nullptr &&
        behaviours.IsBehaviourBeingDestroyed(component)) {
        Refuse(BeingDestroyedText, 0);
        return;
    }
    Entity* entity = component->GetEntity();
    // Without an entity there is no component list, activation state or requirement to respect, so
    // the component goes at once, even inside callbacks.
    if (entity == nullptr) {
        component->WillBeDestroyed();
        NativeObject::Destroy(component);
        return;
    }
    if (InCallbacks()) {
        Refuse(FormatString("The component %s cannot be destroyed from inside physics, particle or animation callbacks",
                            component->GetClassName()),
               component->GetInstanceId());
        return;
    }
    if ((entity->GetActivationState() & Entity::BeingDestroyed) != 0) {
        Refuse(BeingDestroyedText, 0);
        return;
    }
    if ((entity->GetActivationState() & ChangingActivation) != 0) {
        Refuse(FormatString("The component %s is not destroyed: the activation of '%s' is changing",
                            component->GetClassName(), entity->GetName()),
               entity->GetInstanceId());
        return;
    }
    // The -1 means that no other class takes the component's place. CanRemoveComponent gives no
    // text when the entity does not list the component, and that refusal stays silent.
    if (!force) {
        CoreString text;
        if (!CanRemoveComponent(component, -1, &text)) {
            if (!text.empty())
                Refuse(text, component->GetInstanceId());
            return;
        }
    }
    // Reached by a forced call too. Without force, a component of class id 4 has already been
    // refused above with CanRemoveComponent's own text.
    if (IsTransformClassId(ClassIdOf(*component))) {
        Refuse(FormatString("The %s of '%s' cannot be destroyed; destroy the entity instead of its %s",
                            component->GetClassName(), entity->GetName(), component->GetClassName()),
               component->GetInstanceId());
        return;
    }
    // Read now because the calls below may destroy the component, after which its id could no
    // longer be read from it.
    const int32_t instanceId = component->GetInstanceId();
    if (entity->IsActive())
        component->Deactivate(DeactivateMode::ComponentRemoved);
    // Tested after Deactivate and again after WillBeDestroyed, since either may run code that
    // destroys the component. Once the id no longer leads to this pointer, going on would touch or
    // destroy a dead object.
    if (StillNames(instanceId, component))
        component->WillBeDestroyed();
    if (!StillNames(instanceId, component))
        return;
    // Looked up only after the callbacks, which may have changed the list and shifted the index. A
    // component that is not listed is reported but still destroyed.
    const int32_t index = entity->GetComponentIndex(component);
    if (index < 0)
        ReportAt("The component to destroy is not listed by its entity", ReportMode::Error);
    else
        entity->RemoveComponentAtIndex(static_cast<uint32_t>(index));
    NativeObject::Destroy(component);
}

}  // namespace

bool CanRemoveComponent(const Component* component, int32_t replacementClassId, CoreString* error)
{
    const Entity* entity = component != nullptr ? component->GetEntity() : nullptr;
    // Returns without touching error, so a caller that wants to tell this case apart must pass in
    // an empty string.
    if (entity == nullptr || entity->GetComponentIndex(component) < 0)
        return false;
    const int32_t classId = ClassIdOf(*component);
    if (classId == TransformClassId) {
        if (error != nullptr)
            *error = FormatString("The Transform of '%s' cannot be removed", entity->GetName());
        return false;
    }
    const ScriptBridgeObjectSlots& bridge = GetScriptBridgeObjectSlots();
    const TypeRecord* replacement = TypeRegistry::FindByPersistentID(replacementClassId);
    void* replacementScriptClass = replacement != nullptr && bridge.ScriptClassOfNativeClass != nullptr
                                       ? bridge.ScriptClassOfNativeClass(replacement)
                                       : nullptr;
    void* ownScriptClass = ScriptClassOfComponent(*component);
    const bool isScript = IsScriptBehaviourClassIndex(component->GetClassIndex());
    CoreString needers;
    // Counts the component itself as well: 1 means it is the only one of its kind, 2 or more that
    // another stays behind.
    int32_t sameKind = 0;
    auto addNeeder = [&needers](const CoreString& name) {
        if (!needers.empty())
            needers += ", ";
        needers += name;
    };
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        const Component* other = entity->GetComponentAtIndex(index);
        if (other == nullptr)
            continue;
        const int32_t otherId = ClassIdOf(*other);
        // Native requirements are matched by exact class id, and the replacement class does not
        // satisfy them; it counts only for the script requirements below.
        for (const int32_t required : GetRequiredClasses(otherId)) {
            if (required == classId)
                addNeeder(CoreString(other->GetClassName()));
        }
        if (IsScriptBehaviourClassIndex(other->GetClassIndex())) {
            void* otherScriptClass = ScriptClassOfComponent(*other);
            const auto requiredTypes = GetScriptBehaviourObjectSlots().RequiredTypes;
            if (requiredTypes != nullptr && otherScriptClass != nullptr) {
                DynamicArray<void*> types(LabelTempThread);
                requiredTypes(otherScriptClass, types);
                for (void* type : types) {
                    // A type makes the other component a needer only if this component satisfies
                    // it, the replacement would not, and no third component does. If A requires T
                    // and both B and C satisfy T, removing B passes because C remains.
                    if (!ScriptClassMatches(ownScriptClass, type) || ScriptClassMatches(replacementScriptClass, type) ||
                        OtherComponentMatches(*entity, component, other, type))
                        continue;
                    addNeeder(CoreString(ScriptClassNameOrDefault(otherScriptClass)) + " (Script)");
                }
            }
            // Scripts are of one kind when their script classes are equal, other components when
            // their class ids are.
            if (isScript && otherScriptClass == ownScriptClass)
                ++sameKind;
        } else if (!isScript && otherId == classId) {
            ++sameKind;
        }
    }
    // Needers alone do not refuse: with needers "A, B" and sameKind 2 the removal is allowed, with
    // sameKind 1 it is not.
    if (!needers.empty() && sameKind <= 1) {
        if (error != nullptr) {
            const CoreString name = isScript ? CoreString(ScriptClassNameOrDefault(ownScriptClass)) + " (Script)"
                                             : CoreString(component->GetClassName());
            *error = FormatString("Cannot remove %s: %s depends on it", name.c_str(), needers.c_str());
        }
        return false;
    }
    if (error != nullptr)
        error->clear();
    return true;
}

void DestroyObjectChecked(NativeObject* object, bool force)
{
    if (object == nullptr)
        return;
    // Tested before the kinds are told apart, so it holds for entities and components too, and
    // force does not lift it.
    if ((object->GetHandlingFlags() & NativeObject::HandlingDestructionRefused) != 0) {
        Refuse(FormatString("Destroying the %s '%s' is not allowed", object->GetClassName(), object->GetName()),
               object->GetInstanceId());
        return;
    }
    // Force has no effect on an entity, as its refusals are tested in any case.
    if (object->IsDerivedFrom(Entity::typeRecord)) {
        Entity* entity = static_cast<Entity*>(object);
        if (!EntityRefusesDestruction(*entity))
            DestroyEntityHierarchy(entity);
        return;
    }
    if (object->IsDerivedFrom(Component::typeRecord)) {
        DestroyComponentChecked(static_cast<Component*>(object), force);
        return;
    }
    if (ClassIdOf(*object) == AssetArchiveClassId) {
        Refuse(FormatString("The asset archive '%s' cannot be destroyed; unload it instead", object->GetName()),
               object->GetInstanceId());
        return;
    }
    NativeObject::Destroy(object);
}

// Makes none of the tests of EntityRefusesDestruction; DestroyObjectChecked runs them first.
// Deactivation comes before the marking walk, which turns back at entities whose activation is
// still changing.
void DestroyEntityHierarchy(Entity* entity)
{
    if (entity == nullptr)
        return;
    entity->Deactivate(DeactivateMode::EntityDestroyed);
    uint32_t total = 0;
    PrepareForDestruction(*entity, total);
    if (Transform* transform = entity->GetTransform())
        Transform::DetachFromParent(transform, true);
    // Each entity the first walk accepts adds at least 1, so 0 means that it turned back at the
    // root and nothing is to be queued.
    if (total == 0)
        return;
    DeletionBatch batch;
    ObjectDeletionThread::ReserveBatch(batch, total);
    QueueForDestruction(*entity, batch);
    ObjectDeletionThread::SubmitBatch(batch);
}
