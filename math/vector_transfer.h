#pragma once
// The float and vector fields of the classes still written once per transfer context (the
// transform, the anchored transform, the input axes and a few test fixtures), as calls of
// the one field list: each helper runs a list of one field through the visitor of its
// context (serialize/field_visitors/field_list_routines.h, found through the pass tag and
// included by the translation unit that instantiates the routines). The listed classes
// call their visitor instead; this header goes with the last class written per context.

#include <cstdint>
#include <type_traits>

#include "core/transfer/field_list.h"

namespace VectorTransfer {

constexpr uint32_t MathsValueMetaFlag = FieldList::MathsValueMetaFlag;
constexpr const char* FloatTypeName = "float";
constexpr const char* FieldNameX = "x";
constexpr const char* FieldNameY = "y";
constexpr const char* FieldNameZ = "z";
constexpr const char* FieldNameW = "w";
constexpr const char* QuaternionTypeName = FieldList::QuaternionType;

// A list of one field: a float, or a record (a vector or a quaternion) whose node has the
// record's type.
template <class Value>
struct OneField {
    const char* name;
    Value& value;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        if constexpr (std::is_same_v<Value, float>)
            visitor.Float(name, value);
        else
            visitor.Record(name, value);
    }
};
using FloatField = OneField<float>;
template <class Value>
using RecordField = OneField<Value>;

template <FieldList::TransferPass Pass, class Context, class List>
void Run(Context& context, List list)
{
    RunFieldList(FieldList::PassTag<Pass>{}, list, context);
}

// One 4-byte float field.
template <class FieldTreeBuilder>
void FloatFieldTree(FieldTreeBuilder& builder, const char* fieldName, float& component)
{
    Run<FieldList::TransferPass::FieldTree>(builder, FloatField{fieldName, component});
}

template <class StreamRead>
void ReadFloat(StreamRead& transfer, float& component)
{
    Run<FieldList::TransferPass::Read>(transfer, FloatField{nullptr, component});
}

// Data of the other byte order: the four bytes are reversed.
template <class StreamRead>
void ReadFloatSwapped(StreamRead& transfer, float& component)
{
    Run<FieldList::TransferPass::ReadSwapped>(transfer, FloatField{nullptr, component});
}

template <class StreamWrite>
void WriteFloat(StreamWrite& transfer, float component)
{
    Run<FieldList::TransferPass::Write>(transfer, FloatField{nullptr, component});
}

// Read when stored as a float, converted when stored with another type (and a conversion
// exists), left as it is when absent.
template <class ByName>
void FloatByName(ByName& transfer, const char* fieldName, float& component)
{
    Run<FieldList::TransferPass::ByName>(transfer, FloatField{fieldName, component});
}

// ---- Value records as fields -------------------------------------------------------------
// A vector or a quaternion as a field; its node has the record's own type name (which the
// callers name as typeName). By name an absent record keeps its value, and each component
// is found on its own.
template <class FieldTreeBuilder, class Value>
void RecordFieldTree(FieldTreeBuilder& builder, const char* fieldName, [[maybe_unused]] const char* typeName,
                     Value& value)
{
    Run<FieldList::TransferPass::FieldTree>(builder, RecordField<Value>{fieldName, value});
}

template <class ByName, class Value>
void RecordByName(ByName& transfer, const char* fieldName, [[maybe_unused]] const char* typeName, Value& value)
{
    Run<FieldList::TransferPass::ByName>(transfer, RecordField<Value>{fieldName, value});
}

template <class FieldTreeBuilder, class Quaternion>
void QuaternionFieldTree(FieldTreeBuilder& builder, const char* fieldName, Quaternion& value)
{
    Run<FieldList::TransferPass::FieldTree>(builder, RecordField<Quaternion>{fieldName, value});
}

template <class ByName, class Quaternion>
void QuaternionByName(ByName& transfer, const char* fieldName, Quaternion& value)
{
    Run<FieldList::TransferPass::ByName>(transfer, RecordField<Quaternion>{fieldName, value});
}

}  // namespace VectorTransfer
