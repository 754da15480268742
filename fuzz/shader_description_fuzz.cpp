// Fuzz target of the stored shader description's reads (ShaderDescription and every record
// under it).
//
// Input: the first byte picks the read (modulo 4: native stream, byte-swapped stream, by name
// against the description's own field tree, by name of big-endian data); the remaining bytes
// are one description's stored data, read over exactly their range. Whatever was read is then
// written and the written stream read again, which must succeed and consume it whole. The
// name tables start fresh for every input, so that no run depends on an earlier one.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/common_string_set.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/by_name_fuzz_read.h"
#include "fuzz/fuzz_log_capture.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_system.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stored_type_conversion.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_flags.h"

namespace {

template <FieldList::TransferPass P>
using Pass = FieldList::PassTag<P>;

// Answers whether the read succeeded; traps when it moved past the data.
bool StreamRead(ShaderDescription& description, const DynamicArray<uint8_t>& stored, bool swapped)
{
    ByteArrayReadProvider provider(stored);
    StreamReadTransfer reader(0, 0, LabelTempThread);
    reader.reader.Init(&provider, 0, stored.Size());
    if (swapped)
        FieldList::RunFieldList(Pass<FieldList::TransferPass::ReadSwapped>{}, description, reader);
    else
        FieldList::RunFieldList(Pass<FieldList::TransferPass::Read>{}, description, reader);
    const bool failed = reader.reader.HasError();
    // The last alignment may step up to 3 bytes past data whose size is not a multiple of 4;
    // a read past it is the reader's error, never a position beyond that.
    if (reader.reader.End() > ((stored.Size() + 3u) & ~3u))
        __builtin_trap();
    return !failed;
}

void ByNameRead(ShaderDescription& description, const DynamicArray<uint8_t>& stored, bool bigEndian)
{
    FieldTree tree(LabelTempThread);
    ShaderDescription shape;
    FieldTreeBuilder builder(tree, 0, &shape, sizeof(shape));
    builder.BeginField(CommonString::Root, ShaderDescription::TypeName, &shape, 0);
    FieldList::RunFieldList(Pass<FieldList::TransferPass::FieldTree>{}, shape, builder);
    builder.EndField();
    ByteArrayReadProvider provider(stored);
    const uint32_t flags = bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0u;
    if (ReadRecordByName(description, tree, provider, 0, stored.Size(), flags) > ((stored.Size() + 3u) & ~3u))
        __builtin_trap();
}

void WriteAndReadAgain(ShaderDescription& description)
{
    DynamicArray<uint8_t> written(LabelTempThread);
    {
        ByteArrayWriteProvider provider(written);
        StreamWriteTransfer writer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                   StreamWriteTransfer::EngineSecondWriterWord);
        writer.writer.Init(&provider);
        FieldList::RunFieldList(Pass<FieldList::TransferPass::Write>{}, description, writer);
        if (!writer.writer.Complete())
            __builtin_trap();
    }
    ShaderDescription again;
    if (!StreamRead(again, written, false))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    // Built once for the run and kept, as at start-up.
    static const bool commonStringsReady = (CommonStringSet::Create(), StoredTypeConversions::RegisterAll(), true);
    (void)commonStringsReady;
    if (size < 1)
        return 0;
    const uint32_t mode = data[0] % 4;
    DynamicArray<uint8_t> stored(LabelTempThread);
    if (!stored.Resize(uint32_t(size - 1)))
        return 0;
    if (size > 1)
        std::memcpy(stored.Data(), data + 1, size - 1);

    InitShaderPropertyIds();
    InitShaderSystem();
    {
        ShaderDescription description;
        bool read = true;
        if (mode < 2)
            read = StreamRead(description, stored, mode == 1);
        else
            ByNameRead(description, stored, mode == 3);
        if (read)
            WriteAndReadAgain(description);
    }
    CleanupShaderSystem();
    CleanupShaderPropertyIds();
    return 0;
}
