/*
 * Draws a terrain's trees each frame, near ones as mesh trees and far ones as camera-facing
 * billboards, by walking a tree of spatial cells. Render drives the frame: Traverse sorts what is
 * in range into whole far cells, single billboards and mesh trees, the billboards go out through
 * DrawBillboardMesh and DrawBatches, and ComputeMeshTreeDraws hands fade, colour and wind to the
 * instance renderers. The steps share source, a raw view of the database's arrays that must be
 * refreshed before use, and scratchDistance, written on each instance by the walk and read by the
 * fade. visibleCells points into the cell tree, so billboard meshes are dropped before that tree
 * is destroyed.
 */
#include "modules/terrain/trees/tree_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shader.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "math/color_space.h"
#include "math/math_constants.h"
#include "math/plane.h"
#include "math/perlin_noise.h"
#include "math/plane_culling.h"
#include "math/quaternion.h"
#include "modules/terrain/data/tree_database.h"
#include "modules/terrain/trees/tree_billboard_atlas.h"
#include "modules/terrain/trees/tree_instance_renderers.h"
#include "modules/terrain/wind/wind_zone.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/camera/frustum_planes.h"
#include "render/lighting/light.h"
#include "render/lighting/light_shared_data.h"
#include "render/renderers/mesh_draw_node.h"
#include "runtime/time_manager.h"
#include "serialize/object_ref_transfer.h"

namespace {

const StaticShaderPropertyId BillboardTextureProperty(TreeRendererNames::BillboardTexture);
const StaticShaderPropertyId LightDirectionsProperty(TreeRendererNames::LightDirections);
const StaticShaderPropertyId LightColorsProperty(TreeRendererNames::LightColors);
const StaticShaderPropertyId AtlasAxisAProperty(TreeRendererNames::AtlasAxisA);
const StaticShaderPropertyId AtlasAxisBProperty(TreeRendererNames::AtlasAxisB);
const StaticShaderPropertyId AtlasAxisCProperty(TreeRendererNames::AtlasAxisC);
const StaticShaderPropertyId CameraPositionProperty(TreeRendererNames::CameraPosition);
const StaticShaderPropertyId DistancesProperty(TreeRendererNames::Distances);

constexpr uint32_t CastShadows = 1;

// The sway of ComputeWind: noise along each axis at NoiseScale per unit, drifting by NoiseDrift*
// per second, remapped as (noise + NoiseOffset) / NoiseRange; the lean about the wind's
// horizontal perpendicular is BendRadians per unit of horizontal wind.
constexpr float NoiseScale = 0.1f;
// The second noise coordinate is the same position at another scale, so trees in a row do not all
// read one line of the noise.
constexpr float NoiseSecondScale = 0.37f;
constexpr float NoiseDriftZ = 0.73f;
constexpr float NoiseDriftX = 0.61f;
constexpr float NoiseOffset = 1.0f;
constexpr float NoiseRange = 2.0f;
constexpr float BendPerStrength = 1.0f;
constexpr float SwayDegrees = 4.0f;
constexpr float BendRadians = 0.15f;
// Below this length the horizontal wind has no usable direction: ComputeWind skips the division by
// it and sets the lean to zero.
constexpr float HorizontalWindEpsilon = 1e-5f;

// Squared, so that callers compare it with squared limits and need no root; y is ignored, so the
// camera's height above the terrain does not bring billboards nearer or farther.
float HorizontalDistanceSq(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// 0 inside the box's x-z rectangle.
float HorizontalDistanceSq(const MinMaxAABB& box, const Vector3f& p)
{
    // On each axis at most one of the two differences is positive. For a box from x = 10 to 20, a
    // point at x = 4 gives max(6, 0, -16) = 6, and one at x = 15 gives max(-5, 0, -5) = 0.
    const float dx = std::max({box.min.x - p.x, 0.0f, p.x - box.max.x});
    const float dz = std::max({box.min.z - p.z, 0.0f, p.z - box.max.z});
    return dx * dx + dz * dz;
}

// Whether the box lies in front of all six planes with room to spare, so that no box held
// inside it can be found behind one, whatever the rounding of that box's own test: the room is
// a ten-thousandth of the magnitudes the test adds up, far above their rounding.
bool InsideAllWithRoom(const AABB& box, const Plane* planes)
{
    for (int32_t i = 0; i < 6; ++i) {
        const Vector3f& n = planes[i].normal;
        const Vector3f& c = box.center;
        const Vector3f& e = box.extents;
        // Half the box's length as seen along the normal: the centre's distance less this is the
        // distance of the corner deepest towards the plane's back.
        const float radius = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
        const float distance = Dot(n, c) + planes[i].distance;
        const float magnitude = std::fabs(n.x * c.x) + std::fabs(n.y * c.y) + std::fabs(n.z * c.z) + radius +
                                std::fabs(planes[i].distance);
        // Written as a negated greater-than so that a NaN in the box or plane fails the test; the
        // caller then falls back to testing each tree.
        if (!(distance - radius > 1e-4f * magnitude))
            return false;
    }
    return true;
}

// The materials pointer is borrowed from the species' own array, not copied: the result holds only
// while the database's species data stays put, which is why RefreshSource makes the prototypes
// anew.
TreeDrawPrototype DrawPrototypeOf(const TreeSpeciesData& data)
{
    TreeDrawPrototype prototype;
    prototype.kind = int32_t(data.kind);
    prototype.centre = data.centre;
    prototype.extents = data.extents;
    prototype.scale = data.scale;
    prototype.billboardWidth = data.billboardWidth;
    prototype.billboardHeight = data.billboardHeight;
    prototype.billboardTop = data.billboardTop;
    prototype.billboardAspect = data.billboardAspect;
    prototype.bendFactor = data.bendFactor;
    prototype.mesh = data.mesh;
    prototype.materials = data.meshMaterials.Data();
    prototype.materialCount = data.meshMaterials.Size();
    return prototype;
}

Mesh* ResolveMesh(const ObjectRef& reference) { return ObjectRefTransfer::ReferencedAs<Mesh>(reference.Dereference()); }

// The caller owns the mesh and must pass it to NativeObject::Destroy. Batch meshes are refilled
// each frame and ask for dynamic; a cell's mesh is filled once and kept while the cell stays in
// use, so it does not.
Mesh* CreateBillboardMesh(const char* name, bool dynamic)
{
    Mesh* mesh = Mesh::CreateRuntime();
    if (mesh == nullptr)
        return nullptr;
    mesh->SetHideFlags(NativeObject::EngineMadeHideFlags);
    mesh->SetName(name);
    if (dynamic)
        mesh->MarkDynamic();
    return mesh;
}

}  // namespace

// With no database, or with only unusable species, this returns before database is assigned; the
// frame and instance methods test that pointer first and do nothing.
TreeRenderer::TreeRenderer(TreeDatabase* trees, const Vector3f& size, const Vector3f& position)
    : colorSpace(ColorSpace::GetActive())
{
    if (trees == nullptr)
        return;
    bool usable = false;
    for (const TreeSpeciesData& data : trees->PrototypeData())
        usable = usable || data.kind != TreePrototypeKind::Unusable;
    if (!usable)
        return;
    database = trees;
    // Size and position go in before RefreshSource, which copies them into source, and
    // RefreshSource runs before the atlas and the cells, which are built from the prototypes and
    // instances it gathers.
    terrainSize = size;
    terrainPosition = position;
    RefreshSource();
    atlas = NewLabelled<TreeBillboardAtlas>(Label62, prototypes.Data(), prototypes.Size());
    Shader* shader = FindShaderByName(TreeRendererNames::BillboardShader);
    if (shader == nullptr) {
        ReportAt("The tree billboard shader is missing: far trees draw with a fallback shader", ReportMode::Error, 0);
        shader = FindShaderByName(TreeRendererNames::FallbackShader);
        if (shader == nullptr)
            shader = GetDefaultShader();
    }
    Material* material = Material::CreateWithShader(shader, NativeObject::EngineMadeHideFlags);
    billboardMaterial = ObjectRef{NativeObject::InstanceIdOrZero(material)};
    if (material != nullptr && material->HasProperty(BillboardTextureProperty))
        material->SetTexture(BillboardTextureProperty, atlas->GetTexture());
    // Without prototypes no cells are built; Render then keeps the instance renderers up to date
    // but stops before the walk.
    if (!database->Prototypes().Empty())
        rootCell = TreeCell::BuildTree(source, LeafSize);
    // The count the cells were built for: Render compares it with the database's count to notice
    // instances that came or went unannounced.
    cellInstanceCount = source.instanceCount;
    instanceRenderers = NewLabelled<TreeInstanceRenderers>(Label62, *database, terrainPosition, terrainSize);
    instanceRenderers->RebuildInstances();
}

// The billboard meshes go first: DropBillboardMeshes follows the pointers in visibleCells, which
// dangle once the cells are destroyed.
TreeRenderer::~TreeRenderer()
{
    DropBillboardMeshes();
    NativeObject::Destroy(GetBillboardMaterial());
    TreeCell::Destroy(rootCell);
    DeleteLabelled(atlas, Label62);
    DeleteLabelled(instanceRenderers, Label62);
}

// Takes raw pointers into the database's instances and into prototypes, so it must run again
// whenever either array may have moved. The prototypes are resized before their Data() is taken,
// since the resize can move them.
void TreeRenderer::RefreshSource()
{
    const TreeSpeciesDataList& data = database->PrototypeData();
    prototypes.Resize(uint32_t(data.size()));
    for (uint32_t i = 0; i < prototypes.Size(); ++i)
        prototypes[i] = DrawPrototypeOf(data[i]);
    source.instances = database->Instances().Data();
    source.instanceCount = database->Instances().Size();
    source.prototypes = prototypes.Data();
    source.prototypeCount = prototypes.Size();
    source.terrainPosition = terrainPosition;
    source.terrainSize = terrainSize;
}

Material* TreeRenderer::GetBillboardMaterial() const
{
    return ObjectRefTransfer::ReferencedAs<Material>(billboardMaterial.Dereference());
}

// An index past the batch list gives null.
Mesh* TreeRenderer::GetBatchMesh(uint32_t index) const
{
    return index < batchMeshes.Size() ? ResolveMesh(batchMeshes[index]) : nullptr;
}

// Rebuilds the cells at once but only flags the instance renderers: the next pass through Render
// sees rebuildPending and makes them again. meshList is emptied too, because its indices belong to
// the old set of instances.
void TreeRenderer::RebuildCells(int32_t leafSize)
{
    if (database == nullptr)
        return;
    DropBillboardMeshes();
    TreeCell::Destroy(rootCell);
    RefreshSource();
    rootCell = TreeCell::BuildTree(source, leafSize);
    cellInstanceCount = source.instanceCount;
    visibleCells.ClearAndFree();
    meshList.ClearAndFree();
    rebuildPending = true;
}

// Expects the new tree to be the last in the database, the one InsertLast puts into a leaf.
// Updating cellInstanceCount keeps the next Render from taking the extra instance for an
// unannounced change and rebuilding everything.
void TreeRenderer::AddInstance()
{
    if (database == nullptr)
        return;
    RefreshSource();
    cellInstanceCount = source.instanceCount;
    if (!instanceRenderers->AddInstance())
        return;
    if (rootCell != nullptr && TreeCell::InsertLast(*rootCell, source, LeafSize))
        return;
    // No cells yet, or the leaf is full: the cells are built again with the new instance.
    DropBillboardMeshes();
    TreeCell::Destroy(rootCell);
    rootCell = TreeCell::BuildTree(source, LeafSize);
}

void TreeRenderer::UpdateInstance(int32_t k)
{
    if (database == nullptr)
        return;
    instanceRenderers->UpdateInstance(k);
    // A far cell keeps its billboard quads between frames: the one holding the tree builds them
    // again with its new colour and size.
    source.instances = database->Instances().Data();
    // k is checked against both counts because a tree added since the cells were built is in no
    // leaf: with cells built for 100 instances and 120 in the database, k = 110 passes the first
    // check and stops at the second.
    source.instanceCount = database->Instances().Size();
    if (rootCell != nullptr && k >= 0 && uint32_t(k) < source.instanceCount && uint32_t(k) < cellInstanceCount &&
        source.IsMeshTree(k))
        TreeCell::TouchLeaf(*rootCell, source, k);
}

void TreeRenderer::SetLightingIndexRange(int32_t base, int32_t count)
{
    if (database != nullptr)
        instanceRenderers->SetLightingIndexRange(base, count);
}

// Works from meshList as the last Render left it, so the slots and boxes are those of that frame's
// mesh trees; call it after Render.
void TreeRenderer::CollectRenderers(DynamicArray<TreeRendererSlot>& slots, DynamicArray<AABB>& boxes)
{
    if (database != nullptr)
        instanceRenderers->CollectRenderers(meshList, slots, boxes);
}

// Walking visibleCells is enough to reach the cells' meshes, since Render drops the mesh of a cell
// as soon as it leaves that list. Setting inUse to 0 is what makes UseCellBillboards build the
// mesh again.
void TreeRenderer::DropBillboardMeshes()
{
    for (TreeCell* cell : visibleCells) {
        cell->DropBillboardMesh();
        cell->inUse = 0;
    }
    visibleCells.ClearAndFree();
    for (const ObjectRef& mesh : batchMeshes)
        NativeObject::Destroy(ResolveMesh(mesh));
    batchMeshes.ClearAndFree();
    batchesDrawn = 0;
}

// The keys hold squared distances, which sort in the same order as the distances themselves. Trees
// at equal distance may come out in either order.
void TreeRenderer::SortFarToNear(TreeBillboardKey* keys, uint32_t count)
{
    std::sort(keys, keys + count,
              [](const TreeBillboardKey& a, const TreeBillboardKey& b) { return a.distance > b.distance; });
}

// ---- The frame ---------------------------------------------------------------------------------

void TreeRenderer::Render(Camera& camera, Light* const* lights, uint32_t lightCount, float treeDistance,
                          float billboardDistance, float crossFadeLength, int32_t drawLayer)
{
    if (database == nullptr)
        return;
    // The database's arrays may have moved since the last frame.
    source.instances = database->Instances().Data();
    source.instanceCount = database->Instances().Size();
    // Instances went or came without the renderer being told: the cells and the instance
    // renderers would name instances that are gone, so both are built again.
    if (source.instanceCount != cellInstanceCount)
        RebuildCells(LeafSize);
    if (rebuildPending) {
        // The flag may come from the RebuildCells just above or from a call between frames. The
        // old renderers are reset first because they stand for instance indices that may no longer
        // match.
        instanceRenderers->Reset();
        instanceRenderers->RebuildInstances();
        rebuildPending = false;
    } else {
        instanceRenderers->RefreshPrototypeObjects();
    }
    instanceRenderers->ApplyLodSettings(lodBiasFactor);
    instanceRenderers->SetLayer(drawLayer);
    Plane planes[6];
    ExtractFrustumPlanes(camera.GetWorldToClipMatrix(), planes);
    // Emptied before the early return below, so that a renderer without cells leaves no draws of
    // an earlier frame behind.
    meshTreeDraws.Resize(0);
    if (rootCell == nullptr) {
        meshList.ClearAndFree();
        return;
    }
    // Capped by the tree distance, so that the cross-fade never starts beyond the range in which
    // trees are drawn.
    const float billboardStart = std::min(billboardDistance, treeDistance);
    // A negative cross-fade counts as none; a NaN one too.
    const float fade = std::clamp(crossFadeLength > 0.0f ? crossFadeLength : 0.0f, 0.0f,
                                  std::max(treeDistance - billboardStart, 0.0f));
    // With treeDistance 100, billboardDistance 80 and crossFadeLength 5, meshes fade from 80 to 85
    // and billboards take over from 85. A crossFadeLength of 30 is cut to the 20 that remain, so
    // fadeEnd is 100.
    const float fadeEnd = billboardStart + fade;
    const float maxSq = treeDistance * treeDistance;
    const float billboardSq = fadeEnd * fadeEnd;

    Transform* transform = GetTransformOfObject(&camera);
    const Vector3f cam = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f forward = transform != nullptr
                                 ? Quaternionf::RotateVector(transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f))
                                 : Vector3f(0.0f, 0.0f, 1.0f);

    // Vertex colours depend on the colour space.
    if (ColorSpace::GetActive() != colorSpace) {
        // Done before visibleCells is copied below: the dropped cells have inUse 0 when Traverse
        // reaches them and get meshes with the new colours in this same frame.
        colorSpace = ColorSpace::GetActive();
        DropBillboardMeshes();
    }

    // Cells drawn last frame are marked -1, and UseCellBillboards sets those it meets back to 1.
    // Whatever still holds -1 after the walk has gone out of range or view, or come near enough
    // for single trees, and loses its mesh. Without the copy, clearing visibleCells would lose
    // track of them.
    DynamicArray<TreeCell*> lastFrame(LabelTempThread);
    lastFrame.Resize(visibleCells.Size());
    for (uint32_t i = 0; i < visibleCells.Size(); ++i) {
        lastFrame[i] = visibleCells[i];
        if (visibleCells[i]->inUse == 1)
            visibleCells[i]->inUse = -1;
    }
    visibleCells.Resize(0);
    meshList.Resize(0);
    DynamicArray<TreeBillboardKey> keys(LabelTempThread);
    Traverse(*rootCell, cam, maxSq, billboardSq, planes, keys);
    for (TreeCell* cell : lastFrame) {
        if (cell->inUse == -1) {
            cell->DropBillboardMesh();
            cell->inUse = 0;
        }
    }
    SortFarToNear(keys.Data(), keys.Size());
    DynamicArray<int32_t> billboards(LabelTempThread);
    if (billboards.Resize(keys.Size()))
        for (uint32_t i = 0; i < keys.Size(); ++i)
            billboards[i] = keys[i].index;
    SetLights(lights, lightCount);
    if (atlas != nullptr && atlas->Update(camera, prototypes.Data(), prototypes.Size())) {
        Material* material = GetBillboardMaterial();
        if (material != nullptr && material->HasProperty(BillboardTextureProperty))
            material->SetTexture(BillboardTextureProperty, atlas->GetTexture());
    }
    // After the atlas update, as it reads the atlas's pitch terms and view matrix, and before the
    // draws, which attach these properties to their nodes.
    SetBillboardProperties(camera, maxSq);
    // The cell meshes go out in the order of the walk, which visits the far child before the near
    // one.
    for (TreeCell* cell : visibleCells)
        if (Mesh* mesh = cell->GetBillboardMesh())
            DrawBillboardMesh(camera, *mesh, drawLayer);
    DrawBatches(camera, billboards, drawLayer);

    // Only trees inside the cross-fade end that have a renderer stay mesh trees. They are kept
    // in instance order, the order their renderers and blocks were made in: walking thousands
    // of them in cell order waits on memory for each renderer and its block.
    const DynamicArray<int32_t>& slots = instanceRenderers->InstanceSlots();
    // One bit per instance, rounded up to whole words: 130 instances need (130 + 63) / 64 = 3
    // words, and instance 129 is bit 1 of word 2.
    meshTreeMarks.ResizeZeroFilled((source.instanceCount + 63) / 64, Label62);
    // Words carried over from the last frame may still hold its marks, so all are cleared, not
    // just those the resize added.
    std::fill(meshTreeMarks.begin(), meshTreeMarks.end(), uint64_t(0));
    for (int32_t index : meshList)
        if (uint32_t(index) < slots.Size() && slots[uint32_t(index)] >= 0)
            meshTreeMarks[uint32_t(index) / 64] |= uint64_t(1) << (uint32_t(index) % 64);
    // meshList can be overwritten in place: it has been read to its end by now, and each set bit
    // came from one of its entries, so kept cannot pass its size.
    uint32_t kept = 0;
    // Clearing the lowest set bit each time visits only the marked trees, in rising order: the
    // bits 10100 give instance 2 of the word, then 4, then the word is empty.
    for (uint32_t word = 0; word < meshTreeMarks.Size(); ++word)
        for (uint64_t bits = meshTreeMarks[word]; bits != 0; bits &= bits - 1)
            meshList[kept++] = int32_t(word * 64 + uint32_t(std::countr_zero(bits)));
    meshList.Resize(kept);
    ComputeMeshTreeDraws(forward, fadeEnd, fade);
}

// Recursive walk that prunes by horizontal distance. It adds to meshList, visibleCells and
// billboards without clearing them, so Render must empty the first two beforehand.
void TreeRenderer::Traverse(TreeCell& node, const Vector3f& cam, float maxSq, float billboardSq, const Plane* planes,
                            DynamicArray<TreeBillboardKey>& billboards)
{
    // The distance to the cell's rectangle is the least that anything inside it can have, so one
    // comparison rules out the whole subtree.
    const float d2 = HorizontalDistanceSq(node.bounds, cam);
    if (d2 > maxSq)
        return;
    if (!node.IsLeaf()) {
        TreeCell* nearChild = node.first;
        TreeCell* farChild = node.second;
        // A positive side means the camera is on the second child's side, so the second is the
        // near one.
        if (node.Side(cam) > 0.0f)
            std::swap(nearChild, farChild);
        // The far child first.
        if (farChild != nullptr)
            Traverse(*farChild, cam, maxSq, billboardSq, planes, billboards);
        if (nearChild != nullptr)
            Traverse(*nearChild, cam, maxSq, billboardSq, planes, billboards);
        return;
    }
    // All trees of this leaf are beyond the cross-fade, so it is drawn as one kept mesh, tested
    // against the frustum as a whole. Trees past the tree distance stay in that mesh; the squared
    // tree distance is passed to the shader with the billboard properties.
    if (d2 > billboardSq) {
        if (!IntersectAABBPlanes(node.bounds.ToAABB(), planes, 6))
            return;
        // The order matters: UseCellBillboards sets storedRegion to -1 when it builds a mesh, and
        // the comparison after it then makes OrderCell supply the indices that such a mesh is
        // built without. A kept mesh is ordered again only when the camera has moved to another
        // region.
        node.currentRegion = TreeCell::ViewRegion(node.bounds, cam);
        UseCellBillboards(node, cam, planes, billboards);
        if (node.currentRegion != node.storedRegion)
            OrderCell(node, node.currentRegion);
        return;
    }
    // A leaf inside the frustum holds trees that are all inside it: they skip their own test.
    const bool allInside = InsideAllWithRoom(node.bounds.ToAABB(), planes);
    // A leaf's trees lie anywhere in the database: each is asked for a few trees ahead, so
    // that the waits for them overlap.
    constexpr uint32_t Ahead = 16;
    const int32_t* indices = node.instances.Data();
    const uint32_t count = node.instances.Size();
    for (uint32_t i = 0; i < count; ++i) {
        if (i + Ahead < count)
            __builtin_prefetch(&source.instances[indices[i + Ahead]], 1);
        const int32_t index = indices[i];
        TreePlacement& instance = source.instances[index];
        const float v = HorizontalDistanceSq(cam, source.WorldPosition(index));
        // Kept on the instance for ComputeMeshTreeDraws, which takes its root to work out the
        // fade.
        instance.scratchDistance = v;
        // The negated form also drops a tree whose distance is NaN.
        if (!(v < maxSq))
            continue;
        // With limits of 85 and 100 (7225 and 10000 squared), a tree at 90 has v = 8100 and
        // becomes a billboard, one at 50 has 2500 and stays a mesh, and one at exactly 100 is left
        // out. Mesh trees are listed without a frustum test, so meshList also holds trees outside
        // the view.
        if (v >= billboardSq) {
            if (allInside || IntersectAABBPlanes(TreeCell::InstanceBox(source, index).ToAABB(), planes, 6))
                billboards.PushBack(TreeBillboardKey{v, index});
        } else {
            meshList.PushBack(index);
        }
    }
}

// Makes the cell's billboard mesh if it has none in use, and lists the cell for drawing. On
// failure the cell stays out of visibleCells with inUse 0, so nothing half-built is drawn or kept.
void TreeRenderer::UseCellBillboards(TreeCell& cell, const Vector3f& cam, const Plane* planes,
                                     DynamicArray<TreeBillboardKey>& billboards)
{
    if (cell.inUse == 0) {
        cell.DropBillboardMesh();
        cell.storedRegion = -1;
        Mesh* mesh = CreateBillboardMesh(TreeRendererNames::BillboardMeshName, false);
        if (mesh == nullptr)
            return;
        if (!FillBillboards(*mesh, cell.instances.Data(), cell.instances.Size(), false)) {
            // Tried again next frame.
            NativeObject::Destroy(mesh);
            return;
        }
        cell.billboardMesh = ObjectRef{mesh->GetInstanceId()};
    }
    cell.inUse = 1;
    visibleCells.PushBack(&cell);
    // 16-bit indices reach MaxQuadsPerMesh quads: the rest of a fuller leaf (one whose trees
    // stand too close to be split) is drawn in the batches.
    for (uint32_t q = TreeBillboards::MaxQuadsPerMesh; q < cell.instances.Size(); ++q) {
        const int32_t index = cell.instances[q];
        const float v = HorizontalDistanceSq(cam, source.WorldPosition(index));
        // Set here because a far leaf returns from Traverse before its loop over single trees.
        // These keys are then sorted together with those of the nearer leaves.
        source.instances[index].scratchDistance = v;
        if (IntersectAABBPlanes(TreeCell::InstanceBox(source, index).ToAABB(), planes, 6))
            billboards.PushBack(TreeBillboardKey{v, index});
    }
}

// Cell meshes ask for no indices, as OrderCell sets them by view region; batch meshes ask for
// them, as their trees are already sorted far to near. Without an atlas the rectangles are null
// with a count of 0.
bool TreeRenderer::FillBillboards(Mesh& mesh, const int32_t* indices, uint32_t count, bool withIndices)
{
    const TreeBillboards::AtlasRect* rects = atlas != nullptr ? atlas->GetRects().Data() : nullptr;
    const uint32_t rectCount = atlas != nullptr ? atlas->GetRects().Size() : 0;
    return TreeBillboards::BuildBillboards(mesh, source, indices, count, rects, rectCount, withIndices);
}

// Only the index buffer is replaced: the quads' vertices stay as they are, so a change of view
// region costs a new draw order and not a new mesh.
void TreeRenderer::OrderCell(TreeCell& cell, int32_t region)
{
    cell.storedRegion = region;
    Mesh* mesh = cell.GetBillboardMesh();
    if (mesh == nullptr)
        return;
    DynamicArray<uint16_t> indices(LabelTempThread);
    TreeCell::OrderBillboards(cell, source, region, indices);
    if (!indices.Empty())
        mesh->SetIndices(indices.Data(), indices.Size(), 0, MeshTopology::Triangles,
                         Mesh::SetIndicesOptions::Indices16 | Mesh::SetIndicesOptions::WholeMeshRange |
                             Mesh::SetIndicesOptions::IndicesInRange);
}

void TreeRenderer::SetLights(Light* const* lights, uint32_t lightCount)
{
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (globals == nullptr)
        return;
    // Zero-filled and handed over at full MaxLights length, so that slots without a light hold
    // black and no light of an earlier frame lingers. A null light leaves its slot zero rather
    // than moving the later ones up.
    float directions[MaxLights][4] = {};
    float colors[MaxLights][4] = {};
    const uint32_t used = std::min(lightCount, uint32_t(MaxLights));
    for (uint32_t i = 0; i < used; ++i) {
        Light* light = lights[i];
        if (light == nullptr)
            continue;
        if (Transform* transform = GetTransformOfObject(light)) {
            const Vector3f axis = Quaternionf::RotateVector(transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
            // Negated to point towards the light: one shining straight down has the axis (0, -1,
            // 0) and is stored as (0, 1, 0).
            directions[i][0] = -axis.x;
            directions[i][1] = -axis.y;
            directions[i][2] = -axis.z;
        }
        if (const LightSharedData* data = light->GetSharedData()) {
            colors[i][0] = data->color.r;
            colors[i][1] = data->color.g;
            colors[i][2] = data->color.b;
            colors[i][3] = data->color.a;
        }
    }
    globals->sheet.InsertArray(LightDirectionsProperty, PropertyKind::Vector, directions, sizeof(directions[0]),
                               MaxLights);
    globals->sheet.InsertArray(LightColorsProperty, PropertyKind::Vector, colors, sizeof(colors[0]), MaxLights);
}

void TreeRenderer::SetBillboardProperties(Camera& camera, float treeDistanceSq)
{
    float first = 0.0f, second = 0.0f;
    Matrix4x4f view;
    if (atlas != nullptr) {
        atlas->GetPitchTerms(first, second);
        view = atlas->GetViewMatrix();
    }
    Transform* transform = GetTransformOfObject(&camera);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    billboardProperties.Clear();
    billboardProperties.Reserve(5);
    // The fourth components carry unrelated values to the shader: the second pitch term travels
    // with axis B and the first with the camera position.
    billboardProperties.SetVector(AtlasAxisAProperty, {view.Get(0, 0), view.Get(1, 0), view.Get(2, 0), 0.0f});
    billboardProperties.SetVector(AtlasAxisBProperty, {view.Get(0, 1), view.Get(1, 1), view.Get(2, 1), second});
    billboardProperties.SetVector(AtlasAxisCProperty, {view.Get(0, 2), view.Get(1, 2), view.Get(2, 2), 0.0f});
    billboardProperties.SetVector(CameraPositionProperty, {position.x, position.y, position.z, first});
    billboardProperties.SetVector(DistancesProperty, {treeDistanceSq, 0.0f, 0.0f, 0.0f});
    // Comes after the last SetVector so that the hash covers the values of this frame.
    billboardProperties.ComputeHash();
}

void TreeRenderer::DrawBillboardMesh(Camera& camera, Mesh& mesh, int32_t drawLayer)
{
    Material* material = GetBillboardMaterial();
    MeshDrawNode* node = CreateMeshDrawNode(Matrix4x4f(), &mesh, NativeObject::InstanceIdOrZero(material), drawLayer,
                                            CastShadows, true, 0, &camera);
    if (node != nullptr)
        node->SetPropertyBlock(billboardProperties);
}

// Batch meshes are kept and refilled from frame to frame. The list does not shrink when fewer are
// needed, so batchesDrawn, not its size, tells how far this frame got.
void TreeRenderer::DrawBatches(Camera& camera, const DynamicArray<int32_t>& billboards, int32_t drawLayer)
{
    batchesDrawn = 0;
    // 16-bit indices reach 16384 quads: the far-to-near list goes out in meshes of at most that
    // many, the farthest first.
    const uint32_t needed = TreeBillboards::BatchCount(billboards.Size());
    for (uint32_t batch = 0; batch < needed; ++batch) {
        if (batch >= batchMeshes.Size())
            batchMeshes.PushBack(ObjectRef{});
        Mesh* mesh = ResolveMesh(batchMeshes[batch]);
        // Null for an entry just added, and also for one whose mesh no longer resolves; both get a
        // new mesh.
        if (mesh == nullptr) {
            mesh = CreateBillboardMesh(TreeRendererNames::BatchMeshName, true);
            if (mesh == nullptr)
                return;
            batchMeshes[batch] = ObjectRef{mesh->GetInstanceId()};
        }
        // For 40000 billboards the third batch starts at 32768 and takes min(7232, 16384) = 7232
        // quads.
        const uint32_t first = batch * TreeBillboards::MaxQuadsPerMesh;
        const uint32_t count = std::min(billboards.Size() - first, TreeBillboards::MaxQuadsPerMesh);
        if (FillBillboards(*mesh, billboards.Data() + first, count, true))
            DrawBillboardMesh(camera, *mesh, drawLayer);
        batchesDrawn = batch + 1;
    }
}

// Relies on the scratchDistance that Traverse stored this frame and on meshList being already
// reduced to trees with a renderer. A tree without a prototype is skipped, so meshTreeDraws can be
// shorter than meshList.
void TreeRenderer::ComputeMeshTreeDraws(const Vector3f& forward, float fadeEnd, float fade)
{
    // Guards the division by fade below: with no cross-fade c stays 1 and each mesh tree is drawn
    // in full.
    const bool fadeIsZero = std::fabs(fade) <= ZeroFadeTolerance;
    float secondTerm = 0.0f, firstTerm = 0.0f;
    if (atlas != nullptr)
        atlas->GetPitchTerms(firstTerm, secondTerm);
    const TimeManager* clock = TimeManager::Get();
    const float time = clock != nullptr ? float(clock->GetActiveTime()) : 0.0f;
    // Without wind zones every tree's wind is zero, and a finite bend of zero wind is the
    // identity: what ComputeWind gives, without its per-tree zone walk.
    const WindZoneRecord& zones = WindZoneList::Get();
    const bool calm = zones.next == &zones;
    meshTreeDraws.Resize(0);
    meshTreeDraws.Reserve(meshList.Size());
    // Made once: every field is set for each tree (a fresh one per tree is cleared first).
    TreeMeshTreeValues values;
    for (int32_t index : meshList) {
        const TreePlacement& instance = source.instances[index];
        const TreeDrawPrototype* prototype = source.PrototypeOf(index);
        if (prototype == nullptr)
            continue;
        float c = 1.0f;
        if (!fadeIsZero) {
            // With fadeEnd 85 and fade 5, a tree at distance 84 has t = 0.2 and c = 3 * 0.04 - 2 *
            // 0.008 = 0.104; at 80 or nearer c is 1. The cubic is flat at both ends, so the fade
            // starts and stops without a jolt.
            const float t = std::clamp((fadeEnd - std::sqrt(instance.scratchDistance)) / fade, 0.0f, 1.0f);
            c = 3.0f * t * t - 2.0f * t * t * t;
        }
        values.fade = c + (1.0f - c) * MinimumFade;
        values.opaque = c >= 1.0f;
        float channels[4];
        // Adding 1 lets a full lightmap value leave the colour unchanged: 200 * 256 >> 8 is 200,
        // where 200 * 255 >> 8 would give 199. A lightmap value of 127 halves it to 100, and 0
        // gives 0.
        for (int32_t k = 0; k < 4; ++k)
            channels[k] =
                float((uint32_t(instance.color[k]) * (uint32_t(instance.lightmapColor[k]) + 1)) >> 8) / 255.0f;
        values.color = Vector4f(channels[0], channels[1], channels[2], channels[3]);
        values.scale = Vector4f(prototype->scale.x * instance.widthScale, prototype->scale.y * instance.heightScale,
                              prototype->scale.z * instance.widthScale, 1.0f);
        values.facing = Vector4f(forward.x, forward.y, forward.z,
                               prototype->billboardWidth * instance.widthScale * 0.5f * secondTerm);
        // The bend shrinks with the fade, so a tree comes to rest as it nears fadeEnd, where a
        // billboard takes its place.
        const float bend = prototype->bendFactor * c;
        // An infinite or NaN bend times zero wind is NaN and not zero, so the shortcut would not
        // match ComputeWind there and such a tree takes the full path.
        if (calm && std::isfinite(bend)) {
            values.bend.SetIdentity();
            values.wind = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        } else {
            const AABB box(source.WorldPosition(index), Vector3f(prototype->extents.x * instance.widthScale,
                                                                 prototype->extents.y * instance.heightScale,
                                                                 prototype->extents.z * instance.widthScale));
            ComputeWind(box, bend, time, values.bend, values.wind);
        }
        // Handed over while the values are at hand: thousands of trees a frame.
        instanceRenderers->SetMeshTreeValues(index, values);
        meshTreeDraws.PushBack(TreeMeshTreeDraw{index, c, values.opaque});
    }
}

// Builds the tree's rotation from two parts: a sway driven by drifting noise and scaled by wind.w,
// and a steady lean scaled by the horizontal wind. The summed wind itself is returned in wind,
// even when the matrix is the identity.
void TreeRenderer::ComputeWind(const AABB& box, float bend, float time, Matrix4x4f& bendMatrix, Vector4f& wind)
{
    wind = WindZoneList::SumForces(box);
    // Perpendicular to the horizontal wind and as long as it is: a wind with x = 3 and z = 4 gives
    // (4, 0, -3), so h = 5 and the axis is (0.8, 0, -0.6).
    const Vector3f across(wind.z, 0.0f, -wind.x);
    float h = Magnitude(across);
    // Stands in when there is no horizontal wind. It need not have unit length, because h is then
    // 0 and, for a finite bend, the sine of the half angle cancels it.
    Vector3f axis(wind.z, 0.0f, 1.0f);
    if (h > HorizontalWindEpsilon)
        axis = across / h;
    else
        h = 0.0f;
    // Neither sway nor lean: the identity, without the noise.
    if (!(bend * wind.w != 0.0f) && !(bend * h != 0.0f)) {
        bendMatrix.SetIdentity();
        return;
    }
    const Vector3f& centre = box.center;
    // Maps -1 to 0 and 1 to 1, so noise in that range sways the tree to one side of its rest pose
    // and not across it.
    const auto remapped = [](float noise) { return (noise + NoiseOffset) / NoiseRange; };
    const float noiseZ =
        remapped(PerlinNoise::Noise2(centre.z * NoiseScale - time * NoiseDriftZ, centre.z * NoiseSecondScale));
    const float noiseX =
        remapped(PerlinNoise::Noise2(centre.x * NoiseScale - time * NoiseDriftX, centre.x * NoiseSecondScale));
    const float s = bend * BendPerStrength * wind.w;
    // In degrees until the conversion below: with s = 1 and both noises at 1 the sway is 4 degrees
    // about x and half a degree about z.
    const Vector3f euler(s * noiseX * SwayDegrees, 0.0f, s * noiseZ * 0.5f);
    Quaternionf sway;
    Quaternionf::FromEulerOrdered(euler * Maths::DegreesToRadians, RotationOrder::ZXY, sway);
    // A quaternion is built from half its angle: bend 1 and h = 2 lean the tree by 0.3 radians, so
    // half is 0.15.
    const float half = bend * BendRadians * BendPerStrength * h / 2.0f;
    const Quaternionf lean(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
    // Quaternion products do not commute: swapping the factors would in general give another pose
    // when both sway and lean are present.
    bendMatrix = Matrix4x4f::FromQuaternion(lean * sway);
}
