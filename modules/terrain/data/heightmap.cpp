#include "modules/terrain/data/heightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/services/height_field_user.h"
#include "core/services/module_interface_slots.h"
#include "modules/terrain/data/heightmap_rectangle_lanes.h"
#include "modules/terrain/data/patch_error_scan.h"
#include "modules/terrain/data/terrain_change_flags.h"

namespace {

constexpr float RadiansToDegrees = 57.29577951308232f;

int32_t ClampInt(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

// The half-open span [begin, end) of a rectangle side clipped to 0..limit, in 64 bits so that
// a base near the int32 range cannot wrap.
struct ClippedSpan {
    int32_t begin = 0;
    int32_t end = 0;
    bool Empty() const { return end <= begin; }
};

ClippedSpan Clip(int32_t base, int32_t count, int32_t limit)
{
    int64_t begin = std::max<int64_t>(base, 0);
    int64_t end = std::min<int64_t>(int64_t(base) + std::max<int32_t>(count, 0), limit);
    return {int32_t(begin), int32_t(std::max(begin, end))};
}

uint32_t PhysicsSampleWord(int16_t sample) { return uint32_t(uint16_t(sample)) | (0x80u << 16); }

int16_t QuantiseHeight(float normalised)
{
    float f = normalised * Heightmap::SampleNormaliser + 0.5f;
    if (!(f >= 0.0f))  // NaN stores 0 as well
        return 0;
    if (f >= float(Heightmap::LargestSample))
        return int16_t(Heightmap::LargestSample);
    return int16_t(std::floor(f));
}

void WriteStream(PatchVertexStream stream, uint32_t index, const void* value, size_t bytes)
{
    if (stream.data != nullptr)
        std::memcpy(stream.data + size_t(index) * stream.stride, value, bytes);
}

// A temporary block of 32-bit words: on the stack below 2000 bytes, else from the temporary
// allocator.
class TemporaryWords {
public:
    explicit TemporaryWords(uint64_t count)
    {
        if (count * sizeof(uint32_t) < sizeof(local)) {
            words = local;
            return;
        }
        words = static_cast<uint32_t*>(MemAlloc(size_t(count * sizeof(uint32_t)), 16, LabelTempThread,
                                                AllocOptionAllowFailure));
        heap = words != nullptr;
    }
    ~TemporaryWords()
    {
        if (heap)
            MemFree(words, LabelTempThread);
    }
    TemporaryWords(const TemporaryWords&) = delete;
    TemporaryWords& operator=(const TemporaryWords&) = delete;
    uint32_t* Words() const { return words; }

private:
    uint32_t local[480];
    uint32_t* words = nullptr;
    bool heap = false;
};

}  // namespace

Heightmap::Heightmap(TerrainDataOwner* owner)
    : owner(owner), samples(Label62), patchErrors(Label62), patchBounds(Label62)
{
    users.InitEmptyHead();
}

Heightmap::~Heightmap() { Cleanup(); }

// ---- queries

Vector3f Heightmap::GetSize() const
{
    return {float(width - 1) * scale.x, scale.y, float(height - 1) * scale.z};
}

float Heightmap::GetHeight(int32_t x, int32_t z) const
{
    if (width <= 0 || height <= 0 || samples.Size() != uint64_t(width) * uint64_t(height))
        return 0.0f;
    return float(SampleAt(ClampInt(x, 0, width - 1), ClampInt(z, 0, height - 1))) * scale.y / SampleNormaliser;
}

namespace {

// Splits u (or v) over a side of count samples into the cell index and the fraction inside it;
// a value outside the map, or not finite, is held on its edge so that no conversion overflows.
void CellOf(float t, int32_t count, int32_t& index, float& fraction)
{
    float f = t * float(count - 1);
    if (!(f >= 0.0f))
        f = 0.0f;
    if (f > float(count - 1))
        f = float(count - 1);
    index = int32_t(f);
    fraction = f - float(index);
}

}  // namespace

void Heightmap::GetCell(float u, float v, int32_t& ix, int32_t& iz, float& tx, float& tz) const
{
    CellOf(u, width, ix, tx);
    CellOf(v, height, iz, tz);
}

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    // An empty or unfilled map reads 0 everywhere, as GetHeight does.
    if (width <= 0 || height <= 0 || samples.Size() != uint64_t(width) * uint64_t(height))
        return 0.0f;
    int32_t ix = 0, iz = 0;
    float tx = 0.0f, tz = 0.0f;
    GetCell(u, v, ix, iz, tx, tz);
    // The cell's far corner is held to the map; its near one lies inside already.
    const int32_t ix1 = std::min(ix + 1, width - 1);
    const int32_t iz1 = std::min(iz + 1, height - 1);
    auto at = [&](int32_t x, int32_t z) { return float(SampleAt(x, z)) * scale.y / SampleNormaliser; };
    float h00 = at(ix, iz);
    float h10 = at(ix1, iz);
    float h01 = at(ix, iz1);
    float h11 = at(ix1, iz1);
    if (tx > tz)
        return h00 + (h10 - h00) * tx + (h11 - h10) * tz;
    return h00 + (h01 - h00) * tz + (h11 - h01) * tx;
}

Vector3f Heightmap::ComputeSampleNormal(int32_t x, int32_t z, int32_t width, int32_t height, const int16_t* samples,
                                        const Vector3f& sampleScale)
{
    if (width <= 0 || height <= 0 || samples == nullptr)
        return {0.0f, 1.0f, 0.0f};
    auto h = [&](int32_t sx, int32_t sz) {
        sx = ClampInt(sx, 0, width - 1);
        sz = ClampInt(sz, 0, height - 1);
        return float(samples[int64_t(sx) * height + sz]) * sampleScale.y;
    };
    x = ClampInt(x, 0, width - 1);
    z = ClampInt(z, 0, height - 1);
    float gx = (h(x + 1, z - 1) + 2.0f * h(x + 1, z) + h(x + 1, z + 1)) -
               (h(x - 1, z - 1) + 2.0f * h(x - 1, z) + h(x - 1, z + 1));
    float gz = (h(x - 1, z + 1) + 2.0f * h(x, z + 1) + h(x + 1, z + 1)) -
               (h(x - 1, z - 1) + 2.0f * h(x, z - 1) + h(x + 1, z - 1));
    Vector3f n(-gx / sampleScale.x, NormalVerticalTerm, -gz / sampleScale.z);
    float length = Magnitude(n);
    return length > 0.0f ? n / length : Vector3f();
}

Vector3f Heightmap::GetSampleNormal(int32_t x, int32_t z) const
{
    return ComputeSampleNormal(x, z, width, height, samples.Data(), Vector3f(scale.x, scale.y / SampleNormaliser, scale.z));
}

Vector3f Heightmap::BlendSampleNormals(const Vector3f& q00, const Vector3f& q10, const Vector3f& q01,
                                       const Vector3f& q11, float tx, float tz)
{
    Vector3f n = (q00 * (1.0f - tx) + q10 * tx) * (1.0f - tz) + (q01 * (1.0f - tx) + q11 * tx) * tz;
    float length = Magnitude(n);
    return length > 0.0f ? n / length : Vector3f();
}

Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    if (!HasSampleNormals())
        return {0.0f, 1.0f, 0.0f};
    int32_t ix = 0, iz = 0;
    float tx = 0.0f, tz = 0.0f;
    GetCell(u, v, ix, iz, tx, tz);
    return BlendSampleNormals(GetSampleNormal(ix, iz), GetSampleNormal(ix + 1, iz), GetSampleNormal(ix, iz + 1),
                              GetSampleNormal(ix + 1, iz + 1), tx, tz);
}

float Heightmap::GetSteepness(float u, float v) const
{
    float y = GetInterpolatedNormal(u, v).y;
    return std::acos(std::clamp(y, -1.0f, 1.0f)) * RadiansToDegrees;
}

void Heightmap::GetHeights(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, float* out) const
{
    if (out == nullptr || samples.Size() != uint64_t(width) * uint64_t(height))
        return;
    // Clipped to the map: clamping only the linear index would read before the samples for a
    // negative base and wrap a z overflow into the next column.
    ClippedSpan xs = Clip(xBase, xCount, width);
    ClippedSpan zs = Clip(zBase, zCount, height);
    if (xs.Empty() || zs.Empty())
        return;
    HeightmapLanes::ReadHeightRows(samples.Data() + int64_t(xs.begin) * height + zs.begin, height,
                                   xs.end - xs.begin, zs.end - zs.begin,
                                   out + (int64_t(zs.begin) - zBase) * xCount + (int64_t(xs.begin) - xBase), xCount);
}

int32_t Heightmap::PatchCountForLevels(int32_t levelCount)
{
    if (levelCount < 0)
        return 0;
    return int32_t(((int64_t(1) << (2 * (levelCount + 1))) - 1) / 3);
}

int32_t Heightmap::PatchIndex(int32_t px, int32_t pz, int32_t level) const
{
    int32_t index = 0;
    for (int32_t l = 0; l < level; ++l) {
        int32_t n = PatchesPerSide(levels, l);
        index += n * n;
    }
    return index + pz * PatchesPerSide(levels, level) + px;
}

float Heightmap::GetPatchError(int32_t px, int32_t pz, int32_t level) const
{
    if (level < 0 || level > levels)
        return 0.0f;
    uint32_t index = uint32_t(PatchIndex(px, pz, level));
    return index < patchErrors.Size() ? patchErrors[index] * scale.y : 0.0f;
}

AABB Heightmap::GetPatchBounds(int32_t px, int32_t pz, int32_t level) const
{
    level = ClampInt(level, 0, std::max(levels, 0));
    uint32_t index = uint32_t(PatchIndex(px, pz, level));
    float lowest = 0.0f, highest = 0.0f;
    if (2 * uint64_t(index) + 1 < patchBounds.Size()) {
        lowest = patchBounds[2 * index];
        highest = patchBounds[2 * index + 1];
    }
    float span = float(16 << level);
    Vector3f minimum(span * float(px) * scale.x, lowest * scale.y, span * float(pz) * scale.z);
    Vector3f maximum(span * float(px + 1) * scale.x, highest * scale.y, span * float(pz + 1) * scale.z);
    AABB box((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
    if (box.extents.y < MinimumBoxHalfHeight)
        box.extents.y = MinimumBoxHalfHeight;
    return box;
}

namespace {

int32_t LevelsForRequest(int32_t requested)
{
    int32_t q = requested > 0 ? requested / 17 : 0;
    int32_t levels = 0;
    while (levels < Heightmap::MaxLevels && (int32_t(1) << levels) < q)
        ++levels;
    return std::max(levels, 1);
}

int32_t ResolutionForLevels(int32_t levels) { return 16 * (int32_t(1) << levels) + 1; }

}  // namespace

// Requests past the largest map (8193 samples) get the largest map.
int32_t Heightmap::ResolutionForRequest(int32_t requested) { return ResolutionForLevels(LevelsForRequest(requested)); }

// ---- changes

void Heightmap::SetHeights(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, const float* values,
                           bool delayLod)
{
    if (values == nullptr || samples.Size() != uint64_t(width) * uint64_t(height))
        return;
    ClippedSpan xs = Clip(xBase, xCount, width);
    ClippedSpan zs = Clip(zBase, zCount, height);
    if (xs.Empty() || zs.Empty())
        return;
    int32_t rows = xs.end - xs.begin;
    int32_t columns = zs.end - zs.begin;
    bool modifyShape = physicsShape != 0 && GetPhysics3DInterface() != nullptr;
    TemporaryWords block(modifyShape ? uint64_t(rows) * uint64_t(columns) : 0);
    uint32_t* physicsWords = modifyShape ? block.Words() : nullptr;
    for (int32_t x = xs.begin; x < xs.end; ++x) {
        for (int32_t z = zs.begin; z < zs.end; ++z) {
            int16_t sample = QuantiseHeight(values[int64_t(z - zBase) * xCount + (x - xBase)]);
            samples[uint32_t(int64_t(x) * height + z)] = sample;
            if (physicsWords != nullptr)
                physicsWords[int64_t(x - xs.begin) * columns + (z - zs.begin)] = PhysicsSampleWord(sample);
        }
    }
    if (physicsWords != nullptr) {
        PhysicsHeightFieldDesc desc;
        desc.rows = uint32_t(rows);
        desc.columns = uint32_t(columns);
        desc.samples = physicsWords;
        desc.thickness = -thickness;
        desc.convexEdgeThreshold = ConvexEdgeThreshold;
        GetPhysics3DInterface()->ModifyHeightFieldSamples(physicsShape, uint32_t(zs.begin), uint32_t(xs.begin), desc);
        NotifyUsers();
    }
    RecomputePatches(xs.begin, zs.begin, rows, columns, delayLod);
    NotifyOwner(delayLod ? TerrainChangeFlags::DelayedHeightsChanged : TerrainChangeFlags::HeightsChanged);
}

bool Heightmap::AllocatePatchArrays()
{
    uint32_t count = uint32_t(GetPatchCount());
    patchErrors.ClearAndFree();
    patchBounds.ClearAndFree();
    return patchErrors.ResizeZeroFilled(count, Label62) && patchBounds.ResizeZeroFilled(2 * count, Label62);
}

void Heightmap::SetResolution(int32_t requested)
{
    levels = LevelsForRequest(requested);
    width = height = ResolutionForLevels(levels);
    samples.ClearAndFree();
    if (!samples.ResizeZeroFilled(uint32_t(int64_t(width) * height), Label62)) {
        width = height = 0;
        levels = 0;
    }
    AllocatePatchArrays();
    RecreatePhysicsShape();
    NotifyUsers();
    NotifyOwner(TerrainChangeFlags::HeightsChanged);
}

void Heightmap::SetSize(const Vector3f& size)
{
    // A map of one sample per side has no spacing to derive; its x and z scale stay.
    if (width > 1)
        scale.x = size.x / float(width - 1);
    scale.y = size.y;
    if (height > 1)
        scale.z = size.z / float(height - 1);
    RecreatePhysicsShape();
    NotifyUsers();
    NotifyOwner(TerrainChangeFlags::HeightsChanged);
}

void Heightmap::SetThickness(float value)
{
    if (value == thickness)
        return;
    thickness = value;
    RecreatePhysicsShape();
    NotifyUsers();
}

void Heightmap::FillLevelErrors(int32_t level, const PatchBlock& block, float value)
{
    float* levelErrors = patchErrors.Data() + PatchIndex(0, 0, level);
    const int32_t n = PatchesPerSide(levels, level);
    for (int32_t pz = block.pzFirst; pz <= block.pzLast; ++pz)
        std::fill(levelErrors + pz * n + block.pxFirst, levelErrors + pz * n + block.pxLast + 1, value);
}

void Heightmap::ScanBlocks(const PatchBlock* blocks, bool errors)
{
    LevelBlock requests[MaxLevels + 1];
    int32_t requestCount = 0;
    for (int32_t level = 1; errors && level <= levels; ++level) {
        if (!blocks[level].Empty())
            requests[requestCount++] = LevelBlock{level, PatchesPerSide(levels, level), blocks[level],
                                                  patchErrors.Data() + PatchIndex(0, 0, level)};
    }
    if (errors && !blocks[0].Empty())
        FillLevelErrors(0, blocks[0], 0.0f);
    const LevelBlock bounds{0, PatchesPerSide(levels, 0), blocks[0], patchBounds.Data()};
    if (ScanPatches(samples.Data(), height, requests, requestCount, &bounds, SampleNormaliser))
        return;
    // Without the scan's row buffers the errors stay pending, to be computed again, and the
    // bounds are taken patch by patch.
    for (int32_t i = 0; i < requestCount; ++i)
        FillLevelErrors(requests[i].level, requests[i].block, PendingErrorMark);
    for (int32_t pz = blocks[0].pzFirst; pz <= blocks[0].pzLast; ++pz)
        for (int32_t px = blocks[0].pxFirst; px <= blocks[0].pxLast; ++px)
            ComputePatchBounds(px, pz, 0);
}

void Heightmap::ComputePatchBounds(int32_t px, int32_t pz, int32_t level)
{
    uint32_t index = uint32_t(PatchIndex(px, pz, level));
    float lowest = PendingErrorMark;
    float highest = -PendingErrorMark;
    if (level == 0) {
        int32_t low = LargestSample * 4, high = -LargestSample * 4;
        for (int32_t i = 0; i < PatchSamples; ++i) {
            const int16_t* row = samples.Data() + int64_t(16 * px + i) * height + 16 * pz;
            for (int32_t j = 0; j < PatchSamples; ++j) {
                low = std::min<int32_t>(low, row[j]);
                high = std::max<int32_t>(high, row[j]);
            }
        }
        lowest = float(low) / SampleNormaliser;
        highest = float(high) / SampleNormaliser;
    } else {
        for (int32_t child = 0; child < 4; ++child) {
            uint32_t childIndex = uint32_t(PatchIndex(2 * px + (child & 1), 2 * pz + (child >> 1), level - 1));
            lowest = std::min(lowest, patchBounds[2 * childIndex]);
            highest = std::max(highest, patchBounds[2 * childIndex + 1]);
        }
    }
    patchBounds[2 * index] = lowest;
    patchBounds[2 * index + 1] = highest;
}

void Heightmap::RecomputePatches(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, bool delayLod)
{
    uint32_t patchCount = uint32_t(GetPatchCount());
    if (levels < 1 || levels > MaxLevels || samples.Size() != uint64_t(width) * uint64_t(height) ||
        patchErrors.Size() != patchCount || patchBounds.Size() != 2 * patchCount)
        return;
    const int64_t xEnd = int64_t(xBase) + xCount;
    const int64_t zEnd = int64_t(zBase) + zCount;
    PatchBlock blocks[MaxLevels + 1];
    for (int32_t level = 0; level <= levels; ++level) {
        const int64_t span = int64_t(16) << level;
        const int64_t reach = int64_t(17) << level;
        const int32_t n = PatchesPerSide(levels, level);
        // The patches with span p <= end and span p + reach >= base, as index ranges.
        auto first = [&](int64_t base) {
            int64_t numerator = base - reach;
            int64_t p = numerator <= 0 ? 0 : (numerator + span - 1) / span;
            return int32_t(std::min<int64_t>(p, n));
        };
        auto last = [&](int64_t end) { return end < 0 ? -1 : int32_t(std::min<int64_t>(end / span, n - 1)); };
        blocks[level] = PatchBlock{first(xBase), last(xEnd), first(zBase), last(zEnd)};
        if (delayLod && !blocks[level].Empty())
            FillLevelErrors(level, blocks[level], PendingErrorMark);
    }
    ScanBlocks(blocks, !delayLod);
    // The coarser bounds level by level: a level's bounds are built from the level below.
    for (int32_t level = 1; level <= levels; ++level)
        for (int32_t pz = blocks[level].pzFirst; pz <= blocks[level].pzLast; ++pz)
            for (int32_t px = blocks[level].pxFirst; px <= blocks[level].pxLast; ++px)
                ComputePatchBounds(px, pz, level);
}

void Heightmap::ApplyDelayedPatchErrors(DynamicArray<int32_t>& refreshed)
{
    refreshed.Resize(0);
    uint32_t patchCount = uint32_t(GetPatchCount());
    if (patchErrors.Size() != patchCount || patchBounds.Size() != 2 * patchCount)
        return;
    for (int32_t level = 0; level <= levels; ++level) {
        const int32_t n = PatchesPerSide(levels, level);
        for (int32_t pz = 0; pz < n; ++pz) {
            for (int32_t px = 0; px < n; ++px) {
                int32_t index = PatchIndex(px, pz, level);
                if (patchErrors[uint32_t(index)] != PendingErrorMark)
                    continue;
                PatchBlock blocks[MaxLevels + 1];
                blocks[level] = PatchBlock{px, px, pz, pz};
                if (level == 0)
                    patchErrors[uint32_t(index)] = 0.0f;
                else
                    ScanBlocks(blocks, true);
                ComputePatchBounds(px, pz, level);
                refreshed.PushBack(index);
            }
        }
    }
}

void Heightmap::ValidateAfterLoad()
{
    if (levels < 1 || levels > MaxLevels) {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Terrain data '%s': its heightmap has %d levels, outside 1..%d; it is replaced by a flat map",
                      owner != nullptr ? owner->OwnerName() : "", int(levels), int(MaxLevels));
        ReportAt(message, ReportMode::Error, owner != nullptr ? owner->OwnerInstanceId() : 0);
        levels = 1;
        samples.ClearAndFree();
    }
    width = height = ResolutionForLevels(levels);
    uint32_t sampleCount = uint32_t(int64_t(width) * height);
    bool flat = false;
    if (samples.Size() != sampleCount) {
        samples.ClearAndFree();
        if (!samples.ResizeZeroFilled(sampleCount, Label62)) {
            width = height = levels = 0;
            patchErrors.ClearAndFree();
            patchBounds.ClearAndFree();
            return;
        }
        flat = true;
    }
    uint32_t patchCount = uint32_t(GetPatchCount());
    bool recompute = recomputePatchesAfterLoad || flat;
    recomputePatchesAfterLoad = false;
    if (!recompute && patchErrors.Size() == patchCount && patchBounds.Size() == 2 * patchCount)
        return;
    // A map of zeros has every error and bound 0: no scan of its samples is needed.
    if (flat) {
        patchErrors.ClearAndFree();
        patchBounds.ClearAndFree();
    }
    if (!patchErrors.ResizeZeroFilled(patchCount, Label62) || !patchBounds.ResizeZeroFilled(2 * patchCount, Label62))
        return;
    if (!flat)
        RecomputePatches(0, 0, width, height, false);
}

void Heightmap::Cleanup()
{
    while (!users.IsEmptyHead())
        ListNode::Unlink(*users.Next());
    ReleasePhysicsShape();
    samples.ClearAndFree();
    patchErrors.ClearAndFree();
    patchBounds.ClearAndFree();
}

// ---- patch geometry

void Heightmap::FillPatchPositions(PatchVertexStream positions, int32_t px, int32_t pz, int32_t level) const
{
    const int32_t s = 1 << level;
    for (int32_t i = 0; i < PatchSamples; ++i) {
        for (int32_t j = 0; j < PatchSamples; ++j) {
            int32_t gx = 16 * px + i, gz = 16 * pz + j;
            Vector3f position(float(gx * s) * scale.x, GetHeight(gx * s, gz * s), float(gz * s) * scale.z);
            WriteStream(positions, uint32_t(i * PatchSamples + j), &position, sizeof(position));
        }
    }
}

void Heightmap::FillPatchMesh(PatchVertexStream positions, PatchVertexStream normals, PatchVertexStream uvs,
                              int32_t px, int32_t pz, int32_t level, const HeightmapNeighbourhood* renderer) const
{
    const int32_t s = 1 << level;
    const float uScale = width > 1 ? 1.0f / float(width - 1) : 0.0f;
    const float vScale = height > 1 ? 1.0f / float(height - 1) : 0.0f;
    for (int32_t i = 0; i < PatchSamples; ++i) {
        for (int32_t j = 0; j < PatchSamples; ++j) {
            int32_t sx = (16 * px + i) * s, sz = (16 * pz + j) * s;
            uint32_t vertex = uint32_t(i * PatchSamples + j);
            Vector3f position(float(sx) * scale.x, GetHeight(sx, sz), float(sz) * scale.z);
            WriteStream(positions, vertex, &position, sizeof(position));
            if (normals.data != nullptr) {
                Vector3f normal = ComputeNormalAcrossNeighbours(sx, sz, renderer);
                WriteStream(normals, vertex, &normal, sizeof(normal));
            }
            Vector2f uv(float(sx) * uScale, float(sz) * vScale);
            WriteStream(uvs, vertex, &uv, sizeof(uv));
        }
    }
}

float Heightmap::GetHeightAcrossNeighbours(int32_t x, int32_t z, const HeightmapNeighbourhood* renderer) const
{
    const Heightmap* map = this;
    auto step = [&](HeightmapNeighbourhood::Side side) {
        if (renderer == nullptr)
            return false;
        const HeightmapNeighbourhood* neighbour = renderer->Neighbour(side);
        const Heightmap* neighbourMap = neighbour != nullptr ? neighbour->NeighbourHeightmap() : nullptr;
        if (neighbourMap == nullptr)
            return false;
        renderer = neighbour;
        map = neighbourMap;
        return true;
    };
    if (x < 0 && step(HeightmapNeighbourhood::TowardNegativeX))
        x += map->width - 1;
    if (x >= map->width) {
        int32_t oldWidth = map->width;
        if (step(HeightmapNeighbourhood::TowardPositiveX))
            x += 1 - oldWidth;
    }
    if (z < 0 && step(HeightmapNeighbourhood::TowardNegativeZ))
        z += map->height - 1;
    if (z >= map->height) {
        int32_t oldHeight = map->height;
        if (step(HeightmapNeighbourhood::TowardPositiveZ))
            z += 1 - oldHeight;
    }
    return map->GetHeight(x, z);
}

Vector3f Heightmap::ComputeNormalAcrossNeighbours(int32_t x, int32_t z, const HeightmapNeighbourhood* renderer) const
{
    auto h = [&](int32_t sx, int32_t sz) { return GetHeightAcrossNeighbours(sx, sz, renderer); };
    float gx = (h(x + 1, z - 1) + 2.0f * h(x + 1, z) + h(x + 1, z + 1)) -
               (h(x - 1, z - 1) + 2.0f * h(x - 1, z) + h(x - 1, z + 1));
    float gz = (h(x - 1, z + 1) + 2.0f * h(x, z + 1) + h(x + 1, z + 1)) -
               (h(x - 1, z - 1) + 2.0f * h(x, z - 1) + h(x + 1, z - 1));
    Vector3f n(-gx / scale.x, NormalVerticalTerm, -gz / scale.z);
    float length = Magnitude(n);
    return length > 0.0f ? n / length : Vector3f();
}

// ---- physics height field

PhysicsShapeHandle Heightmap::GetPhysicsShape()
{
    if (physicsShape == 0)
        CreatePhysicsShape();
    return physicsShape;
}

void Heightmap::ReleasePhysicsShape()
{
    if (physicsShape == 0)
        return;
    if (Physics3DModuleInterface* physics = GetPhysics3DInterface())
        physics->ReleaseHeightField(physicsShape);
    physicsShape = 0;
}

void Heightmap::CreatePhysicsShape()
{
    Physics3DModuleInterface* physics = GetPhysics3DInterface();
    if (physics == nullptr)
        return;
    ReleasePhysicsShape();
    PhysicsHeightFieldDesc desc;
    desc.format = PhysicsHeightFieldDesc::FormatHeightMaterialTessellation;
    desc.flags = 0;
    if (!BuildPhysicsSamples(desc))
        return;
    physicsShape = physics->CreateHeightField(desc);
    FreePhysicsSamples(desc);
}

void Heightmap::RecreatePhysicsShape()
{
    if (physicsShape != 0)
        CreatePhysicsShape();
}

void Heightmap::RefreshPhysicsShape()
{
    CreatePhysicsShape();
    NotifyUsers();
}

bool Heightmap::BuildPhysicsSamples(PhysicsHeightFieldDesc& desc) const
{
    uint64_t count = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    if (count == 0 || samples.Size() != count)
        return false;
    uint64_t bytes = count * sizeof(uint32_t);
    auto* words = static_cast<uint32_t*>(MemAlloc(size_t(bytes), 16, LabelTempThread, AllocOptionAllowFailure));
    if (words == nullptr) {
        char message[160];
        std::snprintf(message, sizeof(message), "Terrain heightmap: cannot allocate %llu bytes for the physics height field",
                      static_cast<unsigned long long>(bytes));
        ReportAt(message, ReportMode::Error, owner != nullptr ? owner->OwnerInstanceId() : 0);
        return false;
    }
    for (uint64_t i = 0; i < count; ++i)
        words[i] = PhysicsSampleWord(samples[uint32_t(i)]);
    desc.rows = uint32_t(width);
    desc.columns = uint32_t(height);
    desc.sampleStride = 4;
    desc.samples = words;
    desc.thickness = -thickness;
    desc.convexEdgeThreshold = ConvexEdgeThreshold;
    return true;
}

void Heightmap::FreePhysicsSamples(PhysicsHeightFieldDesc& desc)
{
    MemFree(const_cast<uint32_t*>(desc.samples), LabelTempThread);
    desc.samples = nullptr;
}

void Heightmap::LinkUser(HeightFieldUser& user) { ListNode::Append(users, user.UserNode()); }

uint32_t Heightmap::UserCount() const
{
    uint32_t count = 0;
    for (const ListNode* node = users.Next(); node != &users; node = node->Next())
        ++count;
    return count;
}

void Heightmap::NotifyUsers()
{
    // A user's refresh relinks it into this list: walk a copy, or a relinked user would be
    // visited again and again.
    DynamicArray<HeightFieldUser*> current(LabelTempThread);
    for (ListNode* node = users.Next(); node != &users; node = node->Next())
        current.PushBack(static_cast<HeightFieldUserNode*>(node)->user);
    for (HeightFieldUser* user : current)
        user->RefreshShape(false);
}

void Heightmap::NotifyOwner(uint32_t mask)
{
    if (owner != nullptr)
        owner->NotifyUsers(mask);
}
