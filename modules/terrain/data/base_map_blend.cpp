/*
 * Computes base-map texels on the CPU by stepping through each layer's pixels and the layer
 * weights in 16.16 fixed point and summing the weighted colours. A sampler needs its pixels, width
 * and height first; PlaceLayerSampler then derives periods, steps and starts from them, and
 * BlendBaseMap walks them row by row. The blend leaves each sampler's z moved on, so a sampler has
 * to be placed again before another blend. Colours are added either as packed integers, four
 * channels in one word, or as squared floats. The specular blend shares the integer path but takes
 * one constant colour per layer and needs no samplers.
 */
#include "modules/terrain/data/base_map_blend.h"

#include <algorithm>
#include <cmath>

namespace {

// One whole texel in 16.16: the upper 16 bits of a position are the texel index, the lower 16 the
// fraction.
constexpr double FixedOne = 65536.0;

// A 16.16 value reduced into 0..period, from a double that may be negative, huge or NaN.
uint32_t WrapFixed(double value, uint32_t period)
{
    if (!std::isfinite(value))
        return 0;
    // fmod keeps the sign of its input, so a negative remainder is lifted by one period: -1000
    // with a period of 65536 becomes 64536. Truncating first makes the remainder a whole number.
    double wrapped = std::fmod(std::trunc(value), double(period));
    if (wrapped < 0.0)
        wrapped += double(period);
    return std::min<uint32_t>(uint32_t(wrapped), period - 1);
}

// How many times the tile fits along the terrain, for example 1000 / 10 = 100. A zero tile gives
// infinity or NaN, which comes back as 0 together with negative results, so callers need to test
// only for 0.
double Repeats(float size, float tile)
{
    double repeats = double(size) / double(tile);
    return std::isfinite(repeats) && repeats > 0.0 ? repeats : 0.0;
}

// The four channels of a pixel spread into 16-bit lanes of a 64-bit word: r, g, b, a from the
// lowest lane up, so that one multiplication by a weight (at most 255 x 255 a lane) blends all
// four without carries between lanes.
inline uint64_t SpreadChannels(ColorRGBA32 pixel)
{
    return uint64_t(pixel.r) | uint64_t(pixel.g) << 16 | uint64_t(pixel.b) << 32 | uint64_t(pixel.a) << 48;
}

// Keeps the low byte of each 16-bit lane.
constexpr uint64_t LaneBytes = 0x00FF00FF00FF00FFull;

// Adds a blended contribution (each lane at most 255) and saturates every lane at 255: a lane
// stays below 512, so bit 8 tells which lanes went past.
inline uint64_t AddSaturated(uint64_t sum, uint64_t contribution)
{
    // Example for one lane: 200 + 100 = 300 (0x12C) has bit 8 set, so its low byte is filled with
    // ones and the mask leaves 255. A sum of 180 has the bit clear and passes unchanged.
    sum += contribution;
    const uint64_t over = (sum >> 8) & 0x0001000100010001ull;
    return (sum | over * 0xFF) & LaneBytes;
}

// The shift divides by 256, not 255: a channel of 200 at weight 128 gives 100, and 255 at weight
// 255 gives 254. It also moves the low bits of each lane into the lane beneath, which the mask
// removes.
inline uint64_t Contribution(uint64_t spread, uint32_t weight) { return ((spread * weight) >> 8) & LaneBytes; }

inline ColorRGBA32 GatherChannels(uint64_t lanes)
{
    return ColorRGBA32(uint8_t(lanes), uint8_t(lanes >> 16), uint8_t(lanes >> 32), uint8_t(lanes >> 48));
}

// Undoes the squaring of the linear blend and truncates: a sum of 0.25 gives 0.5 x 255 = 127.5,
// stored as 127. Weights adding up to more than 1 can push the sum past 1, hence the cap.
inline uint8_t LinearChannel(float sum)
{
    const float value = std::sqrt(sum) * 255.0f;
    return value >= 255.0f ? uint8_t(255) : uint8_t(value);
}

}  // namespace

void LayerSampler::MakeWhite()
{
    pixels.Resize(0);
    pixels.PushBack(ColorRGBA32(255, 255, 255, 255));
    // The float pixels are left empty, so they have to be filled from pixels before a linear blend
    // reads this sampler.
    linearPixels.Resize(0);
    width = height = 1;
    xStep = zStep = xStart = z = 0;
    // 65536 is the period of a one-texel side; with zero steps and starts each lookup lands on
    // texel 0.
    xPeriod = zPeriod = 65536;
}

uint8_t UnitToByte(float value)
{
    // The negated test also catches NaN, for which every ordered comparison is false.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

int32_t ChooseLayerMip(const LayerTiling& tiling, int32_t textureWidth, int32_t textureHeight, int32_t mipCount,
                       int32_t baseMapResolution)
{
    const double rx = Repeats(tiling.terrainWidth, tiling.tileWidth);
    const double rz = Repeats(tiling.terrainLength, tiling.tileLength);
    if (rx <= 0.0 || rz <= 0.0 || mipCount <= 1)
        return 0;
    const double resolution = double(baseMapResolution);
    // Base-map texels covered by one tile. With 100 repeats over 1024 texels this is 10.24, cut to
    // 10. The resolution must be at least 1, or the bounds of the clamp cross.
    const int64_t tx = int64_t(std::clamp(resolution / rx, 1.0, resolution));
    const int64_t tz = int64_t(std::clamp(resolution / rz, 1.0, resolution));
    const int64_t ratio = int64_t(textureWidth) * textureHeight / std::max<int64_t>(tx * tz, 1);
    if (ratio < 1)
        return 0;
    // Each mip level quarters the texel count, hence half the log2. A 512 x 512 texture over 10 x
    // 10 base-map texels has a ratio of 2621, log2 about 11.36, so mip 5.
    const int32_t mip = int32_t(std::log2(double(ratio)) / 2.0);
    return std::clamp(mip, 0, mipCount - 1);
}

void PlaceLayerSampler(LayerSampler& sampler, const LayerTiling& tiling, int32_t baseMapResolution)
{
    const double rx = Repeats(tiling.terrainWidth, tiling.tileWidth);
    const double rz = Repeats(tiling.terrainLength, tiling.tileLength);
    const double w = double(sampler.width);
    const double h = double(sampler.height);
    const double resolution = double(std::max(baseMapResolution, 1));
    // A position plus a step can come close to twice the period before the wrap, so sides of up to
    // 32768 texels keep that sum within 32 bits.
    sampler.xPeriod = uint32_t(sampler.width) * 65536u;
    sampler.zPeriod = uint32_t(sampler.height) * 65536u;
    // Texels advanced per base-map texel: 256 wide, 4 repeats, resolution 512 gives 2 texels, or
    // 131072. The step is reduced below the period because the blend subtracts the period only
    // once per advance.
    sampler.xStep = WrapFixed(w * rx / resolution * FixedOne, sampler.xPeriod);
    sampler.zStep = WrapFixed(h * rz / resolution * FixedOne, sampler.zPeriod);
    // The x start adds the tile offset and the z start subtracts it.
    const double offsetX = double(tiling.offsetX) / double(tiling.terrainWidth) * rx * w * FixedOne;
    const double offsetZ = double(tiling.offsetZ) / double(tiling.terrainLength) * rz * h * FixedOne;
    sampler.xStart = WrapFixed(std::isfinite(offsetX) ? offsetX : 0.0, sampler.xPeriod);
    // Half a step moves the sample to the middle of the base-map row. The x half step is not in
    // xStart; BlendBaseMap adds it at the start of each row.
    const double zStart = double(sampler.zStep / 2) - (std::isfinite(offsetZ) ? std::trunc(offsetZ) : 0.0);
    sampler.z = WrapFixed(zStart, sampler.zPeriod);
}

void BlendBaseMap(LayerSampler* samplers, int32_t layerCount, const uint8_t* weights, int32_t alphamapResolution,
                  int32_t resolution, bool linear, ColorRGBA32* out)
{
    const size_t texelCount = size_t(resolution) * size_t(resolution);
    if (layerCount <= 0) {
        std::fill(out, out + texelCount, ColorRGBA32(255, 255, 255, 255));
        return;
    }
    // Weights are picked by nearest position, not interpolated: an alphamap of 512 under a base
    // map of 1024 steps by 32768, so each weight serves two texels. Rounding the step down keeps
    // the last index inside the alphamap.
    const uint32_t weightStep = uint32_t((int64_t(alphamapResolution) << 16) / resolution);
    // Each layer's x position along the current row.
    DynamicArray<uint32_t> xs(LabelTempThread);
    DynamicArray<uint64_t> spreadRow(LabelTempThread);
    // If the positions cannot be allocated, out is left unwritten.
    if (!xs.Resize(uint32_t(layerCount)))
        return;
    uint32_t rowPosition = 0;
    for (int32_t row = 0; row < resolution; ++row) {
        for (int32_t l = 0; l < layerCount; ++l) {
            LayerSampler& sampler = samplers[l];
            uint32_t x = sampler.xStep / 2 + sampler.xStart;
            xs[uint32_t(l)] = x >= sampler.xPeriod ? x - sampler.xPeriod : x;
        }
        const uint8_t* weightRow = weights + size_t(rowPosition >> 16) * size_t(alphamapResolution) * size_t(layerCount);
        ColorRGBA32* outRow = out + size_t(row) * size_t(resolution);
        uint32_t columnPosition = 0;
        for (int32_t column = 0; column < resolution; ++column, columnPosition += weightStep) {
            const uint8_t* texelWeights = weightRow + size_t(columnPosition >> 16) * size_t(layerCount);
            if (!linear) {
                uint64_t sum = 0;
                for (int32_t l = 0; l < layerCount; ++l) {
                    LayerSampler& sampler = samplers[l];
                    uint32_t& x = xs[uint32_t(l)];
                    const ColorRGBA32 pixel = sampler.pixels[(sampler.z >> 16) * uint32_t(sampler.width) + (x >> 16)];
                    sum = AddSaturated(sum, Contribution(SpreadChannels(pixel), texelWeights[l]));
                    x += sampler.xStep;
                    if (x >= sampler.xPeriod)
                        x -= sampler.xPeriod;
                }
                outRow[column] = GatherChannels(sum);
            } else {
                float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int32_t l = 0; l < layerCount; ++l) {
                    LayerSampler& sampler = samplers[l];
                    uint32_t& x = xs[uint32_t(l)];
                    const float* pixel =
                        sampler.linearPixels.Data() + 4 * ((sampler.z >> 16) * uint32_t(sampler.width) + (x >> 16));
                    // Dividing by 255 makes a full weight exactly 1, so a single fully weighted
                    // layer keeps its colour apart from rounding.
                    const float weight = float(texelWeights[l]) / 255.0f;
                    for (int32_t c = 0; c < 4; ++c)
                        sums[c] += weight * pixel[c] * pixel[c];
                    x += sampler.xStep;
                    if (x >= sampler.xPeriod)
                        x -= sampler.xPeriod;
                }
                outRow[column] =
                    ColorRGBA32(LinearChannel(sums[0]), LinearChannel(sums[1]), LinearChannel(sums[2]), LinearChannel(sums[3]));
            }
        }
        for (int32_t l = 0; l < layerCount; ++l) {
            LayerSampler& sampler = samplers[l];
            // z moves once per row, after all columns have read it; the single subtraction is
            // enough because position and step are both below the period.
            sampler.z += sampler.zStep;
            if (sampler.z >= sampler.zPeriod)
                sampler.z -= sampler.zPeriod;
        }
        rowPosition += weightStep;
    }
}

void BlendSpecularBaseMap(const ColorRGBA32* layerColours, int32_t layerCount, const uint8_t* weights,
                          int32_t alphamapResolution, int32_t resolution, ColorRGBA32* out)
{
    const uint32_t weightStep = uint32_t((int64_t(alphamapResolution) << 16) / resolution);
    uint32_t rowPosition = 0;
    for (int32_t row = 0; row < resolution; ++row, rowPosition += weightStep) {
        const uint8_t* weightRow = weights + size_t(rowPosition >> 16) * size_t(alphamapResolution) * size_t(layerCount);
        uint32_t columnPosition = 0;
        for (int32_t column = 0; column < resolution; ++column, columnPosition += weightStep) {
            const uint8_t* texelWeights = weightRow + size_t(columnPosition >> 16) * size_t(layerCount);
            // Starting from zero means that no layers give transparent black here, where
            // BlendBaseMap gives opaque white.
            uint64_t sum = 0;
            for (int32_t l = 0; l < layerCount; ++l)
                sum = AddSaturated(sum, Contribution(SpreadChannels(layerColours[l]), texelWeights[l]));
            out[size_t(row) * size_t(resolution) + size_t(column)] = GatherChannels(sum);
        }
    }
}
