/*
 * Reads counts, byte arrays and object references from a stream that has no field names, so each
 * call must come in the order the data was written. Arrays follow one path: read the count, test
 * it against the bytes left, resize, then fill. The native and swapped forms part only in how they
 * read numbers, and share one id conversion. Failure is kept in the reader, so a run that failed
 * can finish its remaining calls on zeros.
 */
#include "serialize/stream_read_transfer.h"

#include <algorithm>

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "serialize/transfer_flags.h"

namespace {

// The mode of the reader's own range errors: a stored count that cannot fit is one of them.
constexpr uint32_t RangeErrorMode = 0x8011;

// The instance id of a reference read as its two stored parts.
int32_t InstanceIdFromParts(const StreamReadTransfer& transfer, uint32_t fileIndex, uint64_t localId)
{
    // Here the first word is the id itself; localId was read only to move past its 8 bytes.
    if (!transfer.HasFlag(TransferFlags::FileReferences))
        return static_cast<int32_t>(fileIndex);
    const FileReference reference{static_cast<int32_t>(fileIndex), static_cast<int64_t>(localId)};
    int32_t instanceId = 0;
    ObjectRef::ResolveFileReference(reference, instanceId);
    return instanceId;
}

}  // namespace

void StreamReadTransfer::ReadOrSkip(uint32_t n, void* buffer)
{
    // Returning before Align matters: an empty block leaves even an unaligned position where it
    // is.
    if (n == 0)
        return;
    if (buffer != nullptr)
        ReadBytes(buffer, n);
    else
        reader.Skip(n);
    Align();
}

uint32_t StreamReadTransfer::BytesRemaining() const
{
    if (reader.HasError() || reader.provider == nullptr)
        return 0;
    // The object's range may reach beyond the store: range end 500, store length 300 and position
    // 280 leave 20 bytes.
    const uint64_t end = std::min<uint64_t>(reader.rangeEnd, reader.provider->GetLength());
    const uint64_t position = reader.Position();
    return position >= end ? 0 : static_cast<uint32_t>(end - position);
}

void StreamReadTransfer::FailRead()
{
    // The reader's own error state: its inline window closes, so every later read goes to
    // BlockCacheReader::Read and yields zeros, and End answers this position.
    reader.errorFlag = 1;
    reader.blockEnd = reader.blockStart;
}

bool StreamReadTransfer::StoredCountFits(uint64_t count, uint32_t minimumBytes)
{
    // Zero still fits after a failure because failed reads yield zero counts; containers then end
    // up empty without a second report.
    if (reader.HasError())
        return count == 0;
    // The product is 64-bit, so a corrupt count of 0xFFFFFFFF times 12 does not wrap to a small
    // number.
    const uint64_t needed = count * minimumBytes;
    // Taken before FailRead, after which BytesRemaining answers 0.
    const uint32_t remaining = BytesRemaining();
    if (needed <= remaining)
        return true;
    CoreString name;
    if (reader.provider != nullptr)
        reader.provider->GetName(name);
    ReportAt(FormatString("Reading '%s': a stored count of %llu needs %llu bytes, but only %u remain; the file is "
                          "corrupt or truncated",
                          name.c_str(), static_cast<unsigned long long>(count),
                          static_cast<unsigned long long>(needed), remaining)
                 .c_str(),
             RangeErrorMode);
    FailRead();
    return false;
}

void StreamReadTransfer::TransferByteArray(DynamicArray<uint8_t>& array)
{
    uint32_t count = 0;
    Read32(count);
    // The fit test runs first, so a corrupt count is refused before any memory is requested for
    // it.
    if (!StoredCountFits(count, 1) || !ResizeForRead(array, count)) {
        array.Resize(0);
        return;
    }
    if (count != 0)
        ReadBytes(array.Data(), count);
}

void StreamReadTransfer::TransferByteArraySwapped(DynamicArray<uint8_t>& array)
{
    uint32_t count = 0;
    ReadSwapped32(count);
    if (!StoredCountFits(count, 1) || !ResizeForRead(array, count)) {
        array.Resize(0);
        return;
    }
    if (count != 0)
        ReadBytes(array.Data(), count);
}

void StreamReadTransfer::ReadObjectRef(int32_t& instanceId) { TransferObjectRefRead(*this, instanceId); }

void StreamReadTransfer::ReadObjectRefSwapped(int32_t& instanceId) { TransferObjectRef(*this, instanceId); }

NativeObject* StreamReadTransfer::ResolveObjectRef(int32_t instanceId) const
{
    return ObjectRef::ResolveForRead(instanceId, HasFlag(TransferFlags::ObjectFileRun) ? 1 : 0);
}

void TransferObjectRefRead(StreamReadTransfer& transfer, int32_t& instanceId)
{
    uint32_t fileIndex = 0;
    uint64_t localId = 0;
    transfer.Read32(fileIndex);
    transfer.Read64(localId);
    instanceId = InstanceIdFromParts(transfer, fileIndex, localId);
}

void TransferObjectRef(StreamReadTransfer& transfer, int32_t& instanceId)
{
    uint32_t fileIndex = 0;
    uint64_t localId = 0;
    transfer.ReadSwapped32(fileIndex);
    transfer.ReadSwapped64(localId);
    instanceId = InstanceIdFromParts(transfer, fileIndex, localId);
}

template <>
void ReadArraySwapped<ObjectRef>(StreamReadTransfer& transfer, DynamicArray<ObjectRef>& array)
{
    // Stored size of one reference: a 4-byte file index and an 8-byte local id, unpadded. A count
    // of 5 therefore needs 60 bytes.
    constexpr uint32_t ReferenceStreamSize = 12;
    uint32_t count = 0;
    transfer.ReadSwapped32(count);
    if (!transfer.StoredCountFits(count, ReferenceStreamSize) || !transfer.ResizeForRead(array, count)) {
        array.Resize(0);
        return;
    }
    for (ObjectRef& reference : array)
        TransferObjectRef(transfer, reference.instanceId);
}
