#pragma once
// Heightmap: the height field of one terrain, a square grid of 16-bit samples (x-major: sample
// (x, z) at x * height + z) with a scale, divided into a quadtree of 17 x 17 sample patches over
// levels + 1 levels of detail. It keeps one level-of-detail error and one height range per
// patch for the quadtree renderer, answers height, normal and steepness queries, writes patch
// vertices, and keeps a physics height field in step with its samples for the terrain
// colliders (its users).
//
// Owned by its terrain data asset (TerrainDataOwner), which it tells of its changes. Every
// rectangle it is given is clipped to the map first. Threads: changes on the main thread;
// the queries only read, so job threads may run them while the main thread waits.

#include <cstdint>

#include "core/base/list_node.h"
#include "core/containers/dynamic_array.h"
#include "core/services/physics3d_module_interface.h"
#include "math/aabb.h"
#include "math/vector2.h"
#include "math/vector3.h"

struct PatchBlock;

class HeightFieldUser;
class Heightmap;
class TerrainDataOwner;

// A terrain's patch renderer as the heightmap sees it across terrain edges: its neighbours
// and the heightmap of its terrain data, either null when absent or unresolved.
class HeightmapNeighbourhood {
public:
    enum Side : int32_t { TowardPositiveZ = 0, TowardPositiveX = 1, TowardNegativeZ = 2, TowardNegativeX = 3 };

    virtual const HeightmapNeighbourhood* Neighbour(Side side) const = 0;
    virtual const Heightmap* NeighbourHeightmap() const = 0;

protected:
    ~HeightmapNeighbourhood() = default;
};

// A strided vertex stream the patch writers fill: element k at data + k * stride.
struct PatchVertexStream {
    uint8_t* data = nullptr;
    uint32_t stride = 0;
};

class Heightmap {
public:
    // A normalised height is sample / SampleNormaliser; SetHeights stores 0..SampleNormaliser.
    static constexpr float SampleNormaliser = 32766.0f;
    static constexpr int32_t LargestSample = 32766;
    // The vertical term of the Sobel normal: exact for a tilted plane.
    static constexpr float NormalVerticalTerm = 8.0f;
    static constexpr float DefaultScaleAndThickness = 1.0f;
    static constexpr float ConvexEdgeThreshold = 0.0f;
    // A patch box whose vertical half-extent is below the threshold gets the minimum.
    static constexpr float MinimumBoxHalfHeight = 0.001f;
    // A patch error waiting for ApplyDelayedPatchErrors: above every real error.
    static constexpr float PendingErrorMark = 3.402823466e+38f;
    static constexpr int32_t PatchSamples = 17;
    static constexpr int32_t PatchVertexCount = PatchSamples * PatchSamples;
    // The largest number of levels a loaded heightmap may name (8193 samples per side).
    static constexpr int32_t MaxLevels = 9;

    explicit Heightmap(TerrainDataOwner* owner);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    // ---- queries
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    int32_t GetLevels() const { return levels; }
    float GetThickness() const { return thickness; }
    const Vector3f& GetScale() const { return scale; }
    Vector3f GetSize() const;
    // World height of the sample, x and z clamped into the map (0 on an empty map).
    float GetHeight(int32_t x, int32_t z) const;
    float GetInterpolatedHeight(float u, float v) const;
    // out[i] = GetInterpolatedHeight(u[i], v[i]), the same bits, eight points at a time where
    // the processor has AVX2.
    void GetInterpolatedHeights(const float* u, const float* v, float* out, uint32_t count) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;
    // The sample cell of (u, v), held to the map, and the fractions inside it: what the two
    // interpolations above blend.
    void GetCell(float u, float v, int32_t& ix, int32_t& iz, float& tx, float& tz) const;
    // False on an empty map, where GetInterpolatedNormal answers straight up.
    bool HasSampleNormals() const { return width > 0 && height > 0 && !samples.Empty(); }
    // The normal of sample (x, z), x and z held to the map; needs HasSampleNormals.
    Vector3f GetSampleNormal(int32_t x, int32_t z) const;
    // GetInterpolatedNormal's blend of the four sample normals around a cell, normalised.
    static Vector3f BlendSampleNormals(const Vector3f& q00, const Vector3f& q10, const Vector3f& q01,
                                       const Vector3f& q11, float tx, float tz);
    float GetSteepness(float u, float v) const;
    // out[j * xCount + i] = sample (xBase + i, zBase + j) / N for the part of the rectangle
    // inside the map; entries outside it are left as they were.
    void GetHeights(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, float* out) const;

    static int32_t PatchesPerSide(int32_t levels, int32_t level) { return 1 << (levels - level); }
    // (4^(levels + 1) - 1) / 3.
    static int32_t PatchCountForLevels(int32_t levels);
    int32_t PatchIndex(int32_t px, int32_t pz, int32_t level) const;
    int32_t GetPatchCount() const { return PatchCountForLevels(levels); }
    float GetPatchError(int32_t px, int32_t pz, int32_t level) const;
    AABB GetPatchBounds(int32_t px, int32_t pz, int32_t level) const;

    static int32_t ResolutionForRequest(int32_t requested);
    static Vector3f ComputeSampleNormal(int32_t x, int32_t z, int32_t width, int32_t height, const int16_t* samples,
                                        const Vector3f& sampleScale);

    // ---- changes
    void SetHeights(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, const float* values,
                    bool delayLod);
    void SetResolution(int32_t requested);
    void SetSize(const Vector3f& size);
    void SetThickness(float value);
    void RecomputePatches(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, bool delayLod);
    void ApplyDelayedPatchErrors(DynamicArray<int32_t>& refreshed);
    void ValidateAfterLoad();
    // The read of an older stored form asks ValidateAfterLoad to recompute every patch.
    void RequestPatchRecompute() { recomputePatchesAfterLoad = true; }
    void Cleanup();

    // ---- patch geometry
    void FillPatchPositions(PatchVertexStream positions, int32_t px, int32_t pz, int32_t level) const;
    void FillPatchMesh(PatchVertexStream positions, PatchVertexStream normals, PatchVertexStream uvs, int32_t px,
                       int32_t pz, int32_t level, const HeightmapNeighbourhood* renderer) const;
    float GetHeightAcrossNeighbours(int32_t x, int32_t z, const HeightmapNeighbourhood* renderer) const;
    Vector3f ComputeNormalAcrossNeighbours(int32_t x, int32_t z, const HeightmapNeighbourhood* renderer) const;

    // ---- physics height field
    PhysicsShapeHandle GetPhysicsShape();
    void CreatePhysicsShape();
    void RecreatePhysicsShape();
    void RefreshPhysicsShape();
    // Fills rows, columns, stride, samples, thickness and the threshold; the caller frees
    // desc.samples with FreePhysicsSamples after the physics call.
    bool BuildPhysicsSamples(PhysicsHeightFieldDesc& desc) const;
    static void FreePhysicsSamples(PhysicsHeightFieldDesc& desc);
    void LinkUser(HeightFieldUser& user);
    uint32_t UserCount() const;

    // ---- stored fields, for the asset's transfers
    DynamicArray<int16_t>& Samples() { return samples; }
    const DynamicArray<int16_t>& Samples() const { return samples; }
    DynamicArray<float>& PatchErrors() { return patchErrors; }
    const DynamicArray<float>& PatchErrors() const { return patchErrors; }
    DynamicArray<float>& PatchBoundsArray() { return patchBounds; }
    const DynamicArray<float>& PatchBoundsArray() const { return patchBounds; }
    int32_t& StoredWidth() { return width; }
    int32_t& StoredHeight() { return height; }
    float& StoredThickness() { return thickness; }
    int32_t& StoredLevels() { return levels; }
    Vector3f& StoredScale() { return scale; }

private:
    int32_t SampleAt(int32_t x, int32_t z) const { return samples[uint32_t(int64_t(x) * height + z)]; }
    // One sweep over the samples for the blocks of patches of every level (blocks[level],
    // MaxLevels + 1 of them): their errors when asked, and the level-0 block's bounds. A scan
    // that cannot get its buffers leaves the errors pending.
    void ScanBlocks(const PatchBlock* blocks, bool errors);
    void FillLevelErrors(int32_t level, const PatchBlock& block, float value);
    void ComputePatchBounds(int32_t px, int32_t pz, int32_t level);
    void NotifyUsers();
    void NotifyOwner(uint32_t mask);
    void ReleasePhysicsShape();
    bool AllocatePatchArrays();

    TerrainDataOwner* owner;
    DynamicArray<int16_t> samples;
    DynamicArray<float> patchErrors;
    DynamicArray<float> patchBounds;
    ListNode users;
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 0;
    float thickness = DefaultScaleAndThickness;
    Vector3f scale{DefaultScaleAndThickness, DefaultScaleAndThickness, DefaultScaleAndThickness};
    PhysicsShapeHandle physicsShape = 0;
    bool recomputePatchesAfterLoad = false;
};
