#pragma once
// Internal to ObjectFile: the parser of the metadata block. It reads the block in the
// file's byte order with a bounds-checked cursor and fills the object file's tables; any
// read past the block, any count the remaining bytes cannot hold and any entry that names
// no type fail the parse. Promises nothing to other callers.

#include <cstdint>

#include "core/containers/core_string.h"
#include "serialize/object_file.h"

// Where the object data lies, relative to the object file's range start.
struct MetadataLayout {
    uint64_t dataOffset = 0;
    uint64_t dataLimit = 0;
};

// Target platforms an object file may name.
bool IsKnownTargetPlatform(int32_t platform);

class ObjectFileMetadataParser {
public:
    ObjectFileMetadataParser(ObjectFile& file, const uint8_t* metadata, uint32_t size, bool swap,
                             const MetadataLayout& layout)
        : file(file), begin(metadata), cursor(metadata), end(metadata + size), swap(swap), layout(layout)
    {
    }

    bool Parse();

private:
    uint8_t Read8();
    uint16_t Read16();
    uint32_t Read32();
    uint64_t Read64();
    void ReadBytes(void* out, uint32_t n);
    // Up to the terminator or the end of the block.
    CoreString ReadString();
    // Aligns to 4 counted from the start of the metadata.
    void Align();
    // A count that the bytes left can hold at minimumBytes per element.
    bool CountFits(int32_t count, uint32_t minimumBytes) const;
    uint32_t Remaining() const { return uint32_t(end - cursor); }

    bool ReadTypes();
    bool ReadObjects();
    bool ReadOldScriptReference(uint32_t typeIndex, uint64_t objectStart, uint32_t objectSize,
                                int32_t& scriptIndex);
    bool CheckEngineVersion();
    bool ReadScriptReferences();
    bool ReadExternals();
    bool Fail(const char* message);

    ObjectFile& file;
    const uint8_t* begin;
    const uint8_t* cursor;
    const uint8_t* end;
    bool swap;
    bool failed = false;
    MetadataLayout layout;
    CoreString engineVersion;
    // Versions below 16: the raw type key of each stored entry with its index, sorted by
    // key (entries of one key in table order: the last one counts).
    struct KeyedEntry {
        int32_t key;
        uint32_t index;
    };
    bool FindKey(int32_t key, uint32_t& index) const;
    DynamicArray<KeyedEntry> rawKeys{Label68};
};
