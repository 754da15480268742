#include "modules/terrain/drawing/detail_patch_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <optional>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "graphics/graphics_caps.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "math/aabb.h"
#include "math/matrix3x3.h"
#include "math/perlin_noise.h"
#include "math/sin_cos_lanes.h"
#include "math/random.h"
#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/data/sample_normal_cache.h"
#include "objects/load_mode.h"

namespace {

// The 8 x 8 ordered-dither (Bayer) matrix; a threshold is its entry / 63.
constexpr uint8_t BayerMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
constexpr float BayerScale = 1.0f / 63.0f;

// One layer of a patch as the generator reads it: its prototype, the prototype's instance mesh
// and the layer's block of densities.
struct LayerSource {
    const DetailPrototype* prototype = nullptr;
    const DetailPrototypeMesh* mesh = nullptr;
    const uint8_t* densities = nullptr;
    uint32_t vertices = 0;
    uint32_t indices = 0;
};

// False for a layer that draws nothing in this mode: an index past the prototypes, another
// mode, a prototype without an instance mesh (or one whose arrays disagree), or a densities
// block the patch does not hold.
bool GetLayerSource(const DetailDatabase& database, const DetailPatch& patch, uint32_t layer, DetailRenderMode mode,
                    LayerSource& out)
{
    const uint32_t prototypeIndex = patch.layers[layer];
    if (prototypeIndex >= database.Prototypes().size() || prototypeIndex >= database.PrototypeMeshes().size())
        return false;
    const DetailPrototype& prototype = database.Prototypes()[prototypeIndex];
    const DetailPrototypeMesh& mesh = database.PrototypeMeshes()[prototypeIndex];
    const size_t vertexCount = mesh.vertices.size();
    if (prototype.renderMode != int32_t(mode) || vertexCount == 0 || mesh.uvs.size() != vertexCount ||
        mesh.colors.size() != vertexCount)
        return false;
    const size_t cells = size_t(database.PatchResolution()) * size_t(database.PatchResolution());
    if ((size_t(layer) + 1) * cells > patch.densities.Size())
        return false;
    out.prototype = &prototype;
    out.mesh = &mesh;
    out.densities = patch.densities.Data() + size_t(layer) * cells;
    out.vertices = uint32_t(vertexCount);
    out.indices = uint32_t(mesh.triangles.size());
    return true;
}

bool ValidPatch(const DetailDatabase& database, int32_t px, int32_t pz)
{
    const int32_t count = database.PatchCount();
    return count > 0 && px >= 0 && pz >= 0 && px < count && pz < count && database.PatchResolution() > 0;
}

// Per byte: (source * (tint + 1)) >> 8.
ColorRGBA32 TintColor(ColorRGBA32 in, ColorRGBA32 tint)
{
    auto scale = [](uint8_t value, uint8_t by) { return uint8_t((uint32_t(value) * (uint32_t(by) + 1u)) >> 8); };
    return ColorRGBA32(scale(in.r, tint.r), scale(in.g, tint.g), scale(in.b, tint.b), scale(in.a, tint.a));
}

// What a prototype's triangles name of its vertices, found in one walk of them.
struct VertexIndexing {
    bool every = false;  // every one of its vertices is named
    bool only = true;    // every index names one of its vertices
};

VertexIndexing ExamineIndexing(const DetailPrototypeMesh& mesh)
{
    const size_t count = mesh.vertices.size();
    DynamicArray<uint8_t> named(LabelTempThread);
    const bool marking = named.Resize(uint32_t(count));
    if (marking)
        std::fill(named.begin(), named.end(), uint8_t(0));
    VertexIndexing indexing;
    for (const uint16_t index : mesh.triangles) {
        if (index >= count)
            indexing.only = false;
        else if (marking && index < named.Size())
            named[index] = 1;
    }
    indexing.every = marking && std::find(named.begin(), named.end(), uint8_t(0)) == named.end();
    return indexing;
}

// The mesh channels a build writes, in the mesh's own interleaved block.
struct MeshTargets {
    StridedView positions;
    StridedView normals;
    StridedView colors;
    StridedView uv0;
    StridedView uv1;
    StridedView tangents;
};

inline __m128 LoadVector3(const Vector3f& v) { return _mm_set_ps(0.0f, v.z, v.y, v.x); }

constexpr uint32_t ChunkInstances = 256;

// A chunk of instances in placement order, a lane per instance: their draws, then what the
// lanes work out for them.
struct InstanceChunk {
    alignas(32) float u[ChunkInstances];
    alignas(32) float v[ChunkInstances];
    alignas(32) float halfTurn[ChunkInstances];
    alignas(32) float x[ChunkInstances];
    alignas(32) float y[ChunkInstances];
    alignas(32) float z[ChunkInstances];
    alignas(32) float noiseX[ChunkInstances];
    alignas(32) float noiseZ[ChunkInstances];
    alignas(32) float noise[ChunkInstances];
    alignas(32) float normalX[ChunkInstances];
    alignas(32) float normalY[ChunkInstances];
    alignas(32) float normalZ[ChunkInstances];
    alignas(32) float sine[ChunkInstances];
    alignas(32) float cosine[ChunkInstances];
    // The instance colour as its four bytes in memory order.
    alignas(32) uint32_t color[ChunkInstances];
    // Quads: the half width and the height; meshes: the width and the height.
    alignas(32) float width[ChunkInstances];
    alignas(32) float height[ChunkInstances];
    // Meshes: the rotation's 3 x 3 (Matrix3x3 order), then the placement's first three
    // columns, the rotation's scaled by (width, height, width).
    alignas(32) float rotation[9][ChunkInstances];
    alignas(32) float placement[9][ChunkInstances];
};

// Fills the colours, sizes and placements of instances 0 .. count - 1 from their noise and
// turns, eight at a time where the processor has AVX2.
void PrepareInstances(InstanceChunk& chunk, const DetailPrototype& prototype, bool quads, bool swapped,
                      uint32_t count);


// Instances wait here in their placement order until a chunk of them is full; then the lanes
// work out their heights, noise, normals and turns together, and the writer puts their
// vertices and indices in place one instance after another.
class PatchWriter {
public:
    PatchWriter(const MeshTargets& target, uint16_t* indexOut, const Heightmap& heightmap, const Vector3f& terrainSize,
                DetailRenderMode mode, bool swapped)
        : target(target), indexOut(indexOut), heightmap(heightmap), terrainSize(terrainSize), mode(mode),
          quads(mode == DetailRenderMode::CameraFacingQuad), swapped(swapped)
    {
    }

    // False without memory for the layer's padded copies.
    bool StartLayer(const LayerSource& layer);
    // One instance at (u, v) of the terrain turned by twice halfTurn about the vertical.
    void Add(float u, float v, float halfTurn)
    {
        chunk.u[pending] = u;
        chunk.v[pending] = v;
        chunk.halfTurn[pending] = halfTurn;
        if (++pending == ChunkInstances)
            Flush();
    }
    void Flush();

    uint32_t PlacedVertices() const { return vertices + pending * source.vertices; }
    uint32_t PlacedIndices() const { return indices + pending * source.indices; }

    MinMaxAABB Box() const;

    // Index stores run up to this many past the last index.
    static constexpr uint32_t IndexSlack = 8;

    SampleNormalCache* terrainNormals = nullptr;
    float largestHalfWidth = 0.0f;
    float largestHeight = 0.0f;

private:
    void WriteInstance(uint32_t i);

    const MeshTargets& target;
    uint16_t* indexOut;
    const Heightmap& heightmap;
    const Vector3f terrainSize;
    const DetailRenderMode mode;
    const bool quads;
    const bool swapped;
    LayerSource source;
    bool ownNormals = false;
    // The layer's colours and triangles, padded to whole groups of four and eight.
    DynamicArray<ColorRGBA32> colors{LabelTempThread};
    DynamicArray<uint16_t> triangles{LabelTempThread};
    // The placed vertices' box, grown by MinMaxAABB::Encapsulate's rule.
    __m128 boxMin = LoadVector3(EmptyMinMaxAABB().min);
    __m128 boxMax = LoadVector3(EmptyMinMaxAABB().max);
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t pending = 0;
    InstanceChunk chunk{};
};

bool PatchWriter::StartLayer(const LayerSource& layer)
{
    source = layer;
    ownNormals = source.mesh->normals.size() >= source.vertices;
    if (!colors.Resize((source.vertices + 3) & ~3u) || !triangles.Resize((source.indices + 7) & ~7u))
        return false;
    std::fill(colors.begin(), colors.end(), ColorRGBA32());
    std::copy(source.mesh->colors.begin(), source.mesh->colors.end(), colors.begin());
    std::fill(triangles.begin(), triangles.end(), uint16_t(0));
    std::copy(source.mesh->triangles.begin(), source.mesh->triangles.end(), triangles.begin());
    return true;
}

MinMaxAABB PatchWriter::Box() const
{
    alignas(16) float low[4], high[4];
    _mm_store_ps(low, boxMin);
    _mm_store_ps(high, boxMax);
    return MinMaxAABB(Vector3f(low[0], low[1], low[2]), Vector3f(high[0], high[1], high[2]));
}

void PatchWriter::Flush()
{
    const uint32_t count = pending;
    if (count == 0)
        return;
    const float spread = source.prototype->noiseSpread;
    for (uint32_t i = 0; i < count; ++i) {
        chunk.x[i] = chunk.u[i] * terrainSize.x;
        chunk.z[i] = chunk.v[i] * terrainSize.z;
    }
    heightmap.GetInterpolatedHeights(chunk.u, chunk.v, chunk.y, count);
    for (uint32_t i = 0; i < count; ++i) {
        chunk.noiseX[i] = chunk.x[i] * spread;
        chunk.noiseZ[i] = chunk.z[i] * spread;
    }
    PerlinNoise::Noise2Lanes(chunk.noiseX, chunk.noiseZ, chunk.noise, count);
    if (mode != DetailRenderMode::MeshOwnNormals)
        terrainNormals->GetInterpolatedNormals(chunk.u, chunk.v, chunk.normalX, chunk.normalY, chunk.normalZ, count);
    if (!quads)
        SinCosLanes::SinCos(chunk.halfTurn, chunk.sine, chunk.cosine, count);
    PrepareInstances(chunk, *source.prototype, quads, swapped, count);
    pending = 0;
    for (uint32_t i = 0; i < count; ++i)
        WriteInstance(i);
}

// ======== Writing one instance ========

// The instance colour, four channels at once: the noise blend of the two colours, each channel
// held to 0..1 (NaN to 0), then trunc(c * 255 + 0.5) as a byte, in the order the device takes
// vertex colours.
inline ColorRGBA32 InstanceColorFour(const DetailPrototype& prototype, float t, bool swapped)
{
    const __m128 high = _mm_loadu_ps(&prototype.noiseHighColor.r);
    const __m128 low = _mm_loadu_ps(&prototype.noiseLowColor.r);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 blended =
        _mm_add_ps(_mm_mul_ps(high, _mm_set1_ps(t)), _mm_mul_ps(low, _mm_set1_ps(1.0f - t)));
    const __m128 atMostOne = _mm_cmple_ps(blended, one);
    const __m128 clampedHigh = _mm_or_ps(_mm_and_ps(atMostOne, blended), _mm_andnot_ps(atMostOne, one));
    const __m128 clamped = _mm_and_ps(_mm_cmpge_ps(blended, _mm_setzero_ps()), clampedHigh);
    __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    if (swapped)
        bytes = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 0, 1, 2));
    bytes = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), bytes);
    const uint32_t packed = uint32_t(_mm_cvtsi128_si32(bytes));
    return ColorRGBA32(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24));
}

// TintColor of four source colours at once: per byte (source * (tint + 1)) >> 8.
inline void TintFour(const ColorRGBA32* source, __m128i tintPlusOne, ColorRGBA32* out)
{
    const __m128i colors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(colors, zero), tintPlusOne), 8);
    const __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(colors, zero), tintPlusOne), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
}

// The colour's bytes (in memory order) plus 1, as eight 16-bit factors: two vertices' worth.
inline __m128i TintFactors(uint32_t color)
{
    const int32_t packed = int32_t(color);
    return _mm_add_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(packed), _mm_setzero_si128()), _mm_set1_epi16(1));
}

// One instance: its colour and sizes, and for meshes SetTRS's columns of (root, rotation,
// (width, height, width)).
void PrepareOne(InstanceChunk& chunk, const DetailPrototype& prototype, bool quads, bool swapped, uint32_t i)
{
    const float t = (chunk.noise[i] + DetailPatchMesh::NoiseOffset) / DetailPatchMesh::NoiseRange;
    const ColorRGBA32 color = InstanceColorFour(prototype, t, swapped);
    chunk.color[i] = uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16 | uint32_t(color.a) << 24;
    if (quads) {
        chunk.width[i] = (prototype.minWidth + (prototype.maxWidth - prototype.minWidth) * t) / 2.0f;
        chunk.height[i] = prototype.minHeight + (prototype.maxHeight - prototype.minHeight) * t;
        return;
    }
    const float width = prototype.minWidth * (1.0f - t) + prototype.maxWidth * t;
    const float height = prototype.minHeight * (1.0f - t) + prototype.maxHeight * t;
    chunk.width[i] = width;
    chunk.height[i] = height;
    const Matrix3x3 m = Matrix3x3::FromQuaternion(Quaternionf(0.0f, chunk.sine[i], 0.0f, chunk.cosine[i]));
    for (int k = 0; k < 9; ++k) {
        chunk.rotation[k][i] = m.data[k];
        chunk.placement[k][i] = m.data[k] * (k / 3 == 1 ? height : width);
    }
}

#define DETAIL_WIDE __attribute__((target("avx2")))

// PrepareOne for instances i .. i + 7, lane by lane the same operations.
DETAIL_WIDE void PrepareEight(InstanceChunk& chunk, const DetailPrototype& prototype, bool quads, bool swapped,
                              uint32_t i)
{
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 t = _mm256_div_ps(_mm256_add_ps(_mm256_load_ps(chunk.noise + i), _mm256_set1_ps(DetailPatchMesh::NoiseOffset)),
                                   _mm256_set1_ps(DetailPatchMesh::NoiseRange));
    const __m256 oneLess = _mm256_sub_ps(one, t);
    const float high[4] = {prototype.noiseHighColor.r, prototype.noiseHighColor.g, prototype.noiseHighColor.b,
                           prototype.noiseHighColor.a};
    const float low[4] = {prototype.noiseLowColor.r, prototype.noiseLowColor.g, prototype.noiseLowColor.b,
                          prototype.noiseLowColor.a};
    __m256i packed = _mm256_setzero_si256();
    for (int channel = 0; channel < 4; ++channel) {
        const __m256 blended = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(high[channel]), t),
                                             _mm256_mul_ps(_mm256_set1_ps(low[channel]), oneLess));
        const __m256 clampedHigh = _mm256_blendv_ps(one, blended, _mm256_cmp_ps(blended, one, _CMP_LE_OQ));
        const __m256 clamped = _mm256_and_ps(_mm256_cmp_ps(blended, zero, _CMP_GE_OQ), clampedHigh);
        const __m256i byte = _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_mul_ps(clamped, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
        // A device that wants BGRA takes red and blue the other way round.
        const int place = swapped && channel != 1 && channel != 3 ? 2 - channel : channel;
        packed = _mm256_or_si256(packed, _mm256_sll_epi32(byte, _mm_cvtsi32_si128(8 * place)));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(chunk.color + i), packed);
    const __m256 minWidth = _mm256_set1_ps(prototype.minWidth), maxWidth = _mm256_set1_ps(prototype.maxWidth);
    const __m256 minHeight = _mm256_set1_ps(prototype.minHeight), maxHeight = _mm256_set1_ps(prototype.maxHeight);
    if (quads) {
        _mm256_store_ps(chunk.width + i, _mm256_div_ps(_mm256_add_ps(minWidth, _mm256_mul_ps(_mm256_sub_ps(maxWidth, minWidth), t)),
                                                       _mm256_set1_ps(2.0f)));
        _mm256_store_ps(chunk.height + i, _mm256_add_ps(minHeight, _mm256_mul_ps(_mm256_sub_ps(maxHeight, minHeight), t)));
        return;
    }
    const __m256 width = _mm256_add_ps(_mm256_mul_ps(minWidth, oneLess), _mm256_mul_ps(maxWidth, t));
    const __m256 height = _mm256_add_ps(_mm256_mul_ps(minHeight, oneLess), _mm256_mul_ps(maxHeight, t));
    _mm256_store_ps(chunk.width + i, width);
    _mm256_store_ps(chunk.height + i, height);
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 x = zero, y = _mm256_load_ps(chunk.sine + i), z = zero, w = _mm256_load_ps(chunk.cosine + i);
    const __m256 x2 = _mm256_mul_ps(x, two), y2 = _mm256_mul_ps(y, two), z2 = _mm256_mul_ps(z, two);
    const __m256 xx = _mm256_mul_ps(x, x2), yy = _mm256_mul_ps(y, y2), zz = _mm256_mul_ps(z, z2);
    const __m256 xy = _mm256_mul_ps(x, y2), xz = _mm256_mul_ps(x, z2), yz = _mm256_mul_ps(y, z2);
    const __m256 wx = _mm256_mul_ps(w, x2), wy = _mm256_mul_ps(w, y2), wz = _mm256_mul_ps(w, z2);
    const __m256 m[9] = {_mm256_sub_ps(one, _mm256_add_ps(yy, zz)), _mm256_add_ps(xy, wz), _mm256_sub_ps(xz, wy),
                         _mm256_sub_ps(xy, wz), _mm256_sub_ps(one, _mm256_add_ps(xx, zz)), _mm256_add_ps(yz, wx),
                         _mm256_add_ps(xz, wy), _mm256_sub_ps(yz, wx), _mm256_sub_ps(one, _mm256_add_ps(xx, yy))};
    for (int k = 0; k < 9; ++k) {
        _mm256_store_ps(chunk.rotation[k] + i, m[k]);
        _mm256_store_ps(chunk.placement[k] + i, _mm256_mul_ps(m[k], k / 3 == 1 ? height : width));
    }
}

void PrepareInstances(InstanceChunk& chunk, const DetailPrototype& prototype, bool quads, bool swapped,
                      uint32_t count)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    uint32_t i = 0;
    // The lanes past count read the chunk's earlier (or zeroed) entries and write only there.
    if (wide)
        for (; i < count; i += 8)
            PrepareEight(chunk, prototype, quads, swapped, i);
    for (; i < count; ++i)
        PrepareOne(chunk, prototype, quads, swapped, i);
}

// c0 x + c1 y + c2 z, summed in that order (Matrix4x4f's point and direction transforms).
inline __m128 Combine(const __m128 (&c)[3], const Vector3f& v)
{
    __m128 sum = _mm_mul_ps(c[0], _mm_set1_ps(v.x));
    sum = _mm_add_ps(sum, _mm_mul_ps(c[1], _mm_set1_ps(v.y)));
    return _mm_add_ps(sum, _mm_mul_ps(c[2], _mm_set1_ps(v.z)));
}

// One channel's cursor over an instance's vertices, held in registers: the stores of the
// colour bytes may alias anything in memory, so nothing the loop reads is left there.
struct ChannelCursor {
    uint8_t* at;
    uint32_t stride;

    ChannelCursor(const StridedView& view, uint32_t first) : at(view.At<uint8_t>(first)), stride(view.stride) {}
    void Next() { at += stride; }
};

// x, y and z of v at p, its fourth lane left out: one 8-byte and one 4-byte store.
inline void StoreVector3(uint8_t* p, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
}

inline void Store8(uint8_t* p, const Vector2f& value) { std::memcpy(p, &value, sizeof(value)); }

void PatchWriter::WriteInstance(uint32_t i)
{
    const DetailPrototypeMesh& prototypeMesh = *source.mesh;
    const uint32_t n = source.vertices;
    const uint32_t first = vertices;
    const Vector3f root(chunk.x[i], chunk.y[i], chunk.z[i]);
    const __m128i tintFactors = TintFactors(chunk.color[i]);
    const Vector2f rootUv(chunk.u[i], chunk.v[i]);
    const Vector2f* prototypeUvs = prototypeMesh.uvs.data();
    const Vector3f* prototypePositions = prototypeMesh.vertices.data();
    const Vector3f* prototypeNormals = prototypeMesh.normals.data();
    const ColorRGBA32* prototypeColors = colors.Data();
    // Worked out in modes that stand on the terrain's normals only.
    const __m128 terrainNormal = mode == DetailRenderMode::MeshOwnNormals
                                     ? _mm_setzero_ps()
                                     : _mm_set_ps(0.0f, chunk.normalZ[i], chunk.normalY[i], chunk.normalX[i]);
    ChannelCursor positionAt(target.positions, first), normalAt(target.normals, first),
        colorAt(target.colors, first), uv0At(target.uv0, first), uv1At(target.uv1, first);
    alignas(16) ColorRGBA32 tinted[4];
    if (quads) {
        const float halfWidth = chunk.width[i];
        const float height = chunk.height[i];
        largestHalfWidth = std::max(largestHalfWidth, halfWidth);
        largestHeight = std::max(largestHeight, height);
        // The corner offsets in the tangents; a vertex past the fourth takes corner k mod 4.
        const __m128 corners[4] = {_mm_set_ps(0.0f, 0.0f, 0.0f, -halfWidth), _mm_set_ps(0.0f, 0.0f, height, -halfWidth),
                                   _mm_set_ps(0.0f, 0.0f, height, halfWidth), _mm_set_ps(0.0f, 0.0f, 0.0f, halfWidth)};
        const __m128 rootVector = LoadVector3(root);
        ChannelCursor tangentAt(target.tangents, first);
        for (uint32_t k = 0; k < n; ++k) {
            if ((k & 3) == 0)
                TintFour(prototypeColors + k, tintFactors, tinted);
            StoreVector3(positionAt.at, rootVector);
            StoreVector3(normalAt.at, terrainNormal);
            std::memcpy(colorAt.at, &tinted[k & 3], sizeof(ColorRGBA32));
            Store8(uv0At.at, prototypeUvs[k]);
            Store8(uv1At.at, rootUv);
            _mm_storeu_ps(reinterpret_cast<float*>(tangentAt.at), corners[k & 3]);
            positionAt.Next();
            normalAt.Next();
            colorAt.Next();
            uv0At.Next();
            uv1At.Next();
            tangentAt.Next();
        }
        // Every vertex of the instance sits on the root.
        boxMin = _mm_min_ps(rootVector, boxMin);
        boxMax = _mm_max_ps(rootVector, boxMax);
    } else {
        auto column = [&](const float (*entries)[ChunkInstances], int first) {
            return _mm_set_ps(0.0f, entries[first + 2][i], entries[first + 1][i], entries[first][i]);
        };
        const __m128 columns[3] = {column(chunk.placement, 0), column(chunk.placement, 3), column(chunk.placement, 6)};
        const __m128 rotation[3] = {column(chunk.rotation, 0), column(chunk.rotation, 3), column(chunk.rotation, 6)};
        const __m128 rootVector = LoadVector3(root);
        const bool rotateNormals = mode == DetailRenderMode::MeshOwnNormals && ownNormals;
        // A prototype without normals of its own stands up like the terrain's flat.
        const __m128 fixedNormal =
            mode == DetailRenderMode::MeshOwnNormals ? _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f) : terrainNormal;
        __m128 low = boxMin, high = boxMax;
        for (uint32_t k = 0; k < n; ++k) {
            if ((k & 3) == 0)
                TintFour(prototypeColors + k, tintFactors, tinted);
            // Vertices are boxed in their order, each minimum taking a point only below it.
            const __m128 position = _mm_add_ps(Combine(columns, prototypePositions[k]), rootVector);
            low = _mm_min_ps(position, low);
            high = _mm_max_ps(position, high);
            StoreVector3(positionAt.at, position);
            StoreVector3(normalAt.at, rotateNormals ? Combine(rotation, prototypeNormals[k]) : fixedNormal);
            std::memcpy(colorAt.at, &tinted[k & 3], sizeof(ColorRGBA32));
            Store8(uv0At.at, prototypeUvs[k]);
            Store8(uv1At.at, rootUv);
            positionAt.Next();
            normalAt.Next();
            colorAt.Next();
            uv0At.Next();
            uv1At.Next();
        }
        boxMin = low;
        boxMax = high;
    }
    // Eight indices at a time from the layer's padded copy; a store past the instance's own
    // lands where the next instance, or the array's slack, takes it.
    const __m128i offset = _mm_set1_epi16(int16_t(uint16_t(first)));
    const uint16_t* corners = triangles.Data();
    uint16_t* out = indexOut + indices;
    const uint32_t indexCount = source.indices;
    for (uint32_t k = 0; k < indexCount; k += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(corners + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_add_epi16(eight, offset));
    }
    vertices = first + n;
    indices += indexCount;
}

void ReportVertexLimit(uint32_t layer, int32_t px, int32_t pz)
{
    char message[200];
    std::snprintf(message, sizeof(message),
                  "Detail patch (%d, %d) asks for more than %u vertices in layer %u: the instances past the limit are "
                  "not drawn",
                  int(px), int(pz), unsigned(DetailPatchMesh::MaxVertices), unsigned(layer));
    ReportAt(message, ReportMode::Warning);
}

}  // namespace

float DetailPatchMesh::DitherThreshold(int32_t c, int32_t r) { return float(BayerMatrix[c & 7][r & 7]) * BayerScale; }

int32_t DetailPatchMesh::CellInstanceCount(int32_t c, int32_t r, int32_t budget, float factor)
{
    const float wanted = std::trunc((DitherThreshold(c, r) - 0.5f) * DitherScale + float(budget) * factor);
    // The sound form of the count: the dither term reaching 1, or a factor above 1, would ask
    // for more than the budget that counting sized the buffers for.
    if (!(wanted > 0.0f))
        return 0;
    return wanted >= float(budget) ? budget : int32_t(wanted);
}

DetailPatchGeometry DetailPatchMesh::CountPatchGeometry(const DetailDatabase& database, int32_t px, int32_t pz,
                                                        DetailRenderMode mode, float densityFactor)
{
    DetailPatchGeometry geometry;
    if (!ValidPatch(database, px, pz))
        return geometry;
    const DetailPatch& patch = database.Patch(px, pz);
    const int32_t resolution = database.PatchResolution();
    for (uint32_t layer = 0; layer < patch.layers.Size(); ++layer) {
        LayerSource source;
        if (!GetLayerSource(database, patch, layer, mode, source))
            continue;
        uint64_t instances = 0;
        for (int32_t r = 0; r < resolution; ++r)
            for (int32_t c = 0; c < resolution; ++c)
                if (const uint8_t density = source.densities[r * resolution + c])
                    instances += uint64_t(CellInstanceCount(c, r, density, densityFactor));
        const uint32_t fit = (MaxVertices - geometry.vertices) / source.vertices;
        if (instances > fit) {
            ReportVertexLimit(layer, px, pz);
            instances = fit;
        }
        geometry.vertices += uint32_t(instances) * source.vertices;
        geometry.indices += uint32_t(instances) * source.indices;
    }
    return geometry;
}

Mesh* DetailPatchMesh::CreatePatchMesh(const DetailDatabase& database, const Heightmap& heightmap, int32_t px,
                                       int32_t pz, const Vector3f& terrainSize, DetailRenderMode mode,
                                       float densityFactor)
{
    const DetailPatchGeometry geometry = CountPatchGeometry(database, px, pz, mode, densityFactor);
    if (geometry.vertices == 0 || geometry.indices == 0)
        return nullptr;
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label50, CreateMode::Normal));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->OnLoaded(LoadMode::MadeByCode);
    mesh->SetHideFlags(NativeObject::EngineMadeHideFlags);
    BuildMesh(*mesh, database, heightmap, px, pz, terrainSize, mode, densityFactor, geometry);
    return mesh;
}

void DetailPatchMesh::BuildMesh(Mesh& mesh, const DetailDatabase& database, const Heightmap& heightmap, int32_t px,
                                int32_t pz, const Vector3f& terrainSize, DetailRenderMode mode, float densityFactor,
                                DetailPatchGeometry capacity)
{
    const bool quads = mode == DetailRenderMode::CameraFacingQuad;
    capacity.vertices = std::min(capacity.vertices, MaxVertices);
    DynamicArray<uint16_t> indexArray(LabelTempThread);
    if (!ValidPatch(database, px, pz) || !indexArray.Resize(capacity.indices + PatchWriter::IndexSlack))
        return;
    // The instances go straight into the mesh's interleaved block, sized to what counting
    // allows; a build that places fewer shrinks it at the end, which keeps the written prefix.
    // Every byte of every placed vertex is written: the block is not zeroed first.
    const uint32_t channels = quads ? QuadChannels : MeshChannels;
    mesh.Clear(true);
    mesh.ResizeVerticesUnwritten(capacity.vertices, channels);
    // The colours are in the device's order already: only the flag follows it.
    mesh.SwizzleColorsForDevice(false);
    const MeshTargets target{mesh.GetPositionView(), mesh.GetNormalView(),    mesh.GetColor32View(),
                             mesh.GetTexCoordView(0), mesh.GetTexCoordView(1), mesh.GetTangentView()};
    if (!target.positions.IsValid() || !target.normals.IsValid() || !target.colors.IsValid() ||
        !target.uv0.IsValid() || !target.uv1.IsValid() || (quads && !target.tangents.IsValid())) {
        mesh.ResizeVertices(0, channels);
        return;
    }
    const DetailPatch& patch = database.Patch(px, pz);
    const int32_t patchCount = database.PatchCount();
    const int32_t resolution = database.PatchResolution();
    PatchWriter writer(target, indexArray.Data(), heightmap, terrainSize, mode,
                       GetGraphicsCaps().needsSwappedVertexColors != 0);
    // Neighbouring instances share the sample normals their terrain normals blend.
    std::optional<SampleNormalCache> terrainNormals;
    if (mode != DetailRenderMode::MeshOwnNormals) {
        const uint32_t instancesAtMost = capacity.vertices;
        terrainNormals.emplace(heightmap, float(px) / float(patchCount), float(px + 1) / float(patchCount),
                               float(pz) / float(patchCount), float(pz + 1) / float(patchCount), instancesAtMost);
        writer.terrainNormals = &*terrainNormals;
    }
    const float cellsAcross = float(patchCount) * float(resolution);
    const float cellSize = 1.0f / cellsAcross;
    bool everyVertexIndexed = true;
    // An instance's indices then name its own vertices only, so the mesh need not check them.
    bool onlyPlacedVerticesIndexed = true;

    for (uint32_t layer = 0; layer < patch.layers.Size(); ++layer) {
        LayerSource source;
        if (!GetLayerSource(database, patch, layer, mode, source))
            continue;
        const VertexIndexing indexing = ExamineIndexing(*source.mesh);
        everyVertexIndexed = everyVertexIndexed && indexing.every;
        onlyPlacedVerticesIndexed = onlyPlacedVerticesIndexed && indexing.only;
        if (!writer.StartLayer(source))
            break;
        const uint32_t n = source.vertices;
        for (int32_t r = 0; r < resolution; ++r) {
            for (int32_t c = 0; c < resolution; ++c) {
                const int32_t density = source.densities[r * resolution + c];
                if (density == 0)
                    continue;
                const uint32_t cell = layer * uint32_t(resolution * resolution) + uint32_t(r * resolution + c);
                RandomState random{};
                // Patch coordinates enter as x * patchCount + z, the other way round from storage.
                Random::InitState(random, (uint32_t(px) * uint32_t(patchCount) + uint32_t(pz)) * ReseedStride + cell);
                const float cu = float(c) / cellsAcross + float(px) / float(patchCount);
                const float cv = float(r) / cellsAcross + float(pz) / float(patchCount);
                const uint32_t placed = writer.PlacedVertices();
                const int32_t budget = std::min(density, int32_t((MaxVertices - placed) / n));
                int32_t count = CellInstanceCount(c, r, budget, densityFactor);
                // Never past what counting sized, whatever the earlier layers left unused.
                count = std::min(count, int32_t((capacity.vertices - placed) / n));
                if (source.indices != 0)
                    count = std::min(count, int32_t((capacity.indices - writer.PlacedIndices()) / source.indices));
                for (int32_t instance = 0; instance < count; ++instance) {
                    const float u = cu + Random::NextFloat(random) * cellSize;
                    const float v = cv + Random::NextFloat(random) * cellSize;
                    const float halfTurn = quads ? 0.0f : Random::NextFloat(random) * FullTurn / 2.0f;
                    writer.Add(u, v, halfTurn);
                }
            }
        }
        writer.Flush();
    }

    const uint32_t vertices = writer.PlacedVertices();
    const uint32_t indices = writer.PlacedIndices();
    if (vertices < capacity.vertices)
        mesh.ResizeVertices(vertices, channels);
    const AABB placed = vertices != 0 ? writer.Box().ToAABB() : AABB{};
    uint16_t* indexOut = indexArray.Data();
    const uint32_t checking = onlyPlacedVerticesIndexed ? Mesh::SetIndicesOptions::IndicesInRange : 0u;
    if (everyVertexIndexed) {
        // The indices name every vertex: the submesh spans the whole mesh, and its bounds are
        // the placed vertices' box, with no second pass over the indices.
        mesh.StoreBounds(placed);
        mesh.SetIndices(indexOut, indices, 0, MeshTopology::Triangles,
                        Mesh::SetIndicesOptions::Indices16 | Mesh::SetIndicesOptions::WholeMeshRange | checking);
    } else {
        mesh.SetIndices(indexOut, indices, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16 | checking);
    }
    mesh.SetDirtyFlags(channels, true);
    AABB bounds = placed;
    if (quads) {
        // Every quad vertex sits on its root; the material spreads it by the corner offsets.
        const float spread = std::max(writer.largestHalfWidth, writer.largestHeight);
        bounds.center.y += writer.largestHeight / 2.0f;
        bounds.extents.x += spread;
        bounds.extents.y += writer.largestHeight / 2.0f;
        bounds.extents.z += spread;
    }
    mesh.SetBounds(bounds);
}

void DetailPatchMesh::TintColors(const ColorRGBA32* source, ColorRGBA32* destination, ColorRGBA32 tint, uint32_t first,
                                 uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        destination[first + i] = TintColor(source[i], tint);
}
