#pragma once
// The type and field names by role that every stored form shares: the field lists name their
// containers, pairs and one-byte kinds through these, the by-name reads match stored fields
// by them, and the stored field trees hold them. Each is a common string, so a stored tree
// names it by its block offset.

#include "core/containers/common_string_block.h"

namespace TransferName {
inline constexpr const char* BooleanType = CommonString::Bool;
inline constexpr const char* UnsignedByteType = CommonString::UInt8;
inline constexpr const char* Int32Type = CommonString::Int32;
inline constexpr const char* CharType = CommonString::Char;
inline constexpr const char* StringType = CommonString::String;
// The unsigned 64-bit type, whose text differs from the signed one of object references.
inline constexpr const char* UInt64Type = CommonString::UInt64;
inline constexpr const char* PairType = CommonString::Pair;
inline constexpr const char* MapType = CommonString::Map;
// Of string arrays and DynamicArray integer sequences.
inline constexpr const char* SequenceType = CommonString::Vector;
// Of the standard-vector index lists; the same text as SequenceType.
inline constexpr const char* SecondSequenceType = CommonString::Vector;
// Name and type of the array node of every container.
inline constexpr const char* ArrayNode = CommonString::Array;
inline constexpr const char* ElementField = CommonString::Data;
inline constexpr const char* PairFirst = CommonString::First;
inline constexpr const char* PairSecond = CommonString::Second;
inline constexpr const char* Hash128Type = CommonString::Hash128;
inline constexpr const char* Hash128ByteFields[16] = {
    CommonString::Hash128Byte0,  CommonString::Hash128Byte1,  CommonString::Hash128Byte2,  CommonString::Hash128Byte3,
    CommonString::Hash128Byte4,  CommonString::Hash128Byte5,  CommonString::Hash128Byte6,  CommonString::Hash128Byte7,
    CommonString::Hash128Byte8,  CommonString::Hash128Byte9,  CommonString::Hash128Byte10, CommonString::Hash128Byte11,
    CommonString::Hash128Byte12, CommonString::Hash128Byte13, CommonString::Hash128Byte14, CommonString::Hash128Byte15,
};
}  // namespace TransferName
