/*
 * Fills and queries a class's handler arrays, which Grow lengthens together. InheritFrom only
 * fills gaps, so merging the nearest base first lets it win over farther ones.
 */
#include "objects/class_message_handlers.h"

void ClassMessageHandlers::Grow(uint32_t length)
{
    if (length <= handlers.Size())
        return;
    handlers.ResizeZeroFilled(length, Label6);
    handlerParameterTypes.ResizeZeroFilled(length, Label6);
    handlerIgnoredPayloads.ResizeZeroFilled(length, Label6);
}

void ClassMessageHandlers::SetHandler(int32_t messageId, MessageHandler handler, const TypeRecord* expectedType,
                                      MessagePayloadIgnored ignored)
{
    const uint32_t index = static_cast<uint32_t>(messageId);
    Grow(index + 1);
    handlers[index] = handler;
    handlerParameterTypes[index] = expectedType;
    handlerIgnoredPayloads[index] = ignored;
}

void ClassMessageHandlers::SetDefaultHandler(MessageHandler handler, MessageCanHandleQuery canHandle)
{
    defaultHandler = handler;
    defaultCanHandle = canHandle;
}

void ClassMessageHandlers::InheritFrom(const ClassMessageHandlers& base)
{
    // With 10 own entries and 6 in the base this changes nothing; with 12 in the base the arrays
    // grow to 12.
    Grow(base.handlers.Size());
    for (uint32_t index = 0; index < base.handlers.Size(); ++index) {
        // The handler alone decides, and the three values move together, so a type or query stays
        // with the handler it was registered for.
        if (handlers[index] == nullptr) {
            handlers[index] = base.handlers[index];
            handlerParameterTypes[index] = base.handlerParameterTypes[index];
            handlerIgnoredPayloads[index] = base.handlerIgnoredPayloads[index];
        }
    }
    if (defaultHandler == nullptr) {
        defaultHandler = base.defaultHandler;
        defaultCanHandle = base.defaultCanHandle;
    }
}

// The unsigned cast turns a negative id into a large index, so -1 also gives null.
const TypeRecord* ClassMessageHandlers::ParameterTypeAt(int32_t messageId) const
{
    const uint32_t index = static_cast<uint32_t>(messageId);
    return index < handlerParameterTypes.Size() ? handlerParameterTypes[index] : nullptr;
}

bool ClassMessageHandlers::CanHandle(NativeObject* receiver, const MessageDescriptor& descriptor) const
{
    if (HandlerAt(descriptor.id) != nullptr)
        return true;
    // Dispatch looks at neither the flag nor the query before it calls the default handler.
    if (defaultHandler == nullptr || !descriptor.HasFlag(MessageFlag::DefaultHandler) || defaultCanHandle == nullptr)
        return false;
    MessageData empty;
    return defaultCanHandle(receiver, descriptor.id, &empty);
}
