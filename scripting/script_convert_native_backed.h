#pragma once
// The converters of the native-backed engine classes in script fields: the curve
// (AnimationCurve), the colour gradient (Gradient), the edge insets (EdgeInsets) and the GUI
// style, whose managed objects are wrappers of a native record. A script field of one of these
// classes, or an array or list of them, stores the native record in the native type's own
// stored form (the record's field list; the style's through ImmediateGuiInterface).
//
// Every converter works on temporary native records made by the type's default construction
// and ended before it returns. Writers take the field's record, or the default record for a
// null field, and leave the field as it is. Readers read into the temporary, then give the
// field (or the array element) its object, constructing a new one of the field's class when it
// is null (a constructor's exception is logged and the transfer goes on with the object), copy
// the record into the object's native record and store the object through the write barrier.
// A read count other than the array's length replaces the array with a new one; stored counts
// are checked against the data left before anything is made, as the native readers check them.
//
// Only the style holds references (the eight state backgrounds and the font), so only it takes
// part in the remap pass; after every read of a style field, and of a style array for each
// non-null element in index order, the style class's post-read method runs on the object
// (looked up in the class and its bases; its exception is logged and the transfer goes on).
// Without the GUI module no field is a style field.
//
// The JSON back end reaches the same records through ScriptNativeBacked below.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scripting/script_convert_value_type.h"

class FieldTreeBuilder;
class StreamWriteTransfer;
class StreamReadTransfer;
class TransferByName;
class JsonWrite;
class JsonRead;

// One native-backed type: its records as opaque storage of RecordSize bytes (aligned for any
// scalar) and its stored and JSON forms.
class ScriptNativeBackedType {
public:
    virtual ~ScriptNativeBackedType() = default;

    virtual const char* TypeName() const = 0;
    virtual uint32_t MinimumStreamSize() const = 0;
    virtual uint32_t RecordSize() const = 0;
    virtual void Construct(void* storage) const = 0;
    virtual void Destroy(void* record) const = 0;
    virtual void Copy(void* destination, const void* source) const = 0;

    // The record's node (name, type name, meta flags) and its children.
    virtual void FieldTree(FieldTreeBuilder& builder, void* record, const char* name, uint32_t metaFlags) const = 0;
    virtual void Write(StreamWriteTransfer& transfer, void* record) const = 0;
    virtual void Read(StreamReadTransfer& transfer, void* record, bool swapped) const = 0;
    // The fields of a record whose stored node the caller found and closes.
    virtual void ReadOpenNode(TransferByName& transfer, void* record) const = 0;
    // Every instance id the record holds, in stored order; none for a record without references.
    using ReferenceVisit = void (*)(int32_t& instanceId, void* user);
    virtual void VisitReferences(void*, ReferenceVisit, void*) const {}

    virtual void JsonWrite(::JsonWrite& writer, const void* record, const char* name, uint32_t metaFlags) const = 0;
    virtual void JsonRead(::JsonRead& reader, void* record, const char* name, uint32_t metaFlags) const = 0;
    virtual void JsonReadContent(::JsonRead& reader, void* record) const = 0;
};

// Temporary records of one type, made by its default construction and ended on scope exit.
class ScriptNativeBackedRecords {
public:
    ScriptNativeBackedRecords(const ScriptNativeBackedType& type, uint32_t count);
    ~ScriptNativeBackedRecords();
    ScriptNativeBackedRecords(const ScriptNativeBackedRecords&) = delete;
    ScriptNativeBackedRecords& operator=(const ScriptNativeBackedRecords&) = delete;

    void* operator[](uint32_t index) { return reinterpret_cast<char*>(storage.data()) + size_t(index) * stride; }
    uint32_t Count() const { return count; }

private:
    const ScriptNativeBackedType& type;
    size_t stride;
    uint32_t count;
    std::vector<std::max_align_t> storage;
};

namespace ScriptNativeBacked {
// The fixed name of the style class's method that runs after every read of a style field.
constexpr const char* StylePostReadMethodName = "AfterFieldsRead";

// The type of a native-backed kind (AnimationCurve, Gradient, EdgeInsets, GuiStyle); null for
// the other kinds, and for the style while no GUI module is installed.
const ScriptNativeBackedType* TypeOf(ScriptValueKind kind);
// The kind's script class now; null when it is not loaded (the style: no GUI module).
ScriptClassPtr ClassOf(ScriptValueKind kind);
// The native record behind a wrapper; null for null or an unbound wrapper.
void* RecordOf(ScriptObjectPtr wrapper);
// current, or when it is null a new object of klass with its parameterless constructor run.
ScriptObjectPtr GetOrCreate(ScriptObjectPtr current, ScriptClassPtr klass);
// The style's post-read method on the object; nothing for null or a class without it.
void RunStylePostRead(ScriptObjectPtr style);

// The steps every context shares, stream and JSON alike.
// After a read: the field's object, or a new one of klass when it is null, gets the record and
// is stored into the field at address through the write barrier; a style then gets its
// post-read call.
void DeliverToField(ScriptValueKind kind, const ScriptNativeBackedType& type, const ScriptFieldHost& host,
                    char* address, ScriptClassPtr klass, const void* record);
// The records of the slot's elements (records holds the slot's length); a null element keeps
// the default record.
void CollectRecords(const ScriptArraySlot& slot, const ScriptNativeBackedType& type,
                    ScriptNativeBackedRecords& records);
// The records into the slot's elements: a new array when the count differs from the slot's
// length, a new object of elementClass in every null element; after a read (afterRead), a
// style array's post-read calls on every non-null element in index order.
void StoreRecords(ScriptValueKind kind, const ScriptNativeBackedType& type, ScriptArraySlot& slot,
                  ScriptClassPtr elementClass, ScriptNativeBackedRecords& records, bool afterRead = true);
}  // namespace ScriptNativeBacked

namespace ScriptNativeBackedConverters {
ScriptFieldConverterSet Field(ScriptValueKind kind);
ScriptElementConverterSet Element(ScriptValueKind kind);
// Adds the class entries of the curve, the gradient and the edge insets (native-backed family)
// and of the style (GUI style family), with the JSON converters given.
void Register(const ScriptValueFamilyJson& json = {});
}  // namespace ScriptNativeBackedConverters
