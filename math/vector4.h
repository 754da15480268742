#pragma once
// Vector4f: four 32-bit floats x, y, z, w, packed. Its stored form is a maths value node of
// one float field per component, x, y, z, w (the list below), the quaternion's shape under
// its own type name; the stream form is the four floats as 32-bit words.

#include <cstdint>

#include "core/transfer/field_list.h"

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
        visitor.Float(FieldList::QuaternionNames[0], x);
        visitor.Float(FieldList::QuaternionNames[1], y);
        visitor.Float(FieldList::QuaternionNames[2], z);
        visitor.Float(FieldList::QuaternionNames[3], w);
    }

    bool operator==(const Vector4f&) const = default;
};

static_assert(sizeof(Vector4f) == 16, "Vector4f is four packed floats");
