// The mesh shapes' cache: the resolved mesh and its bounds, the used triangles sorted by area
// and a colour per used submesh, all built on the main thread; and the references one
// emission pass holds on the mesh's shared data and skinning.

#include <algorithm>
#include <cmath>

#include "core/memory/memory_manager.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh_indices.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "graphics/mesh/skin_job.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/color.h"
#include "modules/particles/modules/shape_module.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/skinned_mesh_renderer.h"

namespace {

// The material properties whose colour tints a submesh's particles, the first one found.
constexpr const char* MainColorName = "_Color";
constexpr const char* TintColorName = "_TintColor";

// Answers null both when the reference no longer resolves and when its object is of another type.
// Callers downcast the result to the class whose type record they passed, so the two must match.
Renderer* ResolveRenderer(const ObjectRef& reference, const TypeRecord& type)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(type) ? static_cast<Renderer*>(object) : nullptr;
}

Mesh* ResolveMeshOf(const ObjectRef& reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(Mesh::typeRecord) ? static_cast<Mesh*>(object) : nullptr;
}

// Half the length of the cross product of two edges. For corners (0,0,0), (2,0,0) and (0,1,0) the
// cross product is (0,0,2), so the area is 1. A degenerate triangle gives 0.
float TriangleArea(const uint8_t* positions, uint32_t stride, uint32_t i0, uint32_t i1, uint32_t i2)
{
    const float* a = reinterpret_cast<const float*>(positions + size_t(i0) * stride);
    const float* b = reinterpret_cast<const float*>(positions + size_t(i1) * stride);
    const float* c = reinterpret_cast<const float*>(positions + size_t(i2) * stride);
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5f * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// Records of a triangle list, each index already checked against the vertex count; answers
// the areas summed in float in triangle order.
float BuildTriangleRecords(uint32_t count, EmissionTriangle* out, const uint8_t* positions, uint32_t stride,
                           const uint16_t* list, int16_t ordinal)
{
    float sum = 0.0f;
    for (uint32_t t = 0; t < count; ++t) {
        const uint16_t* i = list + 3 * t;
        const float area = TriangleArea(positions, stride, i[0], i[1], i[2]);
        out[t] = EmissionTriangle{area, i[0], i[1], i[2], ordinal};
        sum += area;
    }
    return sum;
}

// An empty list passes, so a submesh without indices does not make its mesh unusable.
bool IndicesBelow(const uint16_t* indices, uint32_t count, uint32_t vertexCount)
{
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

}  // namespace

// Drops only the pointer: the cached triangles, the bounds and the link to the mesh stay. The next
// PrepareEmission finds the null and resolves again.
void ParticleShape::ForgetMesh() { resolvedMesh = nullptr; }

void ParticleShape::UnlinkFromMesh() { ListNode::Unlink(meshUser); }

bool ParticleShape::FollowsRenderer() const
{
    return IsEnabled() && (type == int32_t(ParticleShapeType::MeshRendererSurface) ||
                           type == int32_t(ParticleShapeType::SkinnedMeshSurface));
}

// A skinned shape follows the renderer's root bone, not the renderer's own transform. Null means
// the reference did not resolve or the shape type has no renderer.
Transform* ParticleShape::RendererTransform() const
{
    if (type == int32_t(ParticleShapeType::MeshRendererSurface)) {
        const Renderer* renderer = ResolveRenderer(meshRenderer, MeshRenderer::typeRecord);
        return renderer != nullptr ? renderer->GetRenderTransform() : nullptr;
    }
    if (type == int32_t(ParticleShapeType::SkinnedMeshSurface)) {
        const auto* renderer = static_cast<const SkinnedMeshRenderer*>(
            ResolveRenderer(skinnedMeshRenderer, SkinnedMeshRenderer::typeRecord));
        return renderer != nullptr ? renderer->GetActualRootBone() : nullptr;
    }
    return nullptr;
}

// The owner is set before ResolveMesh, which hands the node to the mesh, so the node already names
// its owner when it joins the list.
void ParticleShape::Attach(NativeObject& owner, uint32_t seed)
{
    UnlinkFromMesh();
    meshUser.owner = &owner;
    ResolveMesh();
    Reseed(seed);
}

// Finds the mesh by shape type, takes the bounds that go with that source, registers as a user of
// the mesh and rebuilds the cache. The mesh can still be null afterwards, because
// RebuildTriangleCache drops one it cannot use.
void ParticleShape::ResolveMesh()
{
    resolvedMesh = nullptr;
    meshBounds = AABB();
    if (type == int32_t(ParticleShapeType::SkinnedMeshSurface)) {
        if (auto* renderer = static_cast<SkinnedMeshRenderer*>(
                ResolveRenderer(skinnedMeshRenderer, SkinnedMeshRenderer::typeRecord))) {
            resolvedMesh = renderer->GetMesh();
            meshBounds = renderer->GetLocalBounds();
        }
    } else if (type == int32_t(ParticleShapeType::MeshRendererSurface)) {
        if (auto* renderer =
                static_cast<MeshRenderer*>(ResolveRenderer(meshRenderer, MeshRenderer::typeRecord))) {
            resolvedMesh = ResolveMeshRef(renderer->GetMeshRef());
            if (resolvedMesh != nullptr)
                meshBounds = resolvedMesh->GetBounds();
        }
    } else {
        resolvedMesh = ResolveMeshOf(mesh);
        // A mesh without submeshes keeps the default bounds.
        if (resolvedMesh != nullptr && resolvedMesh->GetSubMeshCount() > 0)
            meshBounds = resolvedMesh->GetSubMesh(0).localAABB;
    }
    if (resolvedMesh != nullptr) {
        // ResolveMesh can run again with the node still linked from an earlier resolve, so the
        // node leaves that list before it enters this one.
        UnlinkFromMesh();
        resolvedMesh->AddUser(meshUser);
        // With three submeshes, an index of 7 becomes 2 and an index of -1 becomes 0. A mesh with
        // no submeshes gives 0 rather than -1.
        const int32_t last = std::max(int32_t(resolvedMesh->GetSubMeshCount()) - 1, 0);
        submeshIndex = submeshIndex < 0 ? 0 : std::min(submeshIndex, last);
    }
    // Runs without a mesh too, so that the triangles of the previous mesh are cleared.
    RebuildTriangleCache();
}

// Gives a half-open range: with three submeshes it is 0 to 3, or 1 to 2 when only submesh 1 is
// used. False means there is nothing to sample, and the outputs may then be unwritten.
bool ParticleShape::UsedSubmeshes(uint32_t& first, uint32_t& end) const
{
    const uint32_t count = resolvedMesh != nullptr ? resolvedMesh->GetSubMeshCount() : 0u;
    if (useSingleSubmesh == 0) {
        first = 0;
        end = count;
        return count > 0;
    }
    // A script may have stored any index since the last clamp: clamp it at use, keeping it.
    if (count == 0)
        return false;
    first = uint32_t(std::clamp(submeshIndex, 0, int32_t(count) - 1));
    end = first + 1;
    return true;
}

void ParticleShape::ClearCache()
{
    triangles.Resize(0);
    submeshColors.Resize(0);
    areaSums.Resize(0);
    totalArea = 0.0f;
    cachedVertexCount = 0;
}

// Works in two passes over the same submeshes. The first checks every index and counts the
// triangles; the second writes records into an array of exactly that size. The second pass relies
// on those checks and reads positions without testing again.
void ParticleShape::RebuildTriangleCache()
{
    uint32_t first = 0;
    uint32_t end = 0;
    if (resolvedMesh == nullptr || !UsedSubmeshes(first, end)) {
        ClearCache();
        return;
    }
    const SharedMeshData& shared = resolvedMesh->GetSharedData();
    const StridedView positions = GetChannelView(shared.vertexData, VertexChannel::Position, VertexChannelFormat::Float32, 3);
    const uint32_t vertexCount = shared.vertexData.vertexCount;
    // Every index is an offset into the vertex data: a mesh with one index past its vertices,
    // without positions the cache can read, or with a topology other than lists and strips is
    // unusable as a whole.
    uint64_t total = 0;
    bool usable = positions.data != nullptr;
    for (uint32_t s = first; usable && s < end; ++s) {
        const SubMesh& subMesh = shared.subMeshes[s];
        const uint16_t* indices = shared.GetSubMeshIndexData(s);
        if (indices == nullptr || !IndicesBelow(indices, subMesh.indexCount, vertexCount))
            usable = false;
        else if (subMesh.topology == int32_t(MeshTopology::Triangles))
            total += subMesh.indexCount / 3;
        else if (subMesh.topology == int32_t(MeshTopology::TriangleStrip))
            total += uint32_t(CountStripTriangles(indices, subMesh.indexCount));
        else
            usable = false;
    }
    // The total is 64 bits wide, so adding up submeshes cannot wrap before this comparison.
    // Clearing the mesh makes PrepareEmission try to resolve it again on its next call.
    if (!usable || total > MaxCachedTriangles) {
        resolvedMesh = nullptr;
        ClearCache();
        return;
    }
    triangles.Resize(uint32_t(total));
    double area = 0.0;
    uint32_t written = 0;
    DynamicArray<uint16_t> stripTriangles(LabelTempThread);
    for (uint32_t s = first; s < end; ++s) {
        const SubMesh& subMesh = shared.subMeshes[s];
        const uint16_t* indices = shared.GetSubMeshIndexData(s);
        // Counted from the first used submesh, to match submeshColors, which has one entry per
        // used submesh. When only submesh 2 is used its triangles carry ordinal 0.
        const int16_t ordinal = int16_t(s - first);
        uint32_t count = subMesh.indexCount / 3;
        const uint16_t* list = indices;
        if (subMesh.topology == int32_t(MeshTopology::TriangleStrip)) {
            count = uint32_t(CountStripTriangles(indices, subMesh.indexCount));
            // A strip is expanded to a plain list first so both topologies share
            // BuildTriangleRecords. The count comes from the same function as in the first pass,
            // which keeps the writes inside the array.
            stripTriangles.Resize(3 * count);
            StripToTriangles16(indices, subMesh.indexCount, stripTriangles.begin());
            list = stripTriangles.begin();
        }
        const float sum =
            BuildTriangleRecords(count, triangles.begin() + written, positions.data, positions.stride, list, ordinal);
        // The running total is rounded to float after each submesh, so it carries float precision
        // although it is held in a double.
        area = double(float(area + double(sum)));
        written += count;
    }
    totalArea = float(area);
    // With mesh colours on, the entries get their values from FillSubmeshColors, which runs as
    // emission is prepared and reads the materials as they are then.
    submeshColors.Resize(end - first);
    if (useMeshColors == 0)
        std::fill(submeshColors.begin(), submeshColors.end(), White);
    // Sorting has to come before the running sums, since areaSums[t] belongs to triangles[t].
    // Areas 1, 3, 2 become 3, 2, 1 with sums 3, 5, 6; a draw of 0.25 in PickByArea then targets
    // 4.5 and picks index 1.
    std::sort(triangles.begin(), triangles.end(),
              [](const EmissionTriangle& a, const EmissionTriangle& b) { return a.area > b.area; });
    areaSums.Resize(triangles.Size());
    float running = 0.0f;
    for (uint32_t t = 0; t < triangles.Size(); ++t) {
        running = float(double(running) + double(triangles[t].area));
        // These sums add the areas in sorted order while totalArea adds them in mesh order, so
        // rounding can leave the last sum slightly below totalArea. PickByArea limits its result
        // to the last triangle for such targets.
        areaSums[t] = running;
    }
    // The vertex count the indices were checked against. SampleMesh places nothing from a block
    // that has fewer vertices.
    cachedVertexCount = vertexCount;
}

// Needs submeshColors already sized by RebuildTriangleCache. If the used range has changed length
// since then, the colours are left as they were.
void ParticleShape::FillSubmeshColors()
{
    uint32_t first = 0;
    uint32_t end = 0;
    if (useMeshColors == 0 || !UsedSubmeshes(first, end) || submeshColors.Size() != end - first)
        return;
    // Stays null for a plain mesh shape, which has no materials to read, so all its submeshes come
    // out white.
    const Renderer* renderer = nullptr;
    if (type == int32_t(ParticleShapeType::MeshRendererSurface))
        renderer = ResolveRenderer(meshRenderer, MeshRenderer::typeRecord);
    else if (type == int32_t(ParticleShapeType::SkinnedMeshSurface))
        renderer = ResolveRenderer(skinnedMeshRenderer, SkinnedMeshRenderer::typeRecord);
    const ShaderPropertyId mainColor = ShaderPropertyNameToID(MainColorName);
    const ShaderPropertyId tintColor = ShaderPropertyNameToID(TintColorName);
    for (uint32_t s = first; s < end; ++s) {
        uint32_t color = White;
        // Material s belongs to submesh s. A submesh beyond the material list, or with an empty
        // slot, keeps white.
        NativeObject* object = renderer != nullptr && s < renderer->GetMaterialCount()
                                   ? renderer->GetMaterialRefAt(s).Dereference()
                                   : nullptr;
        if (object != nullptr && object->IsDerivedFrom(Material::typeRecord)) {
            auto* material = static_cast<Material*>(object);
            const bool hasMain = material->HasProperty(mainColor);
            if (hasMain || material->HasProperty(tintColor)) {
                float value[4];
                material->GetVector(hasMain ? mainColor : tintColor, value);
                color = ColorRGBA32(FloatToIntRounded(value[0]), FloatToIntRounded(value[1]),
                                    FloatToIntRounded(value[2]), FloatToIntRounded(value[3]))
                            .Word();
            }
        }
        submeshColors[s - first] = color;
    }
}

// Must be paired with EndEmission. While a block is held a further call does nothing, so one pass
// never takes a second reference.
void ParticleShape::PrepareEmission(const Matrix4x4f& skinSpace)
{
    if (!UsesMesh() || sharedData != nullptr)
        return;
    Renderer* renderer = nullptr;
    Mesh* drawn = nullptr;
    if (type == int32_t(ParticleShapeType::MeshRendererSurface)) {
        renderer = ResolveRenderer(meshRenderer, MeshRenderer::typeRecord);
        if (renderer != nullptr)
            drawn = ResolveMeshRef(static_cast<MeshRenderer*>(renderer)->GetMeshRef());
    } else if (type == int32_t(ParticleShapeType::SkinnedMeshSurface)) {
        renderer = ResolveRenderer(skinnedMeshRenderer, SkinnedMeshRenderer::typeRecord);
        if (renderer != nullptr)
            drawn = static_cast<SkinnedMeshRenderer*>(renderer)->GetMesh();
    }
    // The renderer may have been given another mesh, or have gone, since the cache was built.
    // Forgetting the mesh here makes the next step resolve it and rebuild the triangles.
    if (type != int32_t(ParticleShapeType::MeshSurface) && (renderer == nullptr || drawn != resolvedMesh)) {
        resolvedMesh = nullptr;
        meshBounds = AABB();
    }
    if (resolvedMesh == nullptr)
        ResolveMesh();
    if (resolvedMesh == nullptr)
        return;
    // This reference keeps the vertex block alive for SampleMesh until EndEmission releases it.
    sharedData = resolvedMesh->AcquireSharedData();
    swapRedBlue = (resolvedMesh->GetFlags() & MeshFlag::ColorsSwizzled) != 0 ? 1 : 0;
    // Comes after any ResolveMesh above, because that call resizes the colour array.
    FillSubmeshColors();
    // A null snapshot is not an error here: SampleMesh sees it and places nothing for a skinned
    // shape.
    if (type == int32_t(ParticleShapeType::SkinnedMeshSurface) && renderer != nullptr)
        skinning = static_cast<SkinnedMeshRenderer*>(renderer)->PrepareSkinForSampling(skinSpace);
}

void ParticleShape::EndEmission()
{
    if (sharedData != nullptr)
        sharedData->Release();
    // Clearing the pointer keeps a repeated call from releasing twice and lets the next
    // PrepareEmission take a new block.
    sharedData = nullptr;
    SkinJob::Free(skinning);
    skinning = nullptr;
}
