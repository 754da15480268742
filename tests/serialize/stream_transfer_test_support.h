#pragma once
// Test support of the stream contexts: byte images built by hand in either byte order, a
// stream read context bound to given bytes, a write context over a growing store, and an
// in-memory table behind the object store's two file-reference conversions.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "objects/object_store_slots.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "tests/files/cache/block_cache_test_support.h"
#include "tools/object_file_image.h"

// A read context bound to the whole of the given bytes.
struct BoundReader {
    BoundReader(std::vector<uint8_t> bytes, uint32_t flags = 0, MemoryLabel label = Label51)
        : provider(std::move(bytes)), transfer(flags, 0, label)
    {
        transfer.reader.Init(&provider, 0, provider.GetLength());
    }
    ~BoundReader()
    {
        if (transfer.reader.blockIndex != BlockCacheReader::NoBlock)
            transfer.reader.End();
    }
    uint32_t End() { return transfer.reader.End(); }

    MemoryReadProvider provider;
    StreamReadTransfer transfer;
};

// A write context over a growing store of 256-byte blocks.
struct BoundWriter {
    explicit BoundWriter(uint32_t flags = 0) : transfer(flags, 0, -2, 0) { transfer.writer.Init(&provider); }
    std::vector<uint8_t> Complete()
    {
        EXPECT_TRUE(transfer.writer.Complete());
        return provider.Bytes();
    }

    MemoryWriteProvider provider;
    StreamWriteTransfer transfer;
};

// The object store's file-reference conversions over a small table of (file index, local
// id) -> instance id; unknown references resolve to 0.
class FileReferenceTable {
public:
    FileReferenceTable()
    {
        Table().clear();
        GetObjectStoreSlots().ResolveFileReference = &Resolve;
    }
    ~FileReferenceTable() { GetObjectStoreSlots() = ObjectStoreSlots{}; }

    void Add(int32_t fileIndex, int64_t localId, int32_t instanceId) { Table()[{fileIndex, localId}] = instanceId; }

private:
    static std::map<std::pair<int32_t, int64_t>, int32_t>& Table()
    {
        static std::map<std::pair<int32_t, int64_t>, int32_t> table;
        return table;
    }
    static void Resolve(const FileReference& reference, int32_t& outInstanceId)
    {
        const auto found = Table().find({reference.fileIndex, reference.localId});
        outInstanceId = found != Table().end() ? found->second : 0;
    }
};
