/*
 * Converts script fields and arrays whose managed objects wrap a native record: animation curves,
 * gradients, edge insets and GUI styles. A ScriptNativeBackedType describes one kind of record
 * through virtual functions, and TypeOf picks it by kind or answers null, in which case the
 * converters do nothing. The converters work on temporary records, not on the live ones: a write
 * first copies the wrapper's record out, a read fills the temporary and then copies it in through
 * DeliverToField or StoreRecords, creating managed objects where there are none. Register combines
 * these converters with the JSON commands and adds them to the class families.
 */
#include "scripting/script_convert_native_backed.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/transfer/transfer_names.h"
#include "core/transfer/value_transfers.h"
#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/edge_insets.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field.h"
#include "scripting/script_array_field_run.h"
#include "scripting/script_invocation.h"
#include "serialize/edge_insets_json.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/json_forms.h"
#include "serialize/json_read.h"
#include "serialize/json_write.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

constexpr const char* NativeBackedArrayWhat = "a script array of native-backed objects";

// ===== The types =====

// A record with a field list of its own: every form is that list's.
template <class R>
class ListedNativeBacked final : public ScriptNativeBackedType {
public:
    const char* TypeName() const override { return R::TypeName; }
    uint32_t MinimumStreamSize() const override { return R::MinimumStreamSize; }
    uint32_t RecordSize() const override { return sizeof(R); }
    // Builds the record in storage the caller provides, with default values; the caller must end
    // its life with Destroy, because nothing here frees it.
    void Construct(void* storage) const override { new (storage) R(); }
    void Destroy(void* record) const override { Of(record).~R(); }
    // An assignment, not a construction: the destination must already hold a constructed record.
    void Copy(void* destination, const void* source) const override { Of(destination) = *static_cast<const R*>(source); }

    void FieldTree(FieldTreeBuilder& builder, void* record, const char* name, uint32_t metaFlags) const override
    {
        FieldVisitors::FieldTreeVisitor<FieldTreeBuilder> visitor{builder};
        visitor.Record(name, Of(record), metaFlags);
    }
    void Write(StreamWriteTransfer& transfer, void* record) const override
    {
        // The tag selects the pass at compile time. Writing, both stream reads and the by-name
        // read run the same field list, which keeps their fields in step.
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, Of(record), transfer);
    }
    void Read(StreamReadTransfer& transfer, void* record, bool swapped) const override
    {
        // Turns the run-time flag into one of two pass tags, so the byte order is settled once per
        // record and not per field.
        if (swapped)
            FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ReadSwapped>{}, Of(record), transfer);
        else
            FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, Of(record), transfer);
    }
    // Expects the record's node to be open already: the caller has found the field and closes it
    // afterwards.
    void ReadOpenNode(TransferByName& transfer, void* record) const override
    {
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, Of(record), transfer);
    }

    void JsonWrite(::JsonWrite& writer, const void* record, const char* name, uint32_t metaFlags) const override
    {
        JsonForm<R>::Write(writer, *static_cast<const R*>(record), name, metaFlags);
    }
    void JsonRead(::JsonRead& reader, void* record, const char* name, uint32_t metaFlags) const override
    {
        // Finds the field by name and leaves its content to the callback. JsonReadContent below is
        // for a caller that already stands at the value, such as one going through array elements.
        reader.ReadField(name, metaFlags, JsonForm<R>::TypeName, [&] { JsonForm<R>::ReadContent(reader, Of(record)); });
    }
    void JsonReadContent(::JsonRead& reader, void* record) const override { JsonForm<R>::ReadContent(reader, Of(record)); }

private:
    // An unchecked cast: a record must only be passed to the type object that constructed it.
    static R& Of(void* record) { return *static_cast<R*>(record); }
};

// The GUI module's style record, through the module's interface, fetched on every call: the
// slot changes only at start-up and shut-down, and TypeOf answers this type only while it is
// filled.
class GuiStyleNativeBacked final : public ScriptNativeBackedType {
public:

    const char* TypeName() const override { return gui->StyleTypeName(); }
    uint32_t MinimumStreamSize() const override { return gui->StyleMinimumStreamSize(); }
    uint32_t RecordSize() const override { return gui->StyleRecordSize(); }
    void Construct(void* storage) const override { gui->ConstructStyleRecord(storage); }
    void Destroy(void* record) const override { gui->DestroyStyleRecord(record); }
    void Copy(void* destination, const void* source) const override { gui->CopyStyleRecord(destination, source); }
    void FieldTree(FieldTreeBuilder& builder, void* record, const char* name, uint32_t metaFlags) const override
    {
        gui->StyleFieldTree(builder, record, name, metaFlags);
    }
    void Write(StreamWriteTransfer& transfer, void* record) const override { gui->StyleWrite(transfer, record); }
    void Read(StreamReadTransfer& transfer, void* record, bool swapped) const override
    {
        gui->StyleRead(transfer, record, swapped);
    }
    void ReadOpenNode(TransferByName& transfer, void* record) const override { gui->StyleReadOpenNode(transfer, record); }
    // Reports the object references inside the record to a callback. RemapRecord relies on it, and
    // among the types here only the style overrides it.
    void VisitReferences(void* record, ReferenceVisit visit, void* user) const override
    {
        gui->VisitStyleReferences(record, visit, user);
    }
    void JsonWrite(::JsonWrite& writer, const void* record, const char* name, uint32_t metaFlags) const override
    {
        gui->StyleJsonWrite(writer, record, name, metaFlags);
    }
    void JsonRead(::JsonRead& reader, void* record, const char* name, uint32_t metaFlags) const override
    {
        gui->StyleJsonRead(reader, record, name, metaFlags);
    }
    void JsonReadContent(::JsonRead& reader, void* record) const override { gui->StyleJsonReadContent(reader, record); }

private:
    // Overloading the arrow makes each gui-> expression fetch the interface anew, so no pointer is
    // kept in the object. The result is not tested for null, which is why this type should be
    // reached through TypeOf.
    struct Interface {
        const ImmediateGuiInterface* operator->() const { return GetImmediateGuiInterface(); }
    };
    Interface gui;
};

// One instance per type is enough, since they hold no record state. TypeOf hands out their
// addresses, which stay valid while the program runs.
const ListedNativeBacked<AnimationCurve> curveType;
const ListedNativeBacked<Gradient> gradientType;
const ListedNativeBacked<EdgeInsets> edgeInsetsType;
const GuiStyleNativeBacked styleType;

using TemporaryRecords = ScriptNativeBackedRecords;

// Copies the reference's bytes out of the field, so the address can stay a plain char pointer and
// needs no particular alignment.
ScriptObjectPtr LoadObject(const char* address)
{
    ScriptObjectPtr object = nullptr;
    std::memcpy(&object, address, sizeof(object));
    return object;
}

// Adapts the plain callback to the transfer: user must be the RemapTransfer that RemapRecord
// passes in. The id arrives by reference, so a changed value lands directly in the record.
struct RemapVisit {
    static void Visit(int32_t& instanceId, void* user) { static_cast<RemapTransfer*>(user)->TransferObjectRef(instanceId); }
};

void RemapRecord(const ScriptNativeBackedType& type, RemapTransfer& context, void* record)
{
    type.VisitReferences(record, &RemapVisit::Visit, &context);
}

// ===== Single fields =====

template <ScriptValueKind Kind>
void NativeBackedFieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    // The tree describes a default record; the object in the field is not read.
    TemporaryRecords record(*type, 1);
    type->FieldTree(static_cast<FieldTreeBuilder&>(*frame.context), record[0], command.info.name,
                    command.info.metaFlags);
}

// A null field writes the default record; the field stays null (no object is made for it).
template <ScriptValueKind Kind>
void NativeBackedWrite(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    TemporaryRecords record(*type, 1);
    // Both a null field and a wrapper without a native record skip the copy, leaving the defaults
    // in place, so the stream always gets a full record and later fields keep their position.
    if (const void* native = ScriptNativeBacked::RecordOf(LoadObject(frame.host.ValueAddress(command.info))))
        type->Copy(record[0], native);
    type->Write(static_cast<StreamWriteTransfer&>(*frame.context), record[0]);
}

template <ScriptValueKind Kind, bool Swapped>
void NativeBackedReadInOrder(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    // Reading goes into a temporary, so the managed object is touched only once the whole record
    // has been taken from the stream.
    TemporaryRecords record(*type, 1);
    type->Read(static_cast<StreamReadTransfer&>(*frame.context), record[0], Swapped);
    ScriptNativeBacked::DeliverToField(Kind, *type, frame.host, frame.host.ValueAddress(command.info), command.info.typeClass, record[0]);
}

template <ScriptValueKind Kind>
void NativeBackedRead(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    NativeBackedReadInOrder<Kind, false>(command, frame);
}

template <ScriptValueKind Kind>
void NativeBackedReadSwapped(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    NativeBackedReadInOrder<Kind, true>(command, frame);
}

// Members the stored node lacks take the default record's values; an absent field is left
// alone.
template <ScriptValueKind Kind>
void NativeBackedReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    auto& context = static_cast<TransferByName&>(*frame.context);
    if (context.FindField(command.info.name, type->TypeName(), nullptr, true) <= 0)
        return;
    TemporaryRecords record(*type, 1);
    type->ReadOpenNode(context, record[0]);
    // Closed before delivery, which may run a managed constructor and the style's post-read
    // method; by then the context is back at the parent node.
    context.EndField();
    ScriptNativeBacked::DeliverToField(Kind, *type, frame.host, frame.host.ValueAddress(command.info), command.info.typeClass, record[0]);
}

// The style's references through the remap functor; the field keeps (or is given) its object.
void StyleRemap(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(ScriptValueKind::GuiStyle);
    if (type == nullptr)
        return;
    auto& context = static_cast<RemapTransfer&>(*frame.context);
    char* const address = frame.host.ValueAddress(command.info);
    // Null only when the field is empty and no object could be made for it; there is then no
    // record to remap.
    ScriptObjectPtr object = ScriptNativeBacked::GetOrCreate(LoadObject(address), command.info.typeClass);
    if (object == nullptr)
        return;
    TemporaryRecords record(*type, 1);
    void* native = ScriptNativeBacked::RecordOf(object);
    // Without a native record the temporary keeps its defaults, and those are remapped but not
    // copied back.
    if (native != nullptr)
        type->Copy(record[0], native);
    const uint32_t metaFlags = command.info.metaFlags;
    // The push and the pop test the same constant, so they stay balanced; a field without flags
    // leaves the context's flags as they are.
    if (metaFlags != 0)
        context.PushFlags(metaFlags);
    RemapRecord(*type, context, record[0]);
    if (metaFlags != 0)
        context.PopFlags();
    // Only now do the new ids reach the object: the remap worked on the copy.
    if (native != nullptr)
        type->Copy(native, record[0]);
    // Needed when GetOrCreate made a new object, which is otherwise not yet attached to the field.
    // No post-read call follows, as a remap is not a read.
    GetScriptRuntimeApi().SetFieldRef(static_cast<ScriptObjectPtr>(frame.host.object), address, object);
}

// ===== Elements of arrays and lists =====

uint32_t SlotCount(const ScriptArraySlot& slot)
{
    // Sizes the temporaries for CollectRecords. A null array gives 0, so that the loop there does
    // not ask a null array for elements.
    return slot.array != nullptr && slot.length > 0 ? static_cast<uint32_t>(slot.length) : 0;
}

template <ScriptValueKind Kind>
void NativeBackedArrayFieldTree(ScriptArraySlot&, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    auto& builder = static_cast<FieldTreeBuilder&>(*frame.context);
    builder.BeginField(command.info.name, TransferName::SequenceType, frame.host.ValueAddress(command.info),
                       command.info.metaFlags);
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, nullptr, 0);
    // A single default element stands for all of them, under the same element name that the
    // by-name read searches for.
    TemporaryRecords element(*type, 1);
    type->FieldTree(builder, element[0], TransferName::ElementField, 0);
    builder.EndFieldVariableSize();
    builder.EndField();
}

template <ScriptValueKind Kind>
void NativeBackedArrayWrite(ScriptArraySlot& slot, const ScriptFieldCommand&, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    auto& context = static_cast<StreamWriteTransfer&>(*frame.context);
    TemporaryRecords records(*type, SlotCount(slot));
    // Null elements keep the default record, so an array of one object and one null writes a count
    // of 2 and two full records. The stream does not tell which element was null.
    ScriptNativeBacked::CollectRecords(slot, *type, records);
    context.Write32(records.Count());
    for (uint32_t index = 0; index < records.Count(); ++index)
        type->Write(context, records[index]);
}

template <ScriptValueKind Kind, bool Swapped>
void NativeBackedArrayReadInOrder(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    auto& context = static_cast<StreamReadTransfer&>(*frame.context);
    // The smallest size a record can take in the stream limits the count. An impossible count is
    // read as none, before the temporaries for it are constructed.
    const uint32_t count = ScriptArrayField::ReadStoredCount(context, Swapped, type->MinimumStreamSize());
    TemporaryRecords records(*type, count);
    // The whole array is taken from the stream before StoreRecords starts to create or change
    // managed objects.
    for (uint32_t index = 0; index < count; ++index)
        type->Read(context, records[index], Swapped);
    ScriptNativeBacked::StoreRecords(Kind, *type, slot, command.info.valueClass, records);
}

template <ScriptValueKind Kind>
void NativeBackedArrayRead(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    NativeBackedArrayReadInOrder<Kind, false>(slot, command, frame);
}

template <ScriptValueKind Kind>
void NativeBackedArrayReadSwapped(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    NativeBackedArrayReadInOrder<Kind, true>(slot, command, frame);
}

// The stored array's elements, each found by the element name with any stored type; an
// element the walk does not find keeps the default record.
template <ScriptValueKind Kind>
void NativeBackedArrayReadByName(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(Kind);
    if (type == nullptr)
        return;
    auto& context = static_cast<TransferByName&>(*frame.context);
    if (context.FindField(command.info.name, TransferName::SequenceType, nullptr, true) <= 0)
        return;
    int32_t count = 0;
    const bool stored = context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count);
    // The field was opened although it holds no array, so it must still be closed; the slot keeps
    // what it had.
    if (!stored) {
        context.EndField();
        return;
    }
    // Reset while the count is still signed, because the cast to unsigned below would turn a
    // negative value into a huge one.
    if (!ValueTransferDetail::StoredSignedCountFits(context, count, type->MinimumStreamSize(), NativeBackedArrayWhat))
        count = 0;
    TemporaryRecords records(*type, static_cast<uint32_t>(count));
    context.SetElementIndex(0);
    for (uint32_t index = 0; index < records.Count(); ++index) {
        // When nothing is found no node has been opened, so continue skips EndField too and the
        // pairs stay matched. The other elements keep their index.
        if (context.FindField(TransferName::ElementField, type->TypeName(), nullptr, true) <= 0)
            continue;
        type->ReadOpenNode(context, records[index]);
        context.EndField();
    }
    // Closes in reverse order of opening, the array inside the field first.
    context.EndArray();
    context.EndField();
    // After a reader error the records may be only partly filled, so they are dropped and the slot
    // stays as it was.
    if (!context.reader.HasError())
        ScriptNativeBacked::StoreRecords(Kind, *type, slot, command.info.valueClass, records);
}

void StyleArrayRemap(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptNativeBackedType* type = ScriptNativeBacked::TypeOf(ScriptValueKind::GuiStyle);
    if (type == nullptr)
        return;
    auto& context = static_cast<RemapTransfer&>(*frame.context);
    TemporaryRecords records(*type, SlotCount(slot));
    ScriptNativeBacked::CollectRecords(slot, *type, records);
    const uint32_t metaFlags = command.info.metaFlags;
    // Pushed once around all elements, since the flags belong to the field and are the same for
    // each of them.
    if (metaFlags != 0)
        context.PushFlags(metaFlags);
    for (uint32_t index = 0; index < records.Count(); ++index)
        RemapRecord(*type, context, records[index]);
    if (metaFlags != 0)
        context.PopFlags();
    // The remap stores the records and replaces null elements; it is no read, so no post-read
    // calls follow.
    ScriptNativeBacked::StoreRecords(ScriptValueKind::GuiStyle, *type, slot, command.info.valueClass, records, false);
}

template <ScriptValueKind Kind>
ScriptFieldConverterSet FieldSetOf()
{
    ScriptFieldConverterSet set;
    set.fieldTree = &NativeBackedFieldTree<Kind>;
    set.write = &NativeBackedWrite<Kind>;
    set.readNative = &NativeBackedRead<Kind>;
    set.readSwapped = &NativeBackedReadSwapped<Kind>;
    set.readByName = &NativeBackedReadByName<Kind>;
    // Only the style gets a remap converter; for the other kinds the member stays as the set's
    // default leaves it.
    if constexpr (Kind == ScriptValueKind::GuiStyle)
        set.remap = &StyleRemap;
    return set;
}

template <ScriptValueKind Kind>
ScriptElementConverterSet ElementSetOf()
{
    ScriptElementConverterSet set;
    set.fieldTree = &NativeBackedArrayFieldTree<Kind>;
    set.write = &NativeBackedArrayWrite<Kind>;
    set.readNative = &NativeBackedArrayRead<Kind>;
    set.readSwapped = &NativeBackedArrayReadSwapped<Kind>;
    set.readByName = &NativeBackedArrayReadByName<Kind>;
    // Same rule as for single fields: only arrays of styles take part in a remap.
    if constexpr (Kind == ScriptValueKind::GuiStyle)
        set.remap = &StyleArrayRemap;
    return set;
}

// Wraps ClassOf as a function without arguments. RegisterKind passes its address and does not call
// it, so the class need not be available at registration.
template <ScriptValueKind Kind>
ScriptClassPtr ResolveKind()
{
    return ScriptNativeBacked::ClassOf(Kind);
}

template <ScriptValueKind Kind>
void RegisterKind(ScriptClassConverterFamily family, const ScriptValueFamilyJson& json)
{
    // The kind's numeric value indexes the four JSON tables, so they must be filled in the order
    // of ScriptValueKind.
    constexpr uint32_t index = static_cast<uint32_t>(Kind);
    ScriptFieldConverterSet field = FieldSetOf<Kind>();
    field.jsonWrite = json.fieldWrite[index];
    field.jsonRead = json.fieldRead[index];
    ScriptElementConverterSet element = ElementSetOf<Kind>();
    element.jsonWrite = json.elementWrite[index];
    element.jsonRead = json.elementRead[index];
    ScriptFieldConverters::AddClassFamily(family, &ResolveKind<Kind>, field, element);
}

}  // namespace

// The stride rounds the record size up to the strictest standard alignment, so each record starts
// aligned. Where that alignment is 16 and max_align_t takes 32 bytes, a 20-byte record gets (20 +
// 15) / 16 * 16 = 32, and three records need (96 + 31) / 32 = 3 storage units.
ScriptNativeBackedRecords::ScriptNativeBackedRecords(const ScriptNativeBackedType& type, uint32_t count)
    : type(type),
      stride((type.RecordSize() + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t)),
      count(count),
      storage((size_t(count) * stride + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t))
{
    // Constructs all records up front, which gives Copy and Read a valid target and makes an
    // untouched record equal to the default.
    for (uint32_t index = 0; index < count; ++index)
        type.Construct((*this)[index]);
}

ScriptNativeBackedRecords::~ScriptNativeBackedRecords()
{
    // The storage holds raw units that know nothing of the records inside, so their destructors
    // must be run by hand, once for each one constructed.
    for (uint32_t index = 0; index < count; ++index)
        type.Destroy((*this)[index]);
}

namespace ScriptNativeBacked {

const ScriptNativeBackedType* TypeOf(ScriptValueKind kind)
{
    switch (kind) {
        case ScriptValueKind::AnimationCurve: return &curveType;
        case ScriptValueKind::Gradient: return &gradientType;
        case ScriptValueKind::EdgeInsets: return &edgeInsetsType;
        case ScriptValueKind::GuiStyle: {
            const ImmediateGuiInterface* gui = GetImmediateGuiInterface();
            // A record size of 0 would make the stride 0 and put all temporaries at the same
            // address, so such a style counts as unavailable.
            if (gui == nullptr || gui->StyleRecordSize() == 0 || gui->StyleTypeName() == nullptr)
                return nullptr;
            return &styleType;
        }
        default: return nullptr;
    }
}

ScriptClassPtr ClassOf(ScriptValueKind kind)
{
    // The style's class comes from the GUI module; the other kinds resolve through the general
    // value type table, after TypeOf has confirmed that the kind belongs here.
    if (kind == ScriptValueKind::GuiStyle) {
        const ImmediateGuiInterface* gui = GetImmediateGuiInterface();
        return gui != nullptr ? gui->StyleScriptClass() : nullptr;
    }
    if (TypeOf(kind) == nullptr)
        return nullptr;
    return ScriptValueTypeConverters::ClassOf(kind);
}

// Null for a null wrapper, and possibly for a wrapper that has no native record, so callers test
// the result before copying.
void* RecordOf(ScriptObjectPtr wrapper)
{
    return wrapper != nullptr ? ScriptLayoutWrapperNativePointer(GetScriptObjectLayout(), wrapper) : nullptr;
}

// An existing object is returned even when klass is null; a new one is made only if there is none
// and the class is known.
ScriptObjectPtr GetOrCreate(ScriptObjectPtr current, ScriptClassPtr klass)
{
    if (current != nullptr || klass == nullptr)
        return current;
    ScriptObjectPtr object = ScriptObject::New(klass);
    ScriptObject::Construct(object);
    return object;
}

void RunStylePostRead(ScriptObjectPtr style)
{
    if (style == nullptr)
        return;
    const ScriptMethodHandle method = ScriptClass::FindMethod(ScriptObject::Class(style), StylePostReadMethodName, 0,
                                                              ScriptMethodFilter::InstanceOnly);
    // The method is optional: a class without a parameterless instance method of that name is left
    // alone.
    if (method.IsEmpty())
        return;
    ScriptInvocation invocation;
    invocation.InitWithTarget(style, method);
    // Receives an exception thrown by the script method. It stays in this local, so the conversion
    // that led here carries on.
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Keeps the object already in the field and overwrites its record, so other holders of the same
// object see the new values. The order matters: the record is copied and the reference stored
// before the post-read method runs, and that method therefore finds the finished state.
void DeliverToField(ScriptValueKind kind, const ScriptNativeBackedType& type, const ScriptFieldHost& host,
                    char* address, ScriptClassPtr klass, const void* record)
{
    ScriptObjectPtr object = GetOrCreate(LoadObject(address), klass);
    if (object == nullptr)
        return;
    if (void* native = RecordOf(object))
        type.Copy(native, record);
    GetScriptRuntimeApi().SetFieldRef(static_cast<ScriptObjectPtr>(host.object), address, object);
    if (kind == ScriptValueKind::GuiStyle)
        RunStylePostRead(object);
}

// The loop is bounded by records, not by the slot, so records must not be longer than the array.
// The records must be fresh: null elements are skipped and rely on the defaults.
void CollectRecords(const ScriptArraySlot& slot, const ScriptNativeBackedType& type,
                    ScriptNativeBackedRecords& records)
{
    for (uint32_t index = 0; index < records.Count(); ++index)
        if (const void* native = RecordOf(ScriptArray::GetRef(slot.array, index)))
            type.Copy(records[index], native);
}

void StoreRecords(ScriptValueKind kind, const ScriptNativeBackedType& type, ScriptArraySlot& slot,
                  ScriptClassPtr elementClass, ScriptNativeBackedRecords& records, bool afterRead)
{
    const uint32_t count = records.Count();
    // With a matching length the array and its objects are reused and refilled. If the slot holds
    // 3 elements and 5 records come in, a new array of 5 nulls replaces it and each object is
    // created below; the old three are not carried over.
    if (slot.array == nullptr || static_cast<int32_t>(count) != slot.length) {
        slot.array = ScriptArray::New(elementClass, 0, count);
        // A length of -1 marks a slot without an array, which SlotCount reads as 0.
        slot.length = slot.array != nullptr ? static_cast<int32_t>(count) : -1;
        if (slot.array == nullptr)
            return;
    }
    for (uint32_t index = 0; index < count; ++index) {
        ScriptObjectPtr element = ScriptArray::GetRef(slot.array, index);
        if (element == nullptr) {
            element = GetOrCreate(nullptr, elementClass);
            // An element that cannot be created stays null, and the remaining records are still
            // stored.
            if (element == nullptr)
                continue;
            ScriptArray::SetRef(slot.array, index, element);
        }
        if (void* native = RecordOf(element))
            type.Copy(native, records[index]);
    }
    // A second loop, so the first post-read method already sees all elements filled. Elements that
    // stayed null are ignored by RunStylePostRead.
    if (kind == ScriptValueKind::GuiStyle && afterRead)
        for (uint32_t index = 0; index < count; ++index)
            RunStylePostRead(ScriptArray::GetRef(slot.array, index));
}

}  // namespace ScriptNativeBacked

namespace ScriptNativeBackedConverters {

// Picks the template instance for a kind known at run time. The sets returned here and by Element
// carry no JSON commands; RegisterKind is what adds those.
ScriptFieldConverterSet Field(ScriptValueKind kind)
{
    switch (kind) {
        case ScriptValueKind::AnimationCurve: return FieldSetOf<ScriptValueKind::AnimationCurve>();
        case ScriptValueKind::Gradient: return FieldSetOf<ScriptValueKind::Gradient>();
        case ScriptValueKind::EdgeInsets: return FieldSetOf<ScriptValueKind::EdgeInsets>();
        case ScriptValueKind::GuiStyle: return FieldSetOf<ScriptValueKind::GuiStyle>();
        default: return {};
    }
}

ScriptElementConverterSet Element(ScriptValueKind kind)
{
    switch (kind) {
        case ScriptValueKind::AnimationCurve: return ElementSetOf<ScriptValueKind::AnimationCurve>();
        case ScriptValueKind::Gradient: return ElementSetOf<ScriptValueKind::Gradient>();
        case ScriptValueKind::EdgeInsets: return ElementSetOf<ScriptValueKind::EdgeInsets>();
        case ScriptValueKind::GuiStyle: return ElementSetOf<ScriptValueKind::GuiStyle>();
        default: return {};
    }
}

void Register(const ScriptValueFamilyJson& json)
{
    // The style goes into a family of its own, while the other three share one.
    RegisterKind<ScriptValueKind::AnimationCurve>(ScriptClassConverterFamily::NativeBacked, json);
    RegisterKind<ScriptValueKind::Gradient>(ScriptClassConverterFamily::NativeBacked, json);
    RegisterKind<ScriptValueKind::EdgeInsets>(ScriptClassConverterFamily::NativeBacked, json);
    RegisterKind<ScriptValueKind::GuiStyle>(ScriptClassConverterFamily::GuiStyle, json);
}

}  // namespace ScriptNativeBackedConverters
