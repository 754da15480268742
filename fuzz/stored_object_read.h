#pragma once
// The reads of a stored object that the class fuzz targets share: the object's data copied into a
// buffer of exactly its size and read over exactly that range, by name against a stored tree
// (the data in the other byte order when asked) or by the native or the byte-swapped stream
// read. A by-name read that leaves a field or an array open, or a stream read that ends past the
// data, traps: the reader overran what it was given.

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

namespace StoredObjectRead {

enum class Context { Native, Swapped, ByName, ByNameSwapped };

// tree is used by the two by-name contexts only.
inline void Read(NativeObject& object, Context context, FieldTree& tree, const uint8_t* data, size_t size)
{
    DynamicArray<uint8_t> stored(LabelTempThread);
    if (!stored.Resize(uint32_t(size)))
        return;
    if (size != 0)
        std::memcpy(stored.Data(), data, size);
    ByteArrayReadProvider provider(stored);
    if (context == Context::ByName || context == Context::ByNameSwapped) {
        const uint32_t flags = context == Context::ByNameSwapped ? FlagBits(TransferFlags::SwapStoredData) : 0;
        TransferByName transfer(flags, 0, Label50);
        transfer.Init(tree, &provider, 0, uint32_t(size));
        object.TransferByName(transfer);
        if (transfer.OpenFieldCount() != 0 || transfer.OpenArrayCount() != 0)
            __builtin_trap();
        transfer.End();
        return;
    }
    StreamReadTransfer transfer(0, 0, Label50);
    transfer.reader.Init(&provider, 0, uint32_t(size));
    if (context == Context::Swapped)
        object.TransferReadSwapped(transfer);
    else
        object.TransferRead(transfer);
    if (transfer.reader.End() > size)
        __builtin_trap();
}

}  // namespace StoredObjectRead
