#include "modules/audio/video/yuv_frame_conversion.h"

#include <algorithm>
#include <cstdlib>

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

inline void WritePixel(uint8_t* pixel, int32_t luma, int32_t red, int32_t green, int32_t blue, const uint8_t* clamp)
{
    pixel[1] = clamp[luma + red];
    pixel[2] = clamp[luma - green];
    pixel[3] = clamp[luma + blue];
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
        const uint8_t* luma1 = luma0 + frame.yStride;
        const uint8_t* u = uOrigin + ptrdiff_t(row / 2) * frame.chromaStride;
        const uint8_t* v = vOrigin + ptrdiff_t(row / 2) * frame.chromaStride;
        // Picture row r goes to buffer row height - 1 - r; its partner to the row below, which
        // for the last row of an odd height is the guard row (index -1).
        uint8_t* out0 = pixels + ptrdiff_t(height - 1 - row) * rowBytes;
        uint8_t* out1 = out0 - rowBytes;
        for (int32_t column = 0; column < columns; column += 2, ++u, ++v) {
            const int32_t red = tables.redV[*v];
            const int32_t green = tables.greenU[*u] + tables.greenV[*v];
            const int32_t blue = tables.blueU[*u];
            const bool pairColumn = column + 1 < columns;
            WritePixel(out0 + ptrdiff_t(column) * 4, tables.luma[luma0[column]], red, green, blue, clamp);
            if (pairColumn)
                WritePixel(out0 + ptrdiff_t(column + 1) * 4, tables.luma[luma0[column + 1]], red, green, blue, clamp);
            if (pairRow) {
                WritePixel(out1 + ptrdiff_t(column) * 4, tables.luma[luma1[column]], red, green, blue, clamp);
                if (pairColumn)
                    WritePixel(out1 + ptrdiff_t(column + 1) * 4, tables.luma[luma1[column + 1]], red, green, blue,
                               clamp);
            }
        }
    }
    return true;
}
