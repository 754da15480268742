#include "modules/terrain/drawing/detail_patch_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "graphics/graphics_caps.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "math/aabb.h"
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

// The instance colour: the noise blend of the two colours, as bytes in the order the device
// takes vertex colours.
ColorRGBA32 InstanceColor(const DetailPrototype& prototype, float t, bool swapped)
{
    const ColorRGBAf blended(prototype.noiseHighColor.r * t + prototype.noiseLowColor.r * (1.0f - t),
                             prototype.noiseHighColor.g * t + prototype.noiseLowColor.g * (1.0f - t),
                             prototype.noiseHighColor.b * t + prototype.noiseLowColor.b * (1.0f - t),
                             prototype.noiseHighColor.a * t + prototype.noiseLowColor.a * (1.0f - t));
    ColorRGBA32 color;
    ColorRGBAfToColor32(blended, &color.r);
    if (swapped)
        std::swap(color.r, color.b);
    return color;
}

// Per byte: (source * (tint + 1)) >> 8.
ColorRGBA32 TintColor(ColorRGBA32 in, ColorRGBA32 tint)
{
    auto scale = [](uint8_t value, uint8_t by) { return uint8_t((uint32_t(value) * (uint32_t(by) + 1u)) >> 8); };
    return ColorRGBA32(scale(in.r, tint.r), scale(in.g, tint.g), scale(in.b, tint.b), scale(in.a, tint.a));
}

// True when the prototype's triangles name every one of its vertices.
bool IndexesEveryVertex(const DetailPrototypeMesh& mesh)
{
    DynamicArray<uint8_t> named(LabelTempThread);
    if (!named.Resize(uint32_t(mesh.vertices.size())))
        return false;
    std::fill(named.begin(), named.end(), uint8_t(0));
    for (const uint16_t index : mesh.triangles)
        if (index < named.Size())
            named[index] = 1;
    return std::find(named.begin(), named.end(), uint8_t(0)) == named.end();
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

// Instances wait here in their placement order until a chunk of them is full; then the lanes
// work out their heights, noise, normals and turns together, and the writer puts their
// vertices and indices in place one instance after another.
class PatchWriter {
public:
    static constexpr uint32_t ChunkInstances = 256;

    PatchWriter(const MeshTargets& target, uint16_t* indexOut, const Heightmap& heightmap, const Vector3f& terrainSize,
                DetailRenderMode mode, bool swapped)
        : target(target), indexOut(indexOut), heightmap(heightmap), terrainSize(terrainSize), mode(mode),
          quads(mode == DetailRenderMode::CameraFacingQuad), swapped(swapped)
    {
    }

    void StartLayer(const LayerSource& layer)
    {
        source = layer;
        ownNormals = source.mesh->normals.size() >= source.vertices;
    }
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

    SampleNormalCache* terrainNormals = nullptr;
    MinMaxAABB box = EmptyMinMaxAABB();
    float largestHalfWidth = 0.0f;
    float largestHeight = 0.0f;

private:
    struct Chunk {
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
    };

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
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t pending = 0;
    Chunk chunk;
};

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
    pending = 0;
    for (uint32_t i = 0; i < count; ++i)
        WriteInstance(i);
}

void PatchWriter::WriteInstance(uint32_t i)
{
    const DetailPrototype& prototype = *source.prototype;
    const DetailPrototypeMesh& prototypeMesh = *source.mesh;
    const uint32_t n = source.vertices;
    const Vector3f root(chunk.x[i], chunk.y[i], chunk.z[i]);
    const float t = (chunk.noise[i] + DetailPatchMesh::NoiseOffset) / DetailPatchMesh::NoiseRange;
    const ColorRGBA32 tint = InstanceColor(prototype, t, swapped);
    const Vector2f rootUv(chunk.u[i], chunk.v[i]);
    const Vector2f* prototypeUvs = prototypeMesh.uvs.data();
    const ColorRGBA32* prototypeColors = prototypeMesh.colors.data();
    for (uint32_t k = 0; k < n; ++k) {
        *target.uv0.At<Vector2f>(vertices + k) = prototypeUvs[k];
        *target.uv1.At<Vector2f>(vertices + k) = rootUv;
        *target.colors.At<ColorRGBA32>(vertices + k) = TintColor(prototypeColors[k], tint);
    }
    // Worked out in modes that stand on the terrain's normals only.
    const Vector3f terrainNormal = mode == DetailRenderMode::MeshOwnNormals
                                       ? Vector3f()
                                       : Vector3f(chunk.normalX[i], chunk.normalY[i], chunk.normalZ[i]);
    if (quads) {
        const float halfWidth = (prototype.minWidth + (prototype.maxWidth - prototype.minWidth) * t) / 2.0f;
        const float height = prototype.minHeight + (prototype.maxHeight - prototype.minHeight) * t;
        largestHalfWidth = std::max(largestHalfWidth, halfWidth);
        largestHeight = std::max(largestHeight, height);
        const Vector2f corners[4] = {{-halfWidth, 0.0f}, {-halfWidth, height}, {halfWidth, height}, {halfWidth, 0.0f}};
        DetailPatchMesh::WriteCornerOffsets(corners, target.tangents, vertices, n);
        for (uint32_t k = 0; k < n; ++k) {
            *target.positions.At<Vector3f>(vertices + k) = root;
            *target.normals.At<Vector3f>(vertices + k) = terrainNormal;
        }
        // Every vertex of the instance sits on the root.
        box.Encapsulate(root);
    } else {
        const Quaternionf rotation(0.0f, chunk.sine[i], 0.0f, chunk.cosine[i]);
        const float width = prototype.minWidth * (1.0f - t) + prototype.maxWidth * t;
        const float height = prototype.minHeight * (1.0f - t) + prototype.maxHeight * t;
        Matrix4x4f placement;
        placement.SetTRS(root, rotation, Vector3f(width, height, width));
        DetailPatchMesh::TransformPositions(placement, prototypeMesh.vertices.data(), target.positions, vertices, n);
        for (uint32_t k = 0; k < n; ++k)
            box.Encapsulate(*target.positions.At<Vector3f>(vertices + k));
        if (mode == DetailRenderMode::MeshOwnNormals && ownNormals) {
            DetailPatchMesh::RotateNormals(rotation, prototypeMesh.normals.data(), target.normals, vertices, n);
        } else {
            // A prototype without normals of its own stands up like the terrain's flat.
            const Vector3f normal = mode == DetailRenderMode::MeshOwnNormals ? Vector3f(0.0f, 1.0f, 0.0f) : terrainNormal;
            for (uint32_t k = 0; k < n; ++k)
                *target.normals.At<Vector3f>(vertices + k) = normal;
        }
    }
    const uint16_t* triangles = prototypeMesh.triangles.data();
    for (uint32_t k = 0; k < source.indices; ++k)
        indexOut[indices + k] = uint16_t(triangles[k] + vertices);
    vertices += n;
    indices += source.indices;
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
    if (!ValidPatch(database, px, pz) || !indexArray.Resize(capacity.indices))
        return;
    // The instances go straight into the mesh's interleaved block, sized to what counting
    // allows; a build that places fewer shrinks it at the end, which keeps the written prefix.
    const uint32_t channels = quads ? QuadChannels : MeshChannels;
    mesh.Clear(true);
    mesh.ResizeVertices(capacity.vertices, channels);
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

    for (uint32_t layer = 0; layer < patch.layers.Size(); ++layer) {
        LayerSource source;
        if (!GetLayerSource(database, patch, layer, mode, source))
            continue;
        everyVertexIndexed = everyVertexIndexed && IndexesEveryVertex(*source.mesh);
        writer.StartLayer(source);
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
    const AABB placed = vertices != 0 ? writer.box.ToAABB() : AABB{};
    uint16_t* indexOut = indexArray.Data();
    if (everyVertexIndexed) {
        // The indices name every vertex: the submesh spans the whole mesh, and its bounds are
        // the placed vertices' box, with no second pass over the indices.
        mesh.StoreBounds(placed);
        mesh.SetIndices(indexOut, indices, 0, MeshTopology::Triangles,
                        Mesh::SetIndicesOptions::Indices16 | Mesh::SetIndicesOptions::WholeMeshRange);
    } else {
        mesh.SetIndices(indexOut, indices, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16);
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

void DetailPatchMesh::TransformPositions(const Matrix4x4f& matrix, const Vector3f* source, const StridedView& destination,
                                         uint32_t first, uint32_t count)
{
    matrix.TransformPointsStrided(source, sizeof(Vector3f), destination.At<Vector3f>(first), destination.stride, count);
}

void DetailPatchMesh::RotateNormals(const Quaternionf& rotation, const Vector3f* source, const StridedView& destination,
                                    uint32_t first, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        *destination.At<Vector3f>(first + i) = Quaternionf::RotateVector(rotation, source[i]);
}

void DetailPatchMesh::WriteCornerOffsets(const Vector2f (&corners)[4], const StridedView& tangents, uint32_t first,
                                         uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k)
        *tangents.At<Vector4f>(first + k) = Vector4f(corners[k & 3].x, corners[k & 3].y, 0.0f, 0.0f);
}

void DetailPatchMesh::TintColors(const ColorRGBA32* source, ColorRGBA32* destination, ColorRGBA32 tint, uint32_t first,
                                 uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        destination[first + i] = TintColor(source[i], tint);
}
