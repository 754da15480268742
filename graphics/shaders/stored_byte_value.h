#pragma once
// StoredSignedByte: an int32 member stored as one signed byte (the codes of shader description
// records: tiers, program types, parameter types and dimensions, channel bindings). A write
// keeps the low byte, so only -128 to 127 survive a round trip. A list names it as
// Value (name, member, FieldList::ValueForm<StoredSignedByte> {}) and aligns after the run of
// bytes it ends. By name a field stored as 4 bytes is taken whole.

#include <cstdint>

#include "core/containers/common_string_block.h"
#include "core/transfer/field_list.h"

struct StoredSignedByte {
    using Type = int32_t;
    static constexpr uint32_t MinimumStreamSize = 1;
    static constexpr bool FindIgnoringType = true;
    static constexpr uint32_t MetaFlags = 1;
    static const char* TypeName() { return CommonString::Int8; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, int32_t& value, const char* name, uint32_t)
    {
        builder.BeginField(name, CommonString::Int8, &value, MetaFlags);
        builder.SetByteSize(1);
        builder.EndField();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, int32_t& value)
    {
        uint8_t byte = 0;
        reader.Read8(byte);
        value = static_cast<int8_t>(byte);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, int32_t& value)
    {
        TransferRead(reader, value);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const int32_t& value)
    {
        writer.Write8(static_cast<uint8_t>(value & 0xFF));
    }
    template <class ByName>
    static void ReadFound(ByName& context, int32_t& value)
    {
        if (context.StoredByteSize() == 4) {
            uint32_t word = 0;
            context.ReadU32(word);
            value = static_cast<int32_t>(word);
            return;
        }
        uint8_t byte = 0;
        context.ReadU8(byte);
        value = static_cast<int8_t>(byte);
    }
};
