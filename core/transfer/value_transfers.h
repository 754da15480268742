#pragma once
// Value transfers of the core value types: one-byte members, Hash128, sequences of 32-bit
// integers, pair records and sorted maps, for the contexts that visit values: the
// field-tree builder, the native and the byte-swapped stream read, the stream write and the
// read by name. None of these values holds an object reference, so the reference-remap
// context never visits them.
//
// Every transfer is a template over its context, instantiated by the class routines that
// call it, so the core depends on no context. What each kind of context must offer:
//
// Field-tree builder
//   BeginField (name, typeName, address, metaFlags)   opens a child node, makes it current
//   SetByteSize (int32 size)                          the current node's byte size
//   EndField ()                                       closes the current node
//   BeginArray (name, typeName, countAddress, metaFlags)  opens an array node with its
//                                                     4-byte size child already closed
//   EndFieldVariableSize ()                           byte size -1, then EndField
//   TransferStringField (String&, name, metaFlags)    a whole string field, aligned after it
// Stream read, native and byte-swapped (the same members; the swapped routines swap)
//   Read8 (uint8_t&), Read32 (uint32_t&)              inline fast path inside the cached block
//   ReadSwapped32 (uint32_t&)                         Read32, then the four bytes reversed
//   Read64 (uint64_t&), ReadSwapped64 (uint64_t&)     8 bytes; swapped: one 64-bit reversal
//   TransferString (String&), TransferStringSwapped (String&), Align ()
//                                                     strings (u32 count, bytes), alignment
//   ReadBytes (buffer, n)                             n raw bytes
//   BytesRemaining () -> uint32_t                     bytes from the current position to the
//                                                     end of the object's data
//   FailRead ()                                       fails the run as a range error does
//                                                     (later reads yield zeros), without a
//                                                     report of its own
//   Label () -> MemoryLabel                           the label of the object being read
// Stream write
//   Write8 (uint8_t), Write32 (uint32_t)              inline fast path inside the cached block
//   TransferString (const String&), Align ()          strings and alignment
// Read by name
//   ConversionFunction                                bool (*) (void* destination, Context&)
//   FindField (name, typeName, ConversionFunction* conversionOut, bool ignoreType) -> int32
//       0 absent (nothing opened), 1 found, 2 found with a fixed size and no alignment,
//       -1 found with another stored type; on 1, 2 and -1 a field is open
//   EndField ()                                       closes the field FindField opened
//   BeginArray (name, typeName, int32_t& count) -> bool  finds an array node, reads its
//                                                     stored count and opens an array frame
//   EndArray ()                                       closes the array frame and its field
//   ReadU8 (uint8_t&), ReadU32 (uint32_t&), ReadU64 (uint64_t&)
//                                                     at the open field's data position,
//                                                     swapped under the byte-swap flag
//   DataPosition () -> uint32_t                       the open field's absolute data position
//   StoredByteSize () -> int32_t                      the open field's stored byte size
//   SetDataPosition (uint32_t)                        moves the open field to a position and
//                                                     steps into it (its child cursor restarts
//                                                     at the first child)
//   SetElementIndex (int32_t)                         the innermost array frame's element
//                                                     counter
//   BytesRemaining () -> uint32_t                     bytes from the open field's data
//                                                     position to the end of the object's data
//   FailRead (), Label ()                             as for the stream read
//
// Alignment is the class routine's: it calls its context's Align after the last member of
// every run of one-byte members. The values here never align, except the interned string,
// which is always followed by alignment to 4.
//
// Stored counts are checked against the bytes that remain before anything is resized: a
// count that cannot fit is reported (mode 1), fails the read (FailRead) and leaves the
// sequence as it was.

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/containers/common_string_block.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/interned_string.h"
#include "core/hash/hash128.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/transfer/transfer_names.h"

// ---- Helpers shared by the transfers ---------------------------------------------------
namespace ValueTransferDetail {

template <class T>
inline constexpr bool IsWord = std::is_integral_v<T> && sizeof(T) == 4;

template <class T>
uint32_t SequenceSize(const DynamicArray<T>& array)
{
    return array.Size();
}
template <class T, class Allocator>
uint32_t SequenceSize(const std::vector<T, Allocator>& vector)
{
    return static_cast<uint32_t>(vector.size());
}

template <class Char, class Traits, class Allocator>
uint32_t SequenceSize(const std::basic_string<Char, Traits, Allocator>& text)
{
    return static_cast<uint32_t>(text.size());
}

template <class T>
T* SequenceData(DynamicArray<T>& array)
{
    return array.Data();
}
template <class T, class Allocator>
T* SequenceData(std::vector<T, Allocator>& vector)
{
    return vector.data();
}

template <class Char, class Traits, class Allocator>
Char* SequenceData(std::basic_string<Char, Traits, Allocator>& text)
{
    return text.data();
}

// Resizes for reading; added elements are zero. A DynamicArray without a buffer first takes
// the label of the object being read, one with a buffer keeps its own.
template <class T>
bool ResizeForRead(DynamicArray<T>& array, uint32_t count, MemoryLabel label)
{
    return array.ResizeZeroFilled(count, label);
}
template <class T, class Allocator>
bool ResizeForRead(std::vector<T, Allocator>& vector, uint32_t count, MemoryLabel)
{
    vector.resize(count);
    return true;
}

template <class Char, class Traits, class Allocator>
bool ResizeForRead(std::basic_string<Char, Traits, Allocator>& text, uint32_t count, MemoryLabel)
{
    text.resize(count);
    return true;
}

// Whether count stored elements of at least bytesPerElement bytes each, and the
// followingBytes that the record always reads after them, fit in what remains of the object's
// data; when they do not, reports and fails the read.
template <class Context>
bool StoredCountFits(Context& context, uint64_t count, uint32_t bytesPerElement, const char* what,
                     uint32_t followingBytes = 0)
{
    const uint64_t needed = count * bytesPerElement + followingBytes;
    const uint32_t remaining = context.BytesRemaining();
    if (needed <= remaining)
        return true;
    ReportAt(FormatString("Reading %s: the stored count %llu needs at least %llu bytes, but only %u remain",
                          what, static_cast<unsigned long long>(count), static_cast<unsigned long long>(needed),
                          remaining)
                 .c_str(),
             ReportMode::Error);
    context.FailRead();
    return false;
}

// As StoredCountFits for a count stored signed (the array nodes read by name): a negative
// count is reported and fails the read as well.
template <class Context>
bool StoredSignedCountFits(Context& context, int64_t count, uint32_t bytesPerElement, const char* what)
{
    if (count < 0) {
        ReportAt(FormatString("Reading %s: the stored count %lld is negative", what, static_cast<long long>(count))
                     .c_str(),
                 ReportMode::Error);
        context.FailRead();
        return false;
    }
    return StoredCountFits(context, static_cast<uint64_t>(count), bytesPerElement, what);
}

// One field by name: find it, read it when found (Policy::ReadFound), convert it when it is
// stored with another type and a conversion exists, and close it. An absent field keeps the
// value and opens nothing. Answers whether the field was stored.
template <class Policy, class ByName, class T>
bool ReadFieldByName(ByName& context, T& value, const char* name)
{
    typename ByName::ConversionFunction conversion = nullptr;
    const int32_t found = context.FindField(name, Policy::TypeName(), &conversion, Policy::FindIgnoringType);
    if (found == 0)
        return false;
    if (found > 0)
        Policy::ReadFound(context, value);
    else if (conversion != nullptr)
        conversion(&value, context);
    context.EndField();
    return true;
}

// The by-name read of a container's array node, shared by integer sequences and sorted
// maps; Policy reads one element.
template <class Policy, class ByName, class Sequence>
void ReadSequenceByName(ByName& context, Sequence& sequence, const char* what)
{
    int32_t count = static_cast<int32_t>(SequenceSize(sequence));
    if (!context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count))
        return;  // no such array: the sequence stays exactly as it was
    if (count < 0) {
        ReportAt(FormatString("Reading %s: the stored count %d is negative", what, count).c_str(), ReportMode::Error);
        context.FailRead();
        context.EndArray();
        return;
    }

    // The first element tells the stored element size, the lower bound of the bytes every
    // element takes; without a stored element member each still counts as one byte.
    int32_t found = 0;
    uint32_t bytesPerElement = 1;
    if (count != 0) {
        found = context.FindField(TransferName::ElementField, Policy::TypeName(), nullptr, false);
        if (found != 0 && context.StoredByteSize() > 0)
            bytesPerElement = static_cast<uint32_t>(context.StoredByteSize());
    }
    bool ready = StoredCountFits(context, static_cast<uint32_t>(count), bytesPerElement, what);
    if (ready && !ResizeForRead(sequence, static_cast<uint32_t>(count), context.Label())) {
        context.FailRead();
        ready = false;
    }
    if (!ready || count == 0) {
        if (found != 0)
            context.EndField();
        context.EndArray();
        return;
    }

    context.SetElementIndex(0);
    auto* values = SequenceData(sequence);
    if (found == 2) {
        // Every stored element has the expected type and one fixed size: walk them directly.
        const uint32_t start = context.DataPosition();
        const uint32_t elementSize = static_cast<uint32_t>(context.StoredByteSize());
        for (uint32_t index = 0; index < static_cast<uint32_t>(count); ++index) {
            context.SetDataPosition(start + index * elementSize);
            context.SetElementIndex(static_cast<int32_t>(index + 1));
            Policy::ReadFound(context, values[index]);
        }
        context.EndField();
    } else if (found != 0) {
        context.EndField();
        for (uint32_t index = 0; index < static_cast<uint32_t>(count); ++index)
            ReadFieldByName<Policy>(context, values[index], TransferName::ElementField);
    }
    // found 0: the stored array has no element member; the values keep what the resize left.
    context.EndArray();
}

template <class Reader, class Sequence>
void ReadWords(Reader& reader, Sequence& sequence, bool swapped)
{
    uint32_t count = 0;
    if (swapped)
        reader.ReadSwapped32(count);
    else
        reader.Read32(count);
    if (!StoredCountFits(reader, count, 4, "an integer sequence"))
        return;
    if (!ResizeForRead(sequence, count, reader.Label())) {
        reader.FailRead();
        return;
    }
    if (count == 0)
        return;
    auto* values = SequenceData(sequence);
    if (!swapped) {
        reader.ReadBytes(values, count * 4);
        return;
    }
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t word = 0;
        reader.ReadSwapped32(word);
        std::memcpy(&values[index], &word, sizeof(word));
    }
}

template <class Writer, class Sequence>
void WriteWords(Writer& writer, const Sequence& sequence)
{
    writer.Write32(SequenceSize(sequence));
    for (const auto& value : sequence) {
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        writer.Write32(word);
    }
}

template <class Policy, class Reader, class Sequence>
void ReadRecords(Reader& reader, Sequence& sequence, bool swapped, const char* what = "a sorted map")
{
    uint32_t count = 0;
    if (swapped)
        reader.ReadSwapped32(count);
    else
        reader.Read32(count);
    if (!StoredCountFits(reader, count, Policy::MinimumStreamSize, what))
        return;
    if (!ResizeForRead(sequence, count, reader.Label())) {
        reader.FailRead();
        return;
    }
    for (auto& record : sequence) {
        if (swapped)
            Policy::TransferReadSwapped(reader, record);
        else
            Policy::TransferRead(reader, record);
    }
}

}  // namespace ValueTransferDetail

// ---- One-byte members ------------------------------------------------------------------
// A boolean or unsigned byte: one byte in memory and in the stream, the same in both byte
// orders. The two kinds differ only by the type name given (TransferName::BooleanType or
// UnsignedByteType). Booleans are held as uint8_t and travel unchanged: the engine keeps 0
// and 1, and a stored 2 reads back as 2 (a C++ bool could not hold it).
namespace OneByteMember {

template <class Builder>
void TransferFieldTree(Builder& builder, uint8_t& member, const char* name, const char* typeName)
{
    builder.BeginField(name, typeName, &member, 0);
    builder.SetByteSize(1);
    builder.EndField();
}

template <class Reader>
void TransferRead(Reader& reader, uint8_t& member)
{
    reader.Read8(member);
}

template <class Reader>
void TransferReadSwapped(Reader& reader, uint8_t& member)
{
    reader.Read8(member);
}

template <class Writer>
void TransferWrite(Writer& writer, const uint8_t& member)
{
    writer.Write8(member);
}

// A field the stored tree lacks keeps the member's value and leaves the context's current
// field as it was.
template <class ByName>
void TransferByName(ByName& context, uint8_t& member, const char* name, const char* typeName)
{
    typename ByName::ConversionFunction conversion = nullptr;
    const int32_t found = context.FindField(name, typeName, &conversion, false);
    if (found == 0)
        return;
    if (found > 0)
        context.ReadU8(member);
    else if (conversion != nullptr)
        conversion(&member, context);
    context.EndField();
}

}  // namespace OneByteMember

// ---- Hash128 ---------------------------------------------------------------------------
// Bytes 0 to 15 as sixteen one-byte fields of the unsigned-byte type, in every context and
// both byte orders (nothing is swapped). A class wraps them in a node of
// TransferName::Hash128Type when the hash is one of its members. (The transfers of the
// Hash128 struct live here, beside the other value transfers.)
namespace Hash128Transfer {

template <class Builder>
void TransferFieldTree(Builder& builder, Hash128& hash)
{
    for (uint32_t index = 0; index < 16; ++index)
        OneByteMember::TransferFieldTree(builder, hash.bytes[index], TransferName::Hash128ByteFields[index],
                                         TransferName::UnsignedByteType);
}

template <class Reader>
void TransferRead(Reader& reader, Hash128& hash)
{
    for (uint8_t& byte : hash.bytes)
        reader.Read8(byte);
}

template <class Reader>
void TransferReadSwapped(Reader& reader, Hash128& hash)
{
    TransferRead(reader, hash);
}

template <class Writer>
void TransferWrite(Writer& writer, const Hash128& hash)
{
    for (const uint8_t byte : hash.bytes)
        writer.Write8(byte);
}

// A byte whose field is absent keeps its value.
template <class ByName>
void TransferByName(ByName& context, Hash128& hash)
{
    for (uint32_t index = 0; index < 16; ++index)
        OneByteMember::TransferByName(context, hash.bytes[index], TransferName::Hash128ByteFields[index],
                                      TransferName::UnsignedByteType);
}

}  // namespace Hash128Transfer

// ---- Element policies ------------------------------------------------------------------
// How one value travels as a field of a record or an element of a container. A policy has:
// Type, TypeName (), MinimumStreamSize (stream bytes of the smallest value),
// FindIgnoringType (records: true), TransferFieldTree (builder, value, name, metaFlags) for
// the whole field, TransferRead, TransferReadSwapped, TransferWrite, and ReadFound
// (context, value), which reads the value of a field that FindField has opened. Classes
// write policies of their own value types in the same shape.

// A 32-bit integer (any 4-byte integer type in memory).
struct Int32Value {
    using Type = int32_t;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::Int32Type; }

    template <class Builder, class T>
    static void TransferFieldTree(Builder& builder, T& value, const char* name, uint32_t metaFlags)
    {
        static_assert(ValueTransferDetail::IsWord<T>);
        builder.BeginField(name, TransferName::Int32Type, &value, metaFlags);
        builder.SetByteSize(4);
        builder.EndField();
    }
    template <class Reader, class T>
    static void TransferRead(Reader& reader, T& value)
    {
        static_assert(ValueTransferDetail::IsWord<T>);
        uint32_t word = 0;
        reader.Read32(word);
        value = static_cast<T>(word);
    }
    template <class Reader, class T>
    static void TransferReadSwapped(Reader& reader, T& value)
    {
        static_assert(ValueTransferDetail::IsWord<T>);
        uint32_t word = 0;
        reader.ReadSwapped32(word);
        value = static_cast<T>(word);
    }
    template <class Writer, class T>
    static void TransferWrite(Writer& writer, const T& value)
    {
        static_assert(ValueTransferDetail::IsWord<T>);
        writer.Write32(static_cast<uint32_t>(value));
    }
    template <class ByName, class T>
    static void ReadFound(ByName& context, T& value)
    {
        static_assert(ValueTransferDetail::IsWord<T>);
        uint32_t word = 0;
        context.ReadU32(word);
        value = static_cast<T>(word);
    }
};

// A Hash128 as a record field of TransferName::Hash128Type.
struct Hash128Value {
    using Type = Hash128;
    static constexpr uint32_t MinimumStreamSize = 16;
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return TransferName::Hash128Type; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, Hash128& hash, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, TransferName::Hash128Type, &hash, metaFlags);
        Hash128Transfer::TransferFieldTree(builder, hash);
        builder.EndField();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, Hash128& hash)
    {
        Hash128Transfer::TransferRead(reader, hash);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, Hash128& hash)
    {
        Hash128Transfer::TransferReadSwapped(reader, hash);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const Hash128& hash)
    {
        Hash128Transfer::TransferWrite(writer, hash);
    }
    template <class ByName>
    static void ReadFound(ByName& context, Hash128& hash)
    {
        Hash128Transfer::TransferByName(context, hash);
    }
};

// ---- Pair records ----------------------------------------------------------------------
// A node of the pair type with exactly two children, TransferName::PairFirst and
// PairSecond, each described by its own policy. In streams: the first value, then the
// second, with no separator and no alignment of their own.
template <class FirstPolicy, class SecondPolicy>
struct PairRecord {
    using Type = std::pair<typename FirstPolicy::Type, typename SecondPolicy::Type>;
    static constexpr uint32_t MinimumStreamSize = FirstPolicy::MinimumStreamSize + SecondPolicy::MinimumStreamSize;
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return TransferName::PairType; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, Type& pair, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, TransferName::PairType, &pair, metaFlags);
        FirstPolicy::TransferFieldTree(builder, pair.first, TransferName::PairFirst, 0);
        SecondPolicy::TransferFieldTree(builder, pair.second, TransferName::PairSecond, 0);
        builder.EndField();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, Type& pair)
    {
        FirstPolicy::TransferRead(reader, pair.first);
        SecondPolicy::TransferRead(reader, pair.second);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, Type& pair)
    {
        FirstPolicy::TransferReadSwapped(reader, pair.first);
        SecondPolicy::TransferReadSwapped(reader, pair.second);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const Type& pair)
    {
        FirstPolicy::TransferWrite(writer, pair.first);
        SecondPolicy::TransferWrite(writer, pair.second);
    }
    // Each field found, read or converted on its own; an absent one keeps its value.
    template <class ByName>
    static void ReadFound(ByName& context, Type& pair)
    {
        ValueTransferDetail::ReadFieldByName<FirstPolicy>(context, pair.first, TransferName::PairFirst);
        ValueTransferDetail::ReadFieldByName<SecondPolicy>(context, pair.second, TransferName::PairSecond);
    }
};

// ---- Integer sequences -----------------------------------------------------------------
// A 32-bit count, then the values, 4 bytes each. In the field tree: an array node
// (TransferName::ArrayNode) with its size child and one 32-bit integer element, inside the
// field node that the class opens with the sequence type. IntArray serves DynamicArrays
// (the contexts' TransferU32Array members forward here), IntVector standard vectors (LabelNewDelete
// storage); elements are any 4-byte integers.
namespace IntArray {

template <class Builder>
void TransferFieldTree(Builder& builder, const void* arrayAddress, uint32_t metaFlags)
{
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, arrayAddress, metaFlags);
    int32_t scratch = 0;
    builder.BeginField(TransferName::ElementField, TransferName::Int32Type, &scratch, 0);
    builder.SetByteSize(4);
    builder.EndField();
    builder.EndFieldVariableSize();
}

// A stored count of 0 empties the array and consumes no value bytes.
template <class Reader, class T>
void TransferRead(Reader& reader, DynamicArray<T>& array)
{
    static_assert(ValueTransferDetail::IsWord<T>);
    ValueTransferDetail::ReadWords(reader, array, false);
}

template <class Reader, class T>
void TransferReadSwapped(Reader& reader, DynamicArray<T>& array)
{
    static_assert(ValueTransferDetail::IsWord<T>);
    ValueTransferDetail::ReadWords(reader, array, true);
}

template <class Writer, class T>
void TransferWrite(Writer& writer, const DynamicArray<T>& array)
{
    static_assert(ValueTransferDetail::IsWord<T>);
    ValueTransferDetail::WriteWords(writer, array);
}

// A missing array node leaves the array exactly as it was. Elements of the expected type
// and a fixed size are read straight from their positions; elements stored as another type
// go one at a time, each through its conversion.
template <class ByName, class T>
void TransferByName(ByName& context, DynamicArray<T>& array)
{
    static_assert(ValueTransferDetail::IsWord<T>);
    ValueTransferDetail::ReadSequenceByName<Int32Value>(context, array, "an integer sequence");
}

}  // namespace IntArray

namespace IntVector {

template <class Builder>
void TransferFieldTree(Builder& builder, const void* vectorAddress, uint32_t metaFlags)
{
    IntArray::TransferFieldTree(builder, vectorAddress, metaFlags);
}

template <class Reader, class T, class Allocator>
void TransferRead(Reader& reader, std::vector<T, Allocator>& vector)
{
    static_assert(ValueTransferDetail::IsWord<T>);
    ValueTransferDetail::ReadWords(reader, vector, false);
}

template <class Reader, class T, class Allocator>
void TransferReadSwapped(Reader& reader, std::vector<T, Allocator>& vector)
{
    static_assert(ValueTransferDetail::IsWord<T>);
    ValueTransferDetail::ReadWords(reader, vector, true);
}

template <class Writer, class T, class Allocator>
void TransferWrite(Writer& writer, const std::vector<T, Allocator>& vector)
{
    static_assert(ValueTransferDetail::IsWord<T>);
    ValueTransferDetail::WriteWords(writer, vector);
}

// As IntArray::TransferByName.
template <class ByName, class T, class Allocator>
void TransferByName(ByName& context, std::vector<T, Allocator>& vector)
{
    static_assert(ValueTransferDetail::IsWord<T>);
    ValueTransferDetail::ReadSequenceByName<Int32Value>(context, vector, "an integer sequence");
}

}  // namespace IntVector

// ---- Sorted maps -----------------------------------------------------------------------
// A SortedMap (core/containers/sorted_map.h) stored as an array of pair records in the
// stored order: a 32-bit count, then every pair. In the field tree: an array node whose
// element is one pair record, inside the field node that the class opens with
// TransferName::MapType. Reading takes the stored order as it comes; an owner whose lookups
// need the order sorts again afterwards.
namespace SortedMapTransfer {

template <class FirstPolicy, class SecondPolicy, class Builder>
void TransferFieldTree(Builder& builder, const void* mapAddress, uint32_t metaFlags)
{
    using Pair = PairRecord<FirstPolicy, SecondPolicy>;
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, mapAddress, metaFlags);
    typename Pair::Type scratch{};
    Pair::TransferFieldTree(builder, scratch, TransferName::ElementField, 0);
    builder.EndFieldVariableSize();
}

// The whole map field of a class: the TransferName::MapType node `name` around the above.
template <class FirstPolicy, class SecondPolicy, class Builder>
void TransferNamedFieldTree(Builder& builder, const char* name, const void* mapAddress)
{
    builder.BeginField(name, TransferName::MapType, mapAddress, 0);
    TransferFieldTree<FirstPolicy, SecondPolicy>(builder, mapAddress, 0);
    builder.EndField();
}

template <class FirstPolicy, class SecondPolicy, class Reader, class Map>
void TransferRead(Reader& reader, Map& map)
{
    ValueTransferDetail::ReadRecords<PairRecord<FirstPolicy, SecondPolicy>>(reader, map.Entries(), false);
}

template <class FirstPolicy, class SecondPolicy, class Reader, class Map>
void TransferReadSwapped(Reader& reader, Map& map)
{
    ValueTransferDetail::ReadRecords<PairRecord<FirstPolicy, SecondPolicy>>(reader, map.Entries(), true);
}

template <class FirstPolicy, class SecondPolicy, class Writer, class Map>
void TransferWrite(Writer& writer, const Map& map)
{
    writer.Write32(map.Size());
    for (const auto& pair : map.Entries())
        PairRecord<FirstPolicy, SecondPolicy>::TransferWrite(writer, pair);
}

template <class FirstPolicy, class SecondPolicy, class ByName, class Map>
void TransferByName(ByName& context, Map& map)
{
    ValueTransferDetail::ReadSequenceByName<PairRecord<FirstPolicy, SecondPolicy>>(context, map.Entries(),
                                                                                    "a sorted map");
}

// The policy of a whole map field for ValueTransferDetail::ReadFieldByName: found under
// TransferName::MapType, then read as above.
template <class FirstPolicy, class SecondPolicy>
struct FieldPolicy {
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::MapType; }
    template <class ByName, class Map>
    static void ReadFound(ByName& context, Map& map)
    {
        TransferByName<FirstPolicy, SecondPolicy>(context, map);
    }
};

}  // namespace SortedMapTransfer

// ---- Strings ---------------------------------------------------------------------------
// A string: a 32-bit byte count, then the bytes, no terminator. In the field tree a string
// field holds an array node of characters; the stream contexts carry TransferString and
// TransferStringSwapped themselves (the caller aligns after them), and the builder its
// TransferStringField. What the read by name adds is the array node's content, read here
// over the same contract as the integer sequences.

// One character of a string's array node.
struct CharValue {
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::CharType; }
    template <class ByName>
    static void ReadFound(ByName& context, char& value)
    {
        uint8_t byte = 0;
        context.ReadU8(byte);
        value = static_cast<char>(byte);
    }
};

namespace StringTransfer {

// Inside the open string field: a missing array node leaves the text unchanged; otherwise it
// takes the stored count (checked against the bytes that remain) and the characters, read
// straight from their positions when stored as one-byte characters, one by one through the
// conversion otherwise.
template <class ByName, class String>
void TransferByName(ByName& context, String& text)
{
    ValueTransferDetail::ReadSequenceByName<CharValue>(context, text, "a string");
}

}  // namespace StringTransfer

// A standard string (either allocator) as a field of TransferName::StringType; alignment after
// it is the caller's.
struct StringValue {
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::StringType; }
    template <class ByName, class String>
    static void ReadFound(ByName& context, String& text)
    {
        StringTransfer::TransferByName(context, text);
    }
};

// An InternedString as a field of TransferName::StringType, always followed by alignment to 4.
// Reads go through a temporary string (LabelTempThread) and assign the text under Label66, so
// a text equal to a common string points at the built-in copy.
struct InternedStringValue {
    using Type = InternedString;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::StringType; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, InternedString& value, const char* name, uint32_t metaFlags)
    {
        builder.TransferStringField(value, name, metaFlags);
    }
    template <class Reader>
    static void TransferRead(Reader& reader, InternedString& value)
    {
        TempString text;
        reader.TransferString(text);
        reader.Align();
        value.Assign(text.c_str(), Label66);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, InternedString& value)
    {
        TempString text;
        reader.TransferStringSwapped(text);
        reader.Align();
        value.Assign(text.c_str(), Label66);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const InternedString& value)
    {
        writer.TransferString(std::string_view(value.Data()));
        writer.Align();
    }
    template <class ByName>
    static void ReadFound(ByName& context, InternedString& value)
    {
        TempString text(value.Data());
        StringTransfer::TransferByName(context, text);
        value.Assign(text.c_str(), Label66);
    }
};

// ---- Vectors of interned strings -------------------------------------------------------
// A 32-bit element count, then every element as an interned string (aligned after each). The
// vector's storage comes from the plain allocation path; a read resizes it to exactly the
// stored count, releasing what a smaller count leaves over.
namespace InternedStringVector {

using Vector = std::vector<InternedString, StlAllocator<InternedString, LabelNewDelete>>;

template <class Builder>
void TransferFieldTree(Builder& builder, const void* vectorAddress, uint32_t metaFlags)
{
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, vectorAddress, metaFlags);
    InternedString scratch;
    InternedStringValue::TransferFieldTree(builder, scratch, TransferName::ElementField, 0);
    builder.EndFieldVariableSize();
}

template <class Reader>
void TransferRead(Reader& reader, Vector& vector)
{
    ValueTransferDetail::ReadRecords<InternedStringValue>(reader, vector, false, "a vector of interned strings");
    vector.shrink_to_fit();
}

template <class Reader>
void TransferReadSwapped(Reader& reader, Vector& vector)
{
    ValueTransferDetail::ReadRecords<InternedStringValue>(reader, vector, true, "a vector of interned strings");
    vector.shrink_to_fit();
}

// A missing array node leaves the vector unchanged.
template <class ByName>
void TransferByName(ByName& context, Vector& vector)
{
    ValueTransferDetail::ReadSequenceByName<InternedStringValue>(context, vector, "a vector of interned strings");
    vector.shrink_to_fit();
}

}  // namespace InternedStringVector

// ---- Plain texts (written only) --------------------------------------------------------
// NUL-terminated texts written as strings, each followed by alignment to 4; a list is a
// 32-bit count, then every text. A null text is written as the empty string.
namespace PlainText {

template <class Writer>
void TransferWrite(Writer& writer, const char* text)
{
    writer.TransferString(std::string_view(text != nullptr ? text : ""));
    writer.Align();
}

}  // namespace PlainText

namespace PlainTextList {

// texts: any sized range of const char*.
template <class Writer, class Texts>
void TransferWrite(Writer& writer, const Texts& texts)
{
    writer.Write32(static_cast<uint32_t>(std::size(texts)));
    for (const char* text : texts)
        PlainText::TransferWrite(writer, text);
}

}  // namespace PlainTextList
