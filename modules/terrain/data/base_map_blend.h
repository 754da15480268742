#pragma once
// The texel work of a base-map rebuild, kept apart from the textures: one sampler per splat
// layer that walks the layer's pixels in 16.16 fixed point, and the blends of the base map and
// the specular base map from per-texel layer weights. Internal to the splat maps.
//
// Positions wrap by subtraction against the layer's period (width x 65536), which is exact
// for every width; a mask would be exact only for powers of two.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/color.h"

struct LayerSampler {
    DynamicArray<ColorRGBA32> pixels{Label68};
    // The pixels as floats (four a pixel, byte / 255), for the linear blend only.
    DynamicArray<float> linearPixels{Label68};
    int32_t width = 1;
    int32_t height = 1;
    // 16.16 positions: steps per base-map texel and row, the x start of every row, the
    // running z, each below its period.
    uint32_t xStep = 0;
    uint32_t zStep = 0;
    uint32_t xStart = 0;
    uint32_t z = 0;
    uint32_t xPeriod = 65536;
    uint32_t zPeriod = 65536;

    // A single white texel, standing still: a layer whose texture is missing.
    void MakeWhite();
};

// The placement of a layer over the base map.
struct LayerTiling {
    float terrainWidth = 0.0f;   // terrain size along x
    float terrainLength = 0.0f;  // terrain size along z
    float tileWidth = 0.0f;
    float tileLength = 0.0f;
    float offsetX = 0.0f;
    float offsetZ = 0.0f;
};

// The mip level whose texel density matches baseMapResolution: repeats of the tile over the
// terrain, base-map texels per tile (at least one), ratio of texture texels to those, half its
// log2. Degenerate sizes (zero, negative or non-finite) give one texel per tile and mip 0.
int32_t ChooseLayerMip(const LayerTiling& tiling, int32_t textureWidth, int32_t textureHeight, int32_t mipCount,
                       int32_t baseMapResolution);

// The steps and starts of a sampler whose pixels (width x height) are in place.
void PlaceLayerSampler(LayerSampler& sampler, const LayerTiling& tiling, int32_t baseMapResolution);

// The base map's texels (resolution^2, rows of resolution), blended from the samplers with the
// weights (alphamapResolution^2 x layers bytes, texel-major). The integer path sums each
// channel's high byte of colour x weight; the linear path, for sRGB layers in a linear
// project, sqrt(sum of weight x colour^2). Both saturate each channel at 255: the weights are
// not normalised. No samplers give opaque white. The samplers' z positions advance.
void BlendBaseMap(LayerSampler* samplers, int32_t layerCount, const uint8_t* weights, int32_t alphamapResolution,
                  int32_t resolution, bool linear, ColorRGBA32* out);

// The specular base map's texels (resolution^2): the integer blend of one packed colour per
// layer with the weights.
void BlendSpecularBaseMap(const ColorRGBA32* layerColours, int32_t layerCount, const uint8_t* weights,
                          int32_t alphamapResolution, int32_t resolution, ColorRGBA32* out);

// One channel value from 0..1 (clamped; NaN reads as 0) as trunc(v x 255 + 0.5).
uint8_t UnitToByte(float value);
