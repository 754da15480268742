/*
 * Holds a terrain's settings and keeps one set of renderers (quad tree, trees, details) for each
 * camera that draws it. GetRendererSet makes a set on demand from the current fields, while the
 * setters push a changed value into the sets that already exist, so a new renderer setting needs
 * both paths. Changes of the terrain data arrive through HandleTerrainDataChange and mostly wait
 * in pendingChanges until UpdateRenderers applies them. The material exists between AddToManager
 * and RemoveFromManager, which also enter and remove the entity as a user of the data.
 */
#include "modules/terrain/drawing/terrain_component.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/property_sheet.h"
#include "modules/terrain/data/terrain_component_hooks.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/detail_renderer.h"
#include "modules/terrain/drawing/terrain_material.h"
#include "modules/terrain/drawing/terrain_shader_names.h"
#include "modules/terrain/manager/terrain_manager.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "modules/terrain/trees/tree_renderer.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// The one kind for which customMaterial is passed on; for the others the material gets an empty
// reference and the shader names of the kind.
constexpr int32_t CustomMaterialKind = 3;

int32_t CurrentFrame()
{
    const TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetFrameCount() : 0;
}

TerrainManager* Manager() { return static_cast<TerrainManager*>(GetTerrainManagerSlot()); }

}  // namespace

void Terrain::RegisterClass() { RegisterNativeClass<Terrain, EnabledComponent>("Terrain"); }

void Terrain::RegisterTransfers() { ClassTransferTable::Register(typeRecord, ClassTransferRoutines<Terrain>::routines); }

// Gives code that knows only Component a way to call into Terrain. The casts are unchecked, so a
// caller must pass an object of the registered componentType.
void Terrain::InstallHooks()
{
    TerrainComponentHooks hooks;
    hooks.componentType = &typeRecord;
    hooks.handleDataChange = [](Component& terrain, uint32_t mask) {
        static_cast<Terrain&>(terrain).HandleTerrainDataChange(mask);
    };
    hooks.updateTreeInstance = [](Component& terrain, int32_t index) {
        static_cast<Terrain&>(terrain).UpdateTreeInstance(index);
    };
    hooks.setTerrainData = [](Component& terrain, NativeObject* data) {
        static_cast<Terrain&>(terrain).SetTerrainData(ObjectRef{NativeObject::InstanceIdOrZero(data)});
    };
    SetTerrainComponentHooks(hooks);
}

void Terrain::UninstallHooks()
{
    // Cleared only while they are still this class's hooks, so a set installed by someone else is
    // left in place.
    if (GetTerrainComponentHooks().componentType == &typeRecord)
        SetTerrainComponentHooks({});
}

Terrain::Terrain(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

Terrain::~Terrain()
{
    // Covers a terrain destroyed while still registered; otherwise the manager and the data's user
    // list would keep referring to it.
    if (registered != 0)
        RemoveFromManager();
    // Repeated although RemoveFromManager does it too: GetRendererSet does not ask whether the
    // terrain is registered, so sets can exist without it. On an empty list this does nothing.
    DestroyRendererSets();
    ReleaseResources();
}

void Terrain::Reset()
{
    EnabledComponent::Reset();
    terrainData = ObjectRef{};
    screenErrorTolerance = DefaultScreenErrorTolerance;
    lodLevelLimit = 0;
    baseMapDistance = DefaultBaseMapDistance;
    treeDrawDistance = DefaultTreeDrawDistance;
    billboardDistance = DefaultBillboardDistance;
    crossFadeLength = DefaultCrossFadeLength;
    meshTreeLimit = DefaultMeshTreeLimit;
    detailDrawDistance = DefaultDetailDrawDistance;
    detailDensity = 1.0f;
    castsShadows = 1;
    drawsHeightField = 1;
    drawsVegetation = 1;
    probeMode = 1;
    materialKind = 0;
    legacySpecularColor = ColorRGBA32(0x7F, 0x7F, 0x7F, 0xFF);
    legacyShininess = DefaultLegacyShininess;
    customMaterial = ObjectRef{};
    // Scale (1, 1) and offset (0, 0) leave a coordinate unchanged; combining two such transforms
    // for the renderers gives the same again.
    lightmapTransform = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    realtimeLightmapTransform = lightmapTransform;
    realtimeUvTransform = lightmapTransform;
    spareUvTransform = lightmapTransform;
    lightmapSlots[0] = NoLightmap;
    lightmapSlots[1] = NoLightmap;
    treeProbeLighting = 1;
    treeRendererFactor = DefaultTreeLodBias;
    detailRenderFlag = 1;
    drawFlags = DrawAll;
    // An instance id of 0 stands for no neighbour on that side.
    std::fill(std::begin(neighbours), std::end(neighbours), 0);
    pendingChanges = 0;
    DestroyQuadMesh();
}

// ======== Lifecycle

void Terrain::AddToManager()
{
    if (TerrainManager* manager = Manager())
        manager->AddTerrain(*this);
    // Set even when there is no manager, because it also tells SetTerrainData and the destructor
    // that the user entry below has to be undone.
    registered = 1;
    // An existing material is kept. A new one is made from the current fields, which is why the
    // setters may skip a null material: their values are picked up here.
    if (material == nullptr) {
        material = NewLabelled<TerrainMaterial>(
            Label62, terrainData, materialKind == CustomMaterialKind ? customMaterial : ObjectRef{},
            TerrainShaderNames::ForKind(materialKind), legacySpecularColor, legacyShininess);
    }
    if (TerrainData* data = GetTerrainData())
        data->AddUser(GetEntity());
}

void Terrain::RemoveFromManager()
{
    if (TerrainManager* manager = Manager())
        manager->RemoveTerrain(*this);
    registered = 0;
    // Undoes the AddUser of AddToManager. It resolves the data through terrainData, so the
    // reference must still be the one the user was added to; SetTerrainData moves the user when it
    // changes.
    if (TerrainData* data = GetTerrainData())
        data->RemoveUser(GetEntity());
    DeleteLabelled(material, Label62);
    // Nulled so that the next AddToManager makes a new material and the setters in between leave
    // it alone.
    material = nullptr;
    DestroyRendererSets();
}

// The mesh is held by id because it may be destroyed elsewhere first. It is looked up again and
// its type checked before it is destroyed; id 0 means it was never made.
void Terrain::DestroyQuadMesh()
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* mesh = map != nullptr && quadMesh.instanceId != 0 ? map->Find(quadMesh.instanceId) : nullptr;
    if (mesh != nullptr && mesh->IsDerivedFrom(Mesh::typeRecord))
        NativeObject::Destroy(mesh);
    quadMesh = ObjectRef{};
}

// Runs from both WillDestroy and the destructor. The second run finds an empty id and a null
// block, so nothing is released twice.
void Terrain::ReleaseResources()
{
    DestroyQuadMesh();
    if (splatPropertyBlock != nullptr)
        splatPropertyBlock->Release();
    splatPropertyBlock = nullptr;
}

void Terrain::WillDestroy()
{
    ReleaseResources();
    EnabledComponent::WillDestroy();
}

// ======== Notifications

void Terrain::HandleTerrainDataChange(uint32_t mask)
{
    // Dirty detail patches are dropped right away rather than left for UpdateRenderers, since the
    // database's dirty marks decide which ones go.
    if ((mask & TerrainChangeFlags::DetailsChanged) != 0) {
        for (TerrainRendererSet& set : rendererSets)
            set.detailRenderer->ReleaseDirtyPatches();
    }
    // Sets that are destroyed need no pending work: GetRendererSet makes new ones from the data as
    // it then stands. Any other change is added to the mask, so several changes before an update
    // are handled together.
    if ((mask & TerrainChangeFlags::AllChanged) != 0)
        DestroyRendererSets();
    else
        pendingChanges |= mask;
}

// Applies the collected changes to each set. DelayedHeightsChanged alone only refreshes the quad
// tree's errors, whereas HeightsChanged rebuilds the tree cells and the quad tree and drops the
// detail patches.
void Terrain::UpdateRenderers()
{
    if (GetTerrainData() == nullptr)
        DestroyRendererSets();
    const uint32_t mask = pendingChanges;
    for (TerrainRendererSet& set : rendererSets) {
        if ((mask & TerrainChangeFlags::DelayedHeightsChanged) != 0)
            set.quadTree->RefreshErrors();
        // The cells are rebuilt for height changes as well as tree changes, not for tree changes
        // alone.
        if ((mask & (TerrainChangeFlags::HeightsChanged | TerrainChangeFlags::TreesChanged)) != 0)
            set.treeRenderer->RebuildCells(TreeRenderer::LeafSize);
        if ((mask & TerrainChangeFlags::HeightsChanged) != 0) {
            // Patch meshes are built from the heightmap, so a cached one would keep the old
            // ground; the next render builds those it needs.
            set.detailRenderer->ReleaseAllPatches();
            set.quadTree->Rebuild();
        }
    }
    if (material != nullptr)
        material->Update();
    // Cleared even when there are no sets, because a set made later starts from the current data.
    pendingChanges = 0;
}

void Terrain::UpdateTreeInstance(int32_t instanceIndex)
{
    for (TerrainRendererSet& set : rendererSets)
        set.treeRenderer->UpdateInstance(instanceIndex);
}

// ======== Settings

TerrainData* Terrain::GetTerrainData() const { return TerrainManager::AsTerrainData(terrainData.Dereference()); }

void Terrain::SetTerrainData(ObjectRef reference)
{
    // Compares ids, so setting the same data again keeps the renderer sets. AfterFieldsRead has to
    // work around this early exit.
    if (reference.instanceId == terrainData.instanceId)
        return;
    // Only a registered terrain is a user of its data. An unregistered one just stores the
    // reference, and AddToManager adds the user later.
    if (registered != 0) {
        // The old data is resolved through the field, so this has to happen before terrainData is
        // overwritten.
        if (TerrainData* old = GetTerrainData())
            old->RemoveUser(GetEntity());
        if (TerrainData* next = TerrainManager::AsTerrainData(reference.Dereference()))
            next->AddUser(GetEntity());
        terrainData = reference;
        if (material != nullptr)
            material->SetTerrainData(reference);
    }
    terrainData = reference;
    // The quad tree and detail renderers were constructed with the old reference, and the tree
    // renderer with the old database, so none of them can be carried over.
    DestroyRendererSets();
}

void Terrain::RefreshMaterialTemplate()
{
    if (material != nullptr)
        material->SetTemplate(materialKind == CustomMaterialKind ? customMaterial : ObjectRef{},
                              TerrainShaderNames::ForKind(materialKind));
}

// The reference is stored whatever the current kind is; it takes effect once materialKind is
// CustomMaterialKind.
void Terrain::SetCustomMaterial(ObjectRef reference)
{
    if (reference.instanceId == customMaterial.instanceId)
        return;
    customMaterial = reference;
    RefreshMaterialTemplate();
}

void Terrain::SetMaterialKind(int32_t kind)
{
    if (kind == materialKind)
        return;
    materialKind = kind;
    RefreshMaterialTemplate();
}

void Terrain::SetLegacySpecularColor(ColorRGBA32 colour)
{
    if (colour == legacySpecularColor)
        return;
    legacySpecularColor = colour;
    if (material != nullptr)
        material->SetLegacyParameters(legacySpecularColor, legacyShininess);
}

void Terrain::SetLegacyShininess(float value)
{
    if (value == legacyShininess)
        return;
    legacyShininess = value;
    if (material != nullptr)
        material->SetLegacyParameters(legacySpecularColor, legacyShininess);
}

// Two 16-bit indices packed in one value, the first slot in the low half: 0x0002FFFF stores 0xFFFF
// in slot 0 and 2 in slot 1.
void Terrain::SetLightmapSlots(uint32_t slots)
{
    if (slots == GetLightmapSlots())
        return;
    lightmapSlots[0] = uint16_t(slots);
    lightmapSlots[1] = uint16_t(slots >> 16);
    PushLightmapSlots();
}

// Negative values mean no lightmap and are accepted silently; a value too large for 16 bits is
// reported and also stored as none, so 70000 does not wrap to 4464.
void Terrain::SetLightmapSlot(int64_t value, int32_t slot)
{
    uint16_t stored = NoLightmap;
    if (value > int64_t(NoLightmap))
        ReportError("a lightmap index above 65535 cannot be stored: the terrain takes none");
    else if (value >= 0)
        stored = uint16_t(value);
    // The other slot is copied over unchanged, and the pair goes through SetLightmapSlots for its
    // equality test and push. Any slot other than 0 counts as the second.
    uint16_t next[2] = {lightmapSlots[0], lightmapSlots[1]};
    next[slot == 0 ? 0 : 1] = stored;
    SetLightmapSlots(uint32_t(next[0]) | (uint32_t(next[1]) << 16));
}

void Terrain::PushLightmapSlots()
{
    // Quad tree and detail renderer each keep their own copy, so both have to be written;
    // GetRendererSet does the same for a new set.
    for (TerrainRendererSet& set : rendererSets) {
        set.quadTree->lightmapSlots[0] = lightmapSlots[0];
        set.quadTree->lightmapSlots[1] = lightmapSlots[1];
        set.detailRenderer->lightmapIndices[0] = lightmapSlots[0];
        set.detailRenderer->lightmapIndices[1] = lightmapSlots[1];
    }
}

// Combines two scale-offsets into one: first realtimeUvTransform, then realtimeLightmapTransform.
// With u = (0.5, 0.5, 0.25, 0) and r = (0.5, 0.5, 0.5, 0) the result is (0.25, 0.25, 0.25 * 0.5 +
// 0.5 = 0.625, 0).
Vector4f Terrain::RealtimeLightmapTransformForRenderers() const
{
    const Vector4f& u = realtimeUvTransform;
    const Vector4f& r = realtimeLightmapTransform;
    return Vector4f(u.x * r.x, u.y * r.y, u.z * r.x + r.z, u.w * r.y + r.w);
}

void Terrain::SetLightmapTransform(const Vector4f& value, int32_t slot)
{
    Vector4f& stored = slot == 0 ? lightmapTransform : realtimeLightmapTransform;
    if (value.x == stored.x && value.y == stored.y && value.z == stored.z && value.w == stored.w)
        return;
    stored = value;
    // Both transforms are pushed whichever slot changed; the realtime one goes out in its combined
    // form, not as stored.
    PushLightmapTransforms();
}

void Terrain::PushLightmapTransforms()
{
    const Vector4f realtime = RealtimeLightmapTransformForRenderers();
    for (TerrainRendererSet& set : rendererSets) {
        set.quadTree->lightmapTransforms[0] = lightmapTransform;
        set.quadTree->lightmapTransforms[1] = realtime;
        set.detailRenderer->lightmapScaleOffset = lightmapTransform;
        set.detailRenderer->realtimeLightmapScaleOffset = realtime;
    }
}

void Terrain::SetDetailDensity(float value)
{
    // The negated form also turns NaN into 0.
    const float clamped = !(value > 0.0f) ? 0.0f : std::min(value, 1.0f);
    if (clamped == detailDensity)
        return;
    detailDensity = clamped;
    // The density is built into the patch meshes, so without this the cached patches would go on
    // showing the old value.
    for (TerrainRendererSet& set : rendererSets)
        set.detailRenderer->ReleaseAllPatches();
}

void Terrain::SetTreeRendererFactor(float value)
{
    // Kept in the field as well, since MakeTreeRenderer applies it to each tree renderer made
    // later.
    treeRendererFactor = value;
    for (TerrainRendererSet& set : rendererSets)
        set.treeRenderer->SetLodBiasFactor(value);
}

// Neighbours are kept as instance ids in the order left, top, right, bottom, so a neighbour
// destroyed later leaves no dangling pointer here.
void Terrain::SetNeighbours(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    neighbours[0] = NativeObject::InstanceIdOrZero(left);
    neighbours[1] = NativeObject::InstanceIdOrZero(top);
    neighbours[2] = NativeObject::InstanceIdOrZero(right);
    neighbours[3] = NativeObject::InstanceIdOrZero(bottom);
}

void Terrain::SetSplatPropertyBlock(const PropertySheet* sheet)
{
    if (sheet != nullptr) {
        // With a single reference nobody else sees the block, so it is overwritten in place. With
        // more, another holder may still need the old values, and a copy replaces it instead.
        if (splatPropertyBlock != nullptr && splatPropertyBlock->GetRefCount() == 1) {
            splatPropertyBlock->CopyFrom(*sheet);
        } else {
            // Copied before the old block is released, so the call also works when sheet is the
            // block held here.
            PropertySheet* copy = PropertySheet::CopyConstruct(Label20, *sheet);
            if (splatPropertyBlock != nullptr)
                splatPropertyBlock->Release();
            splatPropertyBlock = copy;
        }
        if (splatPropertyBlock != nullptr)
            splatPropertyBlock->ComputeHash();
    } else if (splatPropertyBlock != nullptr) {
        splatPropertyBlock->Release();
        splatPropertyBlock = nullptr;
    }
    // The block may have been replaced or dropped, so the quad trees are given the new pointer,
    // null included.
    for (TerrainRendererSet& set : rendererSets)
        set.quadTree->splatPropertySheet = splatPropertyBlock;
}

void Terrain::GetSplatPropertyBlock(PropertySheet& out) const
{
    if (splatPropertyBlock != nullptr)
        out.CopyFrom(*splatPropertyBlock);
    else
        out.Clear();
}

Material* Terrain::GetBaseMapMaterial() const { return material != nullptr ? material->GetBaseMapMaterial() : nullptr; }

// ======== Renderer sets

TerrainRendererSet* Terrain::GetRendererSet(Camera& camera, bool create)
{
    // A camera whose culling mask leaves out the entity's layer gets no set: layer 8 needs bit 1
    // << 8 = 256. The exit comes before the stamp, so an existing set of such a camera ages until
    // it is collected.
    const Entity* entity = GetEntity();
    const int32_t layer = entity != nullptr ? entity->GetLayer() : 0;
    if ((camera.GetCullingMask() & (1u << (uint32_t(layer) & 31))) == 0)
        return nullptr;
    const int32_t frame = CurrentFrame();
    for (TerrainRendererSet& set : rendererSets) {
        if (set.cameraId == camera.GetInstanceId()) {
            // This stamp is what keeps the set from being dropped by CollectUnusedRendererSets.
            set.lastUsedFrame = frame;
            return &set;
        }
    }
    if (!create || GetTerrainData() == nullptr)
        return nullptr;
    TerrainRendererSet set;
    set.cameraId = camera.GetInstanceId();
    set.quadTree = NewLabelled<TerrainQuadTree>(Label62, terrainData, GetPosition());
    // The setters reach only sets that already exist, so a new one has to be given the present
    // splat block, lightmap slots and transforms here.
    set.quadTree->splatPropertySheet = splatPropertyBlock;
    set.quadTree->lightmapSlots[0] = lightmapSlots[0];
    set.quadTree->lightmapSlots[1] = lightmapSlots[1];
    set.quadTree->lightmapTransforms[0] = lightmapTransform;
    set.quadTree->lightmapTransforms[1] = RealtimeLightmapTransformForRenderers();
    set.treeRenderer = MakeTreeRenderer();
    set.detailRenderer = NewLabelled<DetailRenderer>(Label62, terrainData, GetPosition());
    set.detailRenderer->lightmapIndices[0] = lightmapSlots[0];
    set.detailRenderer->lightmapIndices[1] = lightmapSlots[1];
    set.detailRenderer->lightmapScaleOffset = lightmapTransform;
    set.detailRenderer->realtimeLightmapScaleOffset = set.quadTree->lightmapTransforms[1];
    set.lastUsedFrame = frame;
    rendererSets.PushBack(set);
    // Points into the array. CollectUnusedRendererSets shifts the sets and DestroyRendererSets
    // frees them, so the pointer must not be kept across those calls.
    return &rendererSets[rendererSets.Size() - 1];
}

// The renderer's storage comes from its own size; nothing relies on the 376 bytes the
// renderer once took.
static_assert(sizeof(TreeRenderer) != 376, "the tree renderer's size is taken from sizeof");

// Also works without terrain data, with a null database and a default size. The factor is applied
// here so that both callers get it.
TreeRenderer* Terrain::MakeTreeRenderer()
{
    TerrainData* data = GetTerrainData();
    auto* trees = NewLabelled<TreeRenderer>(Label62, data != nullptr ? &data->treeDatabase : nullptr,
                                            data != nullptr ? data->heightmap.GetSize() : Vector3f(),
                                            GetPosition());
    trees->SetLodBiasFactor(treeRendererFactor);
    return trees;
}

void Terrain::DestroyRendererSet(TerrainRendererSet& set)
{
    DeleteLabelled(set.treeRenderer, Label62);
    set.treeRenderer = nullptr;
    DeleteLabelled(set.quadTree, Label62);
    set.quadTree = nullptr;
    DeleteLabelled(set.detailRenderer, Label62);
    set.detailRenderer = nullptr;
}

void Terrain::DestroyRendererSets()
{
    for (TerrainRendererSet& set : rendererSets)
        DestroyRendererSet(set);
    rendererSets.ClearAndFree();
}

// Drops the sets whose camera is gone or has not asked for them lately, and closes the gaps in
// place. Of sets A, B, C with B unused, C moves to index 1 and the array shrinks to 2.
void Terrain::CollectUnusedRendererSets()
{
    const int32_t frame = CurrentFrame();
    const InstanceIdMap* map = InstanceIdMap::Get();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < rendererSets.Size(); ++i) {
        TerrainRendererSet& set = rendererSets[i];
        // Looked up by id, as the camera may have been destroyed since; the type is checked as
        // well. Without an id map each camera counts as gone.
        const NativeObject* camera = map != nullptr ? map->Find(set.cameraId) : nullptr;
        const bool gone = camera == nullptr || !camera->IsDerivedFrom(Camera::typeRecord);
        // A set last used exactly UnusedFrameLimit frames ago is still kept.
        if (gone || frame - set.lastUsedFrame > UnusedFrameLimit) {
            DestroyRendererSet(set);
            continue;
        }
        // Copies the renderer pointers along with the set. The leftover slots at the end are cut
        // off by Resize and must not have their renderers deleted, as the kept sets still use
        // them.
        rendererSets[kept++] = set;
    }
    rendererSets.Resize(kept);
}

// ======== Queries and edits

Vector3f Terrain::GetPosition() const
{
    // Without an entity or transform the default position is returned. Rotation and scale are not
    // read: the terrain is placed by translation alone.
    const Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f();
}

AABB Terrain::GetWorldBounds() const
{
    AABB box{};
    if (const TerrainData* data = GetTerrainData())
        box = data->heightmap.GetPatchBounds(0, 0, data->heightmap.GetLevels());
    // Only the centre moves, since the terrain is not rotated or scaled. Without data this gives a
    // default box at the terrain's position.
    box.center = box.center + GetPosition();
    return box;
}

float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr) {
        ReportError("the terrain has no terrain data to sample a height from");
        return 0.0f;
    }
    const Vector3f position = GetPosition();
    const Vector3f size = data->heightmap.GetSize();
    // The heightmap takes coordinates as fractions of its size: a terrain at x = 100 that is 200
    // wide turns world x = 150 into 0.25. The terrain's own y is not added to the result.
    return data->heightmap.GetInterpolatedHeight((worldPosition.x - position.x) / size.x,
                                                 (worldPosition.z - position.z) / size.z);
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    DynamicArray<int32_t> refreshed(LabelTempThread);
    data->heightmap.ApplyDelayedPatchErrors(refreshed);
    // An empty list means no patch had a delayed change, so the trees and renderers can stay as
    // they are.
    if (refreshed.Empty())
        return;
    data->treeDatabase.SnapInstancesToHeight();
    for (TerrainRendererSet& set : rendererSets) {
        set.quadTree->RefreshErrors();
        set.quadTree->RefreshBounds();
        // The detail meshes follow the ground, so they are dropped and built again from the new
        // heights on their next lookup.
        set.detailRenderer->ReleaseAllPatches();
    }
}

bool Terrain::AddTreeInstance(const TreePlacement& instance)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return false;
    // Has to be read before the insertion, after which the list is never empty.
    const bool hadInstances = !data->treeDatabase.Instances().Empty();
    if (!data->treeDatabase.AddInstance(instance))
        return false;
    for (TerrainRendererSet& set : rendererSets) {
        if (hadInstances) {
            set.treeRenderer->AddInstance();
            continue;
        }
        // The first instance: a renderer made from the database as it now stands.
        DeleteLabelled(set.treeRenderer, Label62);
        set.treeRenderer = MakeTreeRenderer();
    }
    return true;
}

// Returns whether anything was removed. When nothing matches, the cells are left alone, which
// spares each camera's renderer a rebuild.
bool Terrain::RemoveTrees(float x, float z, float radius, int32_t prototype)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr || data->treeDatabase.RemoveInstances(x, z, radius, prototype) == 0)
        return false;
    for (TerrainRendererSet& set : rendererSets)
        set.treeRenderer->RebuildCells(TreeRenderer::LeafSize);
    return true;
}

// Makes the mesh on first use and again if it has been destroyed since: a unit square in the xz
// plane whose texture coordinates equal x and z.
Mesh* Terrain::GetQuadMesh()
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* kept = map != nullptr && quadMesh.instanceId != 0 ? map->Find(quadMesh.instanceId) : nullptr;
    if (kept != nullptr && kept->IsDerivedFrom(Mesh::typeRecord))
        return static_cast<Mesh*>(kept);
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label50, CreateMode::Normal));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->OnLoaded(LoadMode::MadeByCode);
    mesh->SetHideFlags(NativeObject::EngineMadeHideFlags);
    mesh->ResizeVertices(4, (1u << VertexChannel::Position) | (1u << VertexChannel::TexCoord0));
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    const StridedView positions = mesh->GetPositionView();
    const StridedView uvs = mesh->GetTexCoordView(0);
    for (uint32_t i = 0; i < 4; ++i) {
        // The vertex data is reached through byte strides, as position and texture coordinate may
        // be interleaved; a stream without data is skipped.
        if (positions.data != nullptr)
            *reinterpret_cast<Vector3f*>(positions.data + size_t(i) * positions.stride) = corners[i];
        if (uvs.data != nullptr) {
            float* uv = reinterpret_cast<float*>(uvs.data + size_t(i) * uvs.stride);
            uv[0] = corners[i].x;
            uv[1] = corners[i].z;
        }
    }
    // Two triangles sharing the edge between corners 1 and 2, wound the same way.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 6, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16);
    mesh->SetDirtyFlags((1u << VertexChannel::Position) | (1u << VertexChannel::TexCoord0), true);
    // Only the id is kept; DestroyQuadMesh later finds the mesh by it.
    quadMesh = ObjectRef{mesh->GetInstanceId()};
    return mesh;
}

void Terrain::ReportError(const char* message) const { ReportAt(message, ReportMode::Error, GetInstanceId()); }

// ======== Stored form

void Terrain::BeforeRead()
{
    // Reading writes straight into the fields, past the setters, so the old references are saved
    // for AfterFieldsRead.
    terrainDataBeforeRead = terrainData;
    customMaterialBeforeRead = customMaterial;
}

void Terrain::AfterFieldsRead()
{
    const ObjectRef readData = terrainData;
    const ObjectRef readMaterial = customMaterial;
    // The old values are put back before the setters run. Otherwise SetTerrainData would find
    // equal ids and return at once, leaving the user entry on the old data and the renderer sets
    // built for it.
    terrainData = terrainDataBeforeRead;
    customMaterial = customMaterialBeforeRead;
    SetTerrainData(readData);
    SetCustomMaterial(readMaterial);
}
