#pragma once
// MessageTable: message ids, the per-class handler tables and the handler matrix.
//
// What it owns: `messages`, one descriptor copy per distinct message name in ascending
// name order (entry i has id i); `nameToId`, the same names as an ordered map (nodes under
// Label6, texts under Label66); `classHandlers`, one ClassMessageHandlers per class index
// (Label6); and `handlerBits`, the bit matrix (Label6) that tells for each pair of
// message and class whether a component of that class receives the message: bit
// m * classCount + c for message id m and class index c, so one row is one message over
// all classes. Deciding whether a component listens costs one multiplication and one bit
// test, and no call.
//
// Life, in start-up order: the catalogue fills MessageDescriptorList during static
// initialisation; Initialise (after TypeRegistry::Finalise, before the class Initialise
// callbacks) numbers the messages by name and writes the ids into the static descriptors;
// the class Initialise and PostInitialise callbacks register handlers; BuildMatrix (start-up
// phase 2, right after the PostInitialise callbacks) inherits base handlers and builds the
// matrix. Nothing is delivered before it, and a registration after it is refused: it would
// never reach the matrix. Clear (shut-down, after every object is gone, before the class
// Cleanup callbacks) empties everything but the descriptors' ids. The table object itself
// lives for the process.
//
// Threads: main thread only, nothing locked. Sends only read the matrix; SetHandlerBit is
// the one change after start-up.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/dynamic_bit_array.h"
#include "core/memory/stl_allocator.h"
#include "objects/class_message_handlers.h"
#include "objects/message_descriptor.h"

class MessageTable {
public:
    using NameToIdMap =
        std::map<CoreString, int32_t, std::less<>, StlAllocator<std::pair<const CoreString, int32_t>, Label6>>;

    static MessageTable& Get()
    {
        static MessageTable table;
        return table;
    }

    // ---- Set-up -------------------------------------------------------------------------
    // Stores the root class record (NativeObject's) and numbers the messages (BuildIds).
    void Initialise(const TypeRecord& rootType);
    // The handler of one message for one class and its subclasses; expectedType null accepts
    // any payload; ignored, when given, names the payloads the handler does nothing for. A
    // later registration of the same pair replaces the earlier. Refused, reported, for a
    // class without class index, an unnumbered descriptor, or after BuildMatrix.
    void RegisterHandler(const TypeRecord& classRecord, const MessageDescriptor& descriptor, MessageHandler handler,
                         const TypeRecord* expectedType, MessagePayloadIgnored ignored = nullptr);
    // The catch-all handler of a class (the script behaviours'), with its can-handle query.
    void RegisterDefaultHandler(const TypeRecord& classRecord, MessageHandler handler, MessageCanHandleQuery canHandle);
    void BuildMatrix();
    void Clear();

    // ---- Queries ------------------------------------------------------------------------
    // One row of the matrix: which classes listen to one message. Senders take it once per
    // send; a row outside the matrix (an unnumbered message, or before BuildMatrix) has no
    // columns, so no class listens. SetHandlerBit changes the bits a row reads, never where.
    class Row {
    public:
        bool Listens(uint32_t classIndex) const
        {
            if (classIndex >= columns)
                return false;
            const uint32_t bit = first + classIndex;
            return ((words[bit >> 5] >> (bit & 31)) & 1u) != 0;
        }

    private:
        friend class MessageTable;
        const uint32_t* words = nullptr;
        uint32_t first = 0;
        uint32_t columns = 0;
    };
    Row RowOf(int32_t messageId) const
    {
        Row row;
        if (static_cast<uint32_t>(messageId) < static_cast<uint32_t>(messageCount)) {
            row.words = handlerBits.Words();
            row.columns = static_cast<uint32_t>(classCount);
            row.first = static_cast<uint32_t>(messageId) * row.columns;
        }
        return row;
    }
    // The matrix bit; false for a class index or message id outside the matrix.
    bool HasHandler(uint32_t classIndex, int32_t messageId) const { return RowOf(messageId).Listens(classIndex); }
    // Sets or clears one matrix bit (physics and navigation mute their own transform-changed
    // handler while they write transforms). Nothing for UnsetClassIndex; a pair outside the
    // matrix is reported and changes nothing.
    void SetHandlerBit(uint32_t classIndex, int32_t messageId, bool on);

    // The name, payload type or a copy of the descriptor of an id; the id must be below
    // DescriptorCount (asserted), which MessageCount equals once the matrix is built.
    const char* GetMessageName(int32_t messageId) const;
    const TypeRecord* GetParameterType(int32_t messageId) const;
    MessageDescriptor GetMessage(int32_t messageId) const;

    // ClassMessageHandlers::CanHandle of the class's entry for the descriptor of the id;
    // false for a class index without entry or an id without descriptor.
    bool CanHandle(NativeObject* receiver, uint32_t classIndex, int32_t messageId) const;
    // ClassMessageHandlers::Dispatch of the class's entry; nothing without entry.
    void Dispatch(NativeObject* receiver, uint32_t classIndex, int32_t messageId, MessageData* data) const
    {
        if (classIndex < classHandlers.size())
            classHandlers[classIndex].Dispatch(receiver, messageId, data);
    }

    int32_t MessageCount() const { return messageCount; }
    int32_t ClassCount() const { return classCount; }
    const NameToIdMap& NameToId() const { return nameToId; }
    uint32_t DescriptorCount() const { return messages.Size(); }
    const DynamicBitArray& HandlerBits() const { return handlerBits; }
    const ClassMessageHandlers* HandlersOfClass(uint32_t classIndex) const
    {
        return classIndex < classHandlers.size() ? &classHandlers[classIndex] : nullptr;
    }

    MessageTable(const MessageTable&) = delete;
    MessageTable& operator=(const MessageTable&) = delete;

private:
    MessageTable();

    void BuildIds();
    // Sizes classHandlers for the class and for the whole class tree; the class's entry, or
    // null (reported) when it cannot have one.
    ClassMessageHandlers* EntryForRegistration(const TypeRecord& classRecord, const char* what);
    void InheritBaseHandlers();

    const TypeRecord* rootType = nullptr;
    DynamicBitArray handlerBits;
    std::vector<ClassMessageHandlers, StlAllocator<ClassMessageHandlers, Label6>> classHandlers;
    int32_t classCount = 0;
    int32_t messageCount = 0;
    DynamicArray<MessageDescriptor> messages;
    NameToIdMap nameToId;
    bool matrixBuilt = false;
};
