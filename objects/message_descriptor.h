#pragma once
// Messages: the static declaration of a message (MessageDescriptor), the payload a sender
// passes with it (MessageData) and the two function shapes classes register for it.
//
// A descriptor is one static object per message, never freed; its id is its position in
// the name-sorted message list, assigned at start-up by MessageTable::Initialise (ids are
// never stored in files). Some senders copy a descriptor by value; a copy carries the id.

#include <cstdint>
#include <cstring>

struct TypeRecord;
class NativeObject;

enum class MessageFlag : uint32_t {
    DefaultHandler = 1,  // the message may go to a class's default handler (the scripts')
    Alias = 2,           // left out of the name map; takes the id of the ordinary message of its name
    EnabledOnly = 4,     // the script behaviours' default handler skips behaviours not active and enabled
};

// The flag word of several flags.
template <class... Flags>
constexpr uint32_t MessageFlags(Flags... flags)
{
    return (0u | ... | static_cast<uint32_t>(flags));
}

// The id of a descriptor before MessageTable::Initialise numbers it (and of an alias whose
// name no ordinary message has).
constexpr int32_t UnnumberedMessageId = -1;

struct MessageDescriptor {
    const char* name;                     // also the name of the script method that receives it
    const char* scriptArgumentClassName;  // the script class a receiving script method takes, or null
    int32_t id;
    const TypeRecord* parameterType;  // the payload's type (MessageData::type), null without payload
    uint32_t flags;

    bool HasFlag(MessageFlag flag) const { return (flags & static_cast<uint32_t>(flag)) != 0; }
};

// The payload, passed by pointer and owned by the sender for the duration of the call. With
// no payload (type null) every word is 0. `value` is widened to pointer size so that it can
// carry a pointer to an object or record; `extra` is 0 in every engine send.
struct MessageData {
    const TypeRecord* type = nullptr;
    uintptr_t value = 0;
    uint32_t extra = 0;

    static MessageData Integer(const TypeRecord* integerType, int32_t number)
    {
        return MessageData{integerType, static_cast<uintptr_t>(static_cast<uint32_t>(number)), 0};
    }
    static MessageData Boolean(const TypeRecord* booleanType, bool flag)
    {
        return MessageData{booleanType, flag ? 1u : 0u, 0};
    }
    static MessageData Float(const TypeRecord* floatType, float number)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &number, sizeof(bits));
        return MessageData{floatType, bits, 0};
    }
    static MessageData Pointer(const TypeRecord* pointerType, const void* pointer)
    {
        return MessageData{pointerType, reinterpret_cast<uintptr_t>(pointer), 0};
    }

    int32_t AsInteger() const { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
    bool AsBoolean() const { return (value & 0xFFu) != 0; }
    float AsFloat() const
    {
        const uint32_t bits = static_cast<uint32_t>(value);
        float number = 0;
        std::memcpy(&number, &bits, sizeof(number));
        return number;
    }
    template <class T>
    T* AsPointer() const
    {
        return reinterpret_cast<T*>(value);
    }
};

// A class's handler of one message (its result is not used), and the query that goes with a
// default handler. The receiver is the component (or, through DeliverMessageToObject, the
// object) the message is delivered to.
using MessageHandler = void (*)(NativeObject* receiver, int32_t messageId, MessageData* data);
using MessageCanHandleQuery = bool (*)(NativeObject* receiver, int32_t messageId, MessageData* data);
// The payloads a class's handler does nothing for, whatever its receiver's state: a sender
// may leave out a notice when every taker of it ignores the payload.
using MessagePayloadIgnored = bool (*)(const MessageData& data);
