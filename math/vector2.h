#pragma once
// Vector2f: two 32-bit floats x, y. Its stored form is a maths value node of one float field
// per component, in the order x, y (the list below); the stream form is the two floats.

#include <cstdint>

#include "core/transfer/field_list.h"

struct Vector2f {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float xValue, float yValue) : x(xValue), y(yValue) {}

    static constexpr const char* TypeName = FieldList::Vector2Type;
    static constexpr uint32_t NodeMetaFlags = FieldList::MathsValueMetaFlag;
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(FieldList::Vector2Names[0], x);
        visitor.Float(FieldList::Vector2Names[1], y);
    }
};

constexpr bool operator==(const Vector2f& a, const Vector2f& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(const Vector2f& a, const Vector2f& b) { return !(a == b); }
constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2f operator*(const Vector2f& v, float s) { return {v.x * s, v.y * s}; }

static_assert(sizeof(Vector2f) == 8, "Vector2f is two packed floats");
