#pragma once
// Entity (persistent id 1, base ContentObject): a named node of the scene that does nothing
// by itself; what it shows or does comes from its components.
//
// What it owns: the ordered component list of {class index, component} pairs (storage
// under the entity's own label), so that finding the first component of a class or of a
// derived class is a scan over small integers without touching the components; the layer
// (0 to 31), the 16-bit tag (0 untagged), the name, its own active flag with the cached
// answer of IsActive, the activation state bits and the OR of its components' entity flags.
// The pair's class index is always the component's current class index. The entity does
// not own its components: destroying an entity leaves them (their destruction comes first).
//
// Active entities sit in one of the two ActiveEntityLists (objects/entity_activation.h),
// the tagged or the untagged one, through `activeLink`.
//
// Serialized form (class version 5): unless option bit 0x4000 is set, `components` (the
// component references only, meta flags 65; class indices are recomputed), then `layer`,
// `name` (string, aligned), `tag` (16-bit) and `isActiveSelf` (one byte, aligned). Versions
// up to 4, read by name only, stored the list as {class id, reference} pairs; up to 3 a
// persistent entity reads as active-self. The fields are listed once in Entity::Fields (the
// field-list protocol of core/transfer/field_list.h).
//
// Threads: main thread only. Operations on an entity report their errors with mode 1 and
// the entity's instance id as context.

#include <cstdint>
#include <initializer_list>

#include "core/base/list_node.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/interned_string.h"
#include "core/transfer/field_list.h"
#include "objects/component.h"
#include "objects/content_object.h"
#include "objects/message_descriptor.h"

class Entity;
class LoadQueue;
class MarkingContext;
class Transform;

// One element of the component list. Only the reference is stored; the class index is
// recomputed after every read (AfterRead). A reference to an object that is not a Component
// reads as null, which CheckConsistency then drops.
struct ComponentPair {
    static constexpr const char* TypeName = "ComponentPair";
    static constexpr uint32_t MinimumStreamSize = FieldList::ReferenceStreamSize;

    int32_t classIndex;
    Component* component;

    template <class Visitor>
    void Fields(Visitor& visitor);
    void AfterRead()
    {
        classIndex = static_cast<int32_t>(component != nullptr ? component->GetClassIndex()
                                                               : NativeObject::UnsetObjectClassIndex);
    }
};

// The link of an entity in an active-entity list: the node, then the entity itself.
struct ActiveEntityLink {
    ListNode node;
    Entity* entity;
};

// Moves from's place under its parent (or its scene list as a root) and its children over to
// to, and rebuilds to's tree; with copyPose to takes from's local pose, without messages.
void ReplaceTransform(Transform* from, Transform* to, bool copyPose);

// The transform of an entity, or of a component's entity; null for anything else.
Transform* GetTransformOfObject(const NativeObject* object);

class Entity : public ContentObject {
public:
    static constexpr int32_t PersistentId = 1;
    static constexpr int32_t ClassVersion = 5;
    static constexpr int32_t LayerCount = 32;
    static constexpr uint8_t ActiveCacheUnknown = 255;

    // activationState bits.
    static constexpr uint32_t Activating = 1;  // walking the hierarchy
    static constexpr uint32_t ActivatingComponents = 2;
    static constexpr uint32_t Deactivating = 4;  // walking the hierarchy
    static constexpr uint32_t DeactivatingComponents = 8;
    static constexpr uint32_t BeingDestroyed = 16;

    // Serialized field and type names.
    static constexpr const char* ComponentsFieldName = "components";
    static constexpr const char* ComponentFieldName = "component";
    static constexpr const char* ComponentPairType = ComponentPair::TypeName;
    static constexpr const char* ComponentReferenceType = "ObjectRef<Component>";
    static constexpr const char* LayerFieldName = "layer";
    static constexpr const char* NameFieldName = "name";
    static constexpr const char* TagFieldName = "tag";
    static constexpr const char* IsActiveSelfFieldName = "isActiveSelf";
    static constexpr uint32_t ComponentsFieldMetaFlags = 65;
    static constexpr const char* ComponentListWhat = "the component list of an entity";
    // By name, versions up to 4 stored the component list as {first: class id, second:
    // reference} pairs (the ids are dropped); up to 3 a persistent entity was stored inactive.
    static constexpr int32_t LastPairListVersion = 4;
    static constexpr int32_t LastInactivePersistentVersion = 3;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Entity(MemoryLabel label, CreateMode mode);

    // ---- Properties ---------------------------------------------------------------------
    const char* GetName() const override { return name.Data(); }
    // The text under the entity's label, then the entity-changed hook.
    void SetName(const char* text) override;
    // Layer 0 and tag 0.
    void Reset() override;
    // A layer of 32 or more (unsigned) is reported and changes nothing; otherwise stored, and
    // LayerOrTagChangedMessage is sent with empty data.
    void SetLayer(int32_t value);
    // Stores the tag, refreshes the active-list membership, then LayerOrTagChangedMessage.
    void SetTag(uint16_t value);
    // The 7-bit value on the entity and on every component, in list order.
    void SetHandlingFlags(uint32_t flags) override;
    // Layer, tag, own active flag and name (the interned text shared); the cache is unknown.
    void CopySettingsFrom(const Entity& source);
    // AfterRead (read from a file) forgets the cached activity; then the component flags and the
    // active-list membership are refreshed, and the entity-changed hook runs.
    void OnLoaded(LoadMode mode) override;

    int32_t GetLayer() const { return layer; }
    uint16_t GetTag() const { return tag; }
    bool IsActiveSelf() const { return isActiveSelf != 0; }
    uint8_t GetActiveCache() const { return activeCache; }
    uint32_t GetActivationState() const { return activationState; }
    uint32_t GetComponentFlags() const { return componentFlags; }
    const InternedString& GetInternedName() const { return name; }

    // ---- Activity (objects/entity_activation.cpp) ----------------------------------------
    // Cached: own flag set and not persistent (and, with a parent, the parent active).
    bool IsActive();
    // The own flag (and the parent's), neither cache nor persistence consulted.
    bool IsActiveUncached() const;
    // Unlinks activeLink, and appends it to the tagged or untagged list when active.
    void UpdateActiveListLink();
    bool IsInActiveList() const { return activeLink.node.IsInList(); }

    // true: Activate; false: Deactivate (entity deactivated).
    void SetActive(bool value);
    // Nothing when already active; an entity being destroyed is reported and left alone;
    // otherwise the own flag is set and an activation pass runs from the entity.
    void Activate();
    // Clears the own flag; an activation pass runs only when the entity was active.
    // Activate, Deactivate and SetActiveRecursively on an entity whose own change is running
    // (asked from a component callback of it) are reported and change nothing.
    void Deactivate(DeactivateMode mode);
    // The own flag on the entity and everything below its transform (children first), then
    // one activation pass from the entity.
    void SetActiveRecursively(bool value);
    // After a parent change: an activation pass, unless nobody has asked about the entity yet.
    void RefreshActivation();
    // One step of an activation pass: the entity's state is computed anew, its children are
    // handled first, and when the state changed its components are queued (activating) or
    // deactivated with mode, and its active-list link follows. An entity with a change already
    // running is reported and keeps its state, with its subtree, for this pass.
    static void ActivateRecursive(Entity* entity, DeactivateMode mode, LoadQueue& queue);

    // ---- Component list -----------------------------------------------------------------
    uint32_t GetComponentCount() const { return components.Size(); }
    Component* GetComponentAtIndex(uint32_t index) const { return components[index].component; }
    const ComponentPair& GetComponentPair(uint32_t index) const { return components[index]; }
    // Appends the component, attaches it, gives it the entity's handling flags, refreshes the
    // component flags and calls its OnLoaded with Activated when the entity is active, else
    // InPlace.
    void AddComponentInternal(Component* component);
    // Appends the pair and attaches the component, nothing else (building entities from data).
    void AddComponentRaw(Component* component);
    // Erases the pair (the others keep their order), detaches the component, sends
    // ComponentRemovedMessage with it and refreshes the component flags. The component is
    // not destroyed. An index outside the list is reported and changes nothing.
    void RemoveComponentAtIndex(uint32_t index);
    // The index of the component in the list, or -1.
    int32_t GetComponentIndex(const Component* component) const;
    // componentFlags = the OR of the components' entity flags (0 while being destroyed);
    // when it changed, every component is told.
    void RefreshComponentFlags();
    // activationState = being destroyed, then WillBeDestroyed on every component in order.
    void MarkBeingDestroyed();
    // Hands the instance id of every listed component to the collection's mark operation.
    void MarkReferences(MarkingContext& context) const;

    // ---- Creation with components by name (objects/component_adding.cpp) ------------------
    // AddComponentByName for each name in order; each failure is reported (mode 1, no
    // context) and the later names are still tried.
    static void AddComponentsByName(Entity* entity, std::initializer_list<const char*> names);
    // A new active entity (Label50) with its name and the components of the names; null
    // when the entity cannot be made.
    static Entity* CreateWithComponents(const char* name, std::initializer_list<const char*> componentNames);
    // The same with the handling flags applied before Reset, activated only when asked.
    static Entity* CreateWithComponentsAndFlags(const char* name, bool activate, uint32_t handlingFlags,
                                                std::initializer_list<const char*> componentNames);

    // ---- Component rules (objects/component_requirements.cpp) -----------------------------
    // The first component, in list order, whose class derives from one of the class's
    // conflicts (tried in ascending order for each component), or null.
    Component* FindConflictingComponent(int32_t classId) const;

    // ---- Queries (in list order) ------------------------------------------------------------
    // The first component whose class lies in the record's range, or null.
    Component* QueryComponentByTypeRange(const TypeRecord& record) const;
    // The first component whose class is exactly the record's, or null.
    Component* GetComponentExact(const TypeRecord& record) const;
    // The first component derived from Transform, or null.
    Transform* GetTransform() const;
    // The number of components derived from the class of the id; 0 for an unknown id.
    int32_t CountComponentsDerivedFrom(int32_t classId) const;
    // For any id but the script behaviours' (114): the first component derived from the id's
    // class (null for an unknown id). For 114: the first script behaviour whose script class
    // is scriptClass or derives from it; null without a script class or a script bridge.
    Component* GetComponentByClassId(int32_t classId, void* scriptClass) const;
    // Appends every component derived from the class of the id.
    void CollectComponentsOfClassId(int32_t classId, DynamicArray<Component*>& out) const;

    // ---- Queries over the transform tree (objects/entity_hierarchy.cpp) --------------------
    // CollectComponentsOfClassId on the entity, then depth first on the entities below its
    // transform; an entity without a transform ends the descent.
    void CollectComponentsOfClassIdInHierarchy(int32_t classId, DynamicArray<Component*>& out) const;
    // The components derived from the record of every entity of the subtree that is active
    // (or all with includeInactive), the entity first, then its children in child order.
    void CollectComponentsInHierarchy(bool includeInactive, const TypeRecord& record, DynamicArray<Component*>& out);
    // The first component derived from the id's class (of exactly it) on the entity, then on
    // the entity of each ancestor transform up to the root; null for an unknown id.
    Component* GetComponentInParents(int32_t classId) const;
    Component* GetComponentInParentsExact(int32_t classId) const;
    // The names from the root down to the entity (of the component), joined by "/"; empty for
    // null and for anything that is neither an entity nor a component with an entity.
    static CoreString GetHierarchyPath(const NativeObject* object);
    // " (in the hierarchy at " + the path + ")", or empty when the path is.
    static CoreString GetHierarchyNote(const NativeObject* object);

    // ---- Repair after reading --------------------------------------------------------------
    // Drops duplicate, unavailable, foreign and null components (each reported), adopts
    // components without an entity (reported) and refreshes every pair's class index.
    // Last, EnsureSingleTransform (not preferring new, not forced); when the entity did not
    // have exactly one transform it is reported (one text for persistent entities, another
    // for those made at run time).
    void CheckConsistency();
    // Keeps one transform and moves it to index 0; true when there was exactly one. Each
    // further transform is merged into the kept one (ReplaceTransform) and destroyed; when
    // the classes differ the later one wins unless the kept one is an AnchoredTransform (224)
    // and preferNew is not set. A persistent entity is left as it is unless force is set.
    // Without any transform, one is reported, made and added.
    bool EnsureSingleTransform(bool preferNew, bool force);

    // ---- Messages (objects/message_sending.cpp) -------------------------------------------
    // Calls the handler of each component in list order whose class listens. The id is
    // read once; the count and the list are read again after every handler, so a component
    // added by a handler is reached later in the same send and a removal shifts the later
    // ones down by one place (the one moving into the current slot is passed over).
    void SendMessage(const MessageDescriptor& descriptor, MessageData* data);
    // True as soon as a component in list order listens and its class can handle the message.
    bool WillHandleMessage(const MessageDescriptor& descriptor);
    // The ignored-payload query that the handlers of the message on every component share,
    // counting a class's registered handler whether or not its matrix bit is set now; null
    // when a taker has none (a default handler has none), when two differ, or when no
    // component has a handler.
    MessagePayloadIgnored SharedIgnoredPayloads(const MessageDescriptor& descriptor) const;

    // ---- Stored fields ----------------------------------------------------------------------
    // A stored component count is checked against the bytes that remain before the list is
    // resized: a count that cannot fit is reported and fails the read with the list unchanged.
    template <class Visitor>
    void Fields(Visitor& visitor);
    // Version 3 and older: a persistent entity reads as active-self.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastInactivePersistentVersion) && IsPersistent())
            isActiveSelf = 1;
    }

    // Leaves the active list during unregistration (destructors may run on the deletion
    // thread, which must not touch the lists).
    void WillDestroy() override;

private:
    friend struct EntityTestAccess;

    void ErasePair(uint32_t index);
    void ReportError(const char* text) const;
    // The activation pass: a load queue (LabelTempThread), ActivateRecursive from this entity, then
    // OnLoaded (Activated) on every queued component in bucket order.
    void RunActivationPass(DeactivateMode mode);
    // Reports and answers true while a change runs on this entity: a request made from a
    // component callback of that change is refused before it touches the own flag.
    bool RefuseWhileChanging() const;
    void SetActiveSelfBelow(bool value);

    DynamicArray<ComponentPair> components;
    int32_t layer = 0;
    uint16_t tag = 0;
    uint8_t isActiveSelf = 0;
    uint8_t activeCache = ActiveCacheUnknown;
    uint32_t activationState = 0;
    uint32_t componentFlags = 0;
    InternedString name;
    ActiveEntityLink activeLink;
};

// ===== Field lists =====

template <class Visitor>
void ComponentPair::Fields(Visitor& visitor)
{
    visitor.Ref(Entity::ComponentFieldName, Entity::ComponentReferenceType, component);
}

// The stored form of a component list element up to version 4, read by name only.
struct StoredComponentPair {
    static constexpr const char* TypeName = TransferName::PairType;
    // The class id, then the reference.
    static constexpr uint32_t MinimumStreamSize = 4 + FieldList::ReferenceStreamSize;

    ComponentPair& pair;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref(TransferName::PairSecond, Entity::ComponentReferenceType, pair.component);
    }
    void AfterRead() { pair.AfterRead(); }
};

template <class Visitor>
void Entity::Fields(Visitor& visitor)
{
    visitor.Version(ClassVersion);
    if (!visitor.HasOption(FieldList::CopyingBetweenObjects)) {
        if (visitor.StoredVersionAtMost(LastPairListVersion))
            visitor.Sequence(ComponentsFieldName, FieldList::ElementsAs<StoredComponentPair>(components),
                             ComponentsFieldMetaFlags, ComponentListWhat);
        else
            visitor.Sequence(ComponentsFieldName, components, ComponentsFieldMetaFlags, ComponentListWhat);
    }
    visitor.Int32(LayerFieldName, layer);
    visitor.String(NameFieldName, name);
    visitor.UInt16(TagFieldName, tag);
    visitor.Bool(IsActiveSelfFieldName, isActiveSelf);
    visitor.Align();
}
