#pragma once
// Value sets: the typed arrays in which the controller keeps every animated value and every
// parameter (positions and scales as float3 slots, rotations as quaternions, floats, integers,
// bools), their masks (one flag per position, rotation, scale, float and integer entry) and the
// weight sums of a blend.
//
// Stored form of a ValueSet: six arrays in that order; float3 elements are 12 bytes in streams
// and 16 in memory, the bools are followed by the stream's alignment. Version 1.

#include <cstdint>

#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"

namespace ValueSetField {
inline constexpr const char* Positions = "positions";
inline constexpr const char* Rotations = "rotations";
inline constexpr const char* Scales = "scales";
inline constexpr const char* Floats = "floats";
inline constexpr const char* Integers = "integers";
inline constexpr const char* Bools = "bools";
}  // namespace ValueSetField

// The controller's pose maths calls it ValueArray, and its layout ValueArrayConstant.
struct ValueSet {
    BlobArray<BlobFields::Float3Slot> positions;
    BlobArray<BlobFields::Float4Slot> rotations;
    BlobArray<BlobFields::Float3Slot> scales;
    BlobArray<float> floats;
    BlobArray<int32_t> integers;
    BlobArray<uint8_t> bools;

    static constexpr const char* TypeName = "ValueSet";
    static constexpr uint32_t MinimumStreamSize = 6 * 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, ValueSetField::Positions, positions, "the positions of a value set");
        BlobFields::Array(visitor, ValueSetField::Rotations, rotations, "the rotations of a value set");
        BlobFields::Array(visitor, ValueSetField::Scales, scales, "the scales of a value set");
        BlobFields::Array(visitor, ValueSetField::Floats, floats, "the floats of a value set");
        BlobFields::Array(visitor, ValueSetField::Integers, integers, "the integers of a value set");
        BlobFields::Array(visitor, ValueSetField::Bools, bools, "the bools of a value set");
    }
};
static_assert(sizeof(ValueSet) == 48);

// A set flag means the animation wrote the entry. Bools have no flags.
struct ValueSetMask {
    BlobArray<uint8_t> positions;
    BlobArray<uint8_t> rotations;
    BlobArray<uint8_t> scales;
    BlobArray<uint8_t> floats;
    BlobArray<uint8_t> integers;
};

// One weight sum per position, rotation, scale, integer and float entry.
struct ValueSetWeights {
    BlobArray<float> positions;
    BlobArray<float> rotations;
    BlobArray<float> scales;
    BlobArray<float> integers;
    BlobArray<float> floats;
};
