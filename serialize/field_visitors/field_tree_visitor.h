/*
 * Describes the layout of a record instead of moving its data. Each call from a field list opens a
 * node on the builder, gives it a type name, address and meta flags, and closes it again before
 * returning, so the nodes nest as the calls do. A container is described by a sequence node
 * holding an array node with one scratch element, so an empty container yields the same tree as a
 * full one. A nested record runs its own list through this visitor while its node is open.
 */
#pragma once
// The field-tree visitor: a field list (core/transfer/field_list.h) as FieldTreeBuilder calls.
// Addresses are the members' own, so the builder records the offsets of fields inside the
// object; scratch elements of containers lie outside it and record none.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/containers/common_string_block.h"
#include "core/containers/core_string.h"
#include "core/transfer/value_transfers.h"
#include "core/transfer/field_list.h"
#include "serialize/field_visitors/record_element_policy.h"
#include "serialize/object_ref_containers.h"
#include "serialize/object_ref_transfer.h"

namespace FieldVisitors {

template <class Builder>
struct FieldTreeVisitor {
    Builder& context;

    // Lists may branch on the context's flags, so the tree holds the fields those flags select and
    // no others.
    bool HasOption(uint32_t flag) const { return (context.Flags() & flag) != 0; }
    // Both version questions are answered false whatever version is asked about, so a list's
    // branch for older stored data adds no nodes to the tree.
    bool StoredVersionAtMost(int32_t) const { return false; }
    bool StoredVersionEquals(int32_t) const { return false; }
    // There is no stream here, so a list that stops early on failure runs on to its last field.
    bool StreamFailed() const { return false; }

    // The version goes to the node open at the time of the call. Scalars and containers close
    // their own nodes before returning, so within a list that is the record's node.
    void Version(int32_t version) { context.SetVersion(version); }
    void Align() { context.Align(); }

    void Bool(const char* name, uint8_t& value, uint32_t metaFlags = 0)
    {
        // The member is a plain byte, as in UInt8. Only the type name tells the two apart in the
        // tree; both record a size of 1.
        Scalar(name, TransferName::BooleanType, &value, 1, metaFlags);
    }
    void UInt8(const char* name, uint8_t& value, uint32_t metaFlags = 0)
    {
        Scalar(name, TransferName::UnsignedByteType, &value, 1, metaFlags);
    }
    void Int8(const char* name, int8_t& value, uint32_t metaFlags = 0)
    {
        Scalar(name, CommonString::Int8, &value, 1, metaFlags);
    }
    void Int16(const char* name, int16_t& value, uint32_t metaFlags = 0)
    {
        Scalar(name, CommonString::Int16, &value, 2, metaFlags);
    }
    void UInt16(const char* name, uint16_t& value, uint32_t metaFlags = 0)
    {
        Scalar(name, CommonString::UInt16, &value, 2, metaFlags);
    }
    void Int32(const char* name, int32_t& value, uint32_t metaFlags = 0)
    {
        Scalar(name, CommonString::Int32, &value, 4, metaFlags);
    }
    void UInt32(const char* name, uint32_t& value, uint32_t metaFlags = 0)
    {
        Scalar(name, CommonString::UInt32, &value, 4, metaFlags);
    }
    void Int64(const char* name, int64_t& value, uint32_t metaFlags = 0)
    {
        Scalar(name, CommonString::Int64, &value, 8, metaFlags);
    }
    void UInt64(const char* name, uint64_t& value, uint32_t metaFlags = 0)
    {
        Scalar(name, CommonString::UInt64, &value, 8, metaFlags);
    }
    void Float(const char* name, float& value, uint32_t metaFlags = 0)
    {
        Scalar(name, CommonString::Float, &value, 4, metaFlags);
    }
    void Double(const char* name, double& value, uint32_t metaFlags = 0)
    {
        Scalar(name, CommonString::Double, &value, 8, metaFlags);
    }

    template <class Text>
    void String(const char* name, Text& text, uint32_t metaFlags = 0,
                FieldList::StringByName = FieldList::StringByName::Whole)
    {
        // The StringByName argument has no effect on the tree: a string gets the same node
        // whichever way it is looked up by name.
        context.TransferStringField(text, name, metaFlags);
    }
    // The text exists only in the stream: a string of its own, outside the object.
    template <class Value, class Form>
    void Named(const char* name, Value&, Form, uint32_t metaFlags = 0)
    {
        // The enumerator is neither read nor converted, so Form is not used. The empty text lends
        // the builder a type and an address, and is gone when this returns.
        CoreString text;
        context.TransferStringField(text, name, metaFlags);
    }
    // Only the member's address is taken: the node of its underlying integer at the member.
    template <class E>
    void Enum(const char* name, E& value, uint32_t metaFlags = 0)
    {
        static_assert(std::is_enum_v<E>);
        // The size follows the enum's declaration: one over int16_t is described as a 2-byte
        // integer. The value behind the reference is not changed.
        FieldList::VisitInteger(*this, name, reinterpret_cast<std::underlying_type_t<E>&>(value), metaFlags);
    }

    template <size_t N>
    void Floats(const char* name, const char* typeName, float* const (&members)[N], const char* const (&names)[N],
                uint32_t metaFlags = 0)
    {
        // The parent node sits at the first member and alone carries the meta flags. Each child is
        // given its own member's address, so the children are placed correctly even if the members
        // are not adjacent.
        context.BeginField(name, typeName, members[0], metaFlags);
        for (size_t index = 0; index < N; ++index)
            Scalar(names[index], CommonString::Float, members[index], 4, 0);
        context.EndField();
    }

    void PackedBytes(const char* name, uint8_t* const (&bytes)[4], const char* const (&)[4])
    {
        // One 4-byte node starts at the first byte and stands for all four, so the bytes must lie
        // next to each other in the order given. Their separate names do not appear in the tree.
        Scalar(name, CommonString::UInt32, bytes[0], 4, 0);
    }

    template <class Reference>
    void Ref(const char* name, const char* typeName, Reference& reference, uint32_t metaFlags = 0)
    {
        ObjectRefTransfer::TransferFieldTree(context, name, typeName, &reference, metaFlags);
    }

    template <class Values>
    void Int32Array(const char* name, Values& values)
    {
        context.BeginField(name, TransferName::SequenceType, &values, 0);
        // Adds the array part inside the sequence node opened above, so it has to run before
        // EndField.
        IntArray::TransferFieldTree(context, &values, 0);
        context.EndField();
    }

    void RefArray(const char* name, DynamicArray<ObjectRef>& references, const char*)
    {
        context.BeginField(name, TransferName::SequenceType, &references, 0);
        ObjectRefArray::TransferFieldTree(context, references);
        context.EndField();
    }
    void RefArray(const char* name, DynamicArray<ObjectRef>& references, const char* what, MemoryLabel)
    {
        // The label matters only to a pass that allocates; the tree is the same with or without
        // it.
        RefArray(name, references, what);
    }

    template <class T>
    void RefSequence(const char* name, const char* typeName, DynamicArray<T*>& references, uint32_t metaFlags,
                     const char*, uint32_t = 0)
    {
        // The sequence node takes the real container's address, and the caller's meta flags go
        // here rather than on the array or element nodes.
        context.BeginField(name, TransferName::SequenceType, &references, metaFlags);
        int32_t count = 0;
        context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &count, 0);
        // A null pointer is enough, because what is described is the reference itself and not the
        // object it points to. The references held in the container are not looked at.
        T* element = nullptr;
        ObjectRefTransfer::TransferFieldTree(context, TransferName::ElementField, typeName, &element, 0);
        // Closes the array node as one whose size depends on the stored count; the EndField after
        // it closes the sequence node. Swapping the two would close the wrong node in each case.
        context.EndFieldVariableSize();
        context.EndField();
    }

    template <class Texts>
    void StringArray(const char* name, Texts& texts, const char*)
    {
        context.BeginField(name, TransferName::SequenceType, &texts, 0);
        context.TransferStringArray(&texts, 0);
        context.EndField();
    }
    template <class Texts>
    void StringSequence(const char* name, Texts& texts, const char* what)
    {
        StringArray(name, texts, what);
    }

    template <class T, class Policy>
    void Value(const char* name, T& value, FieldList::ValueForm<Policy>)
    {
        // A RecordElement policy becomes RecordPolicy, which makes another FieldTreeVisitor on the
        // same builder and so adds its nodes under the node now open. Other policies are used as
        // they are.
        ElementPolicy<Policy>::TransferFieldTree(context, value, name, 0);
    }

    template <class R>
    void Record(const char* name, R& record, uint32_t metaFlags = 0)
    {
        // Only the node and the list are run. The read hooks of the record are not called, as no
        // values change.
        Node(name, record, metaFlags);
    }

    template <class Vector>
    void RecordArray(const char* name, Vector& records, const char*)
    {
        context.BeginField(name, TransferName::SequenceType, &records, 0);
        // Here the array node is given the container's own address, the same as its parent,
        // whereas RefSequence and Sequence give it a scratch count.
        context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &records, 0);
        // The list runs on a value-initialised element, so the element type must be default
        // constructible and its Fields must work on such a record.
        FieldList::ElementOf<Vector> element{};
        Node(TransferName::ElementField, element, 0);
        context.EndFieldVariableSize();
        context.EndField();
    }

    template <class Array>
    void PackedArray(const char* name, Array& elements, const char*, uint32_t metaFlags = 0)
    {
        // Gives the same shape as RecordArray, plus the caller's meta flags on the sequence node.
        // That the elements are read as one block does not show in the tree.
        context.BeginField(name, TransferName::SequenceType, &elements, metaFlags);
        context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &elements, 0);
        FieldList::ElementOf<Array> element{};
        Node(TransferName::ElementField, element, 0);
        context.EndFieldVariableSize();
        context.EndField();
    }

    template <class Bytes>
    void ByteArray(const char* name, Bytes& bytes, const char*)
    {
        context.BeginField(name, TransferName::SequenceType, &bytes, 0);
        context.TransferByteArray(&bytes);
        context.EndField();
    }

    // The properties of a record's own node, which the caller has opened: a record run as the
    // root of its own run, or as the contents of a node a hand-written routine opened.
    template <class R>
    void OpenedNode()
    {
        // Zero stands for no declared version, and the call is then compiled out, leaving the
        // node's version as the caller had it.
        if constexpr (FieldList::RecordVersion<R>() != 0)
            context.SetVersion(FieldList::RecordVersion<R>());
        // ORed in, so that flags the caller already put on the open node survive.
        if constexpr (FieldList::RecordNodeMetaFlags<R>() != 0)
            context.current.Node().metaFlags |= FieldList::RecordNodeMetaFlags<R>();
    }

    template <class Array, class View>
    void Sequence(const char* name, FieldList::SequenceView<Array, View> elements, uint32_t metaFlags, const char*)
    {
        context.BeginField(name, TransferName::SequenceType, &elements.array, metaFlags);
        int32_t count = 0;
        context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &count, 0);
        FieldList::ElementOf<Array> element{};
        // The view may be a reference to the element or an object made for it; auto&& binds to
        // both and keeps a temporary one alive until the end of this function.
        auto&& record = FieldList::ElementRecord<View>(element);
        // The address is that of the stored element, but type name, flags, version and fields all
        // come from the view, so the tree shows the element as the view presents it.
        context.BeginField(TransferName::ElementField, View::TypeName, &element, FieldList::RecordNodeMetaFlags<View>());
        if constexpr (FieldList::RecordVersion<View>() != 0)
            context.SetVersion(FieldList::RecordVersion<View>());
        // Must come after SetVersion and before EndField: the fields become children of the
        // element node, which is current only in between.
        record.Fields(*this);
        context.EndField();
        context.EndFieldVariableSize();
        context.EndField();
    }
    template <class Array>
    void Sequence(const char* name, Array& array, uint32_t metaFlags, const char* what)
    {
        // An array without a view goes the same way, with its element type acting as its own view.
        Sequence(name, FieldList::ElementsAs<FieldList::ElementOf<Array>>(array), metaFlags, what);
    }

    template <class SortedMap, class FirstPolicy, class SecondPolicy>
    void Map(const char* name, SortedMap& map, FieldList::PairForm<FirstPolicy, SecondPolicy>)
    {
        // Both halves of the pair are mapped through ElementPolicy, so a key or a value may itself
        // be a record with a list.
        SortedMapTransfer::TransferNamedFieldTree<ElementPolicy<FirstPolicy>, ElementPolicy<SecondPolicy>>(context, name,
                                                                                                         &map);
    }

private:
    void Scalar(const char* name, const char* typeName, const void* address, int32_t size, uint32_t metaFlags)
    {
        // The address is passed on as a pointer to const and not read here. The size has to be set
        // before EndField, while this node is still the current one.
        context.BeginField(name, typeName, address, metaFlags);
        context.SetByteSize(size);
        context.EndField();
    }

    template <class R>
    void Node(const char* name, R& record, uint32_t metaFlags)
    {
        // Flags from the field and from the record's type are combined: 0x1 from the caller and
        // 0x4 from the type give 0x5.
        context.BeginField(name, R::TypeName, &record, metaFlags | FieldList::RecordNodeMetaFlags<R>());
        if constexpr (FieldList::RecordVersion<R>() != 0)
            context.SetVersion(FieldList::RecordVersion<R>());
        // Nested records come back into this function through Record, so a type whose list visits
        // a record of its own type directly would never finish.
        record.Fields(*this);
        context.EndField();
    }
};

}  // namespace FieldVisitors
