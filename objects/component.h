#pragma once
// Component (persistent id 2, base ContentObject): the base of everything an entity shows or
// does. A component is attached (its `entity` set and its entity listing it) or detached
// (`entity` null, listed nowhere); Entity's component-list operations keep both sides in
// step, and only they set `entity`.
//
// Its name is its entity's: reading it without an entity gives the class name, setting it
// without one does nothing. Messages sent through a component go to its whole entity.
//
// Serialized form: unless the transfer's option bit 0x4000 is set (copies between objects
// leave the owner out), `entity`, an object reference to the owning entity with meta flags
// 65, listed once in Component::Fields (core/transfer/field_list.h). The stream reads and
// the read by name resolve it; a reference to an object that is not an Entity reads as null.
// Main thread.

#include <cstdint>

#include "core/transfer/field_list.h"
#include "objects/content_object.h"
#include "objects/message_descriptor.h"

class Entity;
class MarkingContext;

// Why a component stops being active with its entity.
enum class DeactivateMode : int32_t {
    EntityDeactivated = 0,
    ComponentRemoved = 1,
    EntityDestroyed = 2,
};

class Component : public ContentObject {
public:
    static constexpr int32_t PersistentId = 2;
    static constexpr const char* EntityFieldName = "entity";
    static constexpr const char* EntityReferenceType = "ObjectRef<Entity>";
    static constexpr uint32_t EntityFieldMetaFlags = 65;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Component(MemoryLabel label, CreateMode mode) : ContentObject(label, mode) {}

    Entity* GetEntity() const { return entity; }
    // The entity's name; the class name while detached.
    const char* GetName() const override;
    // The entity's SetName; nothing while detached.
    void SetName(const char* text) override;
    // The component's index in its entity's list, 0 while detached. An entity that does not
    // list its component is reported and the component is added to it again.
    int32_t GetIndexInEntity();
    // Entity::SendMessage on the owning entity; nothing while detached.
    void SendMessage(const MessageDescriptor& descriptor, MessageData* data);
    // Hands the owning entity's instance id (0 while detached) to the collection's mark
    // operation.
    void MarkReferences(MarkingContext& context) const;

    // ---- Virtual operations of components -------------------------------------------------
    // Bits this component adds to its entity's componentFlags.
    virtual uint32_t GetEntityFlags() const { return 0; }
    // Called on every component when its entity's componentFlags changed.
    virtual void OnEntityFlagsChanged(uint32_t flags) { (void)flags; }
    // The entity starts being destroyed, or the component is about to be removed and destroyed.
    virtual void WillBeDestroyed() {}
    // The component stops being active with its entity.
    virtual void Deactivate(DeactivateMode mode) { (void)mode; }

    // ---- Stored fields ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        if (!visitor.HasOption(FieldList::CopyingBetweenObjects))
            visitor.Ref(EntityFieldName, EntityReferenceType, entity, EntityFieldMetaFlags);
    }

private:
    friend class Entity;

    Entity* entity = nullptr;
};
