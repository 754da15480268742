#pragma once
// Test support of reading by field name: the stored side (a record's or an object's field
// tree as the builder makes it, beside the bytes the stream write makes of it) and a by-name
// context bound to those bytes.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/containers/common_string_block.h"
#include "files/cache/byte_array_cache_providers.h"
#include "serialize/field_tree_builder.h"
#include "serialize/object_copy.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

// A field tree with the bytes laid out as it says: the object's size bytes, then 16 bytes of
// what follows it in its file, as an object inside an object file has.
struct StoredForm {
    static constexpr uint32_t TrailingBytes = 16;

    FieldTree tree{75};
    DynamicArray<uint8_t> bytes{LabelTempThread};
    uint32_t size = 0;

    void EndObject()
    {
        size = bytes.Size();
        ASSERT_TRUE(bytes.ResizeZeroFilled(size + TrailingBytes, LabelTempThread));
    }
};

// A record's tree under a root of the given type, and its stream write.
template <class Record>
void StoreRecord(StoredForm& stored, Record& record, const char* typeName, uint32_t flags = 0)
{
    FieldTreeBuilder builder(stored.tree, flags, &record, sizeof(Record));
    builder.BeginField(CommonString::Root, typeName, &record, 0);
    record.TransferFieldTree(builder);
    builder.EndField();
    ByteArrayWriteProvider provider(stored.bytes);
    StreamWriteTransfer writer(flags, 0, -2, 0);
    writer.writer.Init(&provider);
    record.TransferWrite(writer);
    ASSERT_TRUE(writer.writer.Complete());
    stored.EndObject();
}

// An object's tree and stream write, through its transfer entry points.
inline void StoreObject(StoredForm& stored, NativeObject& object, uint32_t flags = 0)
{
    FieldTree::BuildForObject(object, stored.tree, flags);
    ASSERT_TRUE(WriteObjectToBuffer(stored.bytes, object, flags));
    stored.EndObject();
}

// A by-name context over the object's stored bytes.
struct BoundByName {
    explicit BoundByName(StoredForm& stored, uint32_t flags = 0, MemoryLabel label = LabelFileEntries)
        : provider(stored.bytes), transfer(flags, 0, label)
    {
        transfer.Init(stored.tree, &provider, 0, stored.size);
    }
    ~BoundByName()
    {
        if (transfer.reader.blockIndex != BlockCacheReader::NoBlock)
            transfer.End();
    }

    // A record's by-name routine inside the root, as an object's entry point runs it.
    template <class Record>
    void Read(Record& record, const char* typeName)
    {
        transfer.FindField(CommonString::Root, typeName, nullptr, true);
        record.TransferByName(transfer);
        transfer.EndField();
        EXPECT_EQ(transfer.OpenFieldCount(), 0u);
        EXPECT_EQ(transfer.OpenArrayCount(), 0u);
    }

    ByteArrayReadProvider provider;
    TransferByName transfer;
};
