#pragma once
// Compressed rotation curves: the packed form in which clips may store their quaternion
// curves. Three packed vectors carry a curve's keys:
//
// - times: the key times as ticks of 1 / KeyTimeResolution seconds, each stored as its
//   difference to the previous key's ticks (the first as it is), counted from
//   min(0, first key time): curves that start at or after 0 come back unchanged up to a tick,
//   earlier ones come back shifted to start at 0;
// - values: one 32-bit word per rotation: bits 0-1 the index (x, y, z, w) of the dropped
//   component, the one of largest magnitude (the earlier one on ties), bit 2 set when it was
//   negative, then the other three components in index order mapped from [-1, 1], the one
//   after the dropped one (cyclically) in 9 bits and the two others in 10;
// - slopes: 4n floats of the in-slopes, or 8n with the out-slopes after them when any key's
//   slopes differ, quantised to 6 bits.
//
// The record that holds the three vectors, its wrap modes and its path belongs to the clip
// (PackedRotationCurveRecord); it converts through Compress and Decompress.
//
// Packed data comes from files: Decompress refuses, with one report and the curve untouched,
// vectors whose counts disagree (n times, n values, 4n or 8n slopes) or whose bit data is too
// short for their counts, so that n is bounded by the stored bytes.

#include <cstdint>

#include "graphics/mesh/packed_bits.h"
#include "graphics/mesh/packed_vector.h"
#include "math/curves/animation_curve_quaternion.h"
#include "math/quaternion.h"

namespace CompressedRotationCurve {

inline constexpr double KeyTimeResolution = 100000.0;
inline constexpr uint32_t SlopeBits = 6;

// The three vectors of one packed curve, as the owning record holds them.
struct PackedVectors {
    PackedIntVector& times;
    PackedQuaternionVector& values;
    PackedFloatVector& slopes;
};

// Fills the three vectors from the curve's keys (wrap modes and path are the record's). False,
// with the vectors as far as they got, when memory runs out.
bool Compress(const AnimationCurveQuaternion& curve, PackedVectors vectors);
// Replaces the curve's keys by the packed ones and invalidates its caches. False, with a
// report and the curve unchanged, for damaged vectors.
bool Decompress(const PackedIntVector& times, const PackedQuaternionVector& values, const PackedFloatVector& slopes,
                AnimationCurveQuaternion& curve);

}  // namespace CompressedRotationCurve

// The 32-bit rotation packing of the values vector.
bool PackQuaternions(PackedQuaternionVector& vector, const Quaternionf* rotations, uint32_t count);
// Decodes itemCount rotations into out. False, with a report and nothing written, when the bit
// data holds fewer than 4 x itemCount bytes.
bool UnpackQuaternions(const PackedQuaternionVector& vector, Quaternionf* out);

// The delta-coded tick times of the times vector.
bool PackKeyTimes(PackedIntVector& vector, const KeyframeQuaternion* keys, uint32_t count);
// Decodes itemCount times into the first itemCount keys of out.
bool UnpackKeyTimes(const PackedIntVector& vector, KeyframeQuaternion* out);
