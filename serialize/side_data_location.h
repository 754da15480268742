#pragma once
// SideDataLocation: where data held outside an object lies (offset and size in a file, and
// the file's path), as texture classes keep it. Stream form: u32 offset, u32 size, the path
// as a string, then alignment to 4.

#include <cstdint>

#include "core/containers/core_string.h"

class StreamReadTransfer;
class StreamWriteTransfer;

struct SideDataLocation {
    static constexpr const char* TypeName = "StreamingInfo";
    static constexpr uint32_t MinimumStreamSize = 12;

    uint32_t offset = 0;
    uint32_t size = 0;
    CoreString path;

    // The same stored form as a field list (core/transfer/field_list.h).
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("offset", offset);
        visitor.UInt32("size", size);
        visitor.String("path", path);
    }

    void TransferRead(StreamReadTransfer& transfer);
    // The two u32 and the path's count swapped; the path's bytes as stored.
    void TransferReadSwapped(StreamReadTransfer& transfer);
    void TransferWrite(StreamWriteTransfer& transfer) const;
};
