#pragma once
// The memory that a read of a runtime blob's stored form takes. A stream write stores a default
// record for every null record pointer of the blob and a read makes each of them, so a blob
// with null records reads back larger than its flat image. The stored size, which a read
// reserves as one block, must cover that: a record that spills into a block of its own may lie
// beyond the reach of the 32-bit offset that points at it, and the read then drops the blob.
//
// Measured by writing the blob into memory and reading it back into one scratch block with the
// allocations a read of the asset makes (the root first, at the asset's alignment).
//
// Main thread only, as the assets that store blobs.

#include <cstdint>
#include <new>

#include "core/containers/dynamic_array.h"
#include "files/cache/byte_array_cache_providers.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/binding/stored_blob.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace StoredBlob {

// The bytes from the start of a reserved block that a read of root's stored form allocates;
// 0 when they cannot be measured. Root is left as it is: without a blob allocator the write
// takes each null record's default from a record of its own.
template <class Root>
uint32_t ReadBackSize(Root& root, StoredBlobExpansion expansion, size_t alignment)
{
    DynamicArray<uint8_t> bytes(Label68);
    {
        ByteArrayWriteProvider provider(bytes);
        StreamWriteTransfer transfer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                     StreamWriteTransfer::EngineSecondWriterWord);
        transfer.writer.Init(&provider);
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, root, transfer);
        if (!transfer.writer.Complete())
            return 0;
    }
    const uint64_t bound =
        uint64_t(bytes.Size()) * expansion.numerator / expansion.denominator + StoredBlobAlignmentSlack;
    if (bound > UINT32_MAX)
        return 0;
    BlobArena scratch;
    scratch.Reserve(uint32_t(bound));
    void* piece = scratch.Allocate(sizeof(Root), alignment);
    if (piece == nullptr || scratch.BlockCount() != 1)
        return 0;
    Root* copy = new (piece) Root();
    ByteArrayReadProvider provider(bytes);
    StreamReadTransfer transfer(0, 0, Label68);
    transfer.reader.Init(&provider, 0, bytes.Size());
    transfer.SetBlobAllocator(&scratch);
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, *copy, transfer);
    const bool read = !transfer.Failed();
    transfer.reader.End();
    if (!read || scratch.BlockCount() != 1)
        return 0;
    return uint32_t(scratch.cursor - scratch.firstBlock->dataStart);
}

}  // namespace StoredBlob
