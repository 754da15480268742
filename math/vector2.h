#pragma once
// Vector2f: two 32-bit floats x, y, with the transfers of its serialized form (one float
// field per component, in the order x, y).

#include "math/vector_transfer.h"

struct Vector2f {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float xValue, float yValue) : x(xValue), y(yValue) {}

    // Transfer routines, one per context (see math/vector_transfer.h for what each needs).
    template <class FieldTreeBuilder>
    void TransferFieldTree(FieldTreeBuilder& builder);
    template <class StreamRead>
    void Read(StreamRead& transfer);
    template <class StreamRead>
    void ReadSwapped(StreamRead& transfer);
    template <class StreamWrite>
    void Write(StreamWrite& transfer) const;
    template <class ByName>
    void TransferByName(ByName& transfer);
};

constexpr bool operator==(const Vector2f& a, const Vector2f& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(const Vector2f& a, const Vector2f& b) { return !(a == b); }
constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2f operator*(const Vector2f& v, float s) { return {v.x * s, v.y * s}; }

static_assert(sizeof(Vector2f) == 8, "Vector2f is two packed floats");

// ======== Transfers ========

template <class FieldTreeBuilder>
void Vector2f::TransferFieldTree(FieldTreeBuilder& builder)
{
    builder.current.Node().metaFlags |= VectorTransfer::MathsValueMetaFlag;
    VectorTransfer::FloatFieldTree(builder, VectorTransfer::FieldNameX, x);
    VectorTransfer::FloatFieldTree(builder, VectorTransfer::FieldNameY, y);
}

template <class StreamRead>
void Vector2f::Read(StreamRead& transfer)
{
    VectorTransfer::ReadFloat(transfer, x);
    VectorTransfer::ReadFloat(transfer, y);
}

template <class StreamRead>
void Vector2f::ReadSwapped(StreamRead& transfer)
{
    VectorTransfer::ReadFloatSwapped(transfer, x);
    VectorTransfer::ReadFloatSwapped(transfer, y);
}

template <class StreamWrite>
void Vector2f::Write(StreamWrite& transfer) const
{
    VectorTransfer::WriteFloat(transfer, x);
    VectorTransfer::WriteFloat(transfer, y);
}

template <class ByName>
void Vector2f::TransferByName(ByName& transfer)
{
    VectorTransfer::FloatByName(transfer, VectorTransfer::FieldNameX, x);
    VectorTransfer::FloatByName(transfer, VectorTransfer::FieldNameY, y);
}
