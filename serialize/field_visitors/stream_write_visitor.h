#pragma once
// The stream-write visitor: a field list (core/transfer/field_list.h) as StreamWriteTransfer
// calls, in the machine's byte order. Writing changes nothing in the record.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "core/containers/interned_string.h"
#include "core/transfer/value_transfers.h"
#include "core/transfer/field_list.h"
#include "serialize/field_visitors/record_element_policy.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "serialize/object_ref_containers.h"

namespace FieldVisitors {

template <class Writer>
struct StreamWriteVisitor {
    Writer& context;

    bool HasOption(uint32_t flag) const { return (context.Flags() & flag) != 0; }
    bool StoredVersionAtMost(int32_t) const { return false; }
    bool StoredVersionEquals(int32_t) const { return false; }
    bool StreamFailed() const { return false; }

    void Version(int32_t) {}
    void Align() { context.Align(); }

    void Bool(const char*, uint8_t& value, uint32_t = 0) { context.Write8(value); }
    void UInt8(const char*, uint8_t& value, uint32_t = 0) { context.Write8(value); }
    void Int8(const char*, int8_t& value, uint32_t = 0) { context.Write8(static_cast<uint8_t>(value)); }
    void Int16(const char*, int16_t& value, uint32_t = 0) { context.Write16(static_cast<uint16_t>(value)); }
    void UInt16(const char*, uint16_t& value, uint32_t = 0) { context.Write16(value); }
    void Int32(const char*, int32_t& value, uint32_t = 0) { context.Write32(static_cast<uint32_t>(value)); }
    void UInt32(const char*, uint32_t& value, uint32_t = 0) { context.Write32(value); }
    void Int64(const char*, int64_t& value, uint32_t = 0) { context.Write64(static_cast<uint64_t>(value)); }
    void UInt64(const char*, uint64_t& value, uint32_t = 0) { context.Write64(value); }
    void Float(const char*, float& value, uint32_t = 0) { context.Write32(std::bit_cast<uint32_t>(value)); }
    void Double(const char*, double& value, uint32_t = 0) { context.Write64(std::bit_cast<uint64_t>(value)); }

    template <class Text>
    void String(const char*, Text& text, uint32_t = 0, FieldList::StringByName = FieldList::StringByName::Whole)
    {
        if constexpr (std::is_same_v<Text, InternedString>)
            context.TransferString(std::string_view(text.Data()));
        else
            context.TransferString(text);
        context.Align();
    }

    template <class Value, class Form>
    void Named(const char*, Value& value, Form, uint32_t = 0)
    {
        context.TransferString(Form::ToName(value));
        context.Align();
    }
    template <class E>
    void Enum(const char* name, E& value, uint32_t metaFlags = 0)
    {
        FieldList::VisitEnumAsInteger(*this, name, value, metaFlags);
    }

    template <size_t N>
    void Floats(const char*, const char*, float* const (&members)[N], const char* const (&)[N], uint32_t = 0)
    {
        for (const float* member : members)
            context.Write32(std::bit_cast<uint32_t>(*member));
    }

    void PackedBytes(const char*, uint8_t* const (&bytes)[4], const char* const (&)[4])
    {
        uint8_t stored[4] = {*bytes[0], *bytes[1], *bytes[2], *bytes[3]};
        uint32_t word = 0;
        std::memcpy(&word, stored, sizeof(word));
        context.Write32(word);
    }

    template <class Reference>
    void Ref(const char*, const char*, Reference& reference, uint32_t = 0)
    {
        if constexpr (std::is_pointer_v<Reference>)
            context.WriteObjectRef(NativeObject::InstanceIdOrZero(reference));
        else
            context.WriteObjectRef(reference.instanceId);
    }

    template <class Values>
    void Int32Array(const char*, Values& values)
    {
        ValueTransferDetail::WriteWords(context, values);
    }

    void RefArray(const char*, DynamicArray<ObjectRef>& references, const char*)
    {
        ObjectRefArray::TransferWrite(context, references);
    }
    void RefArray(const char* name, DynamicArray<ObjectRef>& references, const char* what, MemoryLabel)
    {
        RefArray(name, references, what);
    }

    template <class T>
    void RefSequence(const char*, const char*, DynamicArray<T*>& references, uint32_t, const char*, uint32_t = 0)
    {
        context.Write32(references.Size());
        for (T*& reference : references)
            Ref(nullptr, nullptr, reference);
    }

    template <class Texts>
    void StringArray(const char*, Texts& texts, const char*)
    {
        context.Write32(ValueTransferDetail::SequenceSize(texts));
        for (auto& text : texts)
            String(nullptr, text);
    }
    template <class Texts>
    void StringSequence(const char* name, Texts& texts, const char* what)
    {
        StringArray(name, texts, what);
    }

    template <class T, class Policy>
    void Value(const char*, T& value, FieldList::ValueForm<Policy>)
    {
        ElementPolicy<Policy>::TransferWrite(context, value);
    }

    template <class R>
    void Record(const char*, R& record, uint32_t = 0)
    {
        FieldList::RunBeforeWrite(record, *this);
        record.Fields(*this);
    }

    template <class Vector>
    void RecordArray(const char*, Vector& records, const char*)
    {
        context.Write32(static_cast<uint32_t>(records.size()));
        for (auto& record : records)
            Record(nullptr, record);
    }

    template <class Bytes>
    void ByteArray(const char*, Bytes& bytes, const char*)
    {
        context.Write32(static_cast<uint32_t>(bytes.Size()));
        context.WriteBytes(bytes.Data(), static_cast<uint32_t>(bytes.Size()));
        context.Align();
    }

    // Each element's words in memory order.
    template <class Array>
    void PackedArray(const char*, Array& elements, const char*, uint32_t = 0)
    {
        using Element = FieldList::ElementOf<Array>;
        static_assert(FieldList::IsPackedElement<Element>, "packed elements are plain records of 32-bit words");
        context.Write32(static_cast<uint32_t>(elements.Size()));
        for (const Element& element : elements) {
            uint32_t words[sizeof(Element) / 4];
            std::memcpy(words, &element, sizeof(Element));
            for (const uint32_t word : words)
                context.Write32(word);
        }
    }

    template <class Array, class View>
    void Sequence(const char*, FieldList::SequenceView<Array, View> elements, uint32_t, const char*)
    {
        context.Write32(ValueTransferDetail::SequenceSize(elements.array));
        for (auto& element : elements.array) {
            auto&& record = FieldList::ElementRecord<View>(element);
            Record(nullptr, record);
        }
    }
    template <class Array>
    void Sequence(const char* name, Array& array, uint32_t metaFlags, const char* what)
    {
        Sequence(name, FieldList::ElementsAs<FieldList::ElementOf<Array>>(array), metaFlags, what);
    }

    template <class SortedMap, class FirstPolicy, class SecondPolicy>
    void Map(const char*, SortedMap& map, FieldList::PairForm<FirstPolicy, SecondPolicy>)
    {
        SortedMapTransfer::TransferWrite<ElementPolicy<FirstPolicy>, ElementPolicy<SecondPolicy>>(context, map);
    }
};

}  // namespace FieldVisitors
