#include "modules/audio/video/yuv_frame_conversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "modules/audio/video/yuv_to_rgb_tables.h"

namespace {

// Rows of the picture the conversion reads: the picture clamped to the buffer, plus the
// partner row of an odd last row when the plane holds one (it lands in the guard row).
int32_t LumaRowsRead(const YuvFrameDesc& frame, int32_t rows)
{
    if ((rows & 1) != 0 && int64_t(frame.pictureY) + rows < int64_t(frame.yHeight))
        return rows + 1;
    return rows;
}

// One pixel's colour bytes (1 to 3) in one 32-bit store that carries byte 0 (alpha) over
// unchanged; the engine runs little-endian, where byte 0 is the word's low byte.
inline void WritePixel(uint8_t* pixel, int32_t luma, int32_t red, int32_t green, int32_t blue, const uint8_t* clamp)
{
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    word = (word & 0xFFu) | uint32_t(clamp[luma + red]) << 8 | uint32_t(clamp[luma - green]) << 16 |
           uint32_t(clamp[luma + blue]) << 24;
    std::memcpy(pixel, &word, 4);
}

// One row pair's pixel pairs, then the lone first pixel of an odd width's last pair.
// luma1 and out1 are null for a lone last row.
inline void ConvertRowPair(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* u, const uint8_t* v,
                           uint8_t* out0, uint8_t* out1, int32_t columns, const YuvToRgbTables& tables,
                           const uint8_t* clamp)
{
    const int32_t pairs = columns / 2;
    for (int32_t pair = 0; pair < pairs; ++pair) {
        const int32_t red = tables.redV[v[pair]];
        const int32_t green = tables.greenU[u[pair]] + tables.greenV[v[pair]];
        const int32_t blue = tables.blueU[u[pair]];
        const int32_t column = pair * 2;
        WritePixel(out0 + ptrdiff_t(column) * 4, tables.luma[luma0[column]], red, green, blue, clamp);
        WritePixel(out0 + ptrdiff_t(column) * 4 + 4, tables.luma[luma0[column + 1]], red, green, blue, clamp);
        if (luma1 != nullptr) {
            WritePixel(out1 + ptrdiff_t(column) * 4, tables.luma[luma1[column]], red, green, blue, clamp);
            WritePixel(out1 + ptrdiff_t(column) * 4 + 4, tables.luma[luma1[column + 1]], red, green, blue, clamp);
        }
    }
    if ((columns & 1) != 0) {
        const int32_t column = columns - 1;
        const int32_t red = tables.redV[v[pairs]];
        const int32_t green = tables.greenU[u[pairs]] + tables.greenV[v[pairs]];
        const int32_t blue = tables.blueU[u[pairs]];
        WritePixel(out0 + ptrdiff_t(column) * 4, tables.luma[luma0[column]], red, green, blue, clamp);
        if (luma1 != nullptr)
            WritePixel(out1 + ptrdiff_t(column) * 4, tables.luma[luma1[column]], red, green, blue, clamp);
    }
}

}  // namespace

bool YuvFrameFitsPlanes(const YuvFrameDesc& frame, int32_t width, int32_t height)
{
    if (frame.yPlane == nullptr || frame.uPlane == nullptr || frame.vPlane == nullptr || frame.chromaStep != 1)
        return false;
    if (frame.pictureWidth < 0 || frame.pictureHeight < 0 || frame.pictureX < 0 || frame.pictureY < 0 ||
        width < 0 || height < 0 || frame.yWidth < 0 || frame.yHeight < 0 || frame.chromaWidth < 0 ||
        frame.chromaHeight < 0)
        return false;
    if (std::llabs(int64_t(frame.yStride)) < frame.yWidth || std::llabs(int64_t(frame.chromaStride)) < frame.chromaWidth)
        return false;
    const int64_t columns = std::min(frame.pictureWidth, width);
    const int64_t rows = LumaRowsRead(frame, std::min(frame.pictureHeight, height));
    if (frame.pictureX + columns > frame.yWidth || frame.pictureY + rows > frame.yHeight)
        return false;
    // One chroma sample serves each 2 x 2 block, starting at the truncated half offsets.
    const int64_t chromaColumns = (columns + 1) / 2;
    const int64_t chromaRows = (rows + 1) / 2;
    return frame.pictureX / 2 + chromaColumns <= frame.chromaWidth &&
           frame.pictureY / 2 + chromaRows <= frame.chromaHeight;
}

bool ConvertYuvFrame(const YuvFrameDesc& frame, uint8_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || !YuvFrameFitsPlanes(frame, width, height))
        return false;
    const YuvToRgbTables& tables = YuvToRgbTables::Get();
    const uint8_t* clamp = tables.Clamp();
    const int32_t columns = std::min(frame.pictureWidth, width);
    const int32_t pictureRows = std::min(frame.pictureHeight, height);
    const int32_t rowsRead = LumaRowsRead(frame, pictureRows);
    const ptrdiff_t rowBytes = ptrdiff_t(width) * 4;
    const uint8_t* lumaOrigin = frame.yPlane + ptrdiff_t(frame.pictureY) * frame.yStride + frame.pictureX;
    const ptrdiff_t chromaOffset = ptrdiff_t(frame.pictureY / 2) * frame.chromaStride + frame.pictureX / 2;
    const uint8_t* uOrigin = frame.uPlane + chromaOffset;
    const uint8_t* vOrigin = frame.vPlane + chromaOffset;

    for (int32_t row = 0; row < pictureRows; row += 2) {
        const bool pairRow = row + 1 < rowsRead;
        const uint8_t* luma0 = lumaOrigin + ptrdiff_t(row) * frame.yStride;
        const uint8_t* luma1 = pairRow ? luma0 + frame.yStride : nullptr;
        const uint8_t* u = uOrigin + ptrdiff_t(row / 2) * frame.chromaStride;
        const uint8_t* v = vOrigin + ptrdiff_t(row / 2) * frame.chromaStride;
        // Picture row r goes to buffer row height - 1 - r; its partner to the row below, which
        // for the last row of an odd height is the guard row (index -1).
        uint8_t* out0 = pixels + ptrdiff_t(height - 1 - row) * rowBytes;
        uint8_t* out1 = pairRow ? out0 - rowBytes : nullptr;
        ConvertRowPair(luma0, luma1, u, v, out0, out1, columns, tables, clamp);
    }
    return true;
}
