#pragma once
// SampleNormalCache: the heightmap's sample normals over one window of samples, each worked out
// once on first use, for a caller that asks the interpolated normal at many points of one area
// (a detail patch's instances). Answers equal Heightmap::GetInterpolatedNormal bit for bit;
// points whose cell reaches outside the window are worked out directly.
//
// Holds a reference to the heightmap, which must stay unchanged while the cache lives. Main
// thread, or any one thread at a time.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector3.h"

class Heightmap;

class SampleNormalCache {
public:
    // Beyond this many samples the window is not kept: every answer is worked out directly.
    static constexpr uint32_t MaxWindowSamples = 1u << 18;

    // The window covers the cells of every (u, v) with u in [uBegin, uEnd] and v in
    // [vBegin, vEnd]; without memory for it every answer is worked out directly. A caller about
    // to ask at expectedPoints points has the window worked out whole at once (eight samples at
    // a time) when it holds at most WholeWindowPerPoint samples for each of them.
    SampleNormalCache(const Heightmap& heightmap, float uBegin, float uEnd, float vBegin, float vEnd,
                      uint32_t expectedPoints = 0);

    Vector3f GetInterpolatedNormal(float u, float v);
    // (x[i], y[i], z[i]) = GetInterpolatedNormal(u[i], v[i]), the same bits; eight points at a
    // time from a window worked out whole where the processor has AVX2.
    void GetInterpolatedNormals(const float* u, const float* v, float* x, float* y, float* z, uint32_t count);

    static constexpr uint32_t WholeWindowPerPoint = 4;

private:
    Vector3f SampleNormal(int32_t x, int32_t z);
    // Every sample of the window, interior runs eight at a time.
    void ComputeWholeWindow();

    bool whole = false;

    const Heightmap& heightmap;
    int32_t xBegin = 0;
    int32_t zBegin = 0;
    int32_t xCount = 0;
    int32_t zCount = 0;
    DynamicArray<Vector3f> normals;
    DynamicArray<uint8_t> known;
};
