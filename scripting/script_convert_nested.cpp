/*
 * Runs the nested commands of a script field whose value is a class, a struct or an array of them,
 * for the field tree, stream, by-name and remap transfers. Each converter first takes its sub-list
 * of nestedCount commands from the frame's cursor, then finds a host for the nested value and runs
 * the sub-list on that host. A host is an object, a struct lying inline in an object or array, or
 * a class with no object behind it. Array converters run the same sub-list once per element, with
 * ScriptElementCursor supplying the hosts. Null class references met on the way are filled with
 * new objects, on writing and remapping as well as on reading.
 */
#include "scripting/script_convert_nested.h"

#include <cstring>

#include "core/transfer/transfer_names.h"
#include "core/transfer/value_transfers.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field_run.h"
#include "scripting/script_field_node.h"
#include "serialize/field_tree_builder.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

constexpr const char* What = "a script array of nested values";

// Gives a class but no object, so code that receives this host must test object for null before it
// takes an address from it.
ScriptFieldHost HostWithoutObject(ScriptClassPtr klass) { return ScriptFieldHost{1, nullptr, klass, -1}; }

uint32_t HeaderSize() { return GetScriptObjectLayout().objectHeaderSize; }

// A new object of the class with its parameterless constructor run; a constructor that throws is
// logged and the object is used all the same.
ScriptObjectPtr NewConstructed(ScriptClassPtr klass)
{
    ScriptObjectPtr object = ScriptObject::New(klass);
    ScriptObject::Construct(object);
    return object;
}

void RunSubList(const TransferCommandCursor& subList, ScriptFieldRunFrame& frame, const ScriptFieldHost& host)
{
    // Run works on a copy, so the caller's sub-list stays at its first command and can be run
    // again for the next element.
    TransferCommandCursor cursor = subList;
    TransferCommandList::Run(cursor, *frame.context, host);
}

const char* ElementTypeName(const ScriptFieldCommand& command)
{
    return command.nestedClassName != nullptr ? command.nestedClassName : "";
}

void WithRemapFlags(ScriptFieldRunFrame& frame, uint32_t metaFlags, auto&& visit)
{
    // The cast is unchecked, so only converters registered for remap may call this. The pop has to
    // repeat the test of the push, or the flag stack loses its balance.
    auto& remap = *static_cast<RemapTransfer*>(frame.context);
    if (metaFlags != 0)
        remap.PushFlags(metaFlags);
    visit();
    if (metaFlags != 0)
        remap.PopFlags();
}

}  // namespace

// ---- Hosts ----------------------------------------------------------------------------------

ScriptFieldHost ResolveNestedHost(const ScriptFieldHost& parent, const FieldInfo& info)
{
    const bool isStruct = info.code == ScriptTypeCode::ValueType;
    if (parent.object == nullptr) {
        if (isStruct)
            return HostWithoutObject(info.typeClass);
        // With no parent there is no field to store into, so this object only serves the run.
        // Construct is not called on it, unlike the object made for a null field below.
        return ScriptFieldHost::ForObject(ScriptObject::New(info.typeClass), info.typeClass);
    }
    if (isStruct) {
        // The runtime counts a struct's field offsets from a boxed header, so every inline level
        // but the outermost one is one header nearer its container than its offset says.
        intptr_t inlineOffset = intptr_t(info.offset);
        // With a 16-byte header, a struct at offset 24 of an object starts at 24. A struct 8 bytes
        // into that one has offset 16 + 8 = 24, and 24 + 24 - 16 gives 32, its true distance from
        // the start of the object. Array elements count as inline parents too.
        if (!parent.isObject)
            inlineOffset += parent.inlineOffset - intptr_t(HeaderSize());
        // The host keeps the containing object or array, since an inline struct has no object of
        // its own and references stored deeper down still need their owner.
        return ScriptFieldHost{0, parent.object, info.typeClass, inlineOffset};
    }
    char* address = parent.ValueAddress(info);
    ScriptObjectPtr object = nullptr;
    std::memcpy(&object, address, sizeof(object));
    if (object == nullptr) {
        object = NewConstructed(info.typeClass);
        // The owner passed is parent.object, which is the outer container when the field lies in
        // an inline struct.
        ScriptArrayField::StoreReference(parent.object, address, object);
    }
    return ScriptFieldHost::ForObject(object, info.typeClass);
}

ScriptElementCursor ScriptElementCursor::For(ScriptArraySlot& slot, ScriptClassPtr elementClass)
{
    // Call this after any Resize: the element size is taken from the array the slot holds at this
    // moment. The cursor keeps a pointer to the slot, so the slot must outlive it.
    ScriptElementCursor cursor;
    cursor.slot = &slot;
    cursor.elementClass = elementClass;
    cursor.isStruct = ScriptClass::IsValueType(elementClass);
    if (cursor.isStruct && slot.array != nullptr) {
        const int32_t size = ScriptClass::ArrayClassElementSize(ScriptObject::Class(slot.array));
        // A negative size becomes 0 here instead of a huge unsigned stride.
        cursor.elementSize = size > 0 ? uint32_t(size) : 0;
    }
    return cursor;
}

ScriptFieldHost ScriptElementCursor::HostOf(uint32_t index) const
{
    // The sign is tested before the cast, because a length of -1 would turn into 4294967295 and
    // let every smaller index through.
    if (slot == nullptr || slot->array == nullptr || slot->length < 0 || index >= uint32_t(slot->length))
        return HostWithoutObject(elementClass);
    if (isStruct) {
        // With array data at offset 32 and 12-byte elements, element 2 starts at 32 + 2 * 12 = 56.
        const intptr_t offset = intptr_t(GetScriptObjectLayout().arrayDataOffset) + intptr_t(index) * elementSize;
        return ScriptFieldHost{0, slot->array, elementClass, offset};
    }
    ScriptObjectPtr element = ScriptArray::GetRef(slot->array, index);
    if (element == nullptr) {
        element = NewConstructed(elementClass);
        // The new object goes into the array itself, so what the sub-list reads into it is kept.
        ScriptArray::SetRef(slot->array, index, element);
    }
    return ScriptFieldHost::ForObject(element, elementClass);
}

// ---- Single nested fields -------------------------------------------------------------------

void NestedFieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    auto& builder = *static_cast<FieldTreeBuilder*>(frame.context);
    const ScriptFieldHost host = ResolveNestedHost(frame.host, command.info);
    const void* address = frame.host.object != nullptr ? frame.host.ValueAddress(command.info) : nullptr;
    builder.BeginField(command.info.name, command.info.typeClassName, address, command.info.metaFlags);
    RunSubList(subList, frame, host);
    builder.EndField();
}

void NestedRun(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // A nested value adds nothing of its own to the stream, neither a marker for null nor a size.
    // Its members simply follow one another, which is why one function can serve writing and both
    // kinds of reading.
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    RunSubList(subList, frame, ResolveNestedHost(frame.host, command.info));
}

void NestedReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // The sub-list is taken before the search, because the outer run must move past these commands
    // even when the field is not found.
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    auto& context = *static_cast<TransferByName*>(frame.context);
    // The host is resolved only after a successful find, so a missing node leaves the field as it
    // was and a null reference stays null.
    if (context.FindField(command.info.name, command.info.typeClassName, nullptr, true) <= 0)
        return;
    RunSubList(subList, frame, ResolveNestedHost(frame.host, command.info));
    context.EndField();
}

void NestedRemap(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    const ScriptFieldHost host = ResolveNestedHost(frame.host, command.info);
    // The field's flags stay pushed while the sub-list runs, so they cover the references inside
    // the nested value.
    WithRemapFlags(frame, command.info.metaFlags, [&] { RunSubList(subList, frame, host); });
}

// ---- Arrays of nested values ----------------------------------------------------------------

void ClassArrayFieldTree(ScriptArraySlot&, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    auto& builder = *static_cast<FieldTreeBuilder*>(frame.context);
    const void* address = frame.host.object != nullptr ? frame.host.ValueAddress(command.info) : nullptr;
    builder.BeginField(command.info.name, ElementTypeName(command), address, command.info.metaFlags);
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, nullptr, 0);
    builder.BeginField(TransferName::ElementField, ElementTypeName(command), nullptr, 0);
    // The element is described once, from the class alone, so the tree does not depend on how many
    // elements the array has or on which are null.
    RunSubList(subList, frame, HostWithoutObject(command.info.valueClass));
    builder.EndField();
    // The three ends mirror the begins in reverse: element, array, field. The array node is the
    // one closed as variable in size.
    builder.EndFieldVariableSize();
    builder.EndField();
}

void ClassArrayWrite(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    // A length of zero or less is written as count 0, with no elements after it.
    const uint32_t count = slot.length > 0 ? uint32_t(slot.length) : 0;
    static_cast<StreamWriteTransfer*>(frame.context)->Write32(count);
    const ScriptElementCursor elements = ScriptElementCursor::For(slot, command.info.valueClass);
    for (uint32_t index = 0; index < count; ++index)
        RunSubList(subList, frame, elements.HostOf(index));
}

namespace {

template <bool Swapped>
void StreamReadElements(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // Swapped affects only the count read here; the elements are left to the commands of the
    // sub-list.
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    auto& reader = *static_cast<StreamReadTransfer*>(frame.context);
    // Each stored element takes at least one byte; an impossible count constructs nothing.
    const uint32_t count = ScriptArrayField::ReadStoredCount(reader, Swapped, 1);
    // Resize comes before the cursor is made, since the cursor measures the array that the slot
    // holds.
    if (!ScriptArrayField::Resize(slot, command.info.valueClass, count))
        return;
    const ScriptElementCursor elements = ScriptElementCursor::For(slot, command.info.valueClass);
    // Reading stops at the first failure, so no objects are constructed for the elements after it.
    for (uint32_t index = 0; index < count && !reader.Failed(); ++index)
        RunSubList(subList, frame, elements.HostOf(index));
}

}  // namespace

void ClassArrayRead(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    StreamReadElements<false>(slot, command, frame);
}

void ClassArrayReadSwapped(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    StreamReadElements<true>(slot, command, frame);
}

void ClassArrayRemap(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    const uint32_t count = slot.length > 0 ? uint32_t(slot.length) : 0;
    const ScriptElementCursor elements = ScriptElementCursor::For(slot, command.info.valueClass);
    // One push covers all the elements.
    WithRemapFlags(frame, command.info.metaFlags, [&] {
        for (uint32_t index = 0; index < count; ++index)
            RunSubList(subList, frame, elements.HostOf(index));
    });
}

void ClassArrayReadByName(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    auto& context = *static_cast<TransferByName*>(frame.context);
    const char* elementType = ElementTypeName(command);
    if (context.FindField(command.info.name, elementType, nullptr, true) <= 0)
        return;
    // The current length goes into BeginArray, and what count holds afterwards is checked as the
    // stored count.
    int32_t count = slot.length > 0 ? slot.length : 0;
    if (context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count)) {
        // A count that does not fit is treated as 0, so the array is resized to empty and the open
        // nodes are still closed below.
        if (!ValueTransferDetail::StoredSignedCountFits(context, count, 1, What))
            count = 0;
        // Resize stands first in the condition so that it also runs for a count of 0; a stored
        // empty array thus empties the field.
        if (ScriptArrayField::Resize(slot, command.info.valueClass, uint32_t(count)) && count != 0) {
            const ScriptElementCursor elements = ScriptElementCursor::For(slot, command.info.valueClass);
            context.SetElementIndex(0);
            const int32_t found = context.FindField(TransferName::ElementField, elementType, nullptr, true);
            // Elements of one fixed size need a single search, and each position is then computed.
            // With start 100 and a size of 12, element 3 is read at 100 + 3 * 12 = 136.
            if (found == TransferByName::FoundFixed) {
                const uint32_t start = context.DataPosition();
                const uint32_t elementSize = uint32_t(context.StoredByteSize());
                for (uint32_t index = 0; index < uint32_t(count); ++index) {
                    context.SetDataPosition(start + index * elementSize);
                    context.SetElementIndex(int32_t(index + 1));
                    RunSubList(subList, frame, elements.HostOf(index));
                }
                context.EndField();
            } else if (found != TransferByName::Absent) {
                // This first find only told which kind of element is stored. It is closed before
                // the loop, where every element is searched for and closed on its own.
                context.EndField();
                for (uint32_t index = 0; index < uint32_t(count); ++index) {
                    // An element that is not found is skipped before HostOf is called, so it stays
                    // as Resize left it.
                    if (context.FindField(TransferName::ElementField, elementType, nullptr, true) <= 0)
                        continue;
                    RunSubList(subList, frame, elements.HostOf(index));
                    context.EndField();
                }
            }
        }
        context.EndArray();
    }
    // The field was found, so it is closed even when BeginArray failed and the array was left
    // alone.
    context.EndField();
}

ScriptFieldConverterSet NestedFieldConverters()
{
    ScriptFieldConverterSet set;
    set.fieldTree = &NestedFieldTree;
    set.write = &NestedRun;
    set.readNative = &NestedRun;
    set.readSwapped = &NestedRun;
    set.readByName = &NestedReadByName;
    set.remap = &NestedRemap;
    return set;
}

ScriptElementConverterSet NestedElementRunners()
{
    ScriptElementConverterSet set;
    set.fieldTree = &ClassArrayFieldTree;
    set.write = &ClassArrayWrite;
    // Arrays need separate native and swapped readers because they read a count themselves, which
    // single nested values do not.
    set.readNative = &ClassArrayRead;
    set.readSwapped = &ClassArrayReadSwapped;
    set.readByName = &ClassArrayReadByName;
    set.remap = &ClassArrayRemap;
    return set;
}
