#pragma once
// The by-name visitor: a field list (core/transfer/field_list.h) as TransferByName calls. A
// field the stored data lacks keeps its value and opens nothing; a field stored with another
// type goes through its conversion when one exists (and keeps its value when none does).
// Stored counts are checked against the bytes that remain before anything is resized.
//
// The scalar kinds, Ref and Record answer whether the stored data holds the field, for the
// UpgradeByName hooks that read older fields through this visitor.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/containers/core_string.h"
#include "core/containers/interned_string.h"
#include "core/transfer/value_transfers.h"
#include "core/transfer/field_list.h"
#include "serialize/field_visitors/record_element_policy.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "serialize/object_ref_containers.h"
#include "serialize/object_ref_transfer.h"

namespace FieldVisitors {

template <class ByName>
struct ByNameVisitor {
    ByName& context;

    bool HasOption(uint32_t flag) const { return (context.Flags() & flag) != 0; }
    bool StoredVersionAtMost(int32_t version) const { return context.VersionAtMost(version); }
    bool StoredVersionEquals(int32_t version) const { return context.VersionEquals(version); }
    bool StreamFailed() const { return false; }

    void Version(int32_t) {}
    void Align() {}

    bool Bool(const char* name, uint8_t& value, uint32_t = 0)
    {
        return Scalar(name, TransferName::BooleanType, value);
    }
    bool UInt8(const char* name, uint8_t& value, uint32_t = 0)
    {
        return Scalar(name, TransferName::UnsignedByteType, value);
    }
    bool Int8(const char* name, int8_t& value, uint32_t = 0) { return Scalar(name, CommonString::Int8, value); }
    bool Int16(const char* name, int16_t& value, uint32_t = 0) { return Scalar(name, CommonString::Int16, value); }
    bool UInt16(const char* name, uint16_t& value, uint32_t = 0) { return Scalar(name, CommonString::UInt16, value); }
    bool Int32(const char* name, int32_t& value, uint32_t = 0) { return Scalar(name, CommonString::Int32, value); }
    bool UInt32(const char* name, uint32_t& value, uint32_t = 0) { return Scalar(name, CommonString::UInt32, value); }
    bool Int64(const char* name, int64_t& value, uint32_t = 0) { return Scalar(name, CommonString::Int64, value); }
    bool UInt64(const char* name, uint64_t& value, uint32_t = 0) { return Scalar(name, CommonString::UInt64, value); }
    bool Float(const char* name, float& value, uint32_t = 0) { return Scalar(name, CommonString::Float, value); }
    bool Double(const char* name, double& value, uint32_t = 0) { return Scalar(name, CommonString::Double, value); }

    // An interned string is read into a temporary holding its text and assigned only when the
    // text changed, so an absent field keeps the interned copy it had.
    template <class Text>
    bool String(const char* name, Text& text, uint32_t = 0, FieldList::StringByName form = FieldList::StringByName::Whole)
    {
        if constexpr (std::is_same_v<Text, InternedString>) {
            TempString stored(text.Data());
            const bool found = String(name, stored, 0, form);
            if (std::strcmp(stored.c_str(), text.Data()) != 0)
                text.Assign(stored.c_str(), Label66);
            return found;
        } else if (form == FieldList::StringByName::ByCharacter) {
            return ValueTransferDetail::ReadFieldByName<StringValue>(context, text, name);
        } else {
            return context.TransferStringField(text, name);
        }
    }

    // The value changes only when the field holding its name is stored as a string.
    template <class Value, class Form>
    void Named(const char* name, Value& value, Form, uint32_t = 0)
    {
        const int32_t found = context.FindField(name, TransferName::StringType, nullptr, false);
        if (found == 0)
            return;
        if (found > 0) {
            TempString text;
            StringTransfer::TransferByName(context, text);
            value = Form::FromName(std::string_view(text));
        }
        context.EndField();
    }

    template <class E>
    bool Enum(const char* name, E& value, uint32_t metaFlags = 0)
    {
        return FieldList::VisitEnumAsInteger(*this, name, value, metaFlags);
    }

    template <size_t N>
    void Floats(const char* name, const char* typeName, float* const (&members)[N], const char* const (&names)[N],
                uint32_t = 0)
    {
        if (context.FindField(name, typeName, nullptr, true) == 0)
            return;
        for (size_t index = 0; index < N; ++index)
            Float(names[index], *members[index]);
        context.EndField();
    }

    // The stored bytes are read one at a time, so the context's byte swapping of 32-bit
    // values never reorders them; a field stored with another type converts as one word.
    bool PackedBytes(const char* name, uint8_t* const (&bytes)[4], const char* const (&)[4])
    {
        typename ByName::ConversionFunction conversion = nullptr;
        const int32_t found = context.FindField(name, CommonString::UInt32, &conversion, false);
        if (found == 0)
            return false;
        if (found > 0) {
            const uint32_t start = context.DataPosition();
            for (uint32_t index = 0; index < 4; ++index) {
                context.SetDataPosition(start + index);
                context.ReadU8(*bytes[index]);
            }
            context.SetDataPosition(start);
        } else if (conversion != nullptr) {
            uint32_t word = 0;
            conversion(&word, context);
            uint8_t converted[4];
            std::memcpy(converted, &word, sizeof(word));
            for (size_t index = 0; index < 4; ++index)
                *bytes[index] = converted[index];
        }
        context.EndField();
        return true;
    }

    template <class Reference>
    bool Ref(const char* name, const char* typeName, Reference& reference, uint32_t = 0)
    {
        if constexpr (std::is_pointer_v<Reference>) {
            int32_t instanceId = NativeObject::InstanceIdOrZero(reference);
            if (!context.ReadObjectRefField(instanceId, name, typeName))
                return false;
            reference = ObjectRefTransfer::ReferencedAs<std::remove_pointer_t<Reference>>(
                context.ResolveObjectRef(instanceId));
            return true;
        } else {
            return context.ReadObjectRefField(reference.instanceId, name, typeName);
        }
    }

    template <class Values>
    void Int32Array(const char* name, Values& values)
    {
        if (!OpenContainer(name))
            return;
        ValueTransferDetail::ReadSequenceByName<Int32Value>(context, values, "an integer sequence");
        context.EndField();
    }

    void RefArray(const char* name, DynamicArray<ObjectRef>& references, const char* what)
    {
        RefArray(name, references, what, context.Label());
    }
    void RefArray(const char* name, DynamicArray<ObjectRef>& references, const char* what, MemoryLabel label)
    {
        if (!OpenContainer(name))
            return;
        ObjectRefArray::ByNameWithLabel(context, references, what, label);
        context.EndField();
    }

    // As Sequence walks; every element is read anew: one the stored array lacks is null.
    template <class T>
    void RefSequence(const char* name, const char* typeName, DynamicArray<T*>& references, uint32_t,
                     const char* what, uint32_t = 0)
    {
        SequenceWalk(name, references, ObjectRefTransfer::StreamSize, what, [&](T*& reference) {
            int32_t instanceId = 0;
            context.ReadObjectRefField(instanceId, TransferName::ElementField, typeName);
            reference = ObjectRefTransfer::ReferencedAs<T>(context.ResolveObjectRef(instanceId));
        });
    }

    template <class Texts>
    void StringArray(const char* name, Texts& texts, const char* what)
    {
        if (!OpenContainer(name))
            return;
        ValueTransferDetail::ReadSequenceByName<StringElementPolicy>(context, texts, what);
        context.EndField();
    }

    // As Sequence walks; an element the stored array lacks is empty.
    template <class Texts>
    void StringSequence(const char* name, Texts& texts, const char* what)
    {
        SequenceWalk(name, texts, StringValue::MinimumStreamSize, what, [&](auto& text) {
            text.clear();
            context.TransferStringField(text, TransferName::ElementField);
        });
    }

    template <class T, class Policy>
    bool Value(const char* name, T& value, FieldList::ValueForm<Policy>)
    {
        return ValueTransferDetail::ReadFieldByName<ElementPolicy<Policy>>(context, value, name);
    }

    template <class R>
    bool Record(const char* name, R& record, uint32_t = 0)
    {
        if (context.FindField(name, R::TypeName, nullptr, true) == 0)
            return false;
        ReadOpenRecord(context, record);
        context.EndField();
        return true;
    }

    template <class Vector>
    void RecordArray(const char* name, Vector& records, const char* what)
    {
        if (!OpenContainer(name))
            return;
        ValueTransferDetail::ReadSequenceByName<RecordElementPolicy<typename Vector::value_type>>(context, records, what);
        context.EndField();
    }

    // Found with another stored type, the field is still searched for its array node. The
    // elements are read as RecordArray reads them.
    // Stored with another type, the bytes stay.
    template <class Bytes>
    void ByteArray(const char* name, Bytes& bytes, const char*)
    {
        if (!OpenContainer(name))
            return;
        // Read into a copy: a stored count that cannot fit empties the context's array, and
        // the field keeps its bytes then.
        DynamicArray<uint8_t> stored(bytes.Label());
        if (stored.ResizeZeroFilled(bytes.Size(), bytes.Label())) {
            if (bytes.Size() != 0)
                std::memcpy(stored.Data(), bytes.Data(), bytes.Size());
            context.TransferByteArray(stored);
            if (!context.reader.HasError())
                bytes = std::move(stored);
        } else {
            context.FailRead();
        }
        context.EndField();
    }

    template <class Array>
    void PackedArray(const char* name, Array& elements, const char* what, uint32_t = 0)
    {
        typename ByName::ConversionFunction conversion = nullptr;
        if (context.FindField(name, TransferName::SequenceType, &conversion, false) == 0)
            return;
        ValueTransferDetail::ReadSequenceByName<RecordElementPolicy<FieldList::ElementOf<Array>>>(context, elements, what);
        context.EndField();
    }

    template <class Array, class View>
    void Sequence(const char* name, FieldList::SequenceView<Array, View> elements, uint32_t, const char* what)
    {
        SequenceWalk(name, elements.array, View::MinimumStreamSize, what, [&](auto& element) {
            auto&& record = FieldList::ElementRecord<View>(element);
            if (context.FindField(TransferName::ElementField, View::TypeName, nullptr, true) != 0) {
                ReadFields(record);
                context.EndField();
            }
            FieldList::RunAfterRead(record);
        });
    }
    template <class Array>
    void Sequence(const char* name, Array& array, uint32_t metaFlags, const char* what)
    {
        Sequence(name, FieldList::ElementsAs<FieldList::ElementOf<Array>>(array), metaFlags, what);
    }

    template <class SortedMap, class FirstPolicy, class SecondPolicy>
    void Map(const char* name, SortedMap& map, FieldList::PairForm<FirstPolicy, SecondPolicy>)
    {
        ValueTransferDetail::ReadFieldByName<
            SortedMapTransfer::FieldPolicy<ElementPolicy<FirstPolicy>, ElementPolicy<SecondPolicy>>>(context, map, name);
    }

    // The fields of a record whose stored node is open, its upgrade of older data and its
    // fix-up.
    template <class R>
    static void ReadOpenRecord(ByName& context, R& record)
    {
        ByNameVisitor visitor{context};
        visitor.ReadFields(record);
        FieldList::RunAfterRead(record);
    }

private:
    template <class R>
    void ReadFields(R& record)
    {
        FieldList::RunBeforeRead(record);
        record.Fields(*this);
        FieldList::RunUpgradeByName(record, *this);
    }

    template <class T>
    bool Scalar(const char* name, const char* typeName, T& value)
    {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        return context.ReadScalarField(&value, uint32_t(sizeof(T)), name, typeName);
    }

    // The sequence walk of Sequence, RefSequence and StringSequence. Absent, or stored with
    // another type (a sequence has no element form to convert), the elements stay. The stored
    // count starts at 0, so an array node without a size member empties them; a count that
    // cannot fit at minimumStreamSize bytes an element is reported and fails the read with the
    // elements unchanged. Each element is then found on its own by readElement.
    template <class Elements, class ReadElement>
    void SequenceWalk(const char* name, Elements& elements, uint32_t minimumStreamSize, const char* what,
                      ReadElement readElement)
    {
        typename ByName::ConversionFunction conversion = nullptr;
        const int32_t found = context.FindField(name, TransferName::SequenceType, &conversion, false);
        if (found == 0)
            return;
        int32_t count = 0;
        if (found > 0 && context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count)) {
            bool ready = ValueTransferDetail::StoredSignedCountFits(context, count, minimumStreamSize, what);
            if (ready && !ValueTransferDetail::ResizeForRead(elements, static_cast<uint32_t>(count), context.Label())) {
                context.FailRead();
                ready = false;
            }
            if (ready) {
                context.SetElementIndex(0);
                for (auto& element : elements)
                    readElement(element);
            }
            context.EndArray();
        }
        context.EndField();
    }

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
    struct RecordElementPolicy {
        static constexpr bool FindIgnoringType = true;
        static const char* TypeName() { return R::TypeName; }
        static void ReadFound(ByName& context, R& record) { ReadOpenRecord(context, record); }
    };
    // One string of a StringArray, read character by character.
    struct StringElementPolicy {
        static constexpr bool FindIgnoringType = false;
        static const char* TypeName() { return TransferName::StringType; }
        template <class Text>
        static void ReadFound(ByName& context, Text& text)
        {
            StringTransfer::TransferByName(context, text);
        }
    };
};

}  // namespace FieldVisitors
