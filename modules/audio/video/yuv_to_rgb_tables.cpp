#include "modules/audio/video/yuv_to_rgb_tables.h"

namespace {

YuvToRgbTables Build()
{
    YuvToRgbTables tables{};
    for (int32_t i = 0; i < 256; ++i) {
        // Arithmetic shifts: the negative entries round towards minus infinity.
        tables.luma[i] = (298 * i - 4768) >> 8;
        tables.redV[i] = (409 * i - 52224) >> 8;
        tables.greenV[i] = (208 * i - 26496) >> 8;
        tables.greenU[i] = (100 * i - 12672) >> 8;
        tables.blueU[i] = (516 * i - 65920) >> 8;
    }
    for (int32_t index = 0; index < YuvToRgbTables::ClampSize; ++index) {
        const int32_t value = index - YuvToRgbTables::ClampZero;
        tables.clampStorage[index] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
    }
    return tables;
}

}  // namespace

const YuvToRgbTables& YuvToRgbTables::Get()
{
    static const YuvToRgbTables tables = Build();
    return tables;
}
