#pragma once
// The JSON form of EdgeInsets (math/edge_insets.h): an object of the four ints left, right,
// top, bottom, with no version member, and its JsonForm, so that arrays of insets travel too.

#include "math/edge_insets.h"
#include "serialize/json_forms.h"
#include "serialize/json_read.h"
#include "serialize/json_write.h"

namespace EdgeInsetsJsonName {
inline constexpr const char* Type = EdgeInsets::TypeName;
inline constexpr const char* Left = EdgeInsets::MemberNames[0];
inline constexpr const char* Right = EdgeInsets::MemberNames[1];
inline constexpr const char* Top = EdgeInsets::MemberNames[2];
inline constexpr const char* Bottom = EdgeInsets::MemberNames[3];
}  // namespace EdgeInsetsJsonName

void TransferEdgeInsets(JsonWrite& writer, const EdgeInsets& insets, const char* name, uint32_t metaFlags = 0);
void TransferEdgeInsets(JsonRead& reader, EdgeInsets& insets, const char* name, uint32_t metaFlags = 0);

// The reader's current value into the record (array elements).
void ReadEdgeInsetsContent(JsonRead& reader, EdgeInsets& insets);

template <>
struct JsonForm<EdgeInsets> {
    static constexpr const char* TypeName = EdgeInsetsJsonName::Type;
    static void Write(JsonWrite& writer, const EdgeInsets& value, const char* name, uint32_t metaFlags)
    {
        TransferEdgeInsets(writer, value, name, metaFlags);
    }
    static void ReadContent(JsonRead& reader, EdgeInsets& value) { ReadEdgeInsetsContent(reader, value); }
};
