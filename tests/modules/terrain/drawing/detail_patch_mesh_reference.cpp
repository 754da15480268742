// The instance-by-instance build of detail patch meshes, kept as the tests' reference: every
// vertex, index and bound of the generator's mesh must equal what this writes.

#include "tests/modules/terrain/drawing/detail_patch_mesh_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "graphics/graphics_caps.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "math/aabb.h"
#include "math/perlin_noise.h"
#include "math/random.h"
#include "modules/terrain/data/heightmap.h"

using namespace DetailPatchMesh;

namespace {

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

}  // namespace

void DetailPatchMeshReference::BuildMesh(Mesh& mesh, const DetailDatabase& database, const Heightmap& heightmap, int32_t px,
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
    uint16_t* indexOut = indexArray.Data();
    const DetailPatch& patch = database.Patch(px, pz);
    const int32_t patchCount = database.PatchCount();
    const int32_t resolution = database.PatchResolution();
    const float cellsAcross = float(patchCount) * float(resolution);
    const float cellSize = 1.0f / cellsAcross;
    const bool swapped = GetGraphicsCaps().needsSwappedVertexColors != 0;
    uint32_t vertices = 0, indices = 0;
    float largestHalfWidth = 0.0f, largestHeight = 0.0f;
    MinMaxAABB box = EmptyMinMaxAABB();
    bool everyVertexIndexed = true;

    for (uint32_t layer = 0; layer < patch.layers.Size(); ++layer) {
        LayerSource source;
        if (!GetLayerSource(database, patch, layer, mode, source))
            continue;
        const DetailPrototype& prototype = *source.prototype;
        const DetailPrototypeMesh& prototypeMesh = *source.mesh;
        const bool ownNormals = prototypeMesh.normals.size() >= source.vertices;
        everyVertexIndexed = everyVertexIndexed && IndexesEveryVertex(prototypeMesh);
        const uint32_t n = source.vertices;
        const Vector2f* prototypeUvs = prototypeMesh.uvs.data();
        const ColorRGBA32* prototypeColors = prototypeMesh.colors.data();
        const uint16_t* triangles = prototypeMesh.triangles.data();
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
                const int32_t budget = std::min(density, int32_t((MaxVertices - vertices) / n));
                int32_t count = CellInstanceCount(c, r, budget, densityFactor);
                // Never past what counting sized, whatever the earlier layers left unused.
                count = std::min(count, int32_t((capacity.vertices - vertices) / n));
                if (source.indices != 0)
                    count = std::min(count, int32_t((capacity.indices - indices) / source.indices));
                for (int32_t instance = 0; instance < count; ++instance) {
                    const float u = cu + Random::NextFloat(random) * cellSize;
                    const float v = cv + Random::NextFloat(random) * cellSize;
                    const Vector3f root(u * terrainSize.x, heightmap.GetInterpolatedHeight(u, v), v * terrainSize.z);
                    const float noise = PerlinNoise::Noise2(root.x * prototype.noiseSpread, root.z * prototype.noiseSpread);
                    const float t = (noise + NoiseOffset) / NoiseRange;
                    const ColorRGBA32 tint = InstanceColor(prototype, t, swapped);
                    const Vector2f rootUv(u, v);
                    for (uint32_t k = 0; k < n; ++k) {
                        *target.uv0.At<Vector2f>(vertices + k) = prototypeUvs[k];
                        *target.uv1.At<Vector2f>(vertices + k) = rootUv;
                        TintColors(&prototypeColors[k], target.colors.At<ColorRGBA32>(vertices + k), tint, 0, 1);
                    }
                    if (quads) {
                        const float halfWidth = (prototype.minWidth + (prototype.maxWidth - prototype.minWidth) * t) / 2.0f;
                        const float height = prototype.minHeight + (prototype.maxHeight - prototype.minHeight) * t;
                        largestHalfWidth = std::max(largestHalfWidth, halfWidth);
                        largestHeight = std::max(largestHeight, height);
                        const Vector2f corners[4] = {
                            {-halfWidth, 0.0f}, {-halfWidth, height}, {halfWidth, height}, {halfWidth, 0.0f}};
                        for (uint32_t k = 0; k < n; ++k)
                            *target.tangents.At<Vector4f>(vertices + k) =
                                Vector4f(corners[k & 3].x, corners[k & 3].y, 0.0f, 0.0f);
                        const Vector3f normal = heightmap.GetInterpolatedNormal(u, v);
                        for (uint32_t k = 0; k < n; ++k) {
                            *target.positions.At<Vector3f>(vertices + k) = root;
                            *target.normals.At<Vector3f>(vertices + k) = normal;
                        }
                        // Every vertex of the instance sits on the root.
                        box.Encapsulate(root);
                    } else {
                        const float angle = Random::NextFloat(random) * FullTurn;
                        const Quaternionf rotation(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
                        const float width = prototype.minWidth * (1.0f - t) + prototype.maxWidth * t;
                        const float height = prototype.minHeight * (1.0f - t) + prototype.maxHeight * t;
                        Matrix4x4f placement;
                        placement.SetTRS(root, rotation, Vector3f(width, height, width));
                        placement.TransformPointsStrided(prototypeMesh.vertices.data(), sizeof(Vector3f),
                                                         target.positions.At<Vector3f>(vertices), target.positions.stride, n);
                        for (uint32_t k = 0; k < n; ++k)
                            box.Encapsulate(*target.positions.At<Vector3f>(vertices + k));
                        if (mode == DetailRenderMode::MeshOwnNormals && ownNormals) {
                            for (uint32_t k = 0; k < n; ++k)
                                *target.normals.At<Vector3f>(vertices + k) =
                                    Quaternionf::RotateVector(rotation, prototypeMesh.normals[k]);
                        } else {
                            // A prototype without normals of its own stands up like the terrain's flat.
                            const Vector3f normal = mode == DetailRenderMode::MeshOwnNormals
                                                        ? Vector3f(0.0f, 1.0f, 0.0f)
                                                        : heightmap.GetInterpolatedNormal(u, v);
                            for (uint32_t k = 0; k < n; ++k)
                                *target.normals.At<Vector3f>(vertices + k) = normal;
                        }
                    }
                    for (uint32_t i = 0; i < source.indices; ++i)
                        indexOut[indices + i] = uint16_t(triangles[i] + vertices);
                    vertices += n;
                    indices += source.indices;
                }
            }
        }
    }

    if (vertices < capacity.vertices)
        mesh.ResizeVertices(vertices, channels);
    const AABB placed = vertices != 0 ? box.ToAABB() : AABB{};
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
        const float spread = std::max(largestHalfWidth, largestHeight);
        bounds.center.y += largestHeight / 2.0f;
        bounds.extents.x += spread;
        bounds.extents.y += largestHeight / 2.0f;
        bounds.extents.z += spread;
    }
    mesh.SetBounds(bounds);
}
