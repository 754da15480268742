#pragma once
// Reads a record with a field list from a fuzz input's bytes in one of three contexts: the
// native stream read, the byte-swapped stream read, or the read by name against the record's
// own field tree (big-endian data under its flag, the root node at storedVersion when that is
// not 0). Blob storage comes from allocator (none: records without blobs). Answers the reader's
// end position; traps when a by-name read leaves a field or an array open.

#include <cstdint>

#include "core/containers/common_string_block.h"
#include "core/containers/dynamic_array.h"
#include "files/cache/byte_array_cache_providers.h"
#include "serialize/blob/offset_ptr.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"

enum class BlobReadContext { Native, Swapped, ByName };

template <class R>
uint32_t ReadBlobRecord(R& record, DynamicArray<uint8_t>& bytes, BlobReadContext context, bool bigEndian,
                        BlobAllocator* allocator, int32_t storedVersion = 0)
{
    const uint32_t size = bytes.Size();
    ByteArrayReadProvider provider(bytes);
    if (context == BlobReadContext::ByName) {
        FieldTree tree(LabelTempThread);
        {
            R scratch{};
            FieldTreeBuilder builder(tree, 0, nullptr, 0);
            builder.BeginField(CommonString::Root, R::TypeName, &scratch, 0);
            FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, scratch, builder);
            builder.EndField();
        }
        if (storedVersion != 0)
            tree.Root().Node().version = uint16_t(storedVersion);
        TransferByName transfer(bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0u, 0, LabelTempThread);
        transfer.SetBlobAllocator(allocator);
        transfer.Init(tree, &provider, 0, size);
        transfer.FindField(CommonString::Root, R::TypeName, nullptr, true);
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, record, transfer);
        transfer.EndField();
        if (transfer.OpenFieldCount() != 0 || transfer.OpenArrayCount() != 0)
            __builtin_trap();
        return transfer.End();
    }
    StreamReadTransfer transfer(0, 0, LabelTempThread);
    transfer.SetBlobAllocator(allocator);
    transfer.reader.Init(&provider, 0, size);
    if (context == BlobReadContext::Swapped)
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ReadSwapped>{}, record, transfer);
    else
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, record, transfer);
    return transfer.reader.End();
}
