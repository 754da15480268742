/*
 * Fills the conversion tables from the YuvTerms lines and shares one constant copy.
 */
#include "modules/audio/video/yuv_to_rgb_tables.h"

namespace {

YuvToRgbTables Build()
{
    YuvToRgbTables tables{};
    for (int32_t i = 0; i < 256; ++i) {
        // Arithmetic shifts: the negative entries round towards minus infinity.
        tables.luma[i] = YuvTerms::Luma.At(i);
        // Sample 128 gives (52352 - 52224) >> 8 = 0, and 127 gives -281 >> 8 = -2.
        tables.redV[i] = YuvTerms::RedV.At(i);
        tables.greenV[i] = YuvTerms::GreenV.At(i);
        tables.greenU[i] = YuvTerms::GreenU.At(i);
        tables.blueU[i] = YuvTerms::BlueU.At(i);
    }
    for (int32_t index = 0; index < YuvToRgbTables::ClampSize; ++index) {
        // Index 0 stands for -384 and index 1023 for 639; a sum of 300 sits at index 684 and
        // stores 255.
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
