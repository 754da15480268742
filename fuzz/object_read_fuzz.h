#pragma once
// The object reads that the fuzz targets of stored classes share: an object's data read over
// exactly its range from a buffer of exactly its size, by the native or the byte-swapped stream
// read, or by name against a stored tree (the data taken as stored in the other byte order when
// asked). Traps when a stream read ends past the data or a read by name leaves a frame open.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "files/cache/byte_array_cache_providers.h"
#include "objects/native_object.h"
#include "serialize/field_tree.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_flags.h"

enum class FuzzReadContext { Native, Swapped, ByName };

// A new object of the class, reset to its defaults; traps when the class makes none.
inline NativeObject* ProduceResetObject(const TypeRecord& record)
{
    NativeObject* object = ProduceObject(&record, 0, LabelCoreRecords, CreateMode::Normal);
    if (object == nullptr)
        __builtin_trap();
    object->Reset();
    return object;
}

// The context an input's option byte picks: its low seven bits modulo 3 (0 native, 1 swapped,
// 2 by name); bit 7 says that by-name data is stored in the other byte order.
inline FuzzReadContext FuzzReadContextOf(uint8_t options)
{
    const uint8_t context = uint8_t((options & 0x7F) % 3);
    return context == 2 ? FuzzReadContext::ByName : context == 1 ? FuzzReadContext::Swapped : FuzzReadContext::Native;
}
inline bool FuzzByNameDataSwapped(uint8_t options) { return (options & 0x80) != 0; }

// tree: the stored tree of a read by name (unused otherwise); swappedByName: its data is in
// the other byte order; flags: further transfer flags of the read.
inline void ReadObjectFromFuzzInput(NativeObject& object, FuzzReadContext context, FieldTree* tree,
                                    bool swappedByName, const uint8_t* data, size_t size, uint32_t flags = 0)
{
    DynamicArray<uint8_t> stored(LabelTempThread);
    if (!stored.Resize(uint32_t(size)))
        return;
    if (size != 0)
        std::memcpy(stored.Data(), data, size);
    ByteArrayReadProvider provider(stored);
    if (context == FuzzReadContext::ByName) {
        const uint32_t byNameFlags = flags | (swappedByName ? FlagBits(TransferFlags::SwapStoredData) : 0);
        TransferByName transfer(byNameFlags, 0, LabelCoreRecords);
        transfer.Init(*tree, &provider, 0, uint32_t(size));
        object.TransferByName(transfer);
        if (transfer.OpenFieldCount() != 0 || transfer.OpenArrayCount() != 0)
            __builtin_trap();
        transfer.End();
        return;
    }
    StreamReadTransfer transfer(flags, 0, LabelCoreRecords);
    transfer.reader.Init(&provider, 0, uint32_t(size));
    if (context == FuzzReadContext::Swapped)
        object.TransferReadSwapped(transfer);
    else
        object.TransferRead(transfer);
    if (transfer.reader.End() > size)
        __builtin_trap();
}
