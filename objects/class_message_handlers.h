#pragma once
// ClassMessageHandlers: the message handlers of one class, indexed by message id, and its
// catch-all default handler. MessageTable keeps one per class index.
//
// `handlers`, `handlerParameterTypes` and `handlerIgnoredPayloads` always have the same
// length (storage under Label6); a null handler means none, a null parameter type that the
// handler accepts any payload, a null ignored-payload query that no payload is known to be
// ignored.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "objects/message_descriptor.h"

class ClassMessageHandlers {
public:
    ClassMessageHandlers() : handlers(Label6), handlerParameterTypes(Label6), handlerIgnoredPayloads(Label6) {}
    ClassMessageHandlers(ClassMessageHandlers&&) noexcept = default;
    ClassMessageHandlers& operator=(ClassMessageHandlers&&) noexcept = default;

    // Stores the handler, its expected payload type and the payloads it ignores at the id,
    // first growing the arrays to id + 1 entries (null fill) when the id is not below their
    // length.
    void SetHandler(int32_t messageId, MessageHandler handler, const TypeRecord* expectedType,
                    MessagePayloadIgnored ignored = nullptr);
    void SetDefaultHandler(MessageHandler handler, MessageCanHandleQuery canHandle);

    // Fills the gaps from a base class's entry: the arrays grow to the longer length; every id
    // without a handler of its own takes the base's handler, expected type and ignored
    // payloads; without a
    // default handler of its own, the entry takes the base's together with its query.
    void InheritFrom(const ClassMessageHandlers& base);

    // True with a handler for the descriptor's id; else, with a default handler and a
    // descriptor carrying MessageFlag::DefaultHandler, the default query's answer for an
    // all-zero payload; else false.
    bool CanHandle(NativeObject* receiver, const MessageDescriptor& descriptor) const;
    // The handler of the id when there is one, otherwise the default handler; nothing when
    // the entry has neither.
    void Dispatch(NativeObject* receiver, int32_t messageId, MessageData* data) const
    {
        if (MessageHandler handler = HandlerAt(messageId))
            handler(receiver, messageId, data);
        else if (defaultHandler != nullptr)
            defaultHandler(receiver, messageId, data);
    }

    // The handler and expected type at an id; null beyond the arrays.
    MessageHandler HandlerAt(int32_t messageId) const
    {
        const uint32_t index = static_cast<uint32_t>(messageId);
        return index < handlers.Size() ? handlers[index] : nullptr;
    }
    const TypeRecord* ParameterTypeAt(int32_t messageId) const;
    // The ignored-payload query of the handler at an id; null beyond the arrays.
    MessagePayloadIgnored IgnoredPayloadsAt(int32_t messageId) const
    {
        const uint32_t index = static_cast<uint32_t>(messageId);
        return index < handlerIgnoredPayloads.Size() ? handlerIgnoredPayloads[index] : nullptr;
    }
    MessageHandler DefaultHandler() const { return defaultHandler; }
    uint32_t Length() const { return handlers.Size(); }

private:
    void Grow(uint32_t length);

    DynamicArray<MessageHandler> handlers;
    DynamicArray<const TypeRecord*> handlerParameterTypes;
    DynamicArray<MessagePayloadIgnored> handlerIgnoredPayloads;
    MessageHandler defaultHandler = nullptr;
    MessageCanHandleQuery defaultCanHandle = nullptr;
};
