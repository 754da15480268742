#pragma once
// The JSON visitor: the field list of a value record with a JSON form as the named operations
// of JsonWrite or JsonRead, which share their names (the writer takes const references, the
// reader references). Each field is one member named as the stored field; a nested record is
// one member holding its fields, opened through the context's own field protocol
// (JsonWrite::WriteField, JsonRead::ReadField under the record's TypeName), so skipping,
// meta flags and former names work as for the built-in forms. A record of version 2 or more
// starts with its version member when written and declares it when read. A record may add
// JsonScopeMetaFlags (the maths value types: JsonName::MathsValueScope) to its scope.
//
// The JSON forms cover scalars, strings, references, float nodes and nested records;
// containers keep the contexts' TransferArray.

#include <cstddef>
#include <cstdint>

#include "core/transfer/field_list.h"
#include "serialize/json_form_members.h"

namespace FieldVisitors {

template <class Json>
struct JsonVisitor {
    Json& context;

    bool HasOption(uint32_t flag) const { return (context.Flags() & flag) != 0; }
    bool StoredVersionAtMost(int32_t) const { return false; }
    bool StoredVersionEquals(int32_t) const { return false; }

    void Version(int32_t version)
    {
        if (version >= 2)
            JsonFormMembers::DeclareVersion(context, version);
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
    template <class Reference>
    void Ref(const char* name, const char*, Reference& reference, uint32_t metaFlags = 0)
    {
        context.TransferObjectRef(reference, name, metaFlags);
    }

    template <class R>
    void Record(const char* name, R& record, uint32_t metaFlags = 0)
    {
        Open(name, R::TypeName, metaFlags, [&] {
            if constexpr (requires { R::JsonScopeMetaFlags; }) {
                if constexpr (requires { context.AddScopeMetaFlags(R::JsonScopeMetaFlags); })
                    context.AddScopeMetaFlags(R::JsonScopeMetaFlags);
            }
            Version(FieldList::RecordVersion<R>());
            record.Fields(*this);
        });
        if constexpr (requires { context.DidRead(); }) {
            if (context.DidRead())
                FieldList::RunAfterRead(record);
        }
    }

private:
    template <class Content>
    void Open(const char* name, const char* typeName, uint32_t metaFlags, Content&& content)
    {
        if constexpr (requires { context.WriteField(name, metaFlags, content); })
            context.WriteField(name, metaFlags, content);
        else
            context.ReadField(name, metaFlags, typeName, content);
    }
};

}  // namespace FieldVisitors
