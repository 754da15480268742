#pragma once
// Readers of the realtime lighting data files: the library's four typed records, its
// length-prefixed blocks and the engine's 2D float grid. Every value is little-endian.
//
// Typed record file: u32 magic 0xAD105174, u32 type code, the type's header block (16, 16, 48
// or 128 bytes), then its sub-arrays, each {u16 tag, u16 variant, i32 n, n bytes}. A sub-array
// that the options do not ask for is skipped. Every stored byte count is checked against what
// remains before anything is allocated; a read that fails frees what it took and answers null.

#include <cstdint>

#include "platform/realtime_gi/realtime_gi_library.h"

// The options each reader asks with: the bits of the sub-arrays it loads.
namespace GIReadOptions {
constexpr uint32_t Layout = 0;
constexpr uint32_t SystemRecord = 255;
constexpr uint32_t Descriptor = 0x04;
constexpr uint32_t ProbeSetRecord = 255;
}  // namespace GIReadOptions

// The typed record reader for any type and options: null on a wrong magic (library error
// report), a wrong type code (no report), an incomplete record (library error report) or a
// failed allocation.
void* ReadGITypedRecord(GIStream& reader, GIRecordType type, uint32_t options);

GILayoutRecord* ReadGILayoutRecord(GIStream& reader);
GISystemRecord* ReadGISystemRecord(GIStream& reader);
GIDescriptorRecord* ReadGIDescriptorRecord(GIStream& reader);
GIProbeSetRecord* ReadGIProbeSetRecord(GIStream& reader);

// Length-prefixed block: i32 n, then n bytes. The block (GIAllocate, 16-byte aligned) or null;
// byteCount receives n when given.
void* ReadGIBlob(GIStream& reader, int32_t* byteCount = nullptr);
void FreeGIBlob(void* block);

// A grid of width x height floats under label 79; file: i32 width, i32 height, the values.
struct GIFloatGrid {
    float* data;
    int32_t width;
    int32_t height;

    static GIFloatGrid* Create(int32_t width, int32_t height);
    // A grid of no texels (width x height <= 0) reads as such; a negative size with a positive
    // product, or values that are not all there, fail.
    static bool Read(GIFloatGrid& grid, GIStream& reader);
    static void Destroy(GIFloatGrid* grid);
};

// The variant names of the data files: code 0, code 1 or -1, code 5, any other code.
const char* GetGIDataVariantName(int32_t variantCode);
// By record: the variant of its first sub-array; a missing record counts as code 0.
const char* GetGIDataVariantName(const GISystemRecord* record);
const char* GetGIDataVariantName(const GIDescriptorRecord* record);
const char* GetGIDataVariantName(const GIProbeSetRecord* record);

// Registers the four typed record readers with the library.
void RegisterGIRecordReaders();
