#pragma once
// The blob field kinds of a field list (core/transfer/field_list.h): a blob record lists its
// fields once, with the scalar kinds of the protocol for its plain fields and these for the
// rest, each called with the list's visitor as its first argument:
//
//   BlobFields::Record (visitor, name, OffsetPtr<R>&)
//       a record behind an offset pointer: in streams the record follows at this point in
//       full; a null pointer first gets a default record from the context's BlobAllocator
//       (in the write context too). The field tree holds an offset-pointer node whose one
//       element child is the record, described from a default made on the spot.
//   BlobFields::Array (visitor, name, BlobArray<E>&, what)
//       u32 count, then the elements. E is a 32-bit word (uint32_t, int32_t, float), a byte
//       (uint8_t: the stream aligns to 4 after the bytes), a record with its own list
//       (inline records, Float3Slot and Float4Slot among them), or OffsetPtr<R> (records by
//       pointer: each element a record in full). The field tree holds a node of the
//       sequence type around the standard array node and one element child.
//   BlobFields::SharedCountArray (visitor, name, uint32_t& count, OffsetPtr<E>&, what)
//       a second array over the count of an earlier array of the same record (a skeleton's
//       node ids beside its nodes): in streams a u32 count and the elements, as Array; a
//       stored count that differs from the record's count is reported and fails the read.
//   BlobFields::FixedArray (visitor, name, E (&)[N], what)
//       a fixed-capacity array: written with count N; every read keeps min(count, N)
//       elements in the first slots, the later slots as they were, and consumes the stored
//       elements beyond N without keeping them. E is a 32-bit word or a record.
//
// Stored data is outside data. Every stored count is checked against the bytes that remain,
// at its smallest stored element size, before anything is allocated; a count that cannot fit
// is reported, fails the read and leaves the array as it was. A refused allocation (no
// allocator, none left, or an offset that does not fit 32 bits) stores count 0 and a null
// pointer, consumes the stored elements where their size is fixed, reports once and fails
// the read: nothing is written through null.
//
// Storage created by a read: words and OffsetPtr elements 4 x count at alignment 4, bytes at
// alignment 1, records sizeof x count at their own alignment (at least 4; the 16-byte slots
// at 16), each element set to its record's default. Blob records hold no object references:
// the remap walks them without changing anything. A visitor that lays blobs out as flat
// images (it declares BlobImageVisitorTag) gets each kind as a call of its own: OffsetRecord
// (pointer), OffsetArray (count, pointer, countShared) and InlineFixedArray (elements).
// Other visitors (the archetype, JSON) do nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/transfer/field_list.h"
#include "core/transfer/transfer_names.h"
#include "core/transfer/value_transfers.h"
#include "serialize/blob/blob_allocation.h"
#include "serialize/blob/offset_ptr.h"
#include "serialize/field_visitors/by_name_visitor.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/field_visitors/remap_visitor.h"
#include "serialize/field_visitors/stream_read_visitor.h"
#include "serialize/field_visitors/stream_write_visitor.h"

namespace BlobFields {

inline constexpr const char* OffsetPtrType = "OffsetPtr";
inline constexpr const char* FixedArrayType = "staticvector";
inline constexpr const char* Float3Type = "float3";
inline constexpr const char* Float4Type = "float4";

// A float3 in a 16-byte slot: x, y, z in streams, w never touched by a transfer.
struct alignas(16) Float3Slot {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    static constexpr const char* TypeName = Float3Type;
    static constexpr uint32_t NodeMetaFlags = FieldList::MathsValueMetaFlag;
    static constexpr uint32_t MinimumStreamSize = 12;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(FieldList::Vector3Names[0], x);
        visitor.Float(FieldList::Vector3Names[1], y);
        visitor.Float(FieldList::Vector3Names[2], z);
    }
};
static_assert(sizeof(Float3Slot) == 16);

// Four floats in a 16-byte slot (quaternions x, y, z, w).
struct alignas(16) Float4Slot {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    static constexpr const char* TypeName = Float4Type;
    static constexpr uint32_t NodeMetaFlags = FieldList::MathsValueMetaFlag;
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(FieldList::QuaternionNames[0], x);
        visitor.Float(FieldList::QuaternionNames[1], y);
        visitor.Float(FieldList::QuaternionNames[2], z);
        visitor.Float(FieldList::QuaternionNames[3], w);
    }
};
static_assert(sizeof(Float4Slot) == 16);

namespace Detail {

enum class Pass { Other, FieldTree, Read, Write, ByName, Remap };

template <class V>
struct PassOf {
    static constexpr Pass pass = Pass::Other;
    static constexpr bool swapped = false;
};
template <class B>
struct PassOf<FieldVisitors::FieldTreeVisitor<B>> {
    static constexpr Pass pass = Pass::FieldTree;
    static constexpr bool swapped = false;
};
template <class R, FieldList::StreamByteOrder O>
struct PassOf<FieldVisitors::StreamReadVisitor<R, O>> {
    static constexpr Pass pass = Pass::Read;
    static constexpr bool swapped = O == FieldList::StreamByteOrder::Swapped;
};
template <class W>
struct PassOf<FieldVisitors::StreamWriteVisitor<W>> {
    static constexpr Pass pass = Pass::Write;
    static constexpr bool swapped = false;
};
template <class N>
struct PassOf<FieldVisitors::ByNameVisitor<N>> {
    static constexpr Pass pass = Pass::ByName;
    static constexpr bool swapped = false;
};
template <class M>
struct PassOf<FieldVisitors::RemapVisitor<M>> {
    static constexpr Pass pass = Pass::Remap;
    static constexpr bool swapped = false;
};

template <class V>
concept LaysOutImages = requires { typename V::BlobImageVisitorTag; };

// The count and the pointer of one array, which a shared count keeps apart.
template <class E>
struct ArrayParts {
    uint32_t& count;
    OffsetPtr<E>& data;

    E* Data() const { return data.Get(); }
    uint32_t Size() const { return data.IsNull() ? 0 : count; }
    E& operator[](uint32_t index) const { return data.Get()[index]; }
};

template <class T>
struct IsOffsetPtr : std::false_type {};
template <class R>
struct IsOffsetPtr<OffsetPtr<R>> : std::true_type {
    using Target = R;
};

template <class E>
constexpr bool IsWord = std::is_same_v<E, uint32_t> || std::is_same_v<E, int32_t> || std::is_same_v<E, float>;
template <class E>
constexpr bool IsByte = std::is_same_v<E, uint8_t>;

// The fewest stream bytes of one element.
template <class E>
constexpr uint32_t StreamSize()
{
    if constexpr (IsWord<E>)
        return 4;
    else if constexpr (IsByte<E>)
        return 1;
    else if constexpr (IsOffsetPtr<E>::value)
        return IsOffsetPtr<E>::Target::MinimumStreamSize;
    else
        return E::MinimumStreamSize;
}

// Whether every element takes exactly StreamSize bytes, so that stored elements can be
// skipped without reading them.
template <class E>
constexpr bool FixedStreamSize()
{
    if constexpr (IsWord<E> || IsByte<E>)
        return true;
    else if constexpr (std::is_same_v<E, Float3Slot> || std::is_same_v<E, Float4Slot>)
        return true;
    else
        return false;
}

template <class E>
constexpr size_t StorageAlignment()
{
    if constexpr (IsByte<E>)
        return 1;
    else
        return alignof(E) < 4 ? 4 : alignof(E);
}

inline void ReportCountMismatch(const char* what, uint32_t stored, uint32_t expected)
{
    ReportAt(FormatString("Reading %s: %u elements are stored where the record holds %u; the read stops", what, stored,
                          expected)
                 .c_str(),
             ReportMode::Error);
}

inline void ReportRefused(const char* what, uint32_t count)
{
    ReportAt(FormatString("Reading %s: no blob storage for %u elements; the array is left empty", what, count).c_str(),
             ReportMode::Error);
}

// A default record of R in blob storage, or null.
template <class R>
R* NewDefaultRecord(BlobAllocator* allocator)
{
    static_assert(std::is_trivially_copyable_v<R> && std::is_trivially_destructible_v<R>,
                  "blob records are plain records");
    void* piece = AllocateBlobRecord(allocator, sizeof(R), StorageAlignment<R>());
    return piece != nullptr ? new (piece) R() : nullptr;
}

// The pointer's record, a default one made first when it is null. Null when none could be
// had (the pointer stays null).
template <class R>
R* RecordOrDefault(OffsetPtr<R>& pointer, BlobAllocator* allocator)
{
    if (!pointer.IsNull())
        return pointer.Get();
    R* record = NewDefaultRecord<R>(allocator);
    if (record == nullptr || !pointer.Set(record))
        return nullptr;
    return record;
}

// One element through the visitor's own kinds (name: the element field or none).
template <class V, class E>
void Element(V& visitor, const char* name, E& element)
{
    if constexpr (std::is_same_v<E, uint32_t>)
        visitor.UInt32(name, element);
    else if constexpr (std::is_same_v<E, int32_t>)
        visitor.Int32(name, element);
    else if constexpr (std::is_same_v<E, float>)
        visitor.Float(name, element);
    else if constexpr (IsByte<E>)
        visitor.UInt8(name, element);
    else
        visitor.Record(name, element);
}

template <class V>
uint32_t ReadCount(V& visitor)
{
    uint32_t count = 0;
    visitor.UInt32(nullptr, count);
    return count;
}

// Consumes count stored elements without keeping them.
template <class V, class E>
void SkipElements(V& visitor, uint32_t count)
{
    if (count == 0)
        return;
    if constexpr (IsWord<E> || IsByte<E>) {
        visitor.context.ReadOrSkip(count * StreamSize<E>(), nullptr);
    } else if constexpr (IsOffsetPtr<E>::value) {
        typename IsOffsetPtr<E>::Target scratch{};
        for (uint32_t index = 0; index < count && !visitor.StreamFailed(); ++index)
            visitor.Record(nullptr, scratch);
    } else {
        E scratch{};
        for (uint32_t index = 0; index < count && !visitor.StreamFailed(); ++index)
            visitor.Record(nullptr, scratch);
    }
}

// Stream read of count elements into storage that holds them.
template <class V, class E>
void ReadElements(V& visitor, E* elements, uint32_t count)
{
    if constexpr (IsWord<E> && !PassOf<V>::swapped) {
        if (count != 0)
            visitor.context.ReadBytes(elements, count * 4);
    } else if constexpr (IsByte<E>) {
        if (count != 0)
            visitor.context.ReadBytes(elements, count);
    } else {
        for (uint32_t index = 0; index < count; ++index)
            Element(visitor, nullptr, elements[index]);
    }
}

// Storage for count elements behind the array, each its default; records by pointer also
// get their default records. False (count 0, null pointer) when it could not be had.
template <class E>
bool AllocateElements(ArrayParts<E> array, uint32_t count, BlobAllocator* allocator)
{
    if (count == 0) {
        array.count = 0;
        array.data.SetNull();
        return true;
    }
    void* storage = OffsetPtrArray::AllocateZeroed(BlobArrayRef{&array.count, &array.data, allocator}, count,
                                                   sizeof(E), StorageAlignment<E>());
    if (storage == nullptr)
        return false;
    E* elements = static_cast<E*>(storage);
    if constexpr (IsOffsetPtr<E>::value) {
        using R = typename IsOffsetPtr<E>::Target;
        for (uint32_t index = 0; index < count; ++index) {
            R* record = NewDefaultRecord<R>(allocator);
            if (record == nullptr || !elements[index].Set(record)) {
                array.count = 0;
                array.data.SetNull();
                return false;
            }
        }
    } else if constexpr (!IsWord<E> && !IsByte<E>) {
        for (uint32_t index = 0; index < count; ++index)
            new (&elements[index]) E();
    }
    return true;
}

}  // namespace Detail

// ===== Records behind an offset pointer =====

template <class V, class R>
void Record(V& visitor, const char* name, OffsetPtr<R>& pointer)
{
    using namespace Detail;
    constexpr Pass pass = PassOf<V>::pass;
    if constexpr (LaysOutImages<V>) {
        visitor.OffsetRecord(pointer);
    } else if constexpr (pass == Pass::FieldTree) {
        auto& context = visitor.context;
        context.BeginField(name, OffsetPtrType, &pointer, 0);
        R scratch{};
        visitor.Record(TransferName::ElementField, scratch);
        context.EndField();
    } else if constexpr (pass == Pass::Read) {
        if (visitor.StreamFailed())
            return;
        R* record = RecordOrDefault(pointer, visitor.context.GetBlobAllocator());
        if (record == nullptr) {
            ReportRefused(R::TypeName, 1);
            visitor.context.FailRead();
            return;
        }
        visitor.Record(nullptr, *record);
    } else if constexpr (pass == Pass::Write) {
        R* record = RecordOrDefault(pointer, visitor.context.GetBlobAllocator());
        if (record != nullptr) {
            visitor.Record(nullptr, *record);
        } else {
            // Without storage the default is written from a record of its own.
            R scratch{};
            visitor.Record(nullptr, scratch);
        }
    } else if constexpr (pass == Pass::ByName) {
        auto& context = visitor.context;
        R* record = RecordOrDefault(pointer, context.GetBlobAllocator());
        if (record == nullptr) {
            ReportRefused(R::TypeName, 1);
            context.FailRead();
            return;
        }
        if (context.FindField(name, OffsetPtrType, nullptr, true) == 0)
            return;
        visitor.Record(TransferName::ElementField, *record);
        context.EndField();
    } else if constexpr (pass == Pass::Remap) {
        if (!pointer.IsNull())
            visitor.Record(nullptr, *pointer.Get());
    }
}

// ===== Blob arrays =====

namespace Detail {

template <class V, class E>
void ArrayOfParts(V& visitor, const char* name, ArrayParts<E> array, bool countShared, const char* what)
{
    constexpr Pass pass = PassOf<V>::pass;
    if constexpr (LaysOutImages<V>) {
        visitor.OffsetArray(array.count, array.data, countShared);
    } else if constexpr (pass == Pass::FieldTree) {
        auto& context = visitor.context;
        context.BeginField(name, TransferName::SequenceType, &array, 0);
        context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &array.count, 0);
        E scratch{};
        if constexpr (IsOffsetPtr<E>::value)
            Record(visitor, TransferName::ElementField, scratch);
        else
            Element(visitor, TransferName::ElementField, scratch);
        context.EndFieldVariableSize();
        if constexpr (IsByte<E>)
            context.Align();
        context.EndField();
    } else if constexpr (pass == Pass::Read) {
        auto& context = visitor.context;
        const uint32_t count = ReadCount(visitor);
        if (visitor.StreamFailed() || !ValueTransferDetail::StoredCountFits(context, count, StreamSize<E>(), what))
            return;
        if (countShared && count != array.count) {
            ReportCountMismatch(what, count, array.count);
            context.FailRead();
            return;
        }
        if (!AllocateElements(array, count, context.GetBlobAllocator())) {
            ReportRefused(what, count);
            if constexpr (FixedStreamSize<E>())
                SkipElements<V, E>(visitor, count);
            context.FailRead();
            return;
        }
        if constexpr (IsOffsetPtr<E>::value) {
            for (uint32_t index = 0; index < count; ++index)
                visitor.Record(nullptr, *array[index].Get());
        } else {
            ReadElements(visitor, array.Data(), count);
        }
        if constexpr (IsByte<E>)
            context.Align();
    } else if constexpr (pass == Pass::Write) {
        auto& context = visitor.context;
        uint32_t count = array.Size();
        visitor.UInt32(nullptr, count);
        for (uint32_t index = 0; index < count; ++index) {
            if constexpr (IsOffsetPtr<E>::value)
                Record(visitor, nullptr, array[index]);
            else
                Element(visitor, nullptr, array[index]);
        }
        if constexpr (IsByte<E>)
            context.Align();
    } else if constexpr (pass == Pass::ByName) {
        auto& context = visitor.context;
        const int32_t found = context.FindField(name, TransferName::SequenceType, nullptr, false);
        if (found == 0)
            return;
        if (found < 0) {
            context.EndField();
            return;
        }
        const uint32_t recordCount = array.count;
        int32_t count = static_cast<int32_t>(recordCount);
        if (context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count)) {
            bool ready = ValueTransferDetail::StoredSignedCountFits(context, count, 1, what);
            if (ready && countShared && static_cast<uint32_t>(count) != recordCount) {
                ReportCountMismatch(what, static_cast<uint32_t>(count), recordCount);
                context.FailRead();
                ready = false;
            }
            if (ready && !AllocateElements(array, static_cast<uint32_t>(count), context.GetBlobAllocator())) {
                ReportRefused(what, static_cast<uint32_t>(count));
                context.FailRead();
                ready = false;
            }
            if (ready && count > 0) {
                context.SetElementIndex(0);
                for (uint32_t index = 0; index < array.count; ++index) {
                    if constexpr (IsOffsetPtr<E>::value)
                        Record(visitor, TransferName::ElementField, array[index]);
                    else
                        Element(visitor, TransferName::ElementField, array[index]);
                }
            }
            context.EndArray();
        }
        context.EndField();
    } else if constexpr (pass == Pass::Remap) {
        if constexpr (!IsWord<E> && !IsByte<E>) {
            for (uint32_t index = 0; index < array.Size(); ++index) {
                if constexpr (IsOffsetPtr<E>::value)
                    Record(visitor, nullptr, array[index]);
                else
                    visitor.Record(nullptr, array[index]);
            }
        }
    }
}

}  // namespace Detail

template <class V, class E>
void Array(V& visitor, const char* name, BlobArray<E>& array, const char* what)
{
    Detail::ArrayOfParts(visitor, name, Detail::ArrayParts<E>{array.count, array.data}, false, what);
}

template <class V, class E>
void SharedCountArray(V& visitor, const char* name, uint32_t& count, OffsetPtr<E>& data, const char* what)
{
    Detail::ArrayOfParts(visitor, name, Detail::ArrayParts<E>{count, data}, true, what);
}

// ===== Fixed-capacity arrays =====

template <class V, class E, size_t N>
void FixedArray(V& visitor, const char* name, E (&elements)[N], const char* what)
{
    using namespace Detail;
    static_assert(IsWord<E> || (!IsByte<E> && !IsOffsetPtr<E>::value), "fixed arrays hold words or records");
    constexpr Pass pass = PassOf<V>::pass;
    constexpr uint32_t capacity = static_cast<uint32_t>(N);
    if constexpr (LaysOutImages<V>) {
        visitor.InlineFixedArray(elements);
    } else if constexpr (pass == Pass::FieldTree) {
        auto& context = visitor.context;
        context.BeginField(name, FixedArrayType, &elements, 0);
        uint32_t count = capacity;
        context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &count, 0);
        E scratch{};
        Element(visitor, TransferName::ElementField, scratch);
        context.EndFieldVariableSize();
        context.EndField();
    } else if constexpr (pass == Pass::Read) {
        const uint32_t count = ReadCount(visitor);
        if (visitor.StreamFailed() ||
            !ValueTransferDetail::StoredCountFits(visitor.context, count, StreamSize<E>(), what))
            return;
        const uint32_t kept = count < capacity ? count : capacity;
        ReadElements(visitor, elements, kept);
        if (count > kept) {
            if constexpr (FixedStreamSize<E>()) {
                SkipElements<V, E>(visitor, count - kept);
            } else {
                E scratch{};
                for (uint32_t index = kept; index < count && !visitor.StreamFailed(); ++index)
                    visitor.Record(nullptr, scratch);
            }
        }
    } else if constexpr (pass == Pass::Write) {
        uint32_t count = capacity;
        visitor.UInt32(nullptr, count);
        for (E& element : elements)
            Element(visitor, nullptr, element);
    } else if constexpr (pass == Pass::ByName) {
        auto& context = visitor.context;
        const int32_t found = context.FindField(name, FixedArrayType, nullptr, false);
        if (found == 0)
            return;
        if (found < 0) {
            context.EndField();
            return;
        }
        int32_t count = static_cast<int32_t>(capacity);
        if (context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count)) {
            if (ValueTransferDetail::StoredSignedCountFits(context, count, 1, what)) {
                const uint32_t kept = static_cast<uint32_t>(count) < capacity ? static_cast<uint32_t>(count) : capacity;
                context.SetElementIndex(0);
                for (uint32_t index = 0; index < kept; ++index)
                    Element(visitor, TransferName::ElementField, elements[index]);
            }
            context.EndArray();
        }
        context.EndField();
    } else if constexpr (pass == Pass::Remap) {
        if constexpr (!IsWord<E>) {
            for (E& element : elements)
                visitor.Record(nullptr, element);
        }
    }
}

}  // namespace BlobFields
