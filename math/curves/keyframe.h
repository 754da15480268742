#pragma once
// The keys of the keyframe curves: a time, the value at the key, the slope of the segment
// that arrives at the key (inSlope) and of the one that leaves it (outSlope), in value per
// time unit. Keys are plain records of 32-bit floats without padding; the stream form of a
// key is its words in this order, and its stored form lists them as time, value, inSlope,
// outSlope (a vector or a quaternion value as a node of its components).

#include <cstdint>
#include <type_traits>

#include "core/transfer/field_list.h"
#include "math/quaternion.h"
#include "math/vector3.h"

// The stored field names of the keys and the curves.
namespace CurveFieldName {
inline constexpr const char* Keys = "keys";
inline constexpr const char* Time = "time";
inline constexpr const char* Value = "value";
inline constexpr const char* InSlope = "inSlope";
inline constexpr const char* OutSlope = "outSlope";
inline constexpr const char* PreWrapMode = "preWrapMode";
inline constexpr const char* PostWrapMode = "postWrapMode";
inline constexpr const char* AuxMode = "auxMode";
}  // namespace CurveFieldName

// The fields of every key kind; Key holds time, value, inSlope, outSlope, the last three
// floats or records of floats.
template <class Key, class Visitor>
void KeyFields(Key& key, Visitor& visitor)
{
    visitor.Float(CurveFieldName::Time, key.time);
    if constexpr (std::is_same_v<decltype(key.value), float>) {
        visitor.Float(CurveFieldName::Value, key.value);
        visitor.Float(CurveFieldName::InSlope, key.inSlope);
        visitor.Float(CurveFieldName::OutSlope, key.outSlope);
    } else {
        visitor.Record(CurveFieldName::Value, key.value);
        visitor.Record(CurveFieldName::InSlope, key.inSlope);
        visitor.Record(CurveFieldName::OutSlope, key.outSlope);
    }
}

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

    static constexpr const char* TypeName = "Keyframe";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        KeyFields(*this, visitor);
    }
};
static_assert(sizeof(Keyframe) == 16);

struct KeyframeVector3 {
    float time = 0.0f;
    Vector3f value;
    Vector3f inSlope;
    Vector3f outSlope;

    // The key type of every curve kind shares one stored type name and version: a reader by
    // name finds the keys of any curve under one name and converts the value's type.
    static constexpr const char* TypeName = Keyframe::TypeName;
    static constexpr int32_t Version = Keyframe::Version;
    static constexpr uint32_t MinimumStreamSize = 40;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        KeyFields(*this, visitor);
    }
};
static_assert(sizeof(KeyframeVector3) == 40);

// value, inSlope and outSlope are four floats x, y, z, w each; the slopes are not rotations.
struct KeyframeQuaternion {
    float time = 0.0f;
    Quaternionf value;
    Quaternionf inSlope;
    Quaternionf outSlope;

    static constexpr const char* TypeName = Keyframe::TypeName;
    static constexpr int32_t Version = Keyframe::Version;
    static constexpr uint32_t MinimumStreamSize = 52;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        KeyFields(*this, visitor);
    }
};
static_assert(sizeof(KeyframeQuaternion) == 52);
