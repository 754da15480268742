#pragma once
// Field visitors of the global managers' stored settings: a record lists its serialized
// fields once, in stream order, as a member template Fields (visitor) calling
//
//   Bool (name, uint8_t&, metaFlags = 0)     one byte, stored unchanged
//   Int (name, int32_t&), UInt (name, uint32_t&), Float (name, float&)   4 bytes each
//   Text (name, CoreString&)                 u32 byte count and the bytes (the list aligns)
//   Floats (name, typeName, members, names)  a value node of N floats (vectors, colours,
//                                            rectangles), 4 bytes each
//   Ref (name, typeName, ObjectRef&)         12 bytes
//   IntArray (name, DynamicArray<int32_t>&)  u32 count, 4 bytes per value
//   RefArray (name, DynamicArray<ObjectRef>&, what)
//   Record (name, record)                    a nested record's own Fields, no separator
//   RecordArray (name, vector, what)         u32 count, then each element's Fields
//   Align ()                                 the stream is aligned to 4 here
//
// and one visitor per transfer context turns the list into that context's calls, so the
// field tree, both byte orders of the stream read, the stream write, the read by name and
// the reference remap all follow the same order. Nested record types give TypeName,
// Version (0: unversioned) and MinimumStreamSize (the fewest stream bytes of one element,
// which bounds stored counts); a record that upgrades older stored data by name adds
// UpgradeByName (context), run inside the record's stored node after its fields.
//
// Stored counts are checked against the bytes that remain before anything is resized (a
// count that cannot fit is reported and fails the read, the container unchanged). By name,
// a field the stored data lacks keeps its value, and a field stored with another type goes
// through its conversion when one exists.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_block.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/value_transfers.h"
#include "math/vector_transfer.h"
#include "objects/object_ref.h"
#include "objects/object_ref_containers.h"
#include "objects/object_ref_transfer.h"

namespace SettingsFields {

// The float value nodes: type names and member names.
inline constexpr const char* Vector2Type = "Vector2f";
inline constexpr const char* Vector3Type = "Vector3f";
inline constexpr const char* ColourType = "ColorRGBAf";
inline constexpr const char* RectType = "Rectf";
inline constexpr const char* Vector2Names[2] = {"x", "y"};
inline constexpr const char* Vector3Names[3] = {"x", "y", "z"};
inline constexpr const char* ColourNames[4] = {"r", "g", "b", "a"};
inline constexpr const char* RectNames[4] = {"x", "y", "width", "height"};

// ===== Field tree =====

template <class Builder>
struct FieldTreeVisitor {
    Builder& context;

    void Bool(const char* name, uint8_t& member, uint32_t metaFlags = 0)
    {
        context.BeginField(name, TransferName::BooleanType, &member, metaFlags);
        context.SetByteSize(1);
        context.EndField();
    }
    void Int(const char* name, int32_t& value) { Int32Value::TransferFieldTree(context, value, name, 0); }
    void UInt(const char* name, uint32_t& value)
    {
        context.BeginField(name, CommonString::UInt32, &value, 0);
        context.SetByteSize(4);
        context.EndField();
    }
    void Float(const char* name, float& value) { VectorTransfer::FloatFieldTree(context, name, value); }
    template <size_t N>
    void Floats(const char* name, const char* typeName, float* const (&members)[N], const char* const (&names)[N])
    {
        context.BeginField(name, typeName, members[0], 0);
        for (size_t index = 0; index < N; ++index)
            VectorTransfer::FloatFieldTree(context, names[index], *members[index]);
        context.EndField();
    }
    void Text(const char* name, CoreString& text) { context.TransferStringField(text, name, 0); }
    void Ref(const char* name, const char* typeName, ObjectRef& reference)
    {
        ObjectRefTransfer::TransferFieldTree(context, name, typeName, &reference, 0);
    }
    void IntArray(const char* name, DynamicArray<int32_t>& values)
    {
        context.BeginField(name, TransferName::SequenceType, &values, 0);
        ::IntArray::TransferFieldTree(context, &values, 0);
        context.EndField();
    }
    void RefArray(const char* name, DynamicArray<ObjectRef>& references, const char*)
    {
        context.BeginField(name, TransferName::SequenceType, &references, 0);
        ObjectRefArray::TransferFieldTree(context, references);
        context.EndField();
    }
    template <class R>
    void Record(const char* name, R& record)
    {
        Node(name, record);
    }
    template <class Vector>
    void RecordArray(const char* name, Vector& records, const char*)
    {
        context.BeginField(name, TransferName::SequenceType, &records, 0);
        context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &records, 0);
        typename Vector::value_type element{};
        Node(TransferName::ElementField, element);
        context.EndFieldVariableSize();
        context.EndField();
    }
    void Align() { context.Align(); }

private:
    template <class R>
    void Node(const char* name, R& record)
    {
        context.BeginField(name, R::TypeName, &record, 0);
        if constexpr (R::Version != 0)
            context.SetVersion(R::Version);
        record.Fields(*this);
        context.EndField();
    }
};

// ===== Stream read, native or byte-swapped =====

template <class Reader, bool Swapped>
struct ReadVisitor {
    Reader& context;

    void Bool(const char*, uint8_t& member, uint32_t = 0) { context.Read8(member); }
    void Int(const char*, int32_t& value) { value = static_cast<int32_t>(Word()); }
    void UInt(const char*, uint32_t& value) { value = Word(); }
    void Float(const char*, float& value) { value = std::bit_cast<float>(Word()); }
    template <size_t N>
    void Floats(const char*, const char*, float* const (&members)[N], const char* const (&)[N])
    {
        for (float* member : members)
            *member = std::bit_cast<float>(Word());
    }
    void Text(const char*, CoreString& text)
    {
        if constexpr (Swapped)
            context.TransferStringSwapped(text);
        else
            context.TransferString(text);
    }
    void Ref(const char*, const char*, ObjectRef& reference)
    {
        if constexpr (Swapped)
            context.ReadObjectRefSwapped(reference.instanceId);
        else
            context.ReadObjectRef(reference.instanceId);
    }
    void IntArray(const char*, DynamicArray<int32_t>& values) { ValueTransferDetail::ReadWords(context, values, Swapped); }
    void RefArray(const char*, DynamicArray<ObjectRef>& references, const char* what)
    {
        ObjectRefArray::ReadWithLabel(context, references, Swapped, what, context.Label());
    }
    template <class R>
    void Record(const char*, R& record)
    {
        record.Fields(*this);
    }
    template <class Vector>
    void RecordArray(const char*, Vector& records, const char* what)
    {
        const uint32_t count = Word();
        if (!ValueTransferDetail::StoredCountFits(context, count, Vector::value_type::MinimumStreamSize, what))
            return;
        records.resize(count);
        for (auto& record : records)
            record.Fields(*this);
    }
    void Align() { context.Align(); }

private:
    uint32_t Word()
    {
        uint32_t word = 0;
        if constexpr (Swapped)
            context.ReadSwapped32(word);
        else
            context.Read32(word);
        return word;
    }
};

// ===== Stream write =====

template <class Writer>
struct WriteVisitor {
    Writer& context;

    void Bool(const char*, uint8_t& member, uint32_t = 0) { context.Write8(member); }
    void Int(const char*, int32_t& value) { context.Write32(static_cast<uint32_t>(value)); }
    void UInt(const char*, uint32_t& value) { context.Write32(value); }
    void Float(const char*, float& value) { context.Write32(std::bit_cast<uint32_t>(value)); }
    template <size_t N>
    void Floats(const char*, const char*, float* const (&members)[N], const char* const (&)[N])
    {
        for (const float* member : members)
            context.Write32(std::bit_cast<uint32_t>(*member));
    }
    void Text(const char*, CoreString& text) { context.TransferString(text); }
    void Ref(const char*, const char*, ObjectRef& reference) { context.WriteObjectRef(reference.instanceId); }
    void IntArray(const char*, DynamicArray<int32_t>& values) { ValueTransferDetail::WriteWords(context, values); }
    void RefArray(const char*, DynamicArray<ObjectRef>& references, const char*)
    {
        ObjectRefArray::TransferWrite(context, references);
    }
    template <class R>
    void Record(const char*, R& record)
    {
        record.Fields(*this);
    }
    template <class Vector>
    void RecordArray(const char*, Vector& records, const char*)
    {
        context.Write32(static_cast<uint32_t>(records.size()));
        for (auto& record : records)
            record.Fields(*this);
    }
    void Align() { context.Align(); }
};

// ===== Read by name =====

template <class ByName>
struct ByNameVisitor {
    ByName& context;

    void Bool(const char* name, uint8_t& member, uint32_t = 0)
    {
        OneByteMember::TransferByName(context, member, name, TransferName::BooleanType);
    }
    void Int(const char* name, int32_t& value) { context.TransferInt32Field(value, name); }
    void UInt(const char* name, uint32_t& value)
    {
        typename ByName::ConversionFunction conversion = nullptr;
        const int32_t found = context.FindField(name, CommonString::UInt32, &conversion, false);
        if (found == 0)
            return;
        if (found > 0)
            context.ReadU32(value);
        else if (conversion != nullptr)
            conversion(&value, context);
        context.EndField();
    }
    void Float(const char* name, float& value) { VectorTransfer::FloatByName(context, name, value); }
    template <size_t N>
    void Floats(const char* name, const char* typeName, float* const (&members)[N], const char* const (&names)[N])
    {
        if (context.FindField(name, typeName, nullptr, true) == 0)
            return;
        for (size_t index = 0; index < N; ++index)
            VectorTransfer::FloatByName(context, names[index], *members[index]);
        context.EndField();
    }
    void Text(const char* name, CoreString& text) { context.TransferStringField(text, name); }
    void Ref(const char* name, const char* typeName, ObjectRef& reference)
    {
        context.ReadObjectRefField(reference.instanceId, name, typeName);
    }
    void IntArray(const char* name, DynamicArray<int32_t>& values)
    {
        if (!OpenContainer(name))
            return;
        ::IntArray::TransferByName(context, values);
        context.EndField();
    }
    void RefArray(const char* name, DynamicArray<ObjectRef>& references, const char* what)
    {
        if (!OpenContainer(name))
            return;
        ObjectRefArray::ByNameWithLabel(context, references, what, context.Label());
        context.EndField();
    }
    template <class R>
    void Record(const char* name, R& record)
    {
        if (context.FindField(name, R::TypeName, nullptr, true) == 0)
            return;
        ReadOpenRecord(context, record);
        context.EndField();
    }
    template <class Vector>
    void RecordArray(const char* name, Vector& records, const char* what)
    {
        if (!OpenContainer(name))
            return;
        ValueTransferDetail::ReadSequenceByName<ElementPolicy<typename Vector::value_type>>(context, records, what);
        context.EndField();
    }
    void Align() {}

    // The fields of a record whose stored node is open, then its upgrade of older data.
    template <class R>
    static void ReadOpenRecord(ByName& context, R& record)
    {
        ByNameVisitor visitor{context};
        record.Fields(visitor);
        if constexpr (requires { record.UpgradeByName(context); })
            record.UpgradeByName(context);
    }

private:
    // A container stored with another type has no element form to convert: it keeps its
    // value. Answers whether the container's field is open with its own type; a field that
    // FindField opened with another type is closed again.
    bool OpenContainer(const char* name)
    {
        const int32_t found = context.FindField(name, TransferName::SequenceType, nullptr, false);
        if (found < 0)
            context.EndField();
        return found > 0;
    }

    template <class R>
    struct ElementPolicy {
        static constexpr bool FindIgnoringType = true;
        static const char* TypeName() { return R::TypeName; }
        static void ReadFound(ByName& context, R& record) { ReadOpenRecord(context, record); }
    };

};

// ===== Reference remap =====

template <class Remap>
struct RemapVisitor {
    Remap& context;

    void Bool(const char*, uint8_t&, uint32_t = 0) {}
    void Int(const char*, int32_t&) {}
    void UInt(const char*, uint32_t&) {}
    void Float(const char*, float&) {}
    template <size_t N>
    void Floats(const char*, const char*, float* const (&)[N], const char* const (&)[N])
    {
    }
    void Text(const char*, CoreString&) {}
    void Ref(const char*, const char*, ObjectRef& reference) { context.TransferObjectRef(reference); }
    void IntArray(const char*, DynamicArray<int32_t>&) {}
    void RefArray(const char*, DynamicArray<ObjectRef>& references, const char*)
    {
        context.TransferObjectRefArray(references);
    }
    template <class R>
    void Record(const char*, R& record)
    {
        record.Fields(*this);
    }
    template <class Vector>
    void RecordArray(const char*, Vector& records, const char*)
    {
        for (auto& record : records)
            record.Fields(*this);
    }
    void Align() {}
};

// ===== Transfer routines over the list =====

// The field-tree, stream and by-name routines of a class whose stored fields are all its
// Fields list, as member templates for ClassTransferRoutines. A class that does more in one
// of them declares its own, which calls this one first. No remap routine: a class whose list
// holds references declares TransferFieldsRemap over a RemapVisitor.
template <class Derived>
struct FieldListTransfers {
    template <class FieldTree>
    void TransferFieldsFieldTree(FieldTree& context)
    {
        FieldTreeVisitor<FieldTree> visitor{context};
        Self().Fields(visitor);
    }
    template <class StreamRead>
    void TransferFieldsRead(StreamRead& context)
    {
        ReadVisitor<StreamRead, false> visitor{context};
        Self().Fields(visitor);
    }
    template <class StreamRead>
    void TransferFieldsReadSwapped(StreamRead& context)
    {
        ReadVisitor<StreamRead, true> visitor{context};
        Self().Fields(visitor);
    }
    template <class StreamWrite>
    void TransferFieldsWrite(StreamWrite& context)
    {
        WriteVisitor<StreamWrite> visitor{context};
        Self().Fields(visitor);
    }
    template <class ByName>
    void TransferFieldsByName(ByName& context)
    {
        ByNameVisitor<ByName> visitor{context};
        Self().Fields(visitor);
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

}  // namespace SettingsFields
