#pragma once
// Vector4f: four 32-bit floats x, y, z, w, packed. Its stored form is a maths value node of
// one float field per component, x, y, z, w (the list below), the quaternion's shape under
// its own type name; the stream form is the four floats as 32-bit words.

#include <cstdint>

#include "core/transfer/field_list.h"

// The one list of the four-float records x, y, z, w (Vector4f, Quaternionf): their stored
// forms differ only by type name.
template <class Visitor, class Record>
void FourFloatFields(Visitor& visitor, Record& record)
{
    visitor.Float(FieldList::QuaternionNames[0], record.x);
    visitor.Float(FieldList::QuaternionNames[1], record.y);
    visitor.Float(FieldList::QuaternionNames[2], record.z);
    visitor.Float(FieldList::QuaternionNames[3], record.w);
}

struct Vector4f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4f() = default;
    constexpr Vector4f(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue)
    {
    }

    static constexpr const char* TypeName = "Vector4f";
    static constexpr uint32_t NodeMetaFlags = FieldList::MathsValueMetaFlag;
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        FourFloatFields(visitor, *this);
    }

    bool operator==(const Vector4f&) const = default;
};

static_assert(sizeof(Vector4f) == 16, "Vector4f is four packed floats");
