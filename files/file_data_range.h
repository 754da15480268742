#pragma once
// FileDataRange: where a block of data lies inside a file: the file's name, the data's byte
// offset in it and its length in bytes.
//
// Stored form (the list below): the text as a string, alignment to 4, then the offset and the
// length as 64-bit values of 8 bytes each, nothing between them; in data of the other byte
// order the text's byte count and both 64-bit values are swapped, the text's bytes are not. By
// name the three fields are "path" (read character by character), "offset" and "length"
// (both TransferName::UInt64Type); a field the stored tree lacks keeps its value, and the
// fields after it are still read.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/transfer/field_list.h"

struct FileDataRange {
    static constexpr const char* TypeName = "FileDataRange";
    static constexpr uint32_t MinimumStreamSize = 20;
    static constexpr const char* TextFieldName = "path";
    static constexpr const char* OffsetFieldName = "offset";
    static constexpr const char* LengthFieldName = "length";

    CoreString text;
    uint64_t offset = 0;
    uint64_t length = 0;

    // Equal paths (same length and bytes) and both numbers equal.
    bool Equals(const FileDataRange& other) const
    {
        return text == other.text && offset == other.offset && length == other.length;
    }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(TextFieldName, text, 0, FieldList::StringByName::ByCharacter);
        visitor.UInt64(OffsetFieldName, offset);
        visitor.UInt64(LengthFieldName, length);
    }
};
