#pragma once
// Rectf: a rectangle of 32-bit floats, its corner (x, y) and its size (width, height). Its
// stored form is node version 2 of the four floats in the order x, y, width, height (the list
// below), without the maths value flag; the stream form is the four floats as 32-bit words.

#include <cstdint>

#include "core/transfer/field_list.h"

struct Rectf {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rectf() = default;
    constexpr Rectf(float xValue, float yValue, float widthValue, float heightValue)
        : x(xValue), y(yValue), width(widthValue), height(heightValue)
    {
    }

    static constexpr const char* TypeName = FieldList::RectType;
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(FieldList::RectNames[0], x);
        visitor.Float(FieldList::RectNames[1], y);
        visitor.Float(FieldList::RectNames[2], width);
        visitor.Float(FieldList::RectNames[3], height);
    }

    bool operator==(const Rectf&) const = default;
};

static_assert(sizeof(Rectf) == 16, "Rectf is four packed floats");
