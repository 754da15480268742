// Typed records, images and runtime objects: their hooks, readers and builders.

#include <cstring>

#include "platform/realtime_gi/realtime_gi_library.h"

namespace {

// Manages the memory and the field access of typed records, images and runtime objects. Blocks
// come from GIAllocate, and each destroy function frees the inner buffers before the block that
// points to them. Builders set their pointers to null before any step that can fail, so the same
// destroy function can undo a half-built object. The remaining functions decode sizes and elements
// from the stored bytes, and the reader table lets the program plug in one reader per record type.
constexpr const char* SourceTag = "realtime_gi";

GIRecordReader recordReaders[4] = {};

// Maps the sparse type numbers onto the four table entries. An unknown type gives -1, which makes
// registration do nothing and lookup answer null.
int32_t ReaderSlot(GIRecordType type)
{
    switch (type) {
    case GIRecordType::SystemLayout: return 0;
    case GIRecordType::SystemRecord: return 1;
    case GIRecordType::SystemDescriptor: return 2;
    case GIRecordType::ProbeSetRecord: return 3;
    }
    return -1;
}

int32_t LoadI32(const uint8_t* bytes)
{
    // Builds the value byte by byte, so it reads little-endian data on any host and at any
    // alignment: bytes 0, 1, 0, 0 give 256.
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

template <typename Record>
void FreeSubArrays(Record* record)
{
    for (GIDataSubArray& sub : record->subArrays) {
        GIFree(sub.data, SourceTag, __LINE__, "record data");
        // With the pointer nulled, a second pass over the record frees nothing twice.
        sub.data = nullptr;
    }
}

}  // namespace

// Clears the header only and leaves the other two types untouched. It must run before the header
// is read, or it would wipe the stored values. The sub-array pointers need setting separately,
// because GIDestroyRecord frees whatever they hold.
void GIInitialiseRecord(GIRecordType type, void* record)
{
    // The constructors of the descriptor and probe-set records: an empty header, the sizes
    // unset (0 reads as "no output" and "no probes").
    if (type == GIRecordType::SystemDescriptor)
        std::memset(static_cast<GIDescriptorRecord*>(record)->header, 0, GIDescriptorRecord::HeaderSize);
    else if (type == GIRecordType::ProbeSetRecord)
        std::memset(static_cast<GIProbeSetRecord*>(record)->header, 0, GIProbeSetRecord::HeaderSize);
}

void GIRecordHeaderRead(GIRecordType /*type*/, void* /*record*/)
{
    // The stand-in keeps the header as stored; a real solver would validate its version here.
}

void GIRecordComplete(GIRecordType /*type*/, void* /*record*/) {}

void GIBlobComplete(void* /*block*/, int32_t /*byteCount*/) {}

void GIDestroyRecord(GIRecordType type, void* record)
{
    if (record == nullptr)
        return;
    // The type must be the one the record was made with, since it decides where the sub-arrays
    // lie: behind 16 header bytes for a layout, behind 128 for a probe set.
    switch (type) {
    case GIRecordType::SystemLayout: FreeSubArrays(static_cast<GILayoutRecord*>(record)); break;
    case GIRecordType::SystemRecord: FreeSubArrays(static_cast<GISystemRecord*>(record)); break;
    case GIRecordType::SystemDescriptor: FreeSubArrays(static_cast<GIDescriptorRecord*>(record)); break;
    case GIRecordType::ProbeSetRecord: FreeSubArrays(static_cast<GIProbeSetRecord*>(record)); break;
    }
    GIFree(record, SourceTag, __LINE__, "record");
}

void GIRegisterRecordReader(GIRecordType type, GIRecordReader reader)
{
    const int32_t slot = ReaderSlot(type);
    if (slot >= 0)
        recordReaders[slot] = reader;
}

GIRecordReader GIRegisteredRecordReader(GIRecordType type)
{
    const int32_t slot = ReaderSlot(type);
    return slot >= 0 ? recordReaders[slot] : nullptr;
}

// ===== Images =========================================================================

GIImage* GIReadImage(GIStream& stream)
{
    if (GIIsRefused(GIRefusal::ReadImage))
        return nullptr;
    uint8_t head[12];
    if (stream.Read(head, 1, sizeof head) != sizeof head)
        return nullptr;
    if (uint32_t(LoadI32(head)) != GIImageMagic) {
        GIReportError(GIErrorLevel, "The image data is not of the realtime lighting kind");
        return nullptr;
    }
    const int32_t width = LoadI32(head + 4);
    const int32_t height = LoadI32(head + 8);
    // Sizes come from the file: refuse what cannot be a texel count before allocating.
    if (width < 0 || height < 0 || (width > 0 && height > 0x7FFFFFFF / 4 / width)) {
        GIReportError(GIErrorLevel, "The image size %d x %d is not valid", width, height);
        return nullptr;
    }
    auto* image = static_cast<GIImage*>(GIAllocate(sizeof(GIImage), alignof(GIImage), SourceTag, __LINE__, "image"));
    if (image == nullptr)
        return nullptr;
    image->width = width;
    image->height = height;
    // GIAllocate does not clear the block, so this null is what lets GIDestroyImage run if the
    // texel allocation fails.
    image->texels = nullptr;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    // An image with a zero side is valid and is returned with null texels.
    if (bytes > 0) {
        image->texels = static_cast<uint8_t*>(GIAllocate(bytes, 16, SourceTag, __LINE__, "image texels"));
        // A short read counts as failure, so no image with partly filled texels gets out.
        if (image->texels == nullptr || stream.Read(image->texels, 1, bytes) != bytes) {
            GIDestroyImage(image);
            return nullptr;
        }
    }
    return image;
}

void GIDestroyImage(GIImage* image)
{
    if (image == nullptr)
        return;
    GIFree(image->texels, SourceTag, __LINE__, "image texels");
    GIFree(image, SourceTag, __LINE__, "image");
}

// ===== Runtime objects ================================================================

void GIRuntimeObjectSizes(const GISystemRecord& record, const GILayoutRecord& layout, size_t sizes[3])
{
    // Each object mirrors one stored array; at least 16 bytes so that an empty one still exists.
    const int32_t counts[3] = {record.subArrays[0].byteCount, layout.subArrays[0].byteCount,
                               layout.subArrays[1].byteCount};
    // A count of 40 stays 40, while 10, 0 or a negative one becomes 16. A size of 0 would make
    // GIAllocate answer null, which the builder takes for a failure.
    for (int32_t i = 0; i < 3; ++i)
        sizes[i] = counts[i] > 16 ? size_t(counts[i]) : 16;
}

bool GIBuildRuntimeObjects(const GISystemRecord& record, const GILayoutRecord& layout, GIRuntimeObjects& out)
{
    // Pointers already in out are dropped without being freed, so destroy an earlier set first.
    // The nulls also let the failure path below call the destroy function with only some objects
    // built.
    out = {};
    if (GIIsRefused(GIRefusal::BuildRuntime))
        return false;
    size_t sizes[3];
    GIRuntimeObjectSizes(record, layout, sizes);
    // This order must match the sizes above. Entry 1 is the layout's object list, which the
    // object-emission calls edit in the copy, leaving the layout as it was read.
    const GIDataSubArray* sources[3] = {&record.subArrays[0], &layout.subArrays[0], &layout.subArrays[1]};
    for (int32_t i = 0; i < 3; ++i) {
        out.objects[i] = GIAllocate(sizes[i], 16, SourceTag, __LINE__, "runtime object");
        if (out.objects[i] == nullptr) {
            GIDestroyRuntimeObjects(out);
            return false;
        }
        // Zeroes the bytes the copy does not reach, such as the last 6 of a 16-byte object made
        // from 10 stored bytes.
        std::memset(out.objects[i], 0, sizes[i]);
        if (sources[i]->data != nullptr && sources[i]->byteCount > 0)
            std::memcpy(out.objects[i], sources[i]->data, size_t(sources[i]->byteCount));
    }
    return true;
}

void GIDestroyRuntimeObjects(GIRuntimeObjects& objects)
{
    for (void*& object : objects.objects) {
        GIFree(object, SourceTag, __LINE__, "runtime object");
        object = nullptr;
    }
}

// ===== Descriptors and debug elements =================================================

int32_t GIDescriptorOutputWidth(const GIDescriptorRecord& descriptor)
{
    const int32_t width = LoadI32(descriptor.header + GIHeader::DescriptorOutputWidth);
    // A negative stored size reads as 0, because the size functions below cast it to size_t, where
    // it would become huge.
    return width > 0 ? width : 0;
}

int32_t GIDescriptorOutputHeight(const GIDescriptorRecord& descriptor)
{
    const int32_t height = LoadI32(descriptor.header + GIHeader::DescriptorOutputHeight);
    return height > 0 ? height : 0;
}

size_t GIDescriptorInputSize(const GIDescriptorRecord& descriptor, int32_t inputs)
{
    // The product is formed in size_t from the first factor on, so large sides do not overflow an
    // int32. A 64 x 32 output with one input needs 8192 bytes.
    return size_t(GIDescriptorOutputWidth(descriptor)) * size_t(GIDescriptorOutputHeight(descriptor)) * 4 *
           size_t(inputs > 0 ? inputs : 0);
}

size_t GIDescriptorOutputSize(const GIDescriptorRecord& descriptor)
{
    // Four floats per texel: 64 x 32 gives 32768 bytes.
    return size_t(GIDescriptorOutputWidth(descriptor)) * size_t(GIDescriptorOutputHeight(descriptor)) * 4 *
           sizeof(float);
}

int32_t GISystemElementCount(const GISystemRecord& record)
{
    const int32_t bytes = record.subArrays[0].byteCount;
    // A partial element at the end is ignored: 40 bytes hold 2.
    return record.subArrays[0].data != nullptr && bytes > 0 ? bytes / 16 : 0;
}

bool GISystemElement(const GISystemRecord& record, int32_t index, GIDebugElement& element)
{
    // On failure the caller's element is left unchanged.
    if (index < 0 || index >= GISystemElementCount(record))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(record.subArrays[0].data) + size_t(index) * 16;
    element.index = index;
    element.chart = LoadI32(bytes);
    // The element's colour: its three following words as bytes over 255, opaque.
    for (int32_t c = 0; c < 3; ++c)
        element.colour[c] = float(bytes[4 + c * 4]) / 255.0f;
    element.colour[3] = 1.0f;
    return true;
}
