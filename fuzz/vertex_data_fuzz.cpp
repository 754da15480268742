// Fuzz target of the stored vertex data read: the native or the byte-swapped stream read, or
// the read by name against the record's own field tree, followed by what a mesh does with its
// vertices: the byte swap of a swapped read, a walk over every channel of every vertex (each
// channel extracted as four floats), a copy, and a write of the record read back again.
//
// Input: one byte of options, then the record's data, read over exactly its range from a
// buffer of exactly its size. Options modulo 3: 0 native, 1 byte-swapped, 2 by name; with
// bit 0x80 the read by name takes the data as stored in the other byte order.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "files/cache/byte_array_cache_providers.h"
#include "graphics/mesh/vertex_data.h"
#include "math/half_float.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stored_type_conversion.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_flags.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

template <FieldList::TransferPass P>
using Pass = FieldList::PassTag<P>;

bool QuietPrint(int32_t, const char*, va_list) { return false; }
void IgnoreReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

FieldTree& StartOnce()
{
    static FieldTree* tree = [] {
        Log::SetPrintHook(&QuietPrint);
        Log::SetReportHook(&IgnoreReport);
        CommonStringSet::Create();
        StoredTypeConversions::RegisterAll();
        BuildHalfFloatTables();
        static FieldTree built(LabelTempThread);
        VertexData record;
        FieldTreeBuilder builder(built, 0, &record, sizeof(VertexData));
        builder.BeginField(CommonString::Root, VertexData::TypeName, &record, 0);
        FieldList::RunFieldList(Pass<FieldList::TransferPass::FieldTree>{}, record, builder);
        builder.EndField();
        return &built;
    }();
    return *tree;
}

void ReadStream(VertexData& record, const DynamicArray<uint8_t>& stored, bool swapped)
{
    ByteArrayReadProvider provider(stored);
    StreamReadTransfer transfer(0, 0, LabelCoreRecords);
    transfer.reader.Init(&provider, 0, stored.Size());
    if (swapped)
        FieldList::RunFieldList(Pass<FieldList::TransferPass::ReadSwapped>{}, record, transfer);
    else
        FieldList::RunFieldList(Pass<FieldList::TransferPass::Read>{}, record, transfer);
    if (transfer.reader.End() > stored.Size())
        __builtin_trap();
}

void ReadByName(VertexData& record, const DynamicArray<uint8_t>& stored, bool otherByteOrder)
{
    ByteArrayReadProvider provider(stored);
    TransferByName transfer(otherByteOrder ? FlagBits(TransferFlags::SwapStoredData) : 0u, 0, LabelCoreRecords);
    transfer.Init(StartOnce(), &provider, 0, stored.Size());
    transfer.FindField(CommonString::Root, VertexData::TypeName, nullptr, true);
    FieldList::RunFieldList(Pass<FieldList::TransferPass::ByName>{}, record, transfer);
    transfer.EndField();
    if (transfer.OpenFieldCount() != 0 || transfer.OpenArrayCount() != 0)
        __builtin_trap();
    transfer.End();
}

// What the layout claims must lie inside the block: every channel of every vertex.
void WalkChannels(const VertexData& record)
{
    if (record.data == nullptr || record.vertexCount == 0)
        return;
    std::vector<float> out(size_t(record.vertexCount) * 4);
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        if (!record.HasChannel(channel))
            continue;
        VertexData wrapped;
        wrapped.WrapSingleChannel(out.data(), record.vertexCount, channel, {VertexChannelFormat::Float32, 4});
        VertexData::CopyChannels(record.vertexCount, 1u << channel, record, wrapped);
    }
    volatile uint8_t last = record.data[record.dataSize + 15];
    (void)last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    const uint8_t options = data[0];
    const uint8_t context = uint8_t((options & 0x7F) % 3);
    DynamicArray<uint8_t> stored(LabelTempThread);
    if (!stored.Resize(uint32_t(size - 1)))
        return 0;
    if (size > 1)
        std::memcpy(stored.Data(), data + 1, size - 1);

    VertexData record;
    if (context == 2)
        ReadByName(record, stored, (options & 0x80) != 0);
    else
        ReadStream(record, stored, context == 1);
    if (context == 1)
        record.SwapEndian();
    WalkChannels(record);
    VertexData copy;
    copy.CopyConstruct(record, record.channelMask);
    WalkChannels(copy);

    // Written again, the record reads back as itself.
    DynamicArray<uint8_t> writtenBytes(LabelTempThread);
    ByteArrayWriteProvider written(writtenBytes);
    StreamWriteTransfer writer(0, 0, -2, 0);
    writer.writer.Init(&written);
    FieldList::RunFieldList(Pass<FieldList::TransferPass::Write>{}, record, writer);
    if (!writer.writer.Complete())
        return 0;
    VertexData again;
    ReadStream(again, writtenBytes, false);
    if (!(again.channels == record.channels) || again.dataSize != record.dataSize)
        __builtin_trap();
    return 0;
}
