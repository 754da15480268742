#pragma once
// FileDataRange: where a block of data lies inside a file: the file's name, the data's byte
// offset in it and its length in bytes.
//
// Stored form: the text as a string, alignment to 4, then the offset and the length as 64-bit
// values of 8 bytes each, nothing between them. By name the three fields are "path"
// (TransferName::StringType), "offset" and "length" (both TransferName::UInt64Type). The
// reads are templates over the context (the contract of core/containers/value_transfers.h).

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/value_transfers.h"

struct FileDataRange {
    static constexpr const char* TextFieldName = "path";
    static constexpr const char* OffsetFieldName = "offset";
    static constexpr const char* LengthFieldName = "length";

    CoreString text;
    uint64_t offset = 0;
    uint64_t length = 0;

    template <class Reader>
    void TransferRead(Reader& reader)
    {
        reader.TransferString(text);
        reader.Align();
        reader.Read64(offset);
        reader.Read64(length);
    }
    // Data of the other byte order: the text's byte count and both 64-bit values are swapped,
    // the text's bytes are not.
    template <class Reader>
    void TransferReadSwapped(Reader& reader)
    {
        reader.TransferStringSwapped(text);
        reader.Align();
        reader.ReadSwapped64(offset);
        reader.ReadSwapped64(length);
    }
    // A field the stored tree lacks keeps its value; the fields after it are still read.
    template <class ByName>
    void TransferByName(ByName& context)
    {
        ValueTransferDetail::ReadFieldByName<StringValue>(context, text, TextFieldName);
        ValueTransferDetail::ReadFieldByName<UInt64Value>(context, offset, OffsetFieldName);
        ValueTransferDetail::ReadFieldByName<UInt64Value>(context, length, LengthFieldName);
    }
};
