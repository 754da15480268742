#pragma once
// Shared pieces of the vector transfer routines (Vector2f, Vector3f). The routines are
// templates over the transfer context, so that the maths library needs nothing from the
// serialization library above it. What each context must offer:
//
//   field-tree builder:  BeginField(fieldName, typeName, address, metaFlags); EndField();
//                        SetByteSize(int32_t) of the open node; current.Node() -> the open
//                        node, whose uint32_t metaFlags the vectors mark
//   stream read:         Read32(uint32_t& out) (reads 4 bytes through the cached reader)
//   stream write:        Write32(uint32_t value)
//   read by name:        ConversionFunction (called as conversion(memberAddress, context));
//                        FindField(fieldName, typeName, ConversionFunction*, bool ignoreType)
//                        -> 1 or 2 found with the type, -1 stored with another type, 0 absent;
//                        ReadF32(float& out); EndField()

#include <bit>
#include <cstdint>

namespace VectorTransfer {

// The node that describes a maths value type carries this meta flag.
constexpr uint32_t MathsValueMetaFlag = 0x200000;

constexpr const char* FloatTypeName = "float";
constexpr const char* FieldNameX = "x";
constexpr const char* FieldNameY = "y";
constexpr const char* FieldNameZ = "z";

// One float member of a vector: a 4-byte float field.
template <class FieldTreeBuilder>
void FloatFieldTree(FieldTreeBuilder& builder, const char* fieldName, float& component)
{
    builder.BeginField(fieldName, FloatTypeName, &component, 0);
    builder.SetByteSize(4);
    builder.EndField();
}

template <class StreamRead>
void ReadFloat(StreamRead& transfer, float& component)
{
    uint32_t bits = 0;
    transfer.Read32(bits);
    component = std::bit_cast<float>(bits);
}

// Data of the other byte order: the four bytes are reversed after the read.
template <class StreamRead>
void ReadFloatSwapped(StreamRead& transfer, float& component)
{
    uint32_t bits = 0;
    transfer.Read32(bits);
    component = std::bit_cast<float>(__builtin_bswap32(bits));
}

template <class StreamWrite>
void WriteFloat(StreamWrite& transfer, float component)
{
    transfer.Write32(std::bit_cast<uint32_t>(component));
}

// One float member read by name: read when stored as a float, converted when stored with
// another type (and a conversion exists), left as it is when absent.
template <class ByName>
void FloatByName(ByName& transfer, const char* fieldName, float& component)
{
    typename ByName::ConversionFunction conversion = nullptr;
    const int found = transfer.FindField(fieldName, FloatTypeName, &conversion, false);
    if (found == 0)
        return;
    if (found > 0)
        transfer.ReadF32(component);
    else if (conversion != nullptr)
        conversion(&component, transfer);
    transfer.EndField();
}

// ---- Value records as fields -------------------------------------------------------------
// A vector (any value with TransferFieldTree and TransferByName routines) as a record field of
// its type; by name an absent record keeps its value, and each component is found on its own.
template <class FieldTreeBuilder, class Value>
void RecordFieldTree(FieldTreeBuilder& builder, const char* fieldName, const char* typeName, Value& value)
{
    builder.BeginField(fieldName, typeName, &value, 0);
    value.TransferFieldTree(builder);
    builder.EndField();
}

template <class ByName, class Value>
void RecordByName(ByName& transfer, const char* fieldName, const char* typeName, Value& value)
{
    if (transfer.FindField(fieldName, typeName, nullptr, true) == 0)
        return;
    value.TransferByName(transfer);
    transfer.EndField();
}

// A quaternion: the maths value node of four floats x, y, z, w.
constexpr const char* QuaternionTypeName = "Quaternionf";
constexpr const char* FieldNameW = "w";

template <class FieldTreeBuilder, class Quaternion>
void QuaternionFieldTree(FieldTreeBuilder& builder, const char* fieldName, Quaternion& value)
{
    builder.BeginField(fieldName, QuaternionTypeName, &value, 0);
    builder.current.Node().metaFlags |= MathsValueMetaFlag;
    FloatFieldTree(builder, FieldNameX, value.x);
    FloatFieldTree(builder, FieldNameY, value.y);
    FloatFieldTree(builder, FieldNameZ, value.z);
    FloatFieldTree(builder, FieldNameW, value.w);
    builder.EndField();
}

template <class ByName, class Quaternion>
void QuaternionByName(ByName& transfer, const char* fieldName, Quaternion& value)
{
    if (transfer.FindField(fieldName, QuaternionTypeName, nullptr, true) == 0)
        return;
    FloatByName(transfer, FieldNameX, value.x);
    FloatByName(transfer, FieldNameY, value.y);
    FloatByName(transfer, FieldNameZ, value.z);
    FloatByName(transfer, FieldNameW, value.w);
    transfer.EndField();
}

}  // namespace VectorTransfer
