/*
 * Routes messages to the handlers that the message table holds for a receiver's class, selected by
 * the descriptor's id. An entity send walks the component list and dispatches to each listening
 * class; a component send forwards to its entity, and the broadcast runs the entity send for each
 * active entity. Before sending, a caller can also ask whether an entity would take a message, or
 * which payloads its handlers ignore.
 */
#include "objects/message_sending.h"

#include "core/containers/dynamic_array.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/message_table.h"
#include "objects/object_queries.h"

void Entity::SendMessage(const MessageDescriptor& descriptor, MessageData* data)
{
    // One multiplication per send (the row) and one bit test per component. Only a handler
    // can change the list during a send (main thread), so the count and the storage are read
    // again after each handler rather than at every step.
    const MessageTable& table = MessageTable::Get();
    const int32_t messageId = descriptor.id;
    const MessageTable::Row row = table.RowOf(messageId);
    const ComponentPair* pairs = components.Data();
    uint32_t count = components.Size();
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t classIndex = static_cast<uint32_t>(pairs[index].classIndex);
        if (!row.Listens(classIndex))
            continue;
        table.Dispatch(pairs[index].component, classIndex, messageId, data);
        // The handler may have moved or shrunk the storage; rereading both keeps index within the
        // current list.
        pairs = components.Data();
        count = components.Size();
    }
}

bool Entity::WillHandleMessage(const MessageDescriptor& descriptor)
{
    const MessageTable& table = MessageTable::Get();
    for (uint32_t index = 0; index < components.Size(); ++index) {
        const ComponentPair pair = components[index];
        const uint32_t classIndex = static_cast<uint32_t>(pair.classIndex);
        // The class test comes first; CanHandle then asks about this particular component, which
        // may still decline.
        if (table.HasHandler(classIndex, descriptor.id) && table.CanHandle(pair.component, classIndex, descriptor.id))
            return true;
    }
    return false;
}

// Yields a predicate only when all components with a handler share it: P and P give P, while P and
// Q give null. Null also results when no component has a handler.
MessagePayloadIgnored Entity::SharedIgnoredPayloads(const MessageDescriptor& descriptor) const
{
    const MessageTable& table = MessageTable::Get();
    MessagePayloadIgnored shared = nullptr;
    for (const ComponentPair& pair : components) {
        const ClassMessageHandlers* handlers = table.HandlersOfClass(static_cast<uint32_t>(pair.classIndex));
        if (handlers == nullptr)
            continue;
        if (handlers->HandlerAt(descriptor.id) == nullptr) {
            // A default handler has no predicate to compare, so its presence rules out a shared
            // answer, whatever the descriptor's flags.
            if (handlers->DefaultHandler() != nullptr)
                return nullptr;
            continue;
        }
        const MessagePayloadIgnored ignored = handlers->IgnoredPayloadsAt(descriptor.id);
        if (ignored == nullptr || (shared != nullptr && shared != ignored))
            return nullptr;
        shared = ignored;
    }
    return shared;
}

void Component::SendMessage(const MessageDescriptor& descriptor, MessageData* data)
{
    if (entity != nullptr)
        entity->SendMessage(descriptor, data);
}

void DeliverMessageToObject(NativeObject* object, const MessageDescriptor& descriptor, MessageData* data)
{
    if (object == nullptr)
        return;
    const MessageTable& table = MessageTable::Get();
    const uint32_t classIndex = object->GetClassIndex();
    if (table.HasHandler(classIndex, descriptor.id))
        table.Dispatch(object, classIndex, descriptor.id, data);
}

// Receivers are handed the address of the same local data, so a handler's change to it reaches
// later entities.
void SendMessageToAllEntities(MessageDescriptor descriptor, MessageData data)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr)
        return;
    DynamicArray<int32_t> ids(LabelTempThread);
    FindObjectIdsOfType(Entity::typeRecord, ids, false);
    for (const int32_t id : ids) {
        NativeObject* object = map->Find(id);
        if (object == nullptr)
            continue;
        Entity* entity = static_cast<Entity*>(object);
        // Activity is tested at the entity's turn, so one deactivated by an earlier handler is
        // passed over.
        if (entity->IsActive())
            entity->SendMessage(descriptor, &data);
    }
}
