#pragma once
// Sending messages beyond one entity: to one object directly, and to every active entity.
// The sends to an entity and through a component are Entity::SendMessage and
// Component::SendMessage (objects/entity.h, objects/component.h). No send checks whether a
// component is enabled: engine handlers decide that themselves, and for scripts
// MessageFlag::EnabledOnly does. Main thread; nothing is delivered before
// MessageTable::BuildMatrix.

#include "objects/message_descriptor.h"

class NativeObject;

// Delivers to one object not addressed through its entity (a mesh tells the objects that
// use it): the handler of the object's class, when the class listens.
void DeliverMessageToObject(NativeObject* object, const MessageDescriptor& descriptor, MessageData* data);

// The application-wide events: Entity::SendMessage to every live entity that is active,
// taken from the instance ids collected at the start, each looked up again when its turn
// comes, so that an entity destroyed by an earlier handler is skipped.
void SendMessageToAllEntities(MessageDescriptor descriptor, MessageData data);
