/*
 * Moves one object's state into another by serializing it to memory and reading the bytes back.
 * CopySerializedState drives the sequence: class check, layout check where the layout can vary per
 * object, write, read, then the destination's load hooks. The two halves share just the byte
 * buffer and the flags, so both must be given the same flags, or the reader would expect fields
 * that the writer left out. Each check before the read returns early with the destination
 * unchanged; from the read on, the destination is modified whatever the result.
 */
#include "serialize/object_copy.h"

#include "core/text/format_string.h"
#include "core/log/report.h"
#include "objects/native_object.h"
#include "objects/type_record.h"
#include "files/cache/byte_array_cache_providers.h"
#include "serialize/field_tree.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_flags.h"

namespace {

// The label of comparison field trees.
constexpr MemoryLabel FieldTreeLabel = 75;

// Answers "?" for an object without a record or a name, so the reports below have a string to
// format.
const char* ClassNameOf(const NativeObject& object)
{
    const TypeRecord* record = object.GetTypeRecord();
    return record != nullptr && record->name != nullptr ? record->name : "?";
}

// The field trees of both objects, as a copy would transfer them, compare equal.
bool SameLayout(NativeObject& source, NativeObject& destination, uint32_t flags)
{
    FieldTree sourceTree(FieldTreeLabel);
    FieldTree destinationTree(FieldTreeLabel);
    FieldTree::BuildForObject(source, sourceTree, flags);
    FieldTree::BuildForObject(destination, destinationTree, flags);
    return FieldTree::Equal(sourceTree.Root(), destinationTree.Root());
}

}  // namespace

bool WriteObjectToBuffer(DynamicArray<uint8_t>& buffer, NativeObject& object, uint32_t flags)
{
    buffer.ClearAndFree();
    ByteArrayWriteProvider provider(buffer);
    StreamWriteTransfer transfer(flags, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                 StreamWriteTransfer::EngineSecondWriterWord);
    transfer.writer.Init(&provider);
    object.TransferWrite(transfer);
    const uint32_t position = transfer.writer.Position();
    // Complete settles the buffer's final length, so the size is compared after it. The store
    // grows in blocks: 600 bytes written take three blocks of 256, or 768 bytes, and the buffer
    // must still end at 600 for the reader to get the right bound.
    const bool completed = transfer.writer.Complete();
    if (completed && buffer.Size() == position)
        return true;
    ReportAt(FormatString("Copying the state of a '%s': its serialized data could not be written completely into "
                          "memory (%u bytes written, %u kept)",
                          ClassNameOf(object), position, buffer.Size())
                 .c_str(),
             ReportMode::Error, object.GetInstanceId());
    return false;
}

bool ReadObjectFromBuffer(NativeObject& object, const DynamicArray<uint8_t>& buffer, uint32_t flags)
{
    ByteArrayReadProvider provider(buffer);
    StreamReadTransfer transfer(flags, 0, object.GetMemoryLabel());
    transfer.reader.Init(&provider, 0, buffer.Size());
    object.TransferRead(transfer);
    const bool ranPast = transfer.reader.HasError();
    const uint32_t end = transfer.reader.End();
    // Both signs of an overrun count: the reader's error state, and an end position past the
    // buffer.
    if (!ranPast && end <= buffer.Size())
        return true;
    ReportAt(FormatString("Copying the state of a '%s': reading it back ran beyond the %u bytes written",
                          ClassNameOf(object), buffer.Size())
                 .c_str(),
             ReportMode::Error, object.GetInstanceId());
    return false;
}

bool CopySerializedState(NativeObject& source, NativeObject& destination)
{
    if (source.GetClassIndex() != destination.GetClassIndex()) {
        ReportAt(FormatString("Cannot copy the state of a '%s' into a '%s': the objects are of different classes",
                              ClassNameOf(source), ClassNameOf(destination))
                     .c_str(),
                 ReportMode::Error, source.GetInstanceId());
        return false;
    }
    const uint32_t flags = FlagBits(TransferFlags::CopyingBetweenObjects);
    // For classes without a per-object layout the equal class index is enough, which saves
    // building two field trees for each copy.
    if (source.HasInstanceFieldLayout() && !SameLayout(source, destination, flags)) {
        ReportAt(FormatString("Cannot copy the state of a '%s' into another: the two objects' serialized fields differ",
                              ClassNameOf(source))
                     .c_str(),
                 ReportMode::Error, source.GetInstanceId());
        return false;
    }
    DynamicArray<uint8_t> buffer(LabelTempThread);
    // A half-written buffer would corrupt the destination: it is not read.
    if (!WriteObjectToBuffer(buffer, source, flags))
        return false;
    const bool readCleanly = ReadObjectFromBuffer(destination, buffer, flags);
    // Runs after a failed read too: the destination already holds part of the new state and still
    // has to be brought into a loaded condition. The failure reaches the caller through the return
    // value.
    destination.PrepareClone();
    destination.OnLoaded(LoadMode::InPlace);
    buffer.ClearAndFree();
    return readCleanly;
}
