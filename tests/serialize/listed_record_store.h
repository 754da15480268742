#pragma once
// Stored data of an older or renamed layout, written by a test as a field list of its own: the
// record's field tree under a root of a given class name and version, beside the bytes the
// stream write makes of it, both through the real visitors, ready for a read by name.

#include <cstdint>

#include "core/containers/common_string_block.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/field_visitors/stream_write_visitor.h"
#include "serialize/stream_write_transfer.h"
#include "tests/serialize/by_name_test_support.h"

template <class Record>
void StoreListedRecord(StoredForm& stored, Record& record, const char* typeName, int32_t rootVersion = 0)
{
    FieldTreeBuilder builder(stored.tree, 0, &record, sizeof(Record));
    builder.BeginField(CommonString::Root, typeName, &record, 0);
    if (rootVersion != 0)
        builder.SetVersion(rootVersion);
    FieldVisitors::FieldTreeVisitor<FieldTreeBuilder> treeVisitor{builder};
    record.Fields(treeVisitor);
    builder.EndField();

    ByteArrayWriteProvider provider(stored.bytes);
    StreamWriteTransfer writer(0, 0, -2, 0);
    writer.writer.Init(&provider);
    FieldVisitors::StreamWriteVisitor<StreamWriteTransfer> writeVisitor{writer};
    record.Fields(writeVisitor);
    ASSERT_TRUE(writer.writer.Complete());
    stored.EndObject();
}
