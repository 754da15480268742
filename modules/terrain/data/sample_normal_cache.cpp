/*
 * Caches sample normals for a window fixed at construction. GetInterpolatedNormal finds a point's
 * cell and blends four corners fetched through SampleNormal, which fills the window lazily, with
 * known marking the finished entries. Whenever the constructor returns early, the window counts
 * stay 0 and SampleNormal asks the heightmap each time.
 */
#include "modules/terrain/data/sample_normal_cache.h"

#include <algorithm>
#include <cstring>

#include "modules/terrain/data/heightmap.h"

SampleNormalCache::SampleNormalCache(const Heightmap& map, float uBegin, float uEnd, float vBegin, float vEnd,
                                     uint32_t expectedPoints)
    : heightmap(map), normals(LabelTempThread), known(LabelTempThread)
{
    if (!heightmap.HasSampleNormals())
        return;
    int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    float tx = 0.0f, tz = 0.0f;
    heightmap.GetCell(uBegin, vBegin, x0, z0, tx, tz);
    heightmap.GetCell(uEnd, vEnd, x1, z1, tx, tz);
    // A cell reads its far corners too, held to the map as the sample normal holds them.
    x1 = std::min(x1 + 1, heightmap.GetWidth() - 1);
    z1 = std::min(z1 + 1, heightmap.GetHeight() - 1);
    if (x1 < x0 || z1 < z0)
        return;
    // Both ends are inclusive, hence the + 1; the 64-bit product cannot overflow before the limit
    // check.
    const uint64_t count = uint64_t(x1 - x0 + 1) * uint64_t(z1 - z0 + 1);
    if (count > MaxWindowSamples)
        return;
    if (!normals.Resize(uint32_t(count)) || !known.Resize(uint32_t(count))) {
        normals.ClearAndFree();
        known.ClearAndFree();
        return;
    }
    std::memset(known.Data(), 0, count);
    xBegin = x0;
    zBegin = z0;
    xCount = x1 - x0 + 1;
    zCount = z1 - z0 + 1;
    static const bool wide = __builtin_cpu_supports("avx2");
    // For 100 expected points, a window of up to 400 samples is computed at once. The default of 0
    // never qualifies, as count is at least 1.
    if (wide && count <= uint64_t(expectedPoints) * WholeWindowPerPoint)
        ComputeWholeWindow();
}

Vector3f SampleNormalCache::SampleNormal(int32_t x, int32_t z)
{
    // Clamping comes before the window test, so ix + 1 past the map's edge reuses the edge sample.
    x = std::clamp(x, 0, heightmap.GetWidth() - 1);
    z = std::clamp(z, 0, heightmap.GetHeight() - 1);
    const int32_t wx = x - xBegin, wz = z - zBegin;
    if (wx < 0 || wz < 0 || wx >= xCount || wz >= zCount)
        return heightmap.GetSampleNormal(x, z);
    // Samples along z are adjacent: with zCount 10, wx 2 and wz 3 give 23. ComputeWholeWindow
    // fills the same layout.
    const uint32_t at = uint32_t(wx) * uint32_t(zCount) + uint32_t(wz);
    if (known[at] == 0) {
        normals[at] = heightmap.GetSampleNormal(x, z);
        known[at] = 1;
    }
    return normals[at];
}

Vector3f SampleNormalCache::GetInterpolatedNormal(float u, float v)
{
    if (!heightmap.HasSampleNormals())
        return heightmap.GetInterpolatedNormal(u, v);
    int32_t ix = 0, iz = 0;
    float tx = 0.0f, tz = 0.0f;
    heightmap.GetCell(u, v, ix, iz, tx, tz);
    const Vector3f q00 = SampleNormal(ix, iz);
    const Vector3f q10 = SampleNormal(ix + 1, iz);
    const Vector3f q01 = SampleNormal(ix, iz + 1);
    const Vector3f q11 = SampleNormal(ix + 1, iz + 1);
    return Heightmap::BlendSampleNormals(q00, q10, q01, q11, tx, tz);
}
