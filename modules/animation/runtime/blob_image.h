#pragma once
// Flat images of blob trees: the field lists of blob records run through two visitors of
// their own.
//
// BlobSizeMeasure adds up a record's size in the writer's target layout: a 4-byte scalar
// aligns to 4 and adds 4, a byte adds 1, an offset pointer aligns to 4 and adds 4 (8 for wide
// targets), an array adds its count (4, unless the count is another array's) and then a
// pointer, a float3 or float4 slot aligns to 16 and adds 16 (the writer writes all four
// lanes), a TrsTransform three slots (48). Fixed-capacity arrays lie inline, without a count.
//
// BlobImageVisitor writes a record into the frame its caller opened with BlobWriter, every
// pointed-to record as a block of its own: aligned to 16 when the record holds slots, else to
// 4 (byte arrays to 1), sized by its measure rounded up to that alignment; an array block holds
// count elements at that stride. A null pointer and an empty array write offset 0 and open no
// block.
//
// For the native target with 4-byte offsets (NativeImagePlatform) the image of a record is
// its memory layout on this machine, so CopyBlob can place a whole tree in one allocation.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/containers/dynamic_array.h"
#include "modules/animation/runtime/blob_writer.h"
#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"

// The platform number of images in this machine's own layout: 4-byte offsets, native order.
inline constexpr int32_t NativeImagePlatform = -2;

namespace BlobImageDetail {

template <class R>
constexpr uint32_t RecordAlignment()
{
    return alignof(R) >= 16 ? 16 : 4;
}

template <class E>
constexpr uint32_t BlockAlignment()
{
    if constexpr (std::is_same_v<E, uint8_t>)
        return 1;
    else if constexpr (BlobFields::Detail::IsOffsetPtr<E>::value)
        return 4;
    else
        return RecordAlignment<E>();
}

template <class R>
constexpr bool IsSlot = std::is_same_v<R, BlobFields::Float3Slot> || std::is_same_v<R, BlobFields::Float4Slot>;

constexpr uint32_t RoundUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

}  // namespace BlobImageDetail

// The field kinds a blob record's list may call, shared by both visitors; the queries answer
// as for data of the current form.
template <class Derived>
class BlobImageVisitorBase {
public:
    using BlobImageVisitorTag = void;

    void Version(int32_t) {}
    void Align() {}
    bool HasOption(uint32_t) const { return false; }
    bool StoredVersionAtMost(int32_t) const { return false; }
    bool StoredVersionEquals(int32_t) const { return false; }
    bool StreamFailed() const { return false; }

    void Int32(const char*, int32_t& value, uint32_t = 0) { Self().Word(static_cast<uint32_t>(value)); }
    void UInt32(const char*, uint32_t& value, uint32_t = 0) { Self().Word(value); }
    void Float(const char*, float& value, uint32_t = 0) { Self().Word(std::bit_cast<uint32_t>(value)); }
    void UInt8(const char*, uint8_t& value, uint32_t = 0) { Self().Byte(value); }
    void Bool(const char*, uint8_t& value, uint32_t = 0) { Self().Byte(value); }

    template <class R>
    void Record(const char*, R& record, uint32_t = 0)
    {
        if constexpr (BlobImageDetail::IsSlot<R>)
            Self().Slot(record);
        else
            record.Fields(Self());
    }

    template <class E, size_t N>
    void InlineFixedArray(E (&elements)[N])
    {
        for (E& element : elements)
            Self().Element(element);
    }

    template <class E>
    void Element(E& element)
    {
        if constexpr (std::is_same_v<E, uint32_t> || std::is_same_v<E, int32_t>)
            Self().Word(static_cast<uint32_t>(element));
        else if constexpr (std::is_same_v<E, float>)
            Self().Word(std::bit_cast<uint32_t>(element));
        else if constexpr (std::is_same_v<E, uint8_t>)
            Self().Byte(element);
        else if constexpr (BlobFields::Detail::IsOffsetPtr<E>::value)
            Self().OffsetRecord(element);
        else
            Record(nullptr, element);
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

class BlobSizeMeasure : public BlobImageVisitorBase<BlobSizeMeasure> {
public:
    explicit BlobSizeMeasure(bool widePointers) : widePointers(widePointers) {}

    // The measured size of a record (not rounded up to its alignment).
    template <class R>
    static uint32_t Of(R& record, bool widePointers)
    {
        BlobSizeMeasure measure(widePointers);
        measure.Record(nullptr, record);
        return measure.size;
    }

    void Word(uint32_t)
    {
        size = BlobImageDetail::RoundUp(size, 4) + 4;
    }
    void Byte(uint8_t) { size += 1; }
    template <class S>
    void Slot(S&)
    {
        size = BlobImageDetail::RoundUp(size, 16) + 16;
    }
    template <class R>
    void OffsetRecord(OffsetPtr<R>&)
    {
        Pointer();
    }
    template <class E>
    void OffsetArray(uint32_t&, OffsetPtr<E>&, bool countShared)
    {
        if (!countShared)
            Word(0);
        Pointer();
    }

    uint32_t size = 0;
    bool widePointers;

private:
    void Pointer() { size = BlobImageDetail::RoundUp(size, 4) + (widePointers ? 8 : 4); }
};

// Whether an element's image is its memory bytes with zeros after them: no pointers or arrays,
// every field where the measure puts it with nothing between the fields, and a stride of its
// own size. Such arrays are copied whole into native images.
class BlobLayoutProbe {
public:
    using BlobImageVisitorTag = void;

    explicit BlobLayoutProbe(const void* base) : base(static_cast<const uint8_t*>(base)) {}

    template <class E>
    static bool Flat()
    {
        if constexpr (std::is_same_v<E, uint32_t> || std::is_same_v<E, int32_t> || std::is_same_v<E, float> ||
                      std::is_same_v<E, uint8_t>) {
            return true;
        } else if constexpr (BlobFields::Detail::IsOffsetPtr<E>::value) {
            return false;
        } else {
            static const bool flat = [] {
                E scratch{};
                BlobLayoutProbe probe(&scratch);
                probe.Record(nullptr, scratch);
                const uint32_t stride = BlobImageDetail::RoundUp(probe.measured, BlobImageDetail::BlockAlignment<E>());
                return probe.flat && stride == sizeof(E);
            }();
            return flat;
        }
    }

    void Version(int32_t) {}
    void Align() {}
    bool HasOption(uint32_t) const { return false; }
    bool StoredVersionAtMost(int32_t) const { return false; }
    bool StoredVersionEquals(int32_t) const { return false; }
    bool StreamFailed() const { return false; }
    void Int32(const char*, int32_t& value, uint32_t = 0) { At(&value, 4, 4); }
    void UInt32(const char*, uint32_t& value, uint32_t = 0) { At(&value, 4, 4); }
    void Float(const char*, float& value, uint32_t = 0) { At(&value, 4, 4); }
    void UInt8(const char*, uint8_t& value, uint32_t = 0) { At(&value, 1, 1); }
    void Bool(const char*, uint8_t& value, uint32_t = 0) { At(&value, 1, 1); }
    template <class R>
    void Record(const char*, R& record, uint32_t = 0)
    {
        if constexpr (BlobImageDetail::IsSlot<R>)
            At(&record, 16, 16);
        else
            record.Fields(*this);
    }
    template <class E, size_t N>
    void InlineFixedArray(E (&elements)[N])
    {
        for (E& element : elements) {
            if constexpr (std::is_same_v<E, uint8_t>)
                At(&element, 1, 1);
            else if constexpr (std::is_arithmetic_v<E>)
                At(&element, 4, 4);
            else
                Record(nullptr, element);
        }
    }
    template <class R>
    void OffsetRecord(OffsetPtr<R>&)
    {
        flat = false;
    }
    template <class E>
    void OffsetArray(uint32_t&, OffsetPtr<E>&, bool)
    {
        flat = false;
    }

private:
    void At(const void* field, uint32_t size, uint32_t alignment)
    {
        const uint32_t aligned = BlobImageDetail::RoundUp(measured, alignment);
        if (aligned != measured || static_cast<const uint8_t*>(field) - base != aligned)
            flat = false;
        measured = aligned + size;
    }

    const uint8_t* base;
    uint32_t measured = 0;
    bool flat = true;
};

class BlobImageVisitor : public BlobImageVisitorBase<BlobImageVisitor> {
public:
    explicit BlobImageVisitor(BlobWriter& writer) : writer(writer) {}

    // A record that starts a block: measured, appended at its alignment, written, popped.
    template <class R>
    void Block(R& record, uint32_t alignment = BlobImageDetail::RecordAlignment<R>())
    {
        const uint32_t size = BlobImageDetail::RoundUp(BlobSizeMeasure::Of(record, writer.WidePointers()), alignment);
        writer.Append(size, &record, alignment);
        Record(nullptr, record);
        writer.PopFrame();
    }

    void Word(uint32_t value)
    {
        writer.AlignCursor(4);
        writer.WriteWord(value);
    }
    void Byte(uint8_t value) { writer.WriteByte(value); }
    template <class S>
    void Slot(S& slot)
    {
        writer.AlignCursor(16);
        Word(std::bit_cast<uint32_t>(slot.x));
        Word(std::bit_cast<uint32_t>(slot.y));
        Word(std::bit_cast<uint32_t>(slot.z));
        Word(std::bit_cast<uint32_t>(slot.w));
    }

    template <class R>
    void OffsetRecord(OffsetPtr<R>& pointer)
    {
        constexpr uint32_t alignment = BlobImageDetail::RecordAlignment<R>();
        writer.AlignCursor(4);
        const BlobBlockMark mark = writer.BeginBlock(!pointer.IsNull(), alignment);
        if (!pointer.IsNull())
            Block(*pointer.Get());
        writer.EndBlockDedup(mark, alignment);
    }

    template <class E>
    void OffsetArray(uint32_t& count, OffsetPtr<E>& data, bool countShared)
    {
        constexpr uint32_t alignment = BlobImageDetail::BlockAlignment<E>();
        const uint32_t n = data.IsNull() ? 0 : count;
        if (!countShared)
            Word(count);
        writer.AlignCursor(4);
        const BlobBlockMark mark = writer.BeginBlock(n > 0, alignment);
        if (n > 0) {
            const uint32_t measured = ElementSize(data.Get()[0]);
            const uint32_t stride = BlobImageDetail::RoundUp(measured, alignment);
            writer.Append(n * stride, data.Get(), alignment);
            if (!writer.SwapBytes() && BlobLayoutProbe::Flat<E>()) {
                WriteFlatElements(data.Get(), n, measured, stride);
            } else {
                for (uint32_t index = 0; index < n && !writer.Failed(); ++index) {
                    writer.SetCursor(index * stride);
                    Element(data.Get()[index]);
                }
            }
            writer.PopFrame();
        }
        writer.EndBlockDedup(mark, alignment);
    }

private:
    // The elements' bytes as they lie in memory, each element's tail past its measured size
    // left zero (the image already holds zeros there).
    template <class E>
    void WriteFlatElements(const E* elements, uint32_t count, uint32_t measured, uint32_t stride)
    {
        if (measured == stride) {
            writer.WriteBytes(elements, count * stride);
            return;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(elements);
        for (uint32_t index = 0; index < count; ++index) {
            writer.SetCursor(index * stride);
            writer.WriteBytes(bytes + size_t(index) * stride, measured);
        }
    }

    template <class E>
    uint32_t ElementSize(E& element)
    {
        BlobSizeMeasure measure(writer.WidePointers());
        measure.Element(element);
        return measure.size;
    }

    BlobWriter& writer;
};

// Writes the tree under root as one image (root at offset 0). False when the writer failed.
template <class R>
bool WriteBlobImage(R& root, BlobImageBuffer& image, uint32_t options, int32_t platform, bool dedup)
{
    BlobWriter writer(image, options, platform);
    writer.dedupEnabled = dedup;
    BlobImageVisitor visitor(writer);
    // The root of a blob starts at 16 whatever its own alignment.
    visitor.Block(root, 16);
    return !writer.Failed();
}

// The tree under root copied into one 16-byte aligned piece of allocator, every offset
// valid; null when the image could not be written or the piece not had.
template <class R>
R* CopyBlob(R& root, BlobAllocator& allocator)
{
    BlobImageBuffer image(Label68);
    if (!WriteBlobImage(root, image, 0, NativeImagePlatform, false))
        return nullptr;
    void* piece = allocator.Allocate(image.Size(), 16);
    if (piece == nullptr)
        return nullptr;
    std::memcpy(piece, image.Data(), image.Size());
    return static_cast<R*>(piece);
}
