// Emission colours that the program sets on single objects of a system, over what the program
// drew for them.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/realtime_gi/realtime_gi_library.h"

namespace {

// Keeps emission overrides inside the working copy of a layout's object records and paints them
// into an emission image. Setting and clearing share one path that finds the record by hash and
// stores a flag and a colour in it. Nothing is drawn until the apply call walks the records and
// fills the rectangle of each flagged one. An override therefore lasts in the block and is painted
// again by each later apply.
constexpr size_t HashBytes = 16;
constexpr size_t RectangleOffset = 16;
constexpr size_t FlagsOffset = 32;
constexpr size_t ColourOffset = 36;

int32_t LoadI32(const uint8_t* bytes)
{
    int32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The count comes from the layout but the records from the block, so the block must be at least as
// large as the layout's first sub-array. With duplicate hashes the first record wins.
uint8_t* FindObject(void* objects, const GILayoutRecord& layout, const Hash128& objectHash)
{
    auto* records = static_cast<uint8_t*>(objects);
    for (int32_t i = 0; i < GIObjectCount(layout); ++i) {
        uint8_t* record = records + size_t(i) * GIObjectRecordBytes;
        if (std::memcmp(record, objectHash.bytes, HashBytes) == 0)
            return record;
    }
    return nullptr;
}

bool StoreEmission(void* objects, const GILayoutRecord& layout, const Hash128& objectHash, int32_t major,
                   int32_t minor, const float colour[3], void* scratch)
{
    if (objects == nullptr || scratch == nullptr || major != GIObjectEmissionMajor || minor != GIObjectEmissionMinor)
        return false;
    uint8_t* record = FindObject(objects, layout, objectHash);
    if (record == nullptr)
        return false;
    const uint32_t flags = GIObjectEmissionOverride;
    // Replaces the whole flags word, so other bits in it are cleared.
    std::memcpy(record + FlagsOffset, &flags, sizeof flags);
    std::memcpy(record + ColourOffset, colour, sizeof(float) * 3);
    return true;
}

uint8_t ToByte(float value) { return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

int32_t GIObjectCount(const GILayoutRecord& layout)
{
    const int32_t bytes = layout.subArrays[0].byteCount;
    // A trailing partial record is not counted: 100 bytes hold 2 objects.
    return layout.subArrays[0].data != nullptr && bytes > 0 ? int32_t(size_t(bytes) / GIObjectRecordBytes) : 0;
}

// The fixed 16 bytes keep the size above 0 for a layout without objects, since GIAllocate answers
// null for size 0.
size_t GIObjectEmissionScratchSize(const GILayoutRecord& layout) { return 16 + size_t(GIObjectCount(layout)) * 16; }

bool GIClearObjectEmission(void* objects, const GILayoutRecord& layout, const Hash128& objectHash, int32_t major,
                           int32_t minor, void* scratch)
{
    // Clearing stores black with the override flag still set, so the apply call paints the
    // rectangle black instead of leaving what was drawn there.
    const float black[3] = {0.0f, 0.0f, 0.0f};
    return StoreEmission(objects, layout, objectHash, major, minor, black, scratch);
}

bool GISetObjectEmission(void* objects, const GILayoutRecord& layout, const Hash128& objectHash, int32_t major,
                         int32_t minor, const float colour[3], void* scratch)
{
    return colour != nullptr && StoreEmission(objects, layout, objectHash, major, minor, colour, scratch);
}

bool GIApplyEmissionInput(const void* objects, const GILayoutRecord& layout, const GIInputImage& image, float scale,
                          int32_t inputs, void* emissionObject)
{
    if (objects == nullptr || emissionObject == nullptr || image.texels == nullptr || inputs != 1 ||
        image.rowBytes < image.width * 4)
        return false;
    const auto* records = static_cast<const uint8_t*>(objects);
    for (int32_t i = 0; i < GIObjectCount(layout); ++i) {
        const uint8_t* record = records + size_t(i) * GIObjectRecordBytes;
        uint32_t flags = 0;
        std::memcpy(&flags, record + FlagsOffset, sizeof flags);
        if ((flags & GIObjectEmissionOverride) == 0)
            continue;
        float colour[3];
        std::memcpy(colour, record + ColourOffset, sizeof colour);
        const uint8_t texel[4] = {ToByte(colour[0] * scale), ToByte(colour[1] * scale), ToByte(colour[2] * scale), 255};
        const int32_t x0 = std::max(0, LoadI32(record + RectangleOffset));
        const int32_t y0 = std::max(0, LoadI32(record + RectangleOffset + 4));
        // The far edge is taken from the stored x, not the clipped x0, so clipping does not shift
        // the rectangle: x -2 and width 5 on a 4-texel row fill columns 0 to 2. The 64-bit sum
        // cannot overflow, and a negative width leaves the loop empty.
        const int64_t x1 = std::min<int64_t>(image.width, int64_t(LoadI32(record + RectangleOffset)) +
                                                              LoadI32(record + RectangleOffset + 8));
        const int64_t y1 = std::min<int64_t>(image.height, int64_t(LoadI32(record + RectangleOffset + 4)) +
                                                               LoadI32(record + RectangleOffset + 12));
        // Records are painted in order, so where rectangles overlap the later object's colour
        // stays.
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = x0; x < x1; ++x)
                std::memcpy(image.texels + size_t(y) * size_t(image.rowBytes) + size_t(x) * 4, texel, 4);
    }
    return true;
}
