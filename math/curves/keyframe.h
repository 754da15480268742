#pragma once
// The keys of the keyframe curves: a time, the value at the key, the slope of the segment
// that arrives at the key (inSlope) and of the one that leaves it (outSlope), in value per
// time unit. Keys are plain records of 32-bit floats without padding; the stream form of a
// key is its words in this order.

#include "math/quaternion.h"
#include "math/vector3.h"

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inSlope = 0.0f;
    float outSlope = 0.0f;

    constexpr Keyframe() = default;
    // A key made from a time and a value is flat on both sides.
    constexpr Keyframe(float keyTime, float keyValue) : time(keyTime), value(keyValue) {}
    constexpr Keyframe(float keyTime, float keyValue, float in, float out)
        : time(keyTime), value(keyValue), inSlope(in), outSlope(out) {}
};
static_assert(sizeof(Keyframe) == 16);

struct KeyframeVector3 {
    float time = 0.0f;
    Vector3f value;
    Vector3f inSlope;
    Vector3f outSlope;
};
static_assert(sizeof(KeyframeVector3) == 40);

// value, inSlope and outSlope are four floats x, y, z, w each; the slopes are not rotations.
struct KeyframeQuaternion {
    float time = 0.0f;
    Quaternionf value;
    Quaternionf inSlope;
    Quaternionf outSlope;
};
static_assert(sizeof(KeyframeQuaternion) == 52);
