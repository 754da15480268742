#pragma once
// The JSON visitor: the field list of a value record with a JSON form as the named operations
// of JsonWrite or JsonRead, which share their names (the writer takes const references, the
// reader references). Each field is one member named as the stored field; a nested record is
// one member holding its fields, opened through the context's own field protocol
// (JsonWrite::WriteField, JsonRead::ReadField under the record's TypeName), so skipping,
// meta flags and former names work as for the built-in forms. A record whose JSON version
// (FieldList::JsonRecordVersion) is 2 or more starts with its version member when written and
// declares it when read; its NodeMetaFlags are added to its scope when written. A packed
// array is an array of its elements' forms (serialize/json_forms.h gives every listed record
// one), and a record read whole (found, or an array element) runs its BeforeRead and
// AfterRead hooks around its fields.
//
// The JSON forms cover scalars, strings, references, float nodes, packed bytes and arrays,
// and nested records; the other containers keep the contexts' TransferArray.

#include <cstddef>
#include <cstdint>

#include "core/transfer/field_list.h"

namespace FieldVisitors {

template <class Json>
struct JsonVisitor {
    // The writer has the version member to write; the reader records the declared version.
    static constexpr bool Writes = requires(Json& json) { json.WriteVersion(int32_t{}); };

    Json& context;

    bool HasOption(uint32_t flag) const { return (context.Flags() & flag) != 0; }
    bool StoredVersionAtMost(int32_t) const { return false; }
    bool StoredVersionEquals(int32_t) const { return false; }
    bool StreamFailed() const { return false; }

    void Version(int32_t version)
    {
        if (version < 2)
            return;
        if constexpr (Writes)
            context.WriteVersion(version);
        else
            context.SetDeclaredVersion(version);
    }
    void Align() {}

    void Bool(const char* name, uint8_t& value, uint32_t metaFlags = 0)
    {
        context.TransferBool(value, name, metaFlags);
    }
    void UInt8(const char* name, uint8_t& value, uint32_t metaFlags = 0)
    {
        context.TransferUInt8(value, name, metaFlags);
    }
    void Int8(const char* name, int8_t& value, uint32_t metaFlags = 0) { context.TransferInt8(value, name, metaFlags); }
    void Int16(const char* name, int16_t& value, uint32_t metaFlags = 0)
    {
        context.TransferInt16(value, name, metaFlags);
    }
    void UInt16(const char* name, uint16_t& value, uint32_t metaFlags = 0)
    {
        context.TransferUInt16(value, name, metaFlags);
    }
    void Int32(const char* name, int32_t& value, uint32_t metaFlags = 0)
    {
        context.TransferInt32(value, name, metaFlags);
    }
    void UInt32(const char* name, uint32_t& value, uint32_t metaFlags = 0)
    {
        context.TransferUInt32(value, name, metaFlags);
    }
    void Int64(const char* name, int64_t& value, uint32_t metaFlags = 0)
    {
        context.TransferInt64(value, name, metaFlags);
    }
    void UInt64(const char* name, uint64_t& value, uint32_t metaFlags = 0)
    {
        context.TransferUInt64(value, name, metaFlags);
    }
    void Float(const char* name, float& value, uint32_t metaFlags = 0)
    {
        context.TransferFloat(value, name, metaFlags);
    }
    void Double(const char* name, double& value, uint32_t metaFlags = 0)
    {
        context.TransferDouble(value, name, metaFlags);
    }
    template <class Text>
    void String(const char* name, Text& text, uint32_t metaFlags = 0,
                FieldList::StringByName = FieldList::StringByName::Whole)
    {
        context.TransferString(text, name, metaFlags);
    }
    template <size_t N>
    void Floats(const char* name, const char* typeName, float* const (&members)[N], const char* const (&names)[N],
                uint32_t metaFlags = 0)
    {
        Open(name, typeName, metaFlags, [&] {
            for (size_t index = 0; index < N; ++index)
                context.TransferFloat(*members[index], names[index]);
        });
    }
    // One unsigned-byte member per byte, in the record's own value.
    void PackedBytes(const char*, uint8_t* const (&bytes)[4], const char* const (&byteNames)[4])
    {
        for (size_t index = 0; index < 4; ++index)
            context.TransferUInt8(*bytes[index], byteNames[index]);
    }
    template <class Reference>
    void Ref(const char* name, const char*, Reference& reference, uint32_t metaFlags = 0)
    {
        context.TransferObjectRef(reference, name, metaFlags);
    }

    template <class Array>
    void PackedArray(const char* name, Array& elements, const char*, uint32_t = 0)
    {
        context.TransferArray(elements, name);
    }

    template <class R>
    void Record(const char* name, R& record, uint32_t metaFlags = 0)
    {
        Open(name, R::TypeName, metaFlags, [&] { Contents(record); });
        if constexpr (!Writes) {
            if (context.DidRead())
                FieldList::RunAfterRead(record);
        }
    }

    // The record's members in the value now open (a named field's, or an array element's).
    template <class R>
    void Contents(R& record)
    {
        if constexpr (Writes) {
            if constexpr (FieldList::RecordNodeMetaFlags<R>() != 0)
                context.AddScopeMetaFlags(FieldList::RecordNodeMetaFlags<R>());
        } else {
            FieldList::RunBeforeRead(record);
        }
        Version(FieldList::JsonRecordVersion<R>());
        record.Fields(*this);
    }

    // An array element being read: its members, then its fix-up.
    template <class R>
    void ReadElement(R& record)
    {
        Contents(record);
        FieldList::RunAfterRead(record);
    }

private:
    template <class Content>
    void Open(const char* name, const char* typeName, uint32_t metaFlags, Content&& content)
    {
        if constexpr (Writes)
            context.WriteField(name, metaFlags, content);
        else
            context.ReadField(name, metaFlags, typeName, content);
    }
};

}  // namespace FieldVisitors
