#pragma once
// The small class that the field-tree fuzz target reads by name against each fuzzed tree, and
// that the seed routine (tests/serialize/by_name_fuzz_seeds_test.cpp) stores to make the seeds:
// scalars, a vector, a string, sequences of integers, bytes and strings, a reference and a
// flag followed by alignment, so that every kind of lookup, skip and count check runs.

#include <cstdint>
#include <vector>

#include "core/containers/common_string_block.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/transfer/value_transfers.h"
#include "math/vector3.h"
#include "serialize/field_visitors/by_name_visitor.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/field_visitors/stream_write_visitor.h"
#include "serialize/object_ref_transfer.h"

struct ByNameFuzzFixture {
    static constexpr const char* TypeName = "FuzzFixture";

    int32_t count = 0;
    Vector3f position;
    TempString name;
    DynamicArray<int32_t> values{LabelTempThread};
    DynamicArray<uint8_t> bytes{LabelTempThread};
    std::vector<CoreString> labels;
    int32_t reference = 0;
    uint8_t flag = 0;

    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        Int32Value::TransferFieldTree(builder, count, "count", 0);
        FieldVisitors::FieldTreeVisitor<Builder>{builder}.Record("position", position);
        builder.TransferStringField(name, "name", 0);
        builder.BeginField("values", TransferName::SequenceType, &values, 0);
        IntArray::TransferFieldTree(builder, &values, 0);
        builder.EndField();
        builder.BeginField("bytes", "bytes", &bytes, 0);
        builder.TransferByteArray(&bytes);
        builder.EndField();
        builder.BeginField("labels", TransferName::SequenceType, &labels, 0);
        builder.TransferStringArray(&labels, 0);
        builder.EndField();
        ObjectRefTransfer::TransferFieldTree(builder, "reference", "ObjectRef<Object>", &reference, 0);
        OneByteMember::TransferFieldTree(builder, flag, "flag", TransferName::BooleanType);
        builder.Align();
    }

    template <class Writer>
    void TransferWrite(Writer& writer)
    {
        Int32Value::TransferWrite(writer, count);
        FieldVisitors::StreamWriteVisitor<Writer>{writer}.Record("position", position);
        writer.TransferString(name);
        writer.Align();
        IntArray::TransferWrite(writer, values);
        writer.TransferByteArray(bytes);
        writer.Align();
        writer.Write32(uint32_t(labels.size()));
        for (const CoreString& label : labels) {
            writer.TransferString(label);
            writer.Align();
        }
        writer.WriteObjectRef(reference);
        OneByteMember::TransferWrite(writer, flag);
        writer.Align();
    }

    template <class ByName>
    void TransferByName(ByName& context)
    {
        // Out of stored order on purpose: the second search and the skips run as well.
        OneByteMember::TransferByName(context, flag, "flag", TransferName::BooleanType);
        ValueTransferDetail::ReadFieldByName<Int32Value>(context, count, "count");
        FieldVisitors::ByNameVisitor<ByName>{context}.Record("position", position);
        context.TransferStringField(name, "name");
        if (context.FindField("values", TransferName::SequenceType, nullptr, true) != 0) {
            IntArray::TransferByName(context, values);
            context.EndField();
        }
        if (context.FindField("bytes", "bytes", nullptr, true) != 0) {
            context.TransferByteArray(bytes);
            context.EndField();
        }
        ReadLabels(context);
        context.ReadObjectRefField(reference, "reference", "ObjectRef<Object>");
    }

private:
    // At most the first 64 elements, from last to first and then the first again, so that the
    // element cache restarts from element 0.
    template <class ByName>
    void ReadLabels(ByName& context)
    {
        if (context.FindField("labels", TransferName::SequenceType, nullptr, true) == 0)
            return;
        int32_t stored = 0;
        if (context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, stored)) {
            const int32_t count = stored > 0 ? (stored < 64 ? stored : 64) : 0;
            labels.assign(size_t(count), CoreString());
            for (int32_t step = 0; count > 0 && step <= count; ++step) {
                const int32_t element = step < count ? count - 1 - step : 0;
                context.SetElementIndex(element);
                TempString text;
                context.TransferStringField(text, TransferName::ElementField);
                labels[size_t(element)].assign(text.c_str(), text.size());
            }
            context.EndArray();
        }
        context.EndField();
    }
};
