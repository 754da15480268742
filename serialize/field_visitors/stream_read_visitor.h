/*
 * Fills a record from a stream by reading its fields in the order its list visits them. Names,
 * type names and meta flags are not compared with the data, so the list has to match the stored
 * order and widths exactly. Numbers go through Half, Word and DoubleWord, which settle the byte
 * order; most containers go through ReadElements, which bounds a count, resizes and then reads
 * each element. Nested records return through Record, which puts their hooks around the fields.
 * Failures are not returned but kept in the context, where StreamFailed finds them.
 */
#pragma once
// The stream-read visitor: a field list (core/transfer/field_list.h) as StreamReadTransfer
// calls, for data of either byte order. The order is the visitor's parameter, so both reads
// come from one list and the swap is decided at compile time.
//
// Stored counts are checked against the bytes that remain before anything is resized: a count
// that cannot fit is reported and fails the read, the container unchanged.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "core/containers/core_string.h"
#include "core/containers/interned_string.h"
#include "core/transfer/value_transfers.h"
#include "core/transfer/field_list.h"
#include "serialize/field_visitors/record_element_policy.h"
#include "objects/object_ref.h"
#include "serialize/object_ref_containers.h"
#include "serialize/object_ref_transfer.h"

namespace FieldVisitors {

template <class Reader, FieldList::StreamByteOrder Order>
struct StreamReadVisitor {
    static constexpr bool Swapped = Order == FieldList::StreamByteOrder::Swapped;

    Reader& context;

    bool HasOption(uint32_t flag) const { return (context.Flags() & flag) != 0; }
    // Both answer false for any version, so a list's branch guarded by one of them consumes no
    // bytes here, just as it adds no nodes in the field tree.
    bool StoredVersionAtMost(int32_t) const { return false; }
    bool StoredVersionEquals(int32_t) const { return false; }
    // Lets a list stop before it acts on values that follow a failed read.
    bool StreamFailed() const { return context.Failed(); }

    // Takes nothing from the stream: a record's version is not stored between its fields.
    void Version(int32_t) {}
    // Alignment is part of the stored layout, so a list must ask for it at the same places when
    // reading as when writing.
    void Align() { context.Align(); }

    // A single byte has no byte order, so the 8-bit reads are the same in both instantiations.
    void Bool(const char*, uint8_t& value, uint32_t = 0) { context.Read8(value); }
    void UInt8(const char*, uint8_t& value, uint32_t = 0) { context.Read8(value); }
    void Int8(const char*, int8_t& value, uint32_t = 0)
    {
        // Read through an unsigned byte and then converted: a stored 0xFF becomes -1.
        uint8_t byte = 0;
        context.Read8(byte);
        value = static_cast<int8_t>(byte);
    }
    void Int16(const char*, int16_t& value, uint32_t = 0) { value = static_cast<int16_t>(Half()); }
    void UInt16(const char*, uint16_t& value, uint32_t = 0) { value = Half(); }
    void Int32(const char*, int32_t& value, uint32_t = 0) { value = static_cast<int32_t>(Word()); }
    void UInt32(const char*, uint32_t& value, uint32_t = 0) { value = Word(); }
    void Int64(const char*, int64_t& value, uint32_t = 0) { value = static_cast<int64_t>(DoubleWord()); }
    void UInt64(const char*, uint64_t& value, uint32_t = 0) { value = DoubleWord(); }
    // The byte order is settled on the integer, and only then are the bits taken as a float: the
    // word 0x3F800000 gives 1.0f. A numeric conversion would give 1065353216.0f instead.
    void Float(const char*, float& value, uint32_t = 0) { value = std::bit_cast<float>(Word()); }
    void Double(const char*, double& value, uint32_t = 0) { value = std::bit_cast<double>(DoubleWord()); }

    template <class Text>
    void String(const char*, Text& text, uint32_t = 0, FieldList::StringByName = FieldList::StringByName::Whole)
    {
        // An interned string is not read in place: the characters are collected in a temporary
        // string first and then assigned as a whole.
        if constexpr (std::is_same_v<Text, InternedString>) {
            TempString stored;
            ReadText(stored);
            context.Align();
            text.Assign(stored.c_str(), Label66);
        } else {
            ReadText(text);
            // Text can end at any byte, so the position is aligned before the next field. Without
            // this, later fields would be read from the wrong place.
            context.Align();
        }
    }

    template <class Value, class Form>
    void Named(const char*, Value& value, Form, uint32_t = 0)
    {
        TempString text;
        ReadText(text);
        context.Align();
        // The view points into the local text, so the result of FromName must not keep it. The
        // conversion runs even if the read failed, on whatever text is there then.
        value = Form::FromName(std::string_view(text));
    }
    template <class E>
    void Enum(const char* name, E& value, uint32_t metaFlags = 0)
    {
        FieldList::VisitEnumAsInteger(*this, name, value, metaFlags);
    }

    template <size_t N>
    void Floats(const char*, const char*, float* const (&members)[N], const char* const (&)[N], uint32_t = 0)
    {
        // No count is stored: the floats follow one another in the order of the list, so three
        // members take 12 bytes.
        for (float* member : members)
            *member = std::bit_cast<float>(Word());
    }

    // The word is taken in memory order in both byte orders: the bytes are the stored bytes.
    void PackedBytes(const char*, uint8_t* const (&bytes)[4], const char* const (&)[4])
    {
        uint32_t word = 0;
        // Read32 is used even for swapped data. Stored bytes 10 20 30 40 come back from memcpy in
        // that order, so the first member gets 10 on either kind of data; Word would reverse them
        // in the swapped case.
        context.Read32(word);
        uint8_t stored[4];
        std::memcpy(stored, &word, sizeof(word));
        for (size_t index = 0; index < 4; ++index)
            *bytes[index] = stored[index];
    }

    // An ObjectRef keeps the id as read; a pointer takes the object it stands for when that
    // derives from the pointer's class.
    template <class Reference>
    void Ref(const char*, const char*, Reference& reference, uint32_t = 0)
    {
        if constexpr (std::is_pointer_v<Reference>) {
            int32_t instanceId = 0;
            ReadReference(instanceId);
            // ReferencedAs makes the pointer null when the resolved object is not of the pointer's
            // class, so a mismatched reference does not end up as a wrongly typed pointer.
            reference = ObjectRefTransfer::ReferencedAs<std::remove_pointer_t<Reference>>(
                context.ResolveObjectRef(instanceId));
        } else {
            ReadReference(reference.instanceId);
        }
    }

    template <class Values>
    void Int32Array(const char*, Values& values)
    {
        // The helper serves both orders and takes the choice as an argument.
        ValueTransferDetail::ReadWords(context, values, Swapped);
    }

    void RefArray(const char* name, DynamicArray<ObjectRef>& references, const char* what)
    {
        // Without a label of its own, the array is read under the context's.
        RefArray(name, references, what, context.Label());
    }
    void RefArray(const char*, DynamicArray<ObjectRef>& references, const char* what, MemoryLabel label)
    {
        ObjectRefArray::ReadWithLabel(context, references, Swapped, what, label);
    }

    template <class T>
    void RefSequence(const char*, const char*, DynamicArray<T*>& references, uint32_t, const char* what,
                     uint32_t followingStreamSize = 0)
    {
        // The caller passes the number of bytes that must still follow the elements, which
        // tightens the bound on the count. Each element then goes through Ref and so gets the
        // class check.
        ReadElements(references, ObjectRefTransfer::StreamSize, what, followingStreamSize,
                     [&](T*& reference) { Ref(nullptr, nullptr, reference); });
    }

    template <class Texts>
    void StringArray(const char*, Texts& texts, const char* what)
    {
        // The minimum size only bounds the count; each string then reads its own length and aligns
        // after itself.
        ReadElements(texts, StringValue::MinimumStreamSize, what, 0, [&](auto& text) { String(nullptr, text); });
    }
    template <class Texts>
    void StringSequence(const char* name, Texts& texts, const char* what)
    {
        StringArray(name, texts, what);
    }

    template <class T, class Policy>
    void Value(const char*, T& value, FieldList::ValueForm<Policy>)
    {
        // For a record element the policy builds a visitor of the same byte order, so the order
        // carries through to nested records.
        if constexpr (Swapped)
            ElementPolicy<Policy>::TransferReadSwapped(context, value);
        else
            ElementPolicy<Policy>::TransferRead(context, value);
    }

    template <class R>
    void Record(const char*, R& record, uint32_t = 0)
    {
        // BeforeRead comes ahead of the first field, and AfterRead after the last. The stream is
        // not checked in between, so AfterRead also runs after a failed read and has to cope with
        // a record that is only partly filled.
        FieldList::RunBeforeRead(record);
        record.Fields(*this);
        FieldList::RunAfterRead(record);
    }

    template <class Vector>
    void RecordArray(const char*, Vector& records, const char* what)
    {
        // MinimumStreamSize must not exceed the smallest size a record can take in the stream, or
        // valid counts would be refused. Too small a value merely makes the check looser.
        ReadElements(records, Vector::value_type::MinimumStreamSize, what, 0,
                     [&](auto& record) { Record(nullptr, record); });
    }

    // The elements are read as one block; in swapped data every 32-bit word is reversed
    // afterwards. The array keeps its own label.
    // A count that cannot fit fails the read with the bytes unchanged.
    template <class Bytes>
    void ByteArray(const char*, Bytes& bytes, const char* what)
    {
        // The count is in bytes, hence the element size of 1 in the check. The count itself is a
        // number and follows the byte order, while the bytes after it are copied as they are.
        const uint32_t count = Word();
        if (!ValueTransferDetail::StoredCountFits(context, count, 1, what))
            return;
        if (!ValueTransferDetail::ResizeForRead(bytes, count, context.Label())) {
            // Marks the whole read as failed, as the bytes for this array are still unread and the
            // following fields would start in the wrong place.
            context.FailRead();
            return;
        }
        // With a count of zero, Data() is not used; the array has already been resized to empty.
        if (count != 0)
            context.ReadBytes(bytes.Data(), count);
        // Runs for an empty array as well, so the rule for where the next field starts does not
        // depend on the count.
        context.Align();
    }

    template <class Array>
    void PackedArray(const char*, Array& elements, const char* what, uint32_t = 0)
    {
        using Element = FieldList::ElementOf<Array>;
        // The block copy and the swap loop below both depend on this: a smaller or non-plain
        // member would be corrupted by them.
        static_assert(FieldList::IsPackedElement<Element>, "packed elements are plain records of 32-bit words");
        const uint32_t count = Word();
        if (!ValueTransferDetail::StoredCountFits(context, count, sizeof(Element), what))
            return;
        if (!elements.ResizeZeroFilled(count, elements.Label())) {
            context.FailRead();
            return;
        }
        // The array is already empty at this point. No Align is needed on any path here, unlike
        // ByteArray, because whole 32-bit words add a multiple of 4 bytes.
        if (count == 0)
            return;
        // The product is formed in 32 bits and relies on the count having passed the check above.
        // For 3 elements of 12 bytes it is 36.
        const uint32_t byteCount = count * static_cast<uint32_t>(sizeof(Element));
        context.ReadBytes(elements.Data(), byteCount);
        if constexpr (Swapped) {
            auto* bytes = reinterpret_cast<unsigned char*>(elements.Data());
            // Steps by word and not by element, so an element of three words gets three separate
            // swaps and its members keep their order.
            for (uint32_t offset = 0; offset < byteCount; offset += 4) {
                uint32_t word;
                // Copying through a local word avoids accessing the elements through a pointer of
                // an unrelated type.
                std::memcpy(&word, bytes + offset, 4);
                word = __builtin_bswap32(word);
                std::memcpy(bytes + offset, &word, 4);
            }
        }
    }

    template <class Array, class View>
    void Sequence(const char*, FieldList::SequenceView<Array, View> elements, uint32_t, const char* what)
    {
        // The bound uses the view's minimum size, since the view's fields are what the stream
        // holds. What they read must reach the element through the view.
        ReadElements(elements.array, View::MinimumStreamSize, what, 0, [&](auto& element) {
            auto&& record = FieldList::ElementRecord<View>(element);
            Record(nullptr, record);
        });
    }
    template <class Array>
    void Sequence(const char* name, Array& array, uint32_t metaFlags, const char* what)
    {
        Sequence(name, FieldList::ElementsAs<FieldList::ElementOf<Array>>(array), metaFlags, what);
    }

    template <class SortedMap, class FirstPolicy, class SecondPolicy>
    void Map(const char*, SortedMap& map, FieldList::PairForm<FirstPolicy, SecondPolicy>)
    {
        // Key and value policies are both mapped, so either may be a record; the byte order picks
        // the matching pair of routines.
        if constexpr (Swapped)
            SortedMapTransfer::TransferReadSwapped<ElementPolicy<FirstPolicy>, ElementPolicy<SecondPolicy>>(context, map);
        else
            SortedMapTransfer::TransferRead<ElementPolicy<FirstPolicy>, ElementPolicy<SecondPolicy>>(context, map);
    }

private:
    // A u32 count, bounded with the followingStreamSize bytes the list always reads after the
    // elements, so that a count the data cannot hold fails before the container is touched;
    // then each element.
    template <class Elements, class ReadElement>
    void ReadElements(Elements& elements, uint32_t minimumStreamSize, const char* what, uint32_t followingStreamSize,
                      ReadElement readElement)
    {
        // With 20 bytes left, a minimum of 4 per element and 8 bytes to follow, a count of 3 fits
        // (12 + 8) and a count of 4 does not.
        const uint32_t count = Word();
        if (!ValueTransferDetail::StoredCountFits(context, count, minimumStreamSize, what, followingStreamSize))
            return;
        // The container takes its final size before any element is read, so references handed to
        // readElement are not moved by growth. A count of zero empties it and the loop does
        // nothing.
        if (!ValueTransferDetail::ResizeForRead(elements, count, context.Label())) {
            context.FailRead();
            return;
        }
        for (auto& element : elements)
            readElement(element);
    }

    uint16_t Half()
    {
        // Starts at zero, here and in the two wider reads, so a read that stores nothing yields 0
        // and not an indeterminate value.
        uint16_t half = 0;
        if constexpr (Swapped)
            context.ReadSwapped16(half);
        else
            context.Read16(half);
        return half;
    }
    uint32_t Word()
    {
        uint32_t word = 0;
        // Counts come through here too, so a swapped count is put right before it is checked:
        // stored bytes 00 00 00 02 mean 2, not 33554432, on a little-endian machine.
        if constexpr (Swapped)
            context.ReadSwapped32(word);
        else
            context.Read32(word);
        return word;
    }
    uint64_t DoubleWord()
    {
        uint64_t word = 0;
        if constexpr (Swapped)
            context.ReadSwapped64(word);
        else
            context.Read64(word);
        return word;
    }
    template <class Text>
    void ReadText(Text& text)
    {
        // Reads the text only; aligning afterwards is left to the caller, and both String and
        // Named do so.
        if constexpr (Swapped)
            context.TransferStringSwapped(text);
        else
            context.TransferString(text);
    }
    void ReadReference(int32_t& instanceId)
    {
        // Only the id is read here. Turning it into an object is left to Ref, which does so for
        // pointers alone.
        if constexpr (Swapped)
            context.ReadObjectRefSwapped(instanceId);
        else
            context.ReadObjectRef(instanceId);
    }
};

}  // namespace FieldVisitors
