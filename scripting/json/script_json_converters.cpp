/*
 * Supplies the functions that move script fields to and from JSON, a write and a read function for
 * each kind of field, and hands them out in converter sets. A field function finds its value
 * through the frame's host; an array function gets a slot with the managed array. Scalar and value
 * reads start from the field's present value and store it back, while string, reference and array
 * reads store only once the reader has read the member. Nested classes recurse by taking their own
 * commands off the frame's cursor and running them on the nested object.
 */
#include "scripting/json/script_json_converters.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/base/unaligned_load.h"
#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "objects/object_ref.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field_run.h"
#include "scripting/script_convert_native_backed.h"
#include "scripting/script_convert_nested.h"
#include "scripting/script_convert_reference.h"
#include "scripting/script_wrapper.h"
#include "serialize/json_forms.h"
#include "serialize/json_names.h"
#include "serialize/json_read.h"
#include "serialize/json_write.h"

namespace {

// Both casts are unchecked. They hold because write functions are put only in jsonWrite words and
// read functions only in jsonRead words, so a new converter must keep to its own side.
JsonWrite& Writer(ScriptFieldRunFrame& frame) { return *static_cast<JsonWrite*>(frame.context); }
JsonRead& Reader(ScriptFieldRunFrame& frame) { return *static_cast<JsonRead*>(frame.context); }

// A negative length counts as 0; a bare cast would turn -1 into 4294967295 elements.
uint32_t SlotCount(const ScriptArraySlot& slot) { return slot.length > 0 ? uint32_t(slot.length) : 0; }

// A read array member of count elements: the slot's array replaced when the count differs. A
// null field stays null for an empty member. False when there is nothing to fill.
bool PrepareSlot(ScriptArraySlot& slot, const ScriptFieldCommand& command, uint32_t count)
{
    // An existing array goes on to Resize even for a count of 0, so that an empty member empties
    // it.
    if (count == 0 && slot.array == nullptr)
        return false;
    return ScriptArrayField::Resize(slot, command.info.valueClass, count);
}

// A converter set holding only its two JSON words.
template <class Set>
Set JsonWords(decltype(Set::jsonWrite) write, decltype(Set::jsonRead) read)
{
    Set set;
    set.jsonWrite = write;
    set.jsonRead = read;
    return set;
}

// False for every type: the last branch of a form dispatch, so that a type nobody listed is a
// compile-time error instead of being transferred in some other type's form.
template <class>
constexpr bool UnlistedForm = false;

// ---- Scalars --------------------------------------------------------------------------------

// JsonWrite and JsonRead name their scalar forms alike, so one dispatch serves both directions.
template <class Transfer, class T>
void TransferScalar(Transfer& transfer, T& value, const char* name, uint32_t flags)
{
    using Plain = std::remove_const_t<T>;
    // The match is on the exact type, with const taken off because the write functions pass const
    // values. No branch converts between widths, so each type gets its own form.
    if constexpr (std::is_same_v<Plain, int8_t>)
        transfer.TransferInt8(value, name, flags);
    else if constexpr (std::is_same_v<Plain, uint8_t>)
        transfer.TransferUInt8(value, name, flags);
    else if constexpr (std::is_same_v<Plain, int16_t>)
        transfer.TransferInt16(value, name, flags);
    else if constexpr (std::is_same_v<Plain, uint16_t>)
        transfer.TransferUInt16(value, name, flags);
    else if constexpr (std::is_same_v<Plain, int32_t>)
        transfer.TransferInt32(value, name, flags);
    else if constexpr (std::is_same_v<Plain, uint32_t>)
        transfer.TransferUInt32(value, name, flags);
    else if constexpr (std::is_same_v<Plain, int64_t>)
        transfer.TransferInt64(value, name, flags);
    else if constexpr (std::is_same_v<Plain, uint64_t>)
        transfer.TransferUInt64(value, name, flags);
    else if constexpr (std::is_same_v<Plain, float>)
        transfer.TransferFloat(value, name, flags);
    else if constexpr (std::is_same_v<Plain, double>)
        transfer.TransferDouble(value, name, flags);
    else
        static_assert(UnlistedForm<Plain>, "a scalar type without a JSON form");
}

// Declared without a body, so a code that has no entry below fails to compile when a converter is
// made for it.
template <int32_t Code>
struct JsonScalar;
#define ENGINE_JSON_SCALAR(CODE, TYPE, WRITE_FLAGS, READ_FLAGS)      \
    template <>                                                     \
    struct JsonScalar<CODE> {                                       \
        using Type = TYPE;                                          \
        static constexpr uint32_t WriteFlags = WRITE_FLAGS;         \
        static constexpr uint32_t ReadFlags = READ_FLAGS;           \
    };
// Codes 2 and 5 share uint8_t, and 3 and 7 share uint16_t, so only the flag tells a boolean from a
// byte or a character from a number. The character flag is set for writing alone.
ENGINE_JSON_SCALAR(2, uint8_t, ScriptFieldMetaFlags::Boolean, ScriptFieldMetaFlags::Boolean)
ENGINE_JSON_SCALAR(3, uint16_t, ScriptFieldMetaFlags::Char, 0)
ENGINE_JSON_SCALAR(4, int8_t, 0, 0)
ENGINE_JSON_SCALAR(5, uint8_t, 0, 0)
ENGINE_JSON_SCALAR(6, int16_t, 0, 0)
ENGINE_JSON_SCALAR(7, uint16_t, 0, 0)
ENGINE_JSON_SCALAR(8, int32_t, 0, 0)
ENGINE_JSON_SCALAR(9, uint32_t, 0, 0)
ENGINE_JSON_SCALAR(10, int64_t, 0, 0)
ENGINE_JSON_SCALAR(11, uint64_t, 0, 0)
ENGINE_JSON_SCALAR(12, float, 0, 0)
ENGINE_JSON_SCALAR(13, double, 0, 0)
#undef ENGINE_JSON_SCALAR

template <int32_t Code>
void ScalarWriteJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    using T = typename JsonScalar<Code>::Type;
    // The address is not assumed to be aligned for T, hence the copy into a local instead of a
    // reference to the field.
    const T value = LoadUnaligned<T>(frame.host.ValueAddress(command.info));
    TransferScalar(Writer(frame), value, command.info.name, command.info.metaFlags | JsonScalar<Code>::WriteFlags);
}

template <int32_t Code>
void ScalarReadJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    using T = typename JsonScalar<Code>::Type;
    char* address = frame.host.ValueAddress(command.info);
    // Starts as the field's present value: if the reader leaves it alone, the store below puts the
    // same value back. Starting from 0 would wipe fields the text does not mention.
    T value = LoadUnaligned<T>(address);
    TransferScalar(Reader(frame), value, command.info.name, command.info.metaFlags | JsonScalar<Code>::ReadFlags);
    StoreUnaligned(address, value);
}

template <int32_t Code>
void ScalarArrayWriteJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    using T = typename JsonScalar<Code>::Type;
    const uint32_t count = SlotCount(slot);
    // An empty or null array has no element 0 to take the address of, so the view is a null
    // pointer with count 0.
    T* data = count != 0 ? reinterpret_cast<T*>(ScriptArray::ElementAddress(slot.array, 0, sizeof(T))) : nullptr;
    // A view of the managed elements: nothing is copied or freed.
    const DynamicArray<T> view(data, count, LabelTempThread);
    Writer(frame).TransferArray(view, command.info.name, command.info.metaFlags | JsonScalar<Code>::WriteFlags);
}

template <int32_t Code>
void ScalarArrayReadJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    using T = typename JsonScalar<Code>::Type;
    JsonRead& reader = Reader(frame);
    // Read into a native buffer first, because the managed array can only be sized once the number
    // of elements is known.
    DynamicArray<T> values(LabelTempThread);
    reader.TransferArray(values, command.info.name, command.info.metaFlags | JsonScalar<Code>::ReadFlags);
    // An absent member stops here and leaves the array as it was, while a member that is present
    // but empty passes DidRead and shrinks an existing array to 0.
    if (!reader.DidRead() || !PrepareSlot(slot, command, values.Size()))
        return;
    // The address is taken after PrepareSlot, which may have put another array in the slot.
    // Managed and native elements have the same layout, so three int32_t values go over as one
    // block of 12 bytes.
    if (values.Size() != 0)
        std::memcpy(ScriptArray::ElementAddress(slot.array, 0, sizeof(T)), values.Data(), values.Size() * sizeof(T));
}

template <int32_t Code>
ScriptFieldConverterSet ScalarSet()
{
    return JsonWords<ScriptFieldConverterSet>(&ScalarWriteJson<Code>, &ScalarReadJson<Code>);
}

template <int32_t Code>
ScriptElementConverterSet ScalarElementSet()
{
    return JsonWords<ScriptElementConverterSet>(&ScalarArrayWriteJson<Code>, &ScalarArrayReadJson<Code>);
}

// ---- Strings --------------------------------------------------------------------------------

void StringWriteJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // The field holds a pointer to the managed string, so that pointer is loaded first and the
    // text is taken from it.
    const auto string = LoadUnaligned<ScriptStringPtr>(frame.host.ValueAddress(command.info));
    Writer(frame).TransferString(ScriptString::ToStdString(string), command.info.name, command.info.metaFlags);
}

void StringReadJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    JsonRead& reader = Reader(frame);
    std::string text;
    reader.TransferString(text, command.info.name, command.info.metaFlags);
    // Without this return an absent member would replace the field's string with the empty text
    // declared above.
    if (!reader.DidRead())
        return;
    // The size is passed along because decoded JSON text may contain a zero character, where a
    // terminated string would end.
    ScriptStringPtr string = ScriptString::NewFromUtf8Len(text.data(), int32_t(text.size()));
    // The field is a managed reference, so it goes through StoreReference with its owning object
    // and not through a plain store like the scalars.
    ScriptArrayField::StoreReference(frame.host.object, frame.host.ValueAddress(command.info), string);
}

void StringArrayWriteJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    std::vector<std::string> texts(SlotCount(slot));
    for (uint32_t index = 0; index < texts.size(); ++index)
        texts[index] = ScriptString::ToStdString(static_cast<ScriptStringPtr>(ScriptArray::GetRef(slot.array, index)));
    Writer(frame).TransferArray(texts, command.info.name, command.info.metaFlags);
}

void StringArrayReadJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    JsonRead& reader = Reader(frame);
    std::vector<std::string> texts;
    reader.TransferArray(texts, command.info.name, command.info.metaFlags);
    if (!reader.DidRead() || !PrepareSlot(slot, command, uint32_t(texts.size())))
        return;
    // Set one at a time, since the elements are references to managed strings and each text needs
    // a new string; a block copy as for scalars is not possible.
    for (uint32_t index = 0; index < texts.size(); ++index)
        ScriptArray::SetRef(slot.array, index,
                            ScriptString::NewFromUtf8Len(texts[index].data(), int32_t(texts[index].size())));
}

// ---- Engine value types ---------------------------------------------------------------------

// The shapes whose forms take any record with these members.
struct FourFloats {
    // Values are moved as raw bytes, so the order of the members has to be the order in the script
    // value's memory.
    float x, y, z, w;
};
struct RectValue {
    // Four floats like the record above, but a type of its own, so that TransferValueForm picks
    // the rectangle form for it.
    float x, y, width, height;
};
// A struct and not a bare uint32_t, so that an array of masks has another element type than an
// array of numbers when it reaches TransferArray.
struct LayerMaskValue {
    uint32_t bits;
};

// As with the scalars, the value forms share their names across the two directions.
template <class Transfer, class T>
void TransferValueForm(Transfer& transfer, T& value, const char* name, uint32_t flags)
{
    using Plain = std::remove_const_t<T>;
    // The exact type selects the form, as with the scalars; records of equal size and layout stay
    // apart only through their types.
    if constexpr (std::is_same_v<Plain, Vector2f>)
        transfer.TransferVector2f(value, name, flags);
    else if constexpr (std::is_same_v<Plain, Vector3f>)
        transfer.TransferVector3f(value, name, flags);
    else if constexpr (std::is_same_v<Plain, FourFloats>)
        transfer.TransferVector4f(value, name, flags);
    else if constexpr (std::is_same_v<Plain, Quaternionf>)
        transfer.TransferQuaternionf(value, name, flags);
    else if constexpr (std::is_same_v<Plain, RectValue>)
        transfer.TransferRectf(value, name, flags);
    else if constexpr (std::is_same_v<Plain, Matrix4x4f>)
        transfer.TransferMatrix4x4f(value, name, flags);
    else if constexpr (std::is_same_v<Plain, AABB>)
        transfer.TransferAABB(value, name, flags);
    else if constexpr (std::is_same_v<Plain, ColorRGBAf>)
        transfer.TransferColorRGBAf(value, name, flags);
    else if constexpr (std::is_same_v<Plain, ColorRGBA32>)
        transfer.TransferColorRGBA32(value, name, flags);
    else if constexpr (std::is_same_v<Plain, LayerMaskValue>)
        transfer.TransferLayerMask(value, name, flags);
    else
        static_assert(UnlistedForm<Plain>, "a value type without a JSON form");
}

template <class T>
void ValueWriteJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const T value = LoadUnaligned<T>(frame.host.ValueAddress(command.info));
    TransferValueForm(Writer(frame), value, command.info.name, command.info.metaFlags);
}

template <class T>
void ValueReadJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    char* address = frame.host.ValueAddress(command.info);
    // The reader is handed the field's present value, so any part it does not set goes back
    // unchanged with the store below.
    T value = LoadUnaligned<T>(address);
    TransferValueForm(Reader(frame), value, command.info.name, command.info.metaFlags);
    StoreUnaligned(address, value);
}

template <class T>
void ValueArrayWriteJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const uint32_t count = SlotCount(slot);
    // Unlike the scalar arrays, which are written through a view, the elements are copied into a
    // native buffer first.
    DynamicArray<T> values(LabelTempThread);
    // If the buffer cannot be made, nothing is written: the member is missing from the text, not
    // present and empty.
    if (!values.ResizeZeroFilled(count, LabelTempThread))
        return;
    // A count of 0 skips the copy, as the slot may then have no array. The cast to void* lets
    // memcpy fill class types without a compiler warning.
    if (count != 0)
        std::memcpy(static_cast<void*>(values.Data()), ScriptArray::ElementAddress(slot.array, 0, sizeof(T)),
                    size_t(count) * sizeof(T));
    Writer(frame).TransferArray(values, command.info.name, command.info.metaFlags);
}

template <class T>
void ValueArrayReadJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    JsonRead& reader = Reader(frame);
    DynamicArray<T> values(LabelTempThread);
    reader.TransferArray(values, command.info.name, command.info.metaFlags);
    // Two ways out leave the field alone: the member was not read, or PrepareSlot found nothing to
    // fill, such as an empty member for a null array.
    if (!reader.DidRead() || !PrepareSlot(slot, command, values.Size()))
        return;
    // A count of 0 has passed PrepareSlot by now, so the array is already empty and there is no
    // element 0 to address.
    if (values.Size() != 0)
        std::memcpy(ScriptArray::ElementAddress(slot.array, 0, sizeof(T)), static_cast<const void*>(values.Data()),
                    size_t(values.Size()) * sizeof(T));
}

template <class T>
ScriptFieldConverterSet ValueSet()
{
    return JsonWords<ScriptFieldConverterSet>(&ValueWriteJson<T>, &ValueReadJson<T>);
}

template <class T>
ScriptElementConverterSet ValueElementSet()
{
    return JsonWords<ScriptElementConverterSet>(&ValueArrayWriteJson<T>, &ValueArrayReadJson<T>);
}

// ---- Native-backed classes ------------------------------------------------------------------
// The curve, the gradient, the edge insets and the GUI style: script objects that hold a native
// record, moved in the record's own JSON form.

// A null field writes the default record; no object is made for it, so the field stays null.
template <ScriptValueKind Kind>
void NativeBackedWriteJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    // A kind without a native type writes no member at all.
    if (type == nullptr)
        return;
    ScriptNativeBackedRecords record(*type, 1);
    const auto object = LoadUnaligned<ScriptObjectPtr>(frame.host.ValueAddress(command.info));
    // The native record is copied into the local one, and the JSON is written from the copy.
    if (const void* native = ScriptNativeBacked::RecordOf(object))
        type->Copy(record[0], native);
    type->JsonWrite(Writer(frame), record[0], command.info.name, command.info.metaFlags);
}

// The member reads into a default record, not into the field's: members the text lacks take
// the type's defaults. Only a read member reaches the field (a null field then gets its object).
template <ScriptValueKind Kind>
void NativeBackedReadJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    JsonRead& reader = Reader(frame);
    ScriptNativeBackedRecords record(*type, 1);
    type->JsonRead(reader, record[0], command.info.name, command.info.metaFlags);
    // The record holds defaults until the read fills it. Without this check a text that lacks the
    // member would reset the field to those defaults.
    if (!reader.DidRead())
        return;
    ScriptNativeBacked::DeliverToField(Kind, *type, frame.host, frame.host.ValueAddress(command.info),
                                       command.info.typeClass, record[0]);
}

// SlotCount looks at the length alone; this also asks for an array, so a slot of length 3 with a
// null array gives no records.
uint32_t FilledCount(const ScriptArraySlot& slot) { return slot.array != nullptr ? SlotCount(slot) : 0; }

template <ScriptValueKind Kind>
void NativeBackedArrayWriteJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    ScriptNativeBackedRecords records(*type, FilledCount(slot));
    ScriptNativeBacked::CollectRecords(slot, *type, records);
    JsonWrite& writer = Writer(frame);
    writer.WriteField(command.info.name, command.info.metaFlags, [&] {
        writer.Current().SetArray();
        // Taken once before the loop, so that each element is written with the same flags whatever
        // its own write does to the writer.
        const uint32_t elementFlags = writer.MetaFlags();
        for (uint32_t index = 0; index < records.Count(); ++index)
            type->JsonWrite(writer, records[index], JsonName::Element, elementFlags);
    });
}

// A JSON null gives an empty array; an array member gives one element per entry, each read into
// a default record (the count is bounded by the parsed document). Any other kind is reported
// and leaves the field alone.
template <ScriptValueKind Kind>
void NativeBackedArrayReadJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    JsonRead& reader = Reader(frame);
    reader.ReadField(command.info.name, command.info.metaFlags, JsonName::ArrayType, [&] {
        const JsonValue* member = reader.Current();
        // Checked by kind before the count is asked for, since Size has a meaning for arrays only.
        if (!member->IsNull() && !member->IsArray()) {
            ReportAt(JsonName::UnexpectedKind, ReportMode::Error);
            return;
        }
        // An array of 4 entries makes 4 default records and a null makes 0, so both go through the
        // same store at the end.
        ScriptNativeBackedRecords records(*type, member->IsArray() ? member->Size() : 0);
        // The entries have no name and the loop passes no index: the reader keeps its own place in
        // the array, so there must be one read per record, in order.
        for (uint32_t index = 0; index < records.Count(); ++index)
            type->JsonRead(reader, records[index], nullptr, 0);
        // Stored in one go after all the reads, so the script array is not touched while entries
        // are still being read.
        ScriptNativeBacked::StoreRecords(Kind, *type, slot, command.info.valueClass, records);
    });
}

template <ScriptValueKind Kind>
ScriptFieldConverterSet NativeBackedSet()
{
    return JsonWords<ScriptFieldConverterSet>(&NativeBackedWriteJson<Kind>, &NativeBackedReadJson<Kind>);
}

template <ScriptValueKind Kind>
ScriptElementConverterSet NativeBackedElementSet()
{
    return JsonWords<ScriptElementConverterSet>(&NativeBackedArrayWriteJson<Kind>, &NativeBackedArrayReadJson<Kind>);
}

// ---- References -----------------------------------------------------------------------------

// The wrapper of the id when its class is the field's class or derives from it; else null.
ScriptObjectPtr WrapperOfClass(int32_t instanceId, ScriptClassPtr fieldClass)
{
    ScriptObjectPtr wrapper = ScriptObject::WrapperOfInstanceId(instanceId);
    // Without a field class there is nothing to compare with, and the wrapper is returned
    // unchecked.
    if (wrapper == nullptr || fieldClass == nullptr)
        return wrapper;
    ScriptClassPtr klass = ScriptObject::Class(wrapper);
    // Keeps an object of an unrelated class out of a typed field. If C derives from B and B from
    // A, a field of class B accepts wrappers of B and C, and an id whose wrapper is an A gives
    // null.
    return klass == fieldClass || ScriptClass::DerivesFrom(klass, fieldClass) ? wrapper : nullptr;
}

void ReferenceWriteJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ObjectRef reference;
    // JSON carries the instance id and not the managed pointer; the reading side turns the id back
    // into a wrapper.
    reference.instanceId =
        ScriptReferenceField::InstanceIdOf(LoadUnaligned<ScriptObjectPtr>(frame.host.ValueAddress(command.info)));
    Writer(frame).TransferObjectRef(reference, command.info.name, command.info.metaFlags);
}

void ReferenceReadJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    JsonRead& reader = Reader(frame);
    ObjectRef reference;
    reader.TransferObjectRef(reference, command.info.name, command.info.metaFlags);
    // The reference starts as a default one, so going on without a read would replace the field's
    // object with whatever that default id leads to.
    if (!reader.DidRead())
        return;
    ScriptArrayField::StoreReference(frame.host.object, frame.host.ValueAddress(command.info),
                                     WrapperOfClass(reference.instanceId, command.info.typeClass));
}

void ReferenceArrayWriteJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    DynamicArray<ObjectRef> ids(LabelTempThread);
    if (!ids.ResizeZeroFilled(SlotCount(slot), LabelTempThread))
        return;
    // The managed array holds wrapper pointers, so each has to be turned into its id; the elements
    // cannot be copied as a block.
    for (uint32_t index = 0; index < ids.Size(); ++index)
        ids[index].instanceId = ScriptReferenceField::InstanceIdOf(ScriptArray::GetRef(slot.array, index));
    Writer(frame).TransferArray(ids, command.info.name, command.info.metaFlags);
}

void ReferenceArrayReadJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    JsonRead& reader = Reader(frame);
    DynamicArray<ObjectRef> ids(LabelTempThread);
    reader.TransferArray(ids, command.info.name, command.info.metaFlags);
    if (!reader.DidRead() || !PrepareSlot(slot, command, ids.Size()))
        return;
    // An id whose wrapper does not fit becomes a null element and does not shift the others: if
    // the second of three fails, the result is first, null, third. The class to match is the
    // element class, where a single field uses its type class.
    for (uint32_t index = 0; index < ids.Size(); ++index)
        ScriptArray::SetRef(slot.array, index, WrapperOfClass(ids[index].instanceId, command.info.valueClass));
}

// ---- Nested classes -------------------------------------------------------------------------

void RunOn(const TransferCommandCursor& subList, ScriptFieldRunFrame& frame, const ScriptFieldHost& host)
{
    // Runs a copy, so that the sub-list stays at its start. An array of 3 elements runs the same
    // commands 3 times, and a shared cursor would be at its end after the first.
    TransferCommandCursor cursor = subList;
    TransferCommandList::Run(cursor, *frame.context, host);
}

void NestedWriteJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // Take moves the frame's cursor past the nested commands. Left out, the enclosing run would go
    // on to execute them against the outer object.
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    const ScriptFieldHost host = ResolveNestedHost(frame.host, command.info);
    Writer(frame).WriteField(command.info.name, command.info.metaFlags, [&] { RunOn(subList, frame, host); });
}

void NestedReadJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // Taken outside the callback, because the cursor has to move on even when the member is absent
    // and its commands do not run.
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    // The nested host is resolved inside the callback here, not before it as in the write, so
    // whatever resolving does to the field waits until the member is being read.
    Reader(frame).ReadField(command.info.name, command.info.metaFlags, command.info.typeClassName,
                            [&] { RunOn(subList, frame, ResolveNestedHost(frame.host, command.info)); });
}

void NestedArrayWriteJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // Taken before the count is known to matter: an empty array runs no nested command, yet the
    // cursor must still pass them.
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    JsonWrite& writer = Writer(frame);
    const ScriptElementCursor elements = ScriptElementCursor::For(slot, command.info.valueClass);
    const uint32_t count = SlotCount(slot);
    writer.WriteField(command.info.name, command.info.metaFlags, [&] {
        writer.Current().SetArray();
        for (uint32_t index = 0; index < count; ++index) {
            const ScriptFieldHost host = elements.HostOf(index);
            // Each element is a field of its own within the array, so that the nested commands
            // write their members into that element and not into a shared one.
            writer.WriteField(JsonName::Element, 0, [&] { RunOn(subList, frame, host); });
        }
    });
}

void NestedArrayReadJson(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const TransferCommandCursor subList = frame.cursor->Take(command.nestedCount);
    JsonRead& reader = Reader(frame);
    // An element class without a name is passed on as an empty text, so the reader is not given a
    // null type name.
    const char* elementType = command.nestedClassName != nullptr ? command.nestedClassName : "";
    reader.ReadField(command.info.name, command.info.metaFlags, JsonName::ArrayType, [&] {
        const JsonValue* member = reader.Current();
        if (member->IsNull()) {
            // A JSON null empties an array that exists and leaves a null one null.
            if (slot.array != nullptr)
                ScriptArrayField::Resize(slot, command.info.valueClass, 0);
            return;
        }
        if (!member->IsArray()) {
            ReportAt(JsonName::UnexpectedKind, ReportMode::Error);
            return;
        }
        const uint32_t count = member->Size();
        // Resized once to the full count before any element is read; if that fails, the elements
        // are not visited.
        if (!ScriptArrayField::Resize(slot, command.info.valueClass, count))
            return;
        // Made after the resize, which may have replaced the slot's array; a cursor made earlier
        // could refer to the old one.
        const ScriptElementCursor elements = ScriptElementCursor::For(slot, command.info.valueClass);
        for (uint32_t index = 0; index < count; ++index) {
            const ScriptFieldHost host = elements.HostOf(index);
            // The null name stands for the next entry of the array, so hosts and entries stay
            // paired only if the loop reads each index in order.
            reader.ReadField(nullptr, 0, elementType, [&] { RunOn(subList, frame, host); });
        }
    });
}

// ---- Array adapters -------------------------------------------------------------------------

void ArrayReadJson(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // A member that was not read changes nothing, not even a null list field.
    ScriptArrayField::RunElements(command, frame, false, [](const ScriptArrayField::ScriptElementRun& run) {
        // False only when the array and length are as before and the list object was made for this
        // very run. A new list whose length went from 0 to 2 is stored; a new list that nothing
        // was read into is not, and the field stays null.
        return run.slot.array != run.before.array || run.slot.length != run.before.length || !run.field.listIsNew;
    });
}

}  // namespace

ScriptFieldConverterSet ScriptJsonConverters::Scalar(int32_t code)
{
    // The code is a template argument and must be a constant, so each value needs its own case.
    // The cases have to cover the same codes, 2 to 13, as the ENGINE_JSON_SCALAR entries.
    switch (code) {
        case 2: return ScalarSet<2>();
        case 3: return ScalarSet<3>();
        case 4: return ScalarSet<4>();
        case 5: return ScalarSet<5>();
        case 6: return ScalarSet<6>();
        case 7: return ScalarSet<7>();
        case 8: return ScalarSet<8>();
        case 9: return ScalarSet<9>();
        case 10: return ScalarSet<10>();
        case 11: return ScalarSet<11>();
        case 12: return ScalarSet<12>();
        case 13: return ScalarSet<13>();
        // An unknown code gives an empty set and no error; it is up to the caller to notice it.
        default: return {};
    }
}

ScriptElementConverterSet ScriptJsonConverters::ScalarElement(int32_t code)
{
    // Lists the same codes as Scalar, so that a type which works as a field also works as an array
    // element; extend the two together.
    switch (code) {
        case 2: return ScalarElementSet<2>();
        case 3: return ScalarElementSet<3>();
        case 4: return ScalarElementSet<4>();
        case 5: return ScalarElementSet<5>();
        case 6: return ScalarElementSet<6>();
        case 7: return ScalarElementSet<7>();
        case 8: return ScalarElementSet<8>();
        case 9: return ScalarElementSet<9>();
        case 10: return ScalarElementSet<10>();
        case 11: return ScalarElementSet<11>();
        case 12: return ScalarElementSet<12>();
        case 13: return ScalarElementSet<13>();
        default: return {};
    }
}

ScriptFieldConverterSet ScriptJsonConverters::String()
{
    return JsonWords<ScriptFieldConverterSet>(&StringWriteJson, &StringReadJson);
}

ScriptElementConverterSet ScriptJsonConverters::StringElement()
{
    return JsonWords<ScriptElementConverterSet>(&StringArrayWriteJson, &StringArrayReadJson);
}

ScriptFieldConverterSet ScriptJsonConverters::ValueType(ScriptValueKind kind)
{
    // The kinds up to LayerMask are plain values copied as bytes; the last four are script objects
    // holding a native record and go through the native-backed functions.
    switch (kind) {
        case ScriptValueKind::Vector2f: return ValueSet<Vector2f>();
        case ScriptValueKind::Vector3f: return ValueSet<Vector3f>();
        case ScriptValueKind::Vector4f: return ValueSet<FourFloats>();
        case ScriptValueKind::Quaternionf: return ValueSet<Quaternionf>();
        case ScriptValueKind::Rectf: return ValueSet<RectValue>();
        case ScriptValueKind::Matrix4x4f: return ValueSet<Matrix4x4f>();
        case ScriptValueKind::AABB: return ValueSet<AABB>();
        case ScriptValueKind::ColorRGBAf: return ValueSet<ColorRGBAf>();
        case ScriptValueKind::ColorRGBA32: return ValueSet<ColorRGBA32>();
        case ScriptValueKind::LayerMask: return ValueSet<LayerMaskValue>();
        case ScriptValueKind::AnimationCurve: return NativeBackedSet<ScriptValueKind::AnimationCurve>();
        case ScriptValueKind::Gradient: return NativeBackedSet<ScriptValueKind::Gradient>();
        case ScriptValueKind::EdgeInsets: return NativeBackedSet<ScriptValueKind::EdgeInsets>();
        case ScriptValueKind::GuiStyle: return NativeBackedSet<ScriptValueKind::GuiStyle>();
        // No default: a kind added to the enum and not listed here fails the build (-Wswitch).
        case ScriptValueKind::Count: break;
    }
    // Reached for Count and for numbers outside the enum, both of which get an empty set.
    return {};
}

ScriptElementConverterSet ScriptJsonConverters::ValueTypeElement(ScriptValueKind kind)
{
    // Must agree with ValueType on the type behind each kind, since ValueFamily puts the two
    // results side by side under one index.
    switch (kind) {
        case ScriptValueKind::Vector2f: return ValueElementSet<Vector2f>();
        case ScriptValueKind::Vector3f: return ValueElementSet<Vector3f>();
        case ScriptValueKind::Vector4f: return ValueElementSet<FourFloats>();
        case ScriptValueKind::Quaternionf: return ValueElementSet<Quaternionf>();
        case ScriptValueKind::Rectf: return ValueElementSet<RectValue>();
        case ScriptValueKind::Matrix4x4f: return ValueElementSet<Matrix4x4f>();
        case ScriptValueKind::AABB: return ValueElementSet<AABB>();
        case ScriptValueKind::ColorRGBAf: return ValueElementSet<ColorRGBAf>();
        case ScriptValueKind::ColorRGBA32: return ValueElementSet<ColorRGBA32>();
        case ScriptValueKind::LayerMask: return ValueElementSet<LayerMaskValue>();
        case ScriptValueKind::AnimationCurve: return NativeBackedElementSet<ScriptValueKind::AnimationCurve>();
        case ScriptValueKind::Gradient: return NativeBackedElementSet<ScriptValueKind::Gradient>();
        case ScriptValueKind::EdgeInsets: return NativeBackedElementSet<ScriptValueKind::EdgeInsets>();
        case ScriptValueKind::GuiStyle: return NativeBackedElementSet<ScriptValueKind::GuiStyle>();
        case ScriptValueKind::Count: break;
    }
    return {};
}

ScriptValueFamilyJson ScriptJsonConverters::ValueFamily()
{
    ScriptValueFamilyJson json;
    // Splits the sets into four tables that share the kind as index, so entry k of each table
    // belongs to the same kind. Count itself is not visited.
    for (uint32_t kind = 0; kind < ScriptValueKindCount; ++kind) {
        const ScriptFieldConverterSet field = ValueType(ScriptValueKind(kind));
        const ScriptElementConverterSet element = ValueTypeElement(ScriptValueKind(kind));
        json.fieldWrite[kind] = field.jsonWrite;
        json.fieldRead[kind] = field.jsonRead;
        json.elementWrite[kind] = element.jsonWrite;
        json.elementRead[kind] = element.jsonRead;
    }
    return json;
}

// The addresses in this set and in ReferenceElement also serve as marks: the reference filter in
// script_json.cpp knows a reference command by comparing its converters with them. A second
// reference converter would be dropped there unless the filter learns of it.
ScriptFieldConverterSet ScriptJsonConverters::Reference()
{
    return JsonWords<ScriptFieldConverterSet>(&ReferenceWriteJson, &ReferenceReadJson);
}

ScriptElementConverterSet ScriptJsonConverters::ReferenceElement()
{
    return JsonWords<ScriptElementConverterSet>(&ReferenceArrayWriteJson, &ReferenceArrayReadJson);
}

// Commands using this set or NestedElement need their sub-list directly behind them and its length
// in nestedCount, because the functions take that many commands off the cursor.
ScriptFieldConverterSet ScriptJsonConverters::NestedField()
{
    return JsonWords<ScriptFieldConverterSet>(&NestedWriteJson, &NestedReadJson);
}

ScriptElementConverterSet ScriptJsonConverters::NestedElement()
{
    return JsonWords<ScriptElementConverterSet>(&NestedArrayWriteJson, &NestedArrayReadJson);
}

ScriptFieldConverterSet ScriptJsonConverters::ArrayAdapters()
{
    // Writing uses the shared array adapter as it is; reading needs ArrayReadJson for its rule on
    // when a list is stored.
    return JsonWords<ScriptFieldConverterSet>(&ScriptArrayField::Write, &ArrayReadJson);
}
