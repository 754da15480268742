#pragma once
// Packed vectors: runs of quantised values, bitSize bits each, stored one after another with
// no gaps, least significant bit first (bit j of value i is bit (i * bitSize + j) mod 8 of
// byte (i * bitSize + j) / 8); the unused high bits of the last byte are 0.
//
// - PackedFloatVector: floats quantised over [start, start + range] onto 0 .. 2^bitSize - 1.
// - PackedIntVector: unsigned integers, bitSize the bit length of the largest value.
// - PackedQuaternionVector: the rotations of a packed rotation curve; its bit layout belongs
//   to its writer, only itemCount and the bytes are stored.
//
// The three share the stored type name PackedVector. The bit data is bytes and is never
// swapped. Values from files are checked before they are decoded: an unpack refuses, with
// one report and the output untouched, a bitSize above 32 or bit data shorter than
// ceil(itemCount * bitSize / 8) bytes, and never reads past the data.
//
// The bit data is a DynamicArray under the label the owner gives (the reading context's when
// it has no buffer yet). Nothing is locked.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "core/transfer/field_list.h"

namespace PackedVectorField {
inline constexpr const char* TypeName = "PackedVector";
inline constexpr const char* ItemCount = "itemCount";
inline constexpr const char* Range = "range";
inline constexpr const char* Start = "start";
inline constexpr const char* BitData = "bitData";
inline constexpr const char* BitSize = "bitSize";
}  // namespace PackedVectorField

// The largest bit count of a packed value.
inline constexpr uint32_t PackedVectorMaximumBits = 32;

struct PackedFloatVector {
    uint32_t itemCount = 0;
    float range = 0.0f;
    float start = 0.0f;
    uint8_t bitSize = 0;
    DynamicArray<uint8_t> bitData{Label68};

    PackedFloatVector() = default;
    explicit PackedFloatVector(MemoryLabel label) : bitData(label) {}
    PackedFloatVector(const PackedFloatVector& other);
    PackedFloatVector& operator=(const PackedFloatVector& other);
    PackedFloatVector(PackedFloatVector&&) noexcept = default;
    PackedFloatVector& operator=(PackedFloatVector&&) noexcept = default;

    static constexpr const char* TypeName = PackedVectorField::TypeName;
    // u32, f32, f32, an empty byte array (4) and the bit size padded to 4.
    static constexpr uint32_t MinimumStreamSize = 20;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(PackedVectorField::ItemCount, itemCount);
        visitor.Float(PackedVectorField::Range, range);
        visitor.Float(PackedVectorField::Start, start);
        visitor.ByteArray(PackedVectorField::BitData, bitData, "the bit data of a packed vector");
        visitor.UInt8(PackedVectorField::BitSize, bitSize);
        visitor.Align();
    }
};

struct PackedIntVector {
    uint32_t itemCount = 0;
    uint8_t bitSize = 0;
    DynamicArray<uint8_t> bitData{Label68};

    PackedIntVector() = default;
    explicit PackedIntVector(MemoryLabel label) : bitData(label) {}
    PackedIntVector(const PackedIntVector& other);
    PackedIntVector& operator=(const PackedIntVector& other);
    PackedIntVector(PackedIntVector&&) noexcept = default;
    PackedIntVector& operator=(PackedIntVector&&) noexcept = default;

    static constexpr const char* TypeName = PackedVectorField::TypeName;
    static constexpr uint32_t MinimumStreamSize = 12;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(PackedVectorField::ItemCount, itemCount);
        visitor.ByteArray(PackedVectorField::BitData, bitData, "the bit data of a packed vector");
        visitor.UInt8(PackedVectorField::BitSize, bitSize);
        visitor.Align();
    }
};

struct PackedQuaternionVector {
    uint32_t itemCount = 0;
    DynamicArray<uint8_t> bitData{Label68};

    PackedQuaternionVector() = default;
    explicit PackedQuaternionVector(MemoryLabel label) : bitData(label) {}
    PackedQuaternionVector(const PackedQuaternionVector& other);
    PackedQuaternionVector& operator=(const PackedQuaternionVector& other);
    PackedQuaternionVector(PackedQuaternionVector&&) noexcept = default;
    PackedQuaternionVector& operator=(PackedQuaternionVector&&) noexcept = default;

    static constexpr const char* TypeName = PackedVectorField::TypeName;
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(PackedVectorField::ItemCount, itemCount);
        visitor.ByteArray(PackedVectorField::BitData, bitData, "the bit data of a packed vector");
    }
};

// Fills the vector from elementCount elements of componentsPerElement floats, elements
// strideBytes apart. The bit count is requestedBits, grown when growWithRange is set by
// ceil(log2(range)) for a range above 1, at most 32, and 0 when every value is equal (no bit
// data then; every value decodes as start). False, the vector unchanged, when memory runs
// out.
bool PackFloats(PackedFloatVector& vector, const float* data, uint32_t componentsPerElement, uint32_t strideBytes,
                uint32_t elementCount, uint32_t requestedBits, bool growWithRange);

// Fills the vector from count values; bitSize is the bit length of the largest value.
bool PackUInt16(PackedIntVector& vector, const uint16_t* values, uint32_t count);
bool PackUInt32(PackedIntVector& vector, const uint32_t* values, uint32_t count);

// Decodes elementCount elements (-1: itemCount / componentsPerElement) from item firstItem on
// into elements strideBytes apart. False, with a report and nothing written, for a vector
// whose bit data or item count cannot hold what is asked.
bool UnpackFloats(const PackedFloatVector& vector, float* out, uint32_t componentsPerElement, uint32_t strideBytes,
                  uint32_t firstItem, int32_t elementCount);

// Decodes every value into out, which holds itemCount values. False, with a report and
// nothing written, for a damaged vector. UnpackUInt16 keeps the low 16 bits of each value.
bool UnpackUInt16(const PackedIntVector& vector, uint16_t* out);
bool UnpackUInt32(const PackedIntVector& vector, uint32_t* out);

// Whether the vector's bit data holds itemCount values of bitSize bits; reports when not.
bool PackedBitsValid(uint32_t itemCount, uint32_t bitSize, uint32_t byteCount);
