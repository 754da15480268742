/*
 * Copies fixed-layout engine values as raw bytes between managed memory and native records, and
 * lets each record's own field list do the transfer. The converters are templates over the record
 * type; RegisterKind ties a kind to its record, its class resolver and its JSON functions, while
 * SetOfKind picks the same sets from a kind known only at run time. The byte copies rely on
 * ClassOf, which answers null for a class whose size differs from the record's. The only shared
 * state is the list of refused classes, guarded by a mutex.
 */
#include "scripting/script_convert_value_type.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/transfer/transfer_names.h"
#include "core/transfer/value_transfers.h"
#include "math/aabb.h"
#include "math/color.h"
#include "math/layer_mask.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field.h"
#include "scripting/script_core.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/by_name_visitor.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/field_visitors/stream_read_visitor.h"
#include "serialize/field_visitors/stream_write_visitor.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

constexpr const char* ValueArrayWhat = "a script value-type array";

// The primary template has no definition, so registering a kind without a fixed record, such as
// Gradient, fails to compile.
template <ScriptValueKind Kind>
struct RecordOfKind;
template <> struct RecordOfKind<ScriptValueKind::Vector2f> { using Type = Vector2f; };
template <> struct RecordOfKind<ScriptValueKind::Vector3f> { using Type = Vector3f; };
template <> struct RecordOfKind<ScriptValueKind::Vector4f> { using Type = Vector4f; };
template <> struct RecordOfKind<ScriptValueKind::Quaternionf> { using Type = Quaternionf; };
template <> struct RecordOfKind<ScriptValueKind::Rectf> { using Type = Rectf; };
template <> struct RecordOfKind<ScriptValueKind::Matrix4x4f> { using Type = Matrix4x4f; };
template <> struct RecordOfKind<ScriptValueKind::AABB> { using Type = AABB; };
template <> struct RecordOfKind<ScriptValueKind::ColorRGBAf> { using Type = ColorRGBAf; };
template <> struct RecordOfKind<ScriptValueKind::ColorRGBA32> { using Type = ColorRGBA32; };
template <> struct RecordOfKind<ScriptValueKind::LayerMask> { using Type = LayerMask; };

// Indexed by the enum's value, so the order must follow ScriptValueKind. The last entry, GuiStyle
// at index 13, is null and makes ClassName answer null.
constexpr const char* ClassNames[ScriptValueKindCount] = {
    "Vector2f",  "Vector3f",   "Vector4f",    "Quaternionf",    "Rectf",    "Matrix4x4f", "AABB",
    "ColorRGBAf", "ColorRGBA32", "LayerMask", "AnimationCurve", "Gradient", "EdgeInsets", nullptr,
};

// Covers only the first ten kinds, in enum order. A last entry left out would silently be 0, and
// the class of that kind would then be refused.
constexpr uint32_t NativeSizes[ScriptFixedValueKindCount] = {
    sizeof(Vector2f), sizeof(Vector3f),   sizeof(Vector4f),   sizeof(Quaternionf), sizeof(Rectf),
    sizeof(Matrix4x4f), sizeof(AABB), sizeof(ColorRGBAf), sizeof(ColorRGBA32), sizeof(LayerMask),
};

// The packed colour's stored word carries meta flag 1 in a script field's tree.
constexpr uint32_t PackedColourWordMetaFlags = 1;

// Classes whose reported size differs from the native record's, each reported once.
std::mutex refusedMutex;
// Read and extended only while refusedMutex is held; entries are not removed here, so a class
// stays reported.
std::vector<ScriptClassPtr> refusedClasses;

// The kind must be below ScriptFixedValueKindCount, since NativeSizes has no entry beyond it;
// ClassOf tests that first. A matching class returns before the lock, so only mismatches pay for
// it.
bool SizeMatches(ScriptValueKind kind, ScriptClassPtr klass)
{
    const uint32_t expected = NativeSizes[static_cast<uint32_t>(kind)];
    // The size of one array element is compared because the array converters step through managed
    // arrays, and copy them whole, with sizeof of the native record.
    const int32_t reported = ScriptClass::ArrayElementSize(klass);
    if (reported == static_cast<int32_t>(expected))
        return true;
    std::lock_guard<std::mutex> lock(refusedMutex);
    for (ScriptClassPtr refused : refusedClasses)
        if (refused == klass)
            return false;
    // Searching and adding happen under one lock, so two threads that meet the same class at once
    // still produce a single report.
    refusedClasses.push_back(klass);
    ReportAt(FormatString("Script value type %s is %d bytes, the engine's %s %u: its fields are not transferred as %s",
                          ClassNames[static_cast<uint32_t>(kind)], reported, ClassNames[static_cast<uint32_t>(kind)],
                          expected, ClassNames[static_cast<uint32_t>(kind)])
                 .c_str(),
             ReportMode::Error);
    return false;
}

// Turns a kind into a plain function without parameters, whose address can be registered. The
// class is looked up when that function is called, so it follows what is loaded then.
template <ScriptValueKind Kind>
ScriptClassPtr ResolveKind()
{
    return ScriptValueTypeConverters::ClassOf(Kind);
}

template <class R>
R LoadRecord(const char* address)
{
    R record;
    // A byte copy asks nothing of the address's alignment or type; it is valid because the records
    // hold no references.
    std::memcpy(static_cast<void*>(&record), address, sizeof(R));
    return record;
}

template <class R>
void StoreRecord(char* address, const R& record)
{
    // Plain bytes are enough here: with no reference inside the record, the write barrier that
    // string fields need has nothing to track.
    std::memcpy(address, static_cast<const void*>(&record), sizeof(R));
}

// The last node the builder closed under its current node: the record just described.
template <class R>
void MarkStoredWord(FieldTreeBuilder& builder)
{
    // Only the packed colour is marked; for the other records the body is compiled away.
    if constexpr (std::is_same_v<R, ColorRGBA32>) {
        // With no current node the record was closed as the root itself. Otherwise it is the last
        // child, because earlier siblings may belong to fields described before it; any node added
        // between the record and this call would be marked instead.
        FieldTreeIterator record = builder.current.IsEnd() ? builder.tree.Root() : builder.current.FirstChild().LastSibling();
        FieldTreeIterator word = record.FirstChild();
        // The flag is added with OR, so flags the word already has are kept.
        if (!word.IsEnd())
            word.Node().metaFlags |= PackedColourWordMetaFlags;
    }
}

// The marking must directly follow the visitor's call, since MarkStoredWord finds the record by
// its position as the newest node.
template <class R>
void DescribeRecord(FieldTreeBuilder& builder, const char* name, R& record, uint32_t metaFlags)
{
    FieldVisitors::FieldTreeVisitor<FieldTreeBuilder> visitor{builder};
    visitor.Record(name, record, metaFlags);
    MarkStoredWord<R>(builder);
}

// ===== Single fields =====

template <class R>
void ValueFieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // Only the address is taken: the node records the field's offset.
    R& value = *reinterpret_cast<R*>(frame.host.ValueAddress(command.info));
    // The field's own meta flags go on the record's node; array elements are described with 0
    // instead.
    DescribeRecord(static_cast<FieldTreeBuilder&>(*frame.context), command.info.name, value, command.info.metaFlags);
}

template <class R>
void ValueWrite(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamWriteVisitor<StreamWriteTransfer> visitor{static_cast<StreamWriteTransfer&>(*frame.context)};
    R value = LoadRecord<R>(frame.host.ValueAddress(command.info));
    // No name is passed in stream form; in this family only the tree and by-name converters use
    // the field's name.
    visitor.Record(nullptr, value);
}

template <class R, FieldList::StreamByteOrder Order>
void ValueReadInOrder(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamReadVisitor<StreamReadTransfer, Order> visitor{static_cast<StreamReadTransfer&>(*frame.context)};
    // Starts from the default value, not from the field, and is stored whatever the visitor did,
    // so a stream read replaces the whole field. The by-name read below keeps old members instead.
    R value{};
    visitor.Record(nullptr, value);
    StoreRecord(frame.host.ValueAddress(command.info), value);
}

template <class R>
void ValueRead(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ValueReadInOrder<R, FieldList::StreamByteOrder::Native>(command, frame);
}

template <class R>
void ValueReadSwapped(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ValueReadInOrder<R, FieldList::StreamByteOrder::Swapped>(command, frame);
}

// Starts from the field's value: members the stored node lacks keep theirs.
template <class R>
void ValueReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::ByNameVisitor<TransferByName> visitor{static_cast<TransferByName&>(*frame.context)};
    char* const address = frame.host.ValueAddress(command.info);
    R value = LoadRecord<R>(address);
    // A false answer leaves the managed memory untouched.
    if (visitor.Record(command.info.name, value))
        StoreRecord(address, value);
}

// ===== Elements of arrays and lists =====

template <class R>
char* ElementAddress(const ScriptArraySlot& slot, int32_t index)
{
    // The step is the native record's size: for a 12-byte record, element 2 lies 24 bytes after
    // element 0. This is right only for classes that passed SizeMatches.
    return ScriptArray::ElementAddress(slot.array, uintptr_t(index), sizeof(R));
}

template <class R>
std::vector<R> CollectRecords(const ScriptArraySlot& slot)
{
    std::vector<R> records;
    // Keeps a length of -1, the mark of a missing array, from becoming a huge size in the resize
    // below, and avoids asking for element 0 of an empty array.
    if (slot.array == nullptr || slot.length <= 0)
        return records;
    records.resize(static_cast<size_t>(slot.length));
    // One copy takes all elements, which works because managed elements and native records have
    // the same size and lie without gaps.
    std::memcpy(static_cast<void*>(records.data()), ElementAddress<R>(slot, 0), records.size() * sizeof(R));
    return records;
}

// A count other than the slot's length gives the slot a new array of that length; the
// records are then copied into its elements as bytes.
template <class R>
void StoreRecords(ScriptArraySlot& slot, const ScriptFieldCommand& command, const std::vector<R>& records)
{
    const int32_t count = static_cast<int32_t>(records.size());
    // An array of the right length is overwritten in place and stays the same object for its other
    // holders. A null array always gets a new one, even for 0 records, so it ends up empty and not
    // null.
    if (slot.array == nullptr || count != slot.length) {
        slot.array = ScriptArray::New(command.info.valueClass, sizeof(R), uintptr_t(count));
        // After a failed allocation the slot holds null and -1, which CollectRecords and
        // ValueArrayWrite both treat as no elements.
        slot.length = slot.array != nullptr ? count : -1;
        if (slot.array == nullptr)
            return;
    }
    // With no records, data() may be null and element 0 does not exist, so neither address may be
    // handed to memcpy.
    if (count != 0)
        std::memcpy(ElementAddress<R>(slot, 0), static_cast<const void*>(records.data()), records.size() * sizeof(R));
}

template <class R>
void ValueArrayFieldTree(ScriptArraySlot&, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& builder = static_cast<FieldTreeBuilder&>(*frame.context);
    builder.BeginField(command.info.name, TransferName::SequenceType, frame.host.ValueAddress(command.info),
                       command.info.metaFlags);
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, nullptr, 0);
    // A default record serves as the sample element, because the slot's array may be null or empty
    // and the tree must not depend on its contents.
    R element{};
    DescribeRecord(builder, TransferName::ElementField, element, 0);
    // The two closing calls undo BeginArray and then BeginField; swapping them would close the
    // nodes in the wrong order.
    builder.EndFieldVariableSize();
    builder.EndField();
}

template <class R>
void ValueArrayWrite(ScriptArraySlot& slot, const ScriptFieldCommand&, ScriptFieldRunFrame& frame)
{
    auto& context = static_cast<StreamWriteTransfer&>(*frame.context);
    FieldVisitors::StreamWriteVisitor<StreamWriteTransfer> visitor{context};
    // A null array, a length of -1 and an empty array all give count 0, so a reader cannot tell
    // them apart.
    const int32_t count = slot.array != nullptr && slot.length > 0 ? slot.length : 0;
    context.Write32(static_cast<uint32_t>(count));
    for (int32_t index = 0; index < count; ++index) {
        // Elements go through the visitor one at a time, not as one block, so each is written in
        // its record's stream form and not as its memory image.
        R value = LoadRecord<R>(ElementAddress<R>(slot, index));
        visitor.Record(nullptr, value);
    }
}

template <class R, FieldList::StreamByteOrder Order>
void ValueArrayReadInOrder(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamReadVisitor<StreamReadTransfer, Order> visitor{static_cast<StreamReadTransfer&>(*frame.context)};
    std::vector<R> records;
    // Reads the count and the elements together. If it leaves no records, StoreRecords still runs
    // and a slot of length 3 ends with a new empty array.
    visitor.RecordArray(nullptr, records, ValueArrayWhat);
    StoreRecords(slot, command, records);
}

template <class R>
void ValueArrayRead(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ValueArrayReadInOrder<R, FieldList::StreamByteOrder::Native>(slot, command, frame);
}

template <class R>
void ValueArrayReadSwapped(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ValueArrayReadInOrder<R, FieldList::StreamByteOrder::Swapped>(slot, command, frame);
}

// Each stored element is found by the element name, accepting any stored type name.
template <class R>
struct RecordByNamePolicy {
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return R::TypeName; }
    // Called once the element's node is already found and open, so it reads the members directly
    // and does not search for the record again.
    static void ReadFound(TransferByName& context, R& record)
    {
        FieldVisitors::ByNameVisitor<TransferByName>::ReadOpenRecord(context, record);
    }
};

// The records start as the array's own, so that stored elements the walk cannot read keep
// their values; only a stored field changes the slot.
template <class R>
void ValueArrayReadByName(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& context = static_cast<TransferByName&>(*frame.context);
    // Returning here skips EndField on purpose: nothing was opened, and closing would unbalance
    // the context. The slot's records are collected only after the field is found.
    if (context.FindField(command.info.name, TransferName::SequenceType, nullptr, true) <= 0)
        return;
    std::vector<R> records = CollectRecords<R>(slot);
    ValueTransferDetail::ReadSequenceByName<RecordByNamePolicy<R>>(context, records, ValueArrayWhat);
    // Closes the field before the error test, so it is closed on both outcomes.
    context.EndField();
    // After a reader error the slot keeps its array as it was, unlike the stream read, which
    // stores in every case.
    if (!context.reader.HasError())
        StoreRecords(slot, command, records);
}

// Leaves the JSON entries at their defaults. RegisterKind fills them in its own copy, so a set
// fetched through Field or Element comes without JSON converters.
template <class R>
ScriptFieldConverterSet FieldSetOf()
{
    ScriptFieldConverterSet set;
    set.fieldTree = &ValueFieldTree<R>;
    set.write = &ValueWrite<R>;
    set.readNative = &ValueRead<R>;
    set.readSwapped = &ValueReadSwapped<R>;
    set.readByName = &ValueReadByName<R>;
    return set;
}

template <class R>
ScriptElementConverterSet ElementSetOf()
{
    ScriptElementConverterSet set;
    set.fieldTree = &ValueArrayFieldTree<R>;
    set.write = &ValueArrayWrite<R>;
    set.readNative = &ValueArrayRead<R>;
    set.readSwapped = &ValueArrayReadSwapped<R>;
    set.readByName = &ValueArrayReadByName<R>;
    return set;
}

template <ScriptValueKind Kind>
void RegisterKind(const ScriptValueFamilyJson& json)
{
    using R = typename RecordOfKind<Kind>::Type;
    // The JSON tables have an entry for each of the 14 kinds and share the enum's order; a null
    // entry there means the kind has no JSON form.
    constexpr uint32_t index = static_cast<uint32_t>(Kind);
    ScriptFieldConverterSet field = FieldSetOf<R>();
    field.jsonWrite = json.fieldWrite[index];
    field.jsonRead = json.fieldRead[index];
    ScriptElementConverterSet element = ElementSetOf<R>();
    element.jsonWrite = json.elementWrite[index];
    element.jsonRead = json.elementRead[index];
    ScriptFieldConverters::AddClassFamily(ScriptClassConverterFamily::ValueType, &ResolveKind<Kind>, field, element);
}

// Maps a run-time kind to the compile-time record. Native-backed kinds and values outside the enum
// fall to the default case and get a default-constructed set.
template <class Result, template <class> class SetOfRecord>
Result SetOfKind(ScriptValueKind kind)
{
    switch (kind) {
        case ScriptValueKind::Vector2f: return SetOfRecord<Vector2f>::Make();
        case ScriptValueKind::Vector3f: return SetOfRecord<Vector3f>::Make();
        case ScriptValueKind::Vector4f: return SetOfRecord<Vector4f>::Make();
        case ScriptValueKind::Quaternionf: return SetOfRecord<Quaternionf>::Make();
        case ScriptValueKind::Rectf: return SetOfRecord<Rectf>::Make();
        case ScriptValueKind::Matrix4x4f: return SetOfRecord<Matrix4x4f>::Make();
        case ScriptValueKind::AABB: return SetOfRecord<AABB>::Make();
        case ScriptValueKind::ColorRGBAf: return SetOfRecord<ColorRGBAf>::Make();
        case ScriptValueKind::ColorRGBA32: return SetOfRecord<ColorRGBA32>::Make();
        case ScriptValueKind::LayerMask: return SetOfRecord<LayerMask>::Make();
        default: return Result{};
    }
}

// Wraps the function template in a class, because a function template cannot be passed as a
// template template argument.
template <class R>
struct FieldSetMaker {
    static ScriptFieldConverterSet Make() { return FieldSetOf<R>(); }
};
template <class R>
struct ElementSetMaker {
    static ScriptElementConverterSet Make() { return ElementSetOf<R>(); }
};

}  // namespace

namespace ScriptValueTypeConverters {

const char* ClassName(ScriptValueKind kind)
{
    const uint32_t index = static_cast<uint32_t>(kind);
    // The bound test covers casts from out-of-range numbers: index 12 gives "EdgeInsets", while 13
    // and 14 both give null, the first from the table and the second from the test.
    return index < ScriptValueKindCount ? ClassNames[index] : nullptr;
}

ScriptClassPtr ClassOf(ScriptValueKind kind)
{
    const char* name = ClassName(kind);
    if (name == nullptr)
        return nullptr;
    // FindClass is the silent lookup, so a class that is not loaded gives null without a report;
    // only a wrong size is reported.
    ScriptClassPtr klass = ScriptCore::FindClass(ScriptCore::CoreAssemblyName, CoreScriptNamespaces::Engine, name);
    if (klass == nullptr)
        return nullptr;
    // The range test must come first, as it keeps native-backed kinds such as Gradient, index 11,
    // from reading past the end of NativeSizes.
    if (static_cast<uint32_t>(kind) < ScriptFixedValueKindCount && !SizeMatches(kind, klass))
        return nullptr;
    return klass;
}

ScriptFieldConverterSet Field(ScriptValueKind kind) { return SetOfKind<ScriptFieldConverterSet, FieldSetMaker>(kind); }

ScriptElementConverterSet Element(ScriptValueKind kind)
{
    return SetOfKind<ScriptElementConverterSet, ElementSetMaker>(kind);
}

// The kinds are template arguments, so they cannot be looped over at run time. A new fixed kind
// needs a line here, a RecordOfKind specialisation, entries in both tables and a case in
// SetOfKind.
void Register(const ScriptValueFamilyJson& json)
{
    RegisterKind<ScriptValueKind::Vector2f>(json);
    RegisterKind<ScriptValueKind::Vector3f>(json);
    RegisterKind<ScriptValueKind::Vector4f>(json);
    RegisterKind<ScriptValueKind::Quaternionf>(json);
    RegisterKind<ScriptValueKind::Rectf>(json);
    RegisterKind<ScriptValueKind::Matrix4x4f>(json);
    RegisterKind<ScriptValueKind::AABB>(json);
    RegisterKind<ScriptValueKind::ColorRGBAf>(json);
    RegisterKind<ScriptValueKind::ColorRGBA32>(json);
    RegisterKind<ScriptValueKind::LayerMask>(json);
}

}  // namespace ScriptValueTypeConverters
