/*
 * Reads binary lighting data from a GIStream into memory that the caller then owns. A typed record
 * is a magic number, a type code, a header of fixed size and a run of sub-arrays, each led by its
 * own 8-byte head; ShapeOf gives the sizes, and ReadSubArrays loads or skips each array by the
 * option bits. Blobs and float grids are simpler: a length or two dimensions, then the data.
 * Counts are compared with what remains in the stream before memory is allocated for them, and a
 * record or blob that ends early is released and returned as null.
 */
#include "render/lighting/realtime/gi_data_file_readers.h"

#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"

namespace {

constexpr const char* SourceTag = "gi_data_file_readers";

// Per type: its header size, the option bit under which each sub-array loads (0 = always),
// its record size and alignment.
struct RecordShape {
    // This many bytes are read from the stream straight over the start of the record, so it must
    // match the record's leading fields.
    size_t headerBytes;
    uint32_t subArrayCount;
    // Only the first subArrayCount entries are used; the rest stay zero, which must not be taken
    // for "always load".
    uint32_t loadBits[5];
    size_t recordBytes;
    size_t alignment;
    // Where the sub-array table lies within the record, which lets one reader serve all the record
    // types.
    size_t subArrayOffset;
};

RecordShape ShapeOf(GIRecordType type)
{
    switch (type) {
    case GIRecordType::SystemLayout:
        return {16, 2, {0, 0}, sizeof(GILayoutRecord), alignof(GILayoutRecord), offsetof(GILayoutRecord, subArrays)};
    case GIRecordType::SystemRecord:
        return {16, 4, {0, 0x02, 0x08, 0x10}, sizeof(GISystemRecord), alignof(GISystemRecord),
                offsetof(GISystemRecord, subArrays)};
    case GIRecordType::SystemDescriptor:
        return {48, 3, {0, 0x04, 0x01}, sizeof(GIDescriptorRecord), alignof(GIDescriptorRecord),
                offsetof(GIDescriptorRecord, subArrays)};
    case GIRecordType::ProbeSetRecord:
        return {128, 5, {0x01, 0x08, 0x02, 0x04, 0x10}, sizeof(GIProbeSetRecord), alignof(GIProbeSetRecord),
                offsetof(GIProbeSetRecord, subArrays)};
    }
    // A type outside the enumeration gets a shape of zeros.
    return {};
}

// Puts the value together from its lowest byte up, whatever the byte order of the machine: the
// bytes 10 27 00 00 (hex) give 0x2710, which is 10000. On a short read value is left untouched.
bool ReadU32(GIStream& reader, uint32_t& value)
{
    uint8_t bytes[4];
    if (reader.Read(bytes, 1, 4) != 4)
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// Keeps the bit pattern, so FF FF FF FF gives -1. Unlike ReadU32 it sets value to 0 when the read
// fails.
bool ReadI32(GIStream& reader, int32_t& value)
{
    uint32_t bits = 0;
    const bool done = ReadU32(reader, bits);
    value = int32_t(bits);
    return done;
}

// The head is two 16-bit codes and a signed 32-bit byte count, lowest byte first. A negative count
// is passed on as it is; the caller has to reject it.
bool ReadSubArrayHead(GIStream& reader, GIDataSubArray& sub)
{
    uint8_t bytes[8];
    if (reader.Read(bytes, 1, 8) != 8)
        return false;
    sub.tag = uint16_t(bytes[0] | bytes[1] << 8);
    sub.variantCode = uint16_t(bytes[2] | bytes[3] << 8);
    sub.byteCount = int32_t(uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 |
                            uint32_t(bytes[7]) << 24);
    return true;
}

// Reads or skips every sub-array; false as soon as one is short, negative or cannot be held.
bool ReadSubArrays(GIStream& reader, const RecordShape& shape, GIDataSubArray* subArrays, uint32_t options)
{
    for (uint32_t i = 0; i < shape.subArrayCount; ++i) {
        const uint32_t bit = shape.loadBits[i];
        // With options 0x09 a probe set record loads its first two arrays (bits 0x01 and 0x08) and
        // skips the other three.
        const bool load = bit == 0 || (options & bit) != 0;
        GIDataSubArray scratch = {};
        // A skipped array still has its head read, because only the head tells how far to seek. It
        // goes into a scratch entry, so the record's own entry is not touched.
        GIDataSubArray& sub = load ? subArrays[i] : scratch;
        if (!ReadSubArrayHead(reader, sub))
            return false;
        // Counts come from the file: check them against what remains before allocating.
        if (sub.byteCount < 0 || uint64_t(sub.byteCount) > reader.Remaining())
            return false;
        // The count has already been checked against the remaining bytes, so this seek stays
        // within the stream.
        if (!load) {
            reader.Seek(reader.Position() + uint64_t(sub.byteCount));
            continue;
        }
        // An empty array is valid: it gets no allocation, and the loop goes on to the next head.
        if (sub.byteCount == 0)
            continue;
        sub.data = GIAllocate(size_t(sub.byteCount), 16, SourceTag, __LINE__, "record sub-array");
        if (sub.data == nullptr)
            return false;
        if (reader.Read(sub.data, 1, uint64_t(sub.byteCount)) != uint64_t(sub.byteCount))
            return false;
    }
    return true;
}

}  // namespace

void* ReadGITypedRecord(GIStream& reader, GIRecordType type, uint32_t options)
{
    uint32_t magic = 0;
    uint32_t typeCode = 0;
    if (!ReadU32(reader, magic))
        return nullptr;
    if (magic != GIRecordMagic) {
        GIReportError(GIErrorLevel, "The data is not realtime lighting data (magic 0x%08X)", magic);
        return nullptr;
    }
    // A different type code returns null without a report, whereas a wrong magic number is
    // reported above.
    if (!ReadU32(reader, typeCode) || typeCode != uint32_t(type))
        return nullptr;
    const RecordShape shape = ShapeOf(type);
    void* record = GIAllocate(shape.recordBytes, shape.alignment, SourceTag, __LINE__, "typed record");
    if (record == nullptr)
        return nullptr;
    auto* bytes = static_cast<uint8_t*>(record);
    auto* subArrays = reinterpret_cast<GIDataSubArray*>(bytes + shape.subArrayOffset);
    // Reading may stop at any array. Clearing the whole table first means that entries never
    // reached hold null instead of leftover memory when the record is destroyed.
    std::memset(subArrays, 0, sizeof(GIDataSubArray) * shape.subArrayCount);
    if (type == GIRecordType::SystemLayout || type == GIRecordType::SystemRecord)
        std::memset(bytes, 0xFF, 16);  // the four header words start at -1
    else
        GIInitialiseRecord(type, record);
    // From here on failures are gathered in complete instead of returning, so that a single place
    // below reports the error and destroys the partly filled record.
    bool complete = reader.Read(bytes, 1, shape.headerBytes) == shape.headerBytes;
    // This runs between the header and the sub-arrays, and only after a full header has arrived;
    // the layout type goes without it.
    if (complete && type != GIRecordType::SystemLayout)
        GIRecordHeaderRead(type, record);
    // The short circuit matters: after a cut-off header the stream is not at a sub-array head, so
    // the arrays must not be tried.
    complete = complete && ReadSubArrays(reader, shape, subArrays, options) && reader.IsOk();
    // Every type, the layout included, is checked: a truncated record is never a success.
    if (!complete) {
        GIReportError(GIErrorLevel, "The realtime lighting record of type %u is incomplete", uint32_t(type));
        GIDestroyRecord(type, record);
        return nullptr;
    }
    // Reached only with a full header and every wanted array in place.
    GIRecordComplete(type, record);
    return record;
}

GILayoutRecord* ReadGILayoutRecord(GIStream& reader)
{
    return static_cast<GILayoutRecord*>(ReadGITypedRecord(reader, GIRecordType::SystemLayout, GIReadOptions::Layout));
}

GISystemRecord* ReadGISystemRecord(GIStream& reader)
{
    return static_cast<GISystemRecord*>(
        ReadGITypedRecord(reader, GIRecordType::SystemRecord, GIReadOptions::SystemRecord));
}

GIDescriptorRecord* ReadGIDescriptorRecord(GIStream& reader)
{
    return static_cast<GIDescriptorRecord*>(
        ReadGITypedRecord(reader, GIRecordType::SystemDescriptor, GIReadOptions::Descriptor));
}

GIProbeSetRecord* ReadGIProbeSetRecord(GIStream& reader)
{
    return static_cast<GIProbeSetRecord*>(
        ReadGITypedRecord(reader, GIRecordType::ProbeSetRecord, GIReadOptions::ProbeSetRecord));
}

// Reads a 32-bit length and then that many bytes. The result is released with FreeGIBlob.
// byteCount may be null, and it is written only on success.
void* ReadGIBlob(GIStream& reader, int32_t* byteCount)
{
    int32_t n = 0;
    if (!ReadI32(reader, n) || n < 0 || uint64_t(n) > reader.Remaining())
        return nullptr;
    // An empty block still exists (one byte), so that null keeps meaning failure.
    void* block = GIAllocate(n > 0 ? size_t(n) : 1, 16, SourceTag, __LINE__, "data block");
    if (block == nullptr)
        return nullptr;
    // The block is not yet known to the caller, so a failed read has to free it here.
    if (n > 0 && (reader.Read(block, 1, uint64_t(n)) != uint64_t(n) || !reader.IsOk())) {
        GIFree(block, SourceTag, __LINE__, "data block");
        return nullptr;
    }
    GIBlobComplete(block, n);
    // For an empty block this is 0, although one byte was allocated.
    if (byteCount != nullptr)
        *byteCount = n;
    return block;
}

void FreeGIBlob(void* block) { GIFree(block, SourceTag, __LINE__, "data block"); }

// ===== Float grid =======================================================================

GIFloatGrid* GIFloatGrid::Create(int32_t width, int32_t height)
{
    // The memory comes raw, without a constructor, so each field is set by hand. The floats
    // themselves are left uninitialised, and data stays null unless both dimensions are positive.
    auto* grid = static_cast<GIFloatGrid*>(MemAllocLabel(sizeof(GIFloatGrid), MemoryLabel::Label79, 16));
    grid->data = nullptr;
    grid->width = width;
    grid->height = height;
    if (width > 0 && height > 0)
        grid->data = static_cast<float*>(
            MemAllocLabel(size_t(width) * size_t(height) * sizeof(float), MemoryLabel::Label79, 16));
    return grid;
}

// Replaces the contents of an existing grid. When it fails before the old data is freed the grid
// is unchanged; after a short read of the floats it already has the new dimensions and block.
bool GIFloatGrid::Read(GIFloatGrid& grid, GIStream& reader)
{
    int32_t width = 0;
    int32_t height = 0;
    if (!ReadI32(reader, width) || !ReadI32(reader, height))
        return false;
    // The product is taken in 64 bits, where two 32-bit factors cannot overflow.
    const int64_t count = int64_t(width) * int64_t(height);
    if (count <= 0) {
        grid.width = width;
        grid.height = height;
        return true;
    }
    // Two negative dimensions give a positive product, -2 times -3 being 6, so the sign needs its
    // own test. Dividing the remaining bytes by 4 compares in floats without multiplying a count
    // from the file.
    if (width < 0 || uint64_t(count) > reader.Remaining() / 4)
        return false;
    MemFree(grid.data, MemoryLabel::Label79);
    grid.data = static_cast<float*>(MemAllocLabel(size_t(count) * sizeof(float), MemoryLabel::Label79, 16));
    grid.width = width;
    grid.height = height;
    // Read counts elements here, not bytes, so the result is compared with the number of floats.
    return reader.Read(grid.data, 4, uint64_t(count)) == uint64_t(count);
}

// Frees the data before the grid that holds the pointer to it. Both use the label they were
// allocated with.
void GIFloatGrid::Destroy(GIFloatGrid* grid)
{
    if (grid == nullptr)
        return;
    MemFree(grid->data, MemoryLabel::Label79);
    MemFree(grid, MemoryLabel::Label79);
}

// ===== Variant names ====================================================================

const char* GetGIDataVariantName(int32_t variantCode)
{
    switch (variantCode) {
    case 0: return "";
    case 1:
    case -1: return "v1";
    case 5: return "v5";
    default: return "vx";
    }
}

// The code of the first sub-array stands for the whole record. A null record counts as code 0 and
// gives the empty name, as in the two overloads below.
const char* GetGIDataVariantName(const GISystemRecord* record)
{
    return GetGIDataVariantName(record != nullptr ? int32_t(record->subArrays[0].variantCode) : 0);
}

const char* GetGIDataVariantName(const GIDescriptorRecord* record)
{
    return GetGIDataVariantName(record != nullptr ? int32_t(record->subArrays[0].variantCode) : 0);
}

const char* GetGIDataVariantName(const GIProbeSetRecord* record)
{
    return GetGIDataVariantName(record != nullptr ? int32_t(record->subArrays[0].variantCode) : 0);
}

// ===== Registration =====================================================================

void RegisterGIRecordReaders()
{
    // The library takes readers that return void*, so lambdas wrap the typed ones. Each type code
    // must be paired with its own reader, since the returned pointer no longer shows which record
    // it is.
    GIRegisterRecordReader(GIRecordType::SystemLayout, [](GIStream& s) -> void* { return ReadGILayoutRecord(s); });
    GIRegisterRecordReader(GIRecordType::SystemRecord, [](GIStream& s) -> void* { return ReadGISystemRecord(s); });
    GIRegisterRecordReader(GIRecordType::SystemDescriptor,
                           [](GIStream& s) -> void* { return ReadGIDescriptorRecord(s); });
    GIRegisterRecordReader(GIRecordType::ProbeSetRecord, [](GIStream& s) -> void* { return ReadGIProbeSetRecord(s); });
}
