#pragma once
// The field-list protocol: how a stored class or value record says, once, what it stores.
//
// ===== Writing a stored class =====
//
// A stored class lists its fields in stream order in one member template,
//
//     template <class Visitor>
//     void Fields(Visitor& visitor);
//
// and that list is all the six transfer entry points run: the field tree, the stream read in
// either byte order, the stream write, the read by name and the reference remap (and, for
// value records with a JSON form, the JSON write and read). Each transfer context has one
// visitor in serialize/field_visitors/ (field_tree_visitor.h, stream_read_visitor.h,
// stream_write_visitor.h, by_name_visitor.h, remap_visitor.h, json_visitor.h) that turns the
// calls below into that context's operations; a list never calls a context itself, so a
// library below serialize/ holds only its lists. field_list_routines.h runs a list with its
// hooks for one pass (RunFieldList), without the root node. Register the class as before:
//
//     ClassTransferTable::Register(Entity::typeRecord, ClassTransferRoutines<Entity>::routines);
//
// ClassTransferRoutines<T> (serialize/class_transfer_routines.h) opens the root node around
// T's list in the field tree and the read by name, and runs the hooks below.
//
// A value record (a vector, a colour, a curve, the gradient, the line parameters) lists its
// fields the same way and names its form with the record members below (TypeName, Version,
// ...); its JSON form is the same list through the JSON visitor (JsonWrite::TransferRecord and
// JsonRead::TransferRecord, and serialize/json_forms.h gives every listed record with a
// TypeName the JsonForm of array elements). Examples: Vector3f (math/vector3.h) and
// ColorRGBA32 (math/color.h, PackedBytes and a JSON form without a version member),
// KeyframeCurve::Fields (math/curves/keyframe_curve.h, PackedArray, StreamFailed, AfterRead),
// LineParameters (math/curves/line_parameters.h, UpgradeByName of version 1).
//
// Entity, the worked example (objects/entity.h):
//
//     template <class Visitor>
//     void Entity::Fields(Visitor& visitor)
//     {
//         visitor.Version(ClassVersion);
//         if (!visitor.HasOption(FieldList::CopyingBetweenObjects)) {
//             if (visitor.StoredVersionAtMost(LastPairListVersion))
//                 visitor.Sequence(ComponentsFieldName, FieldList::ElementsAs<StoredComponentPair>(components),
//                                  ComponentsFieldMetaFlags, ComponentListWhat);
//             else
//                 visitor.Sequence(ComponentsFieldName, components, ComponentsFieldMetaFlags, ComponentListWhat);
//         }
//         visitor.Int32(LayerFieldName, layer);
//         visitor.String(NameFieldName, name);
//         visitor.UInt16(TagFieldName, tag);
//         visitor.Bool(IsActiveSelfFieldName, isActiveSelf);
//         visitor.Align();
//     }
//
// ===== What a list may call =====
//
// Every kind takes the stored field name first; meta flags default to 0. FieldListArchetype
// below declares each call with its exact parameters (ClassTransferRoutines checks a list
// against it, so a call outside the protocol fails to compile there).
//
//   Version (int32_t)                    the class's version, on its node (a value record
//                                        gives its Version as a member instead, so that it
//                                        stands on the node wherever the record runs)
//   Align ()                             the stream aligns to 4 here; the field tree marks the
//                                        last field (0x4000) and the open node (0x8000). Call
//                                        it after every run of one-byte fields that is followed
//                                        by wider ones or ends the list
//   Bool (name, uint8_t&, meta)          one byte of the boolean type, stored unchanged (a
//   UInt8 (name, uint8_t&, meta)         stored 2 reads back as 2); UInt8 gives the unsigned
//   Int8 (name, int8_t&, meta)           byte type (EnabledComponent's `enabled`, meta 0x101)
//   Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double (name, T&, meta)
//                                        2, 4 or 8 bytes in the data's byte order
//   String (name, text, meta, StringByName form = Whole)
//                                        a u32 byte count and the bytes, then alignment to 4;
//                                        text is any standard string, CoreString, TempString
//                                        or an InternedString (read through a temporary and
//                                        interned under Label66). In the field tree the
//                                        alignment is the string node's own: an Align after
//                                        a String also marks the string node itself. By name
//                                        the text is read whole (Whole), or character by
//                                        character through the shared array walk, each
//                                        character converted when stored with another type
//                                        (ByCharacter: the form of the older string fields,
//                                        an input axis's texts, which differs from Whole on
//                                        malformed data); by name String answers whether the
//                                        field was stored
//   Named (name, value, Form {}, meta)   a value stored as the text that names it (key codes
//                                        as key names): Form gives static ToName (value),
//                                        any string, and FromName (std::string_view) -> value.
//                                        A string in the stream, aligned; in the field tree a
//                                        string node that records no offset, since the text
//                                        exists only in the stream. By name the characters
//                                        as String's ByCharacter walks them; a field absent
//                                        or stored with another type keeps the value
//   Enum (name, E&, meta)                an enumeration, stored as its underlying integer
//                                        type (the kind of that width and signedness).
//                                        Named and Enum have no JSON form yet: no value
//                                        record with one uses them
//   Floats (name, typeName, members, memberNames, meta)
//                                        a value node of N floats (vectors, quaternions,
//                                        colours, rectangles), 4 bytes each; the maths value
//                                        types mark their node MathsValueMetaFlag
//   PackedBytes (name, bytes, byteNames) four one-byte members stored as one 32-bit field
//                                        of the uint32 type, the bytes in memory order in
//                                        both byte orders (nothing is swapped; by name they
//                                        are read one at a time, and a field stored with
//                                        another type converts as one word). The JSON form
//                                        names each byte as a member of its own (byteNames).
//                                        The packed colour ColorRGBA32
//   Ref (name, typeName, reference, meta)
//                                        an object reference, 12 bytes. reference is an
//                                        ObjectRef (the instance id, kept as read) or a T*
//                                        for a class T (resolved on reading, null unless the
//                                        object derives from T; the remap maps it and, when
//                                        the context writes back, resolves it again)
//   Int32Array (name, values)            a DynamicArray<int32_t> or a standard vector of
//                                        4-byte integers: u32 count, 4 bytes per value
//   RefArray (name, DynamicArray<ObjectRef>&, what)
//   RefArray (name, DynamicArray<ObjectRef>&, what, label)
//                                        u32 count, 12 bytes per reference; by name through
//                                        the shared array walk (an absent element keeps its
//                                        id). An array without a buffer takes the context's
//                                        label (the object's) when it grows, or the label
//                                        given
//   RefSequence (name, typeName, DynamicArray<T*>&, meta, what, followingStreamSize = 0)
//                                        u32 count, then each element as a reference of
//                                        typeName (the element node is the reference itself),
//                                        resolved as Ref resolves a T*. The stream reads bound
//                                        the stored count together with followingStreamSize,
//                                        the fewest bytes of the fields the list always reads
//                                        after it (Transform: its parent reference); by name
//                                        every element is found on its own, an absent one is
//                                        null. The remap maps each element under meta
//   StringArray (name, texts, what)      a standard vector of strings: u32 count, then each
//                                        string aligned to 4. By name through the shared array
//                                        walk, each string read ByCharacter
//   StringSequence (name, texts, what)   the same stored form; by name as Sequence walks (the
//                                        count bound 4 bytes per string, every element found
//                                        on its own and read Whole, an absent one empty)
//   Value (name, value, ValueForm<Policy> {})
//                                        a field in the form of an element policy of
//                                        core/transfer/value_transfers.h (Hash128Value...):
//                                        the policy's routines, found by name as the policy
//                                        says
//   Record (name, record, meta)          a nested value record: its own Fields inside a node
//                                        of its TypeName (with its Version when not 0 and its
//                                        NodeMetaFlags); no separator in the stream
//   RecordArray (name, std::vector<R>&, what)
//                                        u32 count, then each record's Fields; by name the
//                                        elements go through the shared array walk, whose
//                                        count bound is the stored element's size
//   PackedArray (name, DynamicArray<E>&, what, meta)
//                                        u32 count, then the elements as raw records of
//                                        32-bit words: E is trivially copyable, its size is
//                                        its MinimumStreamSize and its Fields list every
//                                        word in memory order. The stream read takes the
//                                        elements as one block (each word reversed in data
//                                        of the other byte order) into the array under the
//                                        array's own label; the field tree and the read by
//                                        name are RecordArray's, the JSON form an array of
//                                        E's form. Curve keys and polyline points
//   ByteArray (name, DynamicArray<uint8_t>&, what)
//                                        u32 count, the bytes (never swapped), alignment to
//                                        4; a node of the sequence type holding the byte
//                                        array node. An array without a buffer takes the
//                                        context's label. The bit data of packed vectors
//   Map (name, map, PairForm<FirstPolicy, SecondPolicy> {})
//                                        a SortedMap as u32 count and pair records in stored
//                                        order, in a node of the map type. A pair member that
//                                        is a record names RecordElement<R> as its policy;
//                                        class records stored as class ids name
//                                        ClassReferenceValue (serialize/class_reference_value.h)
//   Sequence (name, elements, meta, what)
//   Sequence (name, ElementsAs<View> (elements), meta, what)
//                                        a DynamicArray or a standard vector of records: u32
//                                        count, then each element as a record (its own
//                                        Fields, or those of View, a record built over one
//                                        element that names its form). In the field tree the
//                                        element's node holds its fields. Stream and by-name
//                                        reads bound the stored count by the element's
//                                        MinimumStreamSize before resizing; by name every
//                                        element is found on its own, and an absent one keeps
//                                        the zero of the resize
//
// Blob records (trees of plain records linked by self-relative offsets) add the field kinds of
// serialize/blob/blob_fields.h, called with the visitor as their first argument.
//
// `what` names the container in the report of a stored count that cannot fit. A record type
// (Record, RecordArray, PackedArray and Sequence elements) gives static constexpr members
// TypeName (const char*), Version (int32_t, 0: unversioned) and MinimumStreamSize
// (uint32_t, the fewest stream bytes of one element, which bounds stored counts), and may
// give
//   NodeMetaFlags (uint32_t)             meta flags of the record's own node, which its
//                                        fields inherit in the field tree and which the JSON
//                                        forms add to the record's scope: the maths values
//                                        (vectors, quaternions, colours of floats) carry
//                                        MathsValueMetaFlag
//   JsonVersion (int32_t)                the version of the record's JSON form where it is
//                                        not the stored one (the packed colour, whose JSON
//                                        form names its channel bytes, has no version member)
// Nothing but the record's list says what it stores: a record's node properties go with its
// list wherever it runs, also as the root of a run of its own (RunFieldList, the value
// captures), where the caller has opened its node.
//
// Queries, for the conditional blocks of a list:
//   HasOption (uint32_t flag) -> bool    whether the run's transfer flags hold flag; Entity
//                                        and Component leave their ownership references out
//                                        under CopyingBetweenObjects
//   StoredVersionAtMost (int32_t) -> bool, StoredVersionEquals (int32_t) -> bool
//                                        the version of the stored node being read by name;
//                                        every other visitor answers false, since the data it
//                                        reads has the current form. Choose an older stored
//                                        form of one field with it (Entity's pair lists)
//   StreamFailed () -> bool              whether the stream read of this run has failed (a
//                                        stored count that could not fit, a read past the
//                                        data: later reads yield zeros); every other visitor
//                                        answers false. A list whose later fields must keep
//                                        their values when a container before them fails
//                                        stops there (the curves keep their wrap modes)
//
// ===== Hooks beside the list =====
//
// What a class needs beyond its list is a named member beside it, never a second list:
//
//   template <class Upgrade> void UpgradeByName (Upgrade& visitor)
//       By-name reads only, inside the record's stored node after its fields: reads older or
//       renamed fields through the same kinds (by name each kind answers whether the field
//       was stored) and fixes what an older version meant. Entity: a persistent entity
//       stored at version 3 or less reads as active-self.
//   void BeforeRead ()
//       Before the fields of every read: both stream reads and the read by name (of a
//       nested record once its stored node is found), and the JSON read of a record it
//       found. The tag and layer manager starts from its defaults here; PolylineRenderer
//       unshares its copy-on-write blocks, so that a read never writes a block that a build
//       job holds. The remap writes only references and runs no BeforeRead.
//   void AfterRead ()
//       Records: after every read that changed the record: both stream reads, the read by
//       name (after UpgradeByName), the JSON read of a record it found, and the remap when
//       its context writes back and the record holds a reference the remap visited (a record
//       without references is left alone, so that a remap never writes a shared block).
//       ComponentPair recomputes its class index here, the curves drop their evaluation
//       caches, the gradient repairs its key counts. On a stored class AfterRead is
//       NativeObject's virtual operation, which the object store calls once more after its
//       own reads; the visitors never call it on a class (a polymorphic record).
//   void AfterFieldsRead ()
//       Stored classes and polymorphic records: after both stream reads and the read by name
//       (after UpgradeByName), not after the remap. The build configuration checks its
//       version text here, an input axis recomputes its name hash.
//   void AfterEveryRemap ()
//       After the remap visited the record's or the class's references, whether or not its
//       context writes back (a remap that only collects references runs it too): the values
//       a class repairs whenever its references are visited (ProjectSettings).
//   template <class Query> void BeforeWrite (Query& visitor)
//       Before the stream write; the visitor answers the queries. Transform takes its pose
//       from the hierarchy here.
//
// Hooks are found by name and must be public: a hook the visitors cannot call is skipped
// without a word. A derived class that has one calls its base's first.
//
// A class whose stored form differs from the state it keeps (the tag and layer manager's
// lookup maps) lists a member holding its stored form: BeforeRead empties it, a read's fields
// fill it, AfterFieldsRead turns it into the state, and BeforeWrite takes it from the state.
//
// ===== Base classes =====
//
// A derived class's list starts with its base's: `Component::Fields (visitor);`, then its own
// fields (EnabledComponent). ClassTransferRoutines<T> runs T's own list only when T declares
// Fields itself (OwnsFieldList); a class without a list of its own keeps its hand-written
// TransferFields* routines until it is converted.
//
// ===== Byte order and versions =====
//
// A list states widths, never byte order: the stream-read visitor is one template whose byte
// order is a parameter (native or swapped), and the by-name context swaps under its own flag.
// Stream data always has the class's current form; only the read by name meets older forms,
// which the list chooses through StoredVersionAtMost and UpgradeByName.
//
// Nothing here calls a transfer context: this header states the protocol, the small records a
// list passes, and the hook plumbing the visitors share.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/memory/memory_label.h"
#include "core/transfer/transfer_names.h"

// The element policies a list may name in PairForm and ValueForm, declared here and defined
// beside the routines they call: Int32Value, Hash128Value and InternedStringValue in
// core/transfer/value_transfers.h, ClassReferenceValue (a class record, const TypeRecord*,
// stored as its class id) in serialize/class_reference_value.h.
struct Int32Value;
struct Hash128Value;
struct InternedStringValue;
struct ClassReferenceValue;

namespace FieldList {

// The transfer flag of copies between objects, which leave out the references of ownership
// and hierarchy (a component's owner, an entity's components).
inline constexpr uint32_t CopyingBetweenObjects = 0x4000;

// Stream bytes of one object reference: a 32-bit file index and a 64-bit local id.
inline constexpr uint32_t ReferenceStreamSize = 12;

// The byte order of stream data relative to the machine's.
enum class StreamByteOrder : uint8_t { Native, Swapped };

// The six entry points, in the slot order of NativeObject::TransferRoutines.
enum class TransferPass : uint8_t { ByName, ReadSwapped, FieldTree, Remap, Read, Write };

// Selects a pass of RunFieldList (serialize/field_visitors/field_list_routines.h), which
// subclasses not yet listed call through their base's TransferFields* routines.
template <TransferPass Pass>
struct PassTag {
    static constexpr TransferPass pass = Pass;
};

// The node meta flag of the maths value types (vectors, quaternions, colours of floats),
// as class fields (Floats) and as records of their own (NodeMetaFlags).
inline constexpr uint32_t MathsValueMetaFlag = 0x200000;

// The value nodes of floats that lists build with Floats or list as records: type names and
// member names.
inline constexpr const char* Vector2Type = "Vector2f";
inline constexpr const char* Vector3Type = "Vector3f";
inline constexpr const char* QuaternionType = "Quaternionf";
inline constexpr const char* ColourType = "ColorRGBAf";
inline constexpr const char* RectType = "Rectf";
inline constexpr const char* Vector2Names[2] = {"x", "y"};
inline constexpr const char* Vector3Names[3] = {"x", "y", "z"};
inline constexpr const char* QuaternionNames[4] = {"x", "y", "z", "w"};
inline constexpr const char* ColourNames[4] = {"r", "g", "b", "a"};
inline constexpr const char* RectNames[4] = {"x", "y", "width", "height"};

// How String reads its text by name.
enum class StringByName : uint8_t {
    Whole,        // the stored characters at once; another stored type keeps the text
    ByCharacter,  // through the shared array walk, each character converted when needed
};

// The element type of a container (DynamicArray, std::vector).
template <class Array>
using ElementOf = std::remove_cvref_t<decltype(*std::declval<Array&>().begin())>;

// A sequence whose elements travel as View records: View is constructible from one element
// (View{element}) and has the members of a record type.
template <class Array, class View>
struct SequenceView {
    using ViewType = View;
    Array& array;
};

template <class View, class Array>
SequenceView<Array, View> ElementsAs(Array& array)
{
    return SequenceView<Array, View>{array};
}

// The element forms of a sorted map field: Map (name, map, PairForm<First, Second> {}) stores
// the map as an array of pair records {first, second}, each described by its policy (the
// element policies of core/transfer/value_transfers.h, RecordElement<R> for a record,
// ClassReferenceValue for a class record stored as its class id).
template <class FirstPolicy, class SecondPolicy>
struct PairForm {};

// A pair member (or another element of a policy) that is a record with its own Fields.
template <class R>
struct RecordElement {};

// A field in the form of an element policy: Value (name, value, ValueForm<Policy> {}).
template <class Policy>
struct ValueForm {};

// The record a visitor runs for one stored element: the element itself when it is a record,
// otherwise View{element}.
template <class View, class Element>
decltype(auto) ElementRecord(Element& element)
{
    if constexpr (std::is_same_v<View, Element>)
        return (element);
    else
        return View{element};
}

template <class R>
constexpr int32_t RecordVersion()
{
    if constexpr (requires { R::Version; })
        return R::Version;
    else
        return 0;
}

template <class R>
constexpr uint32_t RecordNodeMetaFlags()
{
    if constexpr (requires { R::NodeMetaFlags; })
        return R::NodeMetaFlags;
    else
        return 0;
}

template <class R>
constexpr int32_t JsonRecordVersion()
{
    if constexpr (requires { R::JsonVersion; })
        return R::JsonVersion;
    else
        return RecordVersion<R>();
}

// The element of a PackedArray: its stream form is its memory.
template <class E>
constexpr bool IsPackedElement =
    std::is_trivially_copyable_v<E> && sizeof(E) % 4 == 0 && sizeof(E) == E::MinimumStreamSize;

// ===== Hooks =====

template <class Record, class Visitor>
void RunUpgradeByName(Record& record, Visitor& visitor)
{
    if constexpr (requires { record.UpgradeByName(visitor); })
        record.UpgradeByName(visitor);
}

template <class Record>
void RunBeforeRead(Record& record)
{
    if constexpr (requires { record.BeforeRead(); })
        record.BeforeRead();
}

// A stored class's AfterRead is the object store's virtual operation: only records that are
// not polymorphic have theirs run by a transfer.
template <class Record>
void RunAfterRead(Record& record)
{
    if constexpr (requires { record.AfterFieldsRead(); })
        record.AfterFieldsRead();
    else if constexpr (!std::is_polymorphic_v<Record> && requires { record.AfterRead(); })
        record.AfterRead();
}

// After a remap that stored its mapped ids: the records' AfterRead (stored classes have none).
template <class Record>
void RunAfterRemap(Record& record)
{
    if constexpr (!std::is_polymorphic_v<Record> && requires { record.AfterRead(); })
        record.AfterRead();
}

template <class Record>
void RunAfterEveryRemap(Record& record)
{
    if constexpr (requires { record.AfterEveryRemap(); })
        record.AfterEveryRemap();
}

template <class Record, class Visitor>
void RunBeforeWrite(Record& record, Visitor& visitor)
{
    if constexpr (requires { record.BeforeWrite(visitor); })
        record.BeforeWrite(visitor);
}

// ===== Integer kinds by type =====

// The integer kind of the list call for T: Enum's stored form is that of its underlying type.
// Answers what the kind answers (by name: whether the field was stored).
template <class Visitor, class T>
decltype(auto) VisitInteger(Visitor& visitor, const char* name, T& value, uint32_t metaFlags)
{
    if constexpr (std::is_same_v<T, int8_t>)
        return visitor.Int8(name, value, metaFlags);
    else if constexpr (std::is_same_v<T, uint8_t>)
        return visitor.UInt8(name, value, metaFlags);
    else if constexpr (std::is_same_v<T, int16_t>)
        return visitor.Int16(name, value, metaFlags);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return visitor.UInt16(name, value, metaFlags);
    else if constexpr (std::is_same_v<T, int32_t>)
        return visitor.Int32(name, value, metaFlags);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return visitor.UInt32(name, value, metaFlags);
    else if constexpr (std::is_same_v<T, int64_t>)
        return visitor.Int64(name, value, metaFlags);
    else {
        static_assert(std::is_same_v<T, uint64_t>, "an integer kind of the protocol");
        return visitor.UInt64(name, value, metaFlags);
    }
}

// An enumeration's value through its underlying integer, written back after the call (the
// stream and by-name reads change it there).
template <class Visitor, class E>
decltype(auto) VisitEnumAsInteger(Visitor& visitor, const char* name, E& value, uint32_t metaFlags)
{
    static_assert(std::is_enum_v<E>);
    auto stored = static_cast<std::underlying_type_t<E>>(value);
    if constexpr (std::is_void_v<decltype(VisitInteger(visitor, name, stored, metaFlags))>) {
        VisitInteger(visitor, name, stored, metaFlags);
        value = static_cast<E>(stored);
    } else {
        auto answer = VisitInteger(visitor, name, stored, metaFlags);
        value = static_cast<E>(stored);
        return answer;
    }
}

// ===== The calls a list may make =====

// Accepts exactly the protocol and does nothing: lists are checked against it.
struct FieldListArchetype {
    bool HasOption(uint32_t) const { return false; }
    bool StoredVersionAtMost(int32_t) const { return false; }
    bool StoredVersionEquals(int32_t) const { return false; }
    bool StreamFailed() const { return false; }

    void Version(int32_t) {}
    void Align() {}
    void Bool(const char*, uint8_t&, uint32_t = 0) {}
    void UInt8(const char*, uint8_t&, uint32_t = 0) {}
    void Int8(const char*, int8_t&, uint32_t = 0) {}
    void Int16(const char*, int16_t&, uint32_t = 0) {}
    void UInt16(const char*, uint16_t&, uint32_t = 0) {}
    void Int32(const char*, int32_t&, uint32_t = 0) {}
    void UInt32(const char*, uint32_t&, uint32_t = 0) {}
    void Int64(const char*, int64_t&, uint32_t = 0) {}
    void UInt64(const char*, uint64_t&, uint32_t = 0) {}
    void Float(const char*, float&, uint32_t = 0) {}
    void Double(const char*, double&, uint32_t = 0) {}
    template <class Text>
    void String(const char*, Text&, uint32_t = 0, StringByName = StringByName::Whole)
    {
    }
    template <class Value, class Form>
    void Named(const char*, Value&, Form, uint32_t = 0)
    {
    }
    template <class E>
    void Enum(const char*, E&, uint32_t = 0)
    {
    }
    template <size_t N>
    void Floats(const char*, const char*, float* const (&)[N], const char* const (&)[N], uint32_t = 0)
    {
    }
    void PackedBytes(const char*, uint8_t* const (&)[4], const char* const (&)[4]) {}
    template <class Reference>
    void Ref(const char*, const char*, Reference&, uint32_t = 0)
    {
    }
    template <class Values>
    void Int32Array(const char*, Values&)
    {
    }
    template <class References>
    void RefArray(const char*, References&, const char*)
    {
    }
    template <class References>
    void RefArray(const char*, References&, const char*, MemoryLabel)
    {
    }
    template <class References>
    void RefSequence(const char*, const char*, References&, uint32_t, const char*, uint32_t = 0)
    {
    }
    template <class Texts>
    void StringArray(const char*, Texts&, const char*)
    {
    }
    template <class Texts>
    void StringSequence(const char*, Texts&, const char*)
    {
    }
    template <class T, class Policy>
    void Value(const char*, T&, ValueForm<Policy>)
    {
    }
    template <class R>
    void Record(const char*, R&, uint32_t = 0)
    {
    }
    template <class Vector>
    void RecordArray(const char*, Vector&, const char*)
    {
    }
    template <class Array>
    void PackedArray(const char*, Array&, const char*, uint32_t = 0)
    {
    }
    template <class Bytes>
    void ByteArray(const char*, Bytes&, const char*)
    {
    }
    template <class Elements>
    void Sequence(const char*, Elements&&, uint32_t, const char*)
    {
    }
    template <class SortedMap, class FirstPolicy, class SecondPolicy>
    void Map(const char*, SortedMap&, PairForm<FirstPolicy, SecondPolicy>)
    {
    }
};

namespace Detail {
template <class MemberPointer>
struct DeclaringClass;
template <class C, class V>
struct DeclaringClass<void (C::*)(V&)> {
    using Type = C;
};
}  // namespace Detail

template <class T>
concept HasFieldList = requires(T& record, FieldListArchetype& visitor) { record.Fields(visitor); };

// T declares Fields itself (a subclass that only inherits its base's list does not).
template <class T>
concept OwnsFieldList =
    HasFieldList<T> &&
    std::is_same_v<typename Detail::DeclaringClass<decltype(&T::template Fields<FieldListArchetype>)>::Type, T>;

}  // namespace FieldList
