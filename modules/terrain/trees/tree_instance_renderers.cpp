/*
 * Creates and maintains one renderer per drawable part of each placed tree: a single mesh renderer
 * for a mesh tree, or a run of part renderers and an optional billboard for a LOD-group tree.
 * RebuildPrototypes resolves what the instances share, then CreateRenderersOf fills the slot
 * lists, whose entries instanceSlot finds by instance index. Each frame CollectRenderers copies
 * slots out for culling, and RefreshWindMaterials then hands wind blocks to the visible ones.
 * Renderers live in rendererBlocks, so Reset must run their destructors before that memory is
 * rewound.
 */
#include "modules/terrain/trees/tree_instance_renderers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "core/log/report.h"
#include "core/services/terrain_tree_records.h"
#include "core/text/format_string.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/aabb_transform.h"
#include "math/quaternion.h"
#include "modules/terrain/data/tree_database.h"
#include "modules/terrain/trees/tree_component.h"
#include "modules/terrain/trees/tree_object_lookup.h"
#include "modules/terrain/wind/wind_data.h"
#include "modules/terrain/wind/wind_shader_properties.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/render_node.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_batcher.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_node_records.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/render_node_materials.h"
#include "render/renderers/renderer_node_run.h"

namespace {

// Looked up once: the frame values are set on every near mesh tree each frame.
const StaticShaderPropertyId BendMatrixProperty(TreeMeshTreeProperties::BendMatrix);
const StaticShaderPropertyId InstanceColorProperty(TreeMeshTreeProperties::InstanceColor);
const StaticShaderPropertyId InstanceScaleProperty(TreeMeshTreeProperties::InstanceScale);
const StaticShaderPropertyId BillboardFacingProperty(TreeMeshTreeProperties::BillboardFacing);
const StaticShaderPropertyId FadeProperty(TreeMeshTreeProperties::Fade);
const StaticShaderPropertyId WindProperty(TreeMeshTreeProperties::Wind);

constexpr MemoryLabel SheetLabel = Label20;

uint8_t WindDisabledFor(ObjectRef materialReference)
{
    return WindShaderProperties::MaterialWantsWind(ResolveTreeObject<Material>(materialReference)) ? 0 : 1;
}

// Takes the transform relative to its parent, not the world one. For a part it becomes the offset
// that is multiplied onto the tree's placement.
Matrix4x4f LocalMatrixOf(Renderer& renderer)
{
    Matrix4x4f matrix;
    Entity* entity = renderer.GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    if (transform != nullptr)
        matrix.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(), transform->GetLocalScale());
    return matrix;
}

// The mesh belongs to the MeshHolder beside the renderer on its entity, not to the renderer
// itself; null when a link in that chain is missing.
Mesh* HolderMeshOf(const Renderer& renderer)
{
    Entity* entity = renderer.GetEntity();
    const MeshHolder* holder = entity != nullptr ? FindTreeComponent<MeshHolder>(*entity) : nullptr;
    return holder != nullptr ? ResolveTreeObject<Mesh>(holder->GetMesh()) : nullptr;
}

// An exact test: a scale of 0.001 is still drawn, and one zero scale is enough to hide the tree.
bool HasZeroScale(const TreePlacement& instance) { return instance.widthScale == 0.0f || instance.heightScale == 0.0f; }

uint8_t SlotFlags(bool hidden) { return hidden ? TreeRendererSlot::HiddenFlag : uint8_t(0); }

// Moves the box without turning or scaling it, so the box handed in must already carry the
// instance's scale.
AABB WorldBoxAt(const AABB& box, const Vector3f& position) { return AABB(box.center + position, box.extents); }

// Bit for bit, so that a NaN handed again counts as the same value; word by word, without a
// library call: this runs for every near tree of every frame.
template <class T>
bool SameBits(const T& a, const T& b)
{
    // The copy below goes through 32-bit words, so a type whose size is not a multiple of four
    // must not compile.
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "compared as whole words");
    uint32_t x[sizeof(T) / sizeof(uint32_t)], y[sizeof(T) / sizeof(uint32_t)];
    std::memcpy(x, static_cast<const void*>(&a), sizeof(T));
    std::memcpy(y, static_cast<const void*>(&b), sizeof(T));
    uint32_t differ = 0;
    for (size_t i = 0; i < sizeof(T) / sizeof(uint32_t); ++i)
        differ |= x[i] ^ y[i];
    // As bits are compared, 0.0 and -0.0 count as different; the cost of that is one extra write
    // of the values.
    return differ == 0;
}

// Calm means an identity bend and zero wind. SetMeshTreeValues keeps no wind entry for such trees,
// so meshSlotWind can stay empty while no tree bends.
bool IsCalm(const TreeMeshTreeValues& values)
{
    static const Matrix4x4f identity;
    static const Vector4f still(0.0f, 0.0f, 0.0f, 0.0f);
    return SameBits(values.bend, identity) && SameBits(values.wind, still);
}

}  // namespace

// ---- Renderers -------------------------------------------------------------------------------

TreeInstanceRenderer::TreeInstanceRenderer(TreeInstanceRenderers& owner, int32_t instanceIndex, Kind kind)
    : Renderer(Label62, CreateMode::Normal, RendererKind), owner(&owner), instanceIndex(instanceIndex), kind(kind)
{
}

// A layer outside the valid range falls back to 0. The owner is asked on each call, so a change of
// layer shows at once here.
int32_t TreeInstanceRenderer::GetTreeLayer() const
{
    const int32_t layer = owner->GetLayer();
    return layer >= 0 && layer < int32_t(Entity::LayerCount) ? layer : 0;
}

// The previous matrix is set to the same value, so a newly placed tree shows no motion from some
// other place. The matrix has to be written before SetLocalBox, which transforms the box by it.
void TreeInstanceRenderer::Place(const Matrix4x4f& matrix, const AABB& localBox)
{
    RendererNode& part = GetNode();
    part.worldMatrix = matrix;
    part.previousWorldMatrix = matrix;
    SetLocalBox(localBox);
}

// Derives the world box from the matrix already in the node. Both dirty marks are cleared because
// the boxes and the matrix are written directly here and are to be taken as current.
void TreeInstanceRenderer::SetLocalBox(const AABB& localBox)
{
    RendererNode& part = GetNode();
    part.localAABB = localBox;
    part.worldAABB = TransformAABB(localBox, part.worldMatrix);
    part.transformDirty = 0;
    part.boundsDirty = 0;
}

// Shared by mesh trees and LOD parts. Without a mesh it returns -1 and adds no node; otherwise
// changed mesh data is uploaded before the node that draws it is filled.
int32_t TreeInstanceRenderer::PrepareMeshNode(Mesh* mesh, RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    if (mesh == nullptr)
        return -1;
    UploadMeshIfDirty(*mesh);
    return FillPreparedNode(queue, context, BuildRenderNode(queue, context),
                            [&](RenderNode& node, BlockBumpBuffer& allocator) {
                                return FillMeshDrawNode(node, allocator, *mesh, nullptr, 0,
                                                        RenderNodeBatchWord::Instanceable);
                            });
}

TreeMeshRenderer::TreeMeshRenderer(TreeInstanceRenderers& owner, int32_t instanceIndex, Mesh* mesh,
                                   const DynamicArray<Material*>& materials)
    : TreeInstanceRenderer(owner, instanceIndex, Kind::MeshTree), mesh(mesh)
{
    SetMaterialCount(materials.Size());
    // A missing material is stored as id 0 instead of being skipped, so that the later materials
    // keep their submesh positions.
    for (uint32_t i = 0; i < materials.Size(); ++i)
        SetMaterialRefAt(materials[i] != nullptr ? materials[i]->GetInstanceId() : 0, i);
}

int32_t TreeMeshRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    return PrepareMeshNode(mesh, queue, context);
}

// Copies materials, shadow and probe settings from the template once. Later changes to the
// template's settings do not reach this renderer until it is created again; a changed mesh does,
// through RefreshPrototypeObjects.
TreeLodRenderer::TreeLodRenderer(TreeInstanceRenderers& owner, int32_t instanceIndex, const MeshRenderer& part,
                                 int32_t windIndex)
    : TreeInstanceRenderer(owner, instanceIndex, Kind::LodPart), mesh(HolderMeshOf(part)), windIndex(windIndex)
{
    SetMaterialCount(part.GetMaterialCount());
    for (uint32_t i = 0; i < part.GetMaterialCount(); ++i)
        SetMaterialRefAt(part.GetMaterialRefAt(i).instanceId, i);
    SetShadowCastingMode(part.GetShadowCastingMode());
    SetReceiveShadows(part.GetReceiveShadows());
    // Any non-zero mode of the template becomes 1.
    SetLightProbeMode(part.GetLightProbeMode() != 0 ? 1 : 0);
    SetReflectionProbeMode(part.GetReflectionProbeMode());
    // Follows the first material; a part without materials gets no wind.
    windDisabled = part.GetMaterialCount() != 0 ? WindDisabledFor(part.GetMaterialRefAt(0)) : 1;
}

int32_t TreeLodRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    return PrepareMeshNode(mesh, queue, context);
}

TreeBillboardRenderer::TreeBillboardRenderer(TreeInstanceRenderers& owner, int32_t instanceIndex, int32_t windIndex)
    : TreeInstanceRenderer(owner, instanceIndex, Kind::Billboard), windIndex(windIndex)
{
}

int32_t TreeBillboardRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    Material* material = GetMaterialCount() != 0 ? Material::FromInstanceId(GetMaterialRefAt(0).instanceId) : nullptr;
    // The asset, its data and the material must all be present, otherwise no node is added.
    if (billboardData == nullptr || billboardData->GetData() == nullptr || material == nullptr)
        return -1;
    BillboardData* data = billboardData->GetData();
    return FillPreparedNode(queue, context, BuildRenderNode(queue, context),
                            [&](RenderNode& node, BlockBumpBuffer& allocator) {
                                if (!ReplaceNodeMaterials(allocator, node, material))
                                    return false;
                                BillboardNodeData* record = BumpAligned<BillboardNodeData>(allocator);
                                // Tested before Retain, so a failed allocation leaves no reference
                                // behind that nobody would release.
                                if (record == nullptr)
                                    return false;
                                // The node holds its own reference to the data, because it can be
                                // drawn after the asset has let go of it. The cleanup function set
                                // below is the counterpart.
                                data->Retain();
                                *record = {data, width, height, rotation, windValue, 0};
                                node.customData = record;
                                node.draw = &DrawBillboardNode;
                                node.batchedDraw = &DrawBillboardNodes;
                                node.cleanup = &ReleaseBillboardNode;
                                return true;
                            });
}

// ---- Placement -------------------------------------------------------------------------------

Matrix4x4f TreePlacementMatrix(const TreeSpeciesData& data, const TreePlacement& instance, const Vector3f& position)
{
    Quaternionf rotation = Quaternionf::Identity();
    // Mesh trees and other kinds keep the identity rotation; LOD-group trees alone turn about the
    // y axis by the instance's angle in radians.
    if (data.kind == TreePrototypeKind::LodGroupTree) {
        const float half = instance.rotation * 0.5f;
        // A quaternion takes half the angle: a rotation of pi / 2 gives about (0, 0.707, 0,
        // 0.707).
        rotation = Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
    }
    // The width scale drives both x and z: a species scale of (2, 3, 2) with widthScale 0.5 and
    // heightScale 2 gives (1, 6, 1).
    const Vector3f scale(data.scale.x * instance.widthScale, data.scale.y * instance.heightScale,
                         data.scale.z * instance.widthScale);
    Matrix4x4f matrix;
    matrix.SetTRS(position, rotation, scale);
    return matrix;
}

Matrix4x4f TreeUprightPlacementMatrix(const TreeSpeciesData& data, const TreePlacement& instance,
                                      const Vector3f& position)
{
    // The rotation is left out because a billboard receives it as a separate value in its node
    // record.
    const Vector3f scale(data.scale.x * instance.widthScale, data.scale.y * instance.heightScale,
                         data.scale.z * instance.widthScale);
    Matrix4x4f matrix;
    matrix.SetTRS(position, Quaternionf::Identity(), scale);
    return matrix;
}

// Returns an instance id, 0 when there is none. Within a level the first renderer that has a tree
// component decides: if that component names no wind data the search moves on to the next level,
// not to the next renderer.
int32_t FindTreeWindData(const TreeSpeciesData& data)
{
    LodGroup* group = ResolveTreeObject<LodGroup>(data.lodGroup);
    if (group == nullptr)
        return 0;
    for (uint32_t level = 0; level < group->GetLodCount(); ++level) {
        for (const LodRendererRef& entry : group->GetLod(level).renderers) {
            Renderer* renderer = ResolveTreeObject<Renderer>(entry.renderer);
            Entity* entity = renderer != nullptr ? renderer->GetEntity() : nullptr;
            TreeComponent* tree = entity != nullptr ? FindTreeComponent<TreeComponent>(*entity) : nullptr;
            if (tree == nullptr)
                continue;
            if (tree->windData.instanceId != 0)
                return tree->windData.instanceId;
            break;
        }
    }
    return 0;
}

// ---- Wind records ----------------------------------------------------------------------------

void TreeWindInstance::InitSheets()
{
    // A sheet that already has entries is left alone, so running this again over all records does
    // not wipe wind values already filled in.
    if (meshSheet != nullptr && meshSheet->EntryCount() == 0)
        WindShaderProperties::Setup(*meshSheet, false);
    if (billboardSheet != nullptr && billboardSheet->EntryCount() == 0)
        WindShaderProperties::Setup(*billboardSheet, true);
}

// ---- The set of renderers --------------------------------------------------------------------

TreeInstanceRenderers::TreeInstanceRenderers(const TreeDatabase& database, const Vector3f& terrainPosition,
                                             const Vector3f& terrainSize)
    : database(database), terrainPosition(terrainPosition), terrainSize(terrainSize),
      rendererBlocks(BlockBytes, Label62, Label72)
{
}

// Reset goes first because it runs the renderers' destructors inside the blocks that FreeAll then
// gives back.
TreeInstanceRenderers::~TreeInstanceRenderers()
{
    Reset();
    rendererBlocks.FreeAll();
}

// Builds the object in block memory, so it must never be deleted: DestroyRenderers calls the
// destructor and the blocks keep the room. Null when no room could be had, which callers have to
// test.
template <class T, class... Arguments>
T* TreeInstanceRenderers::Construct(Arguments&&... arguments)
{
    void* room = rendererBlocks.Allocate(sizeof(T));
    return room != nullptr ? new (room) T(std::forward<Arguments>(arguments)...) : nullptr;
}

void TreeInstanceRenderers::SetLayer(int32_t value)
{
    if (value == layer)
        return;
    // LOD slots change here at once. Mesh slots follow in SetMeshTreeValues, which compares the
    // layer last written with the current one, so a mesh tree takes the new layer when its values
    // are next set.
    for (TreeRendererSlot& slot : lodSlots)
        slot.layer = value;
    layer = value;
}

// Stored positions are fractions of the terrain's size: 0.5 on a terrain that starts at x = 100
// and is 500 wide lies at x = 350.
Vector3f TreeInstanceRenderers::InstancePosition(const TreePlacement& instance) const
{
    return Vector3f(terrainPosition.x + instance.position[0] * terrainSize.x,
                    terrainPosition.y + instance.position[1] * terrainSize.y,
                    terrainPosition.z + instance.position[2] * terrainSize.z);
}

// The box stays relative to the pivot; callers add the position through a matrix or WorldBoxAt.
AABB TreeInstanceRenderers::ScaledBounds(const TreeSpeciesData& data, const TreePlacement& instance) const
{
    const float w = instance.widthScale;
    const float h = instance.heightScale;
    return AABB(Vector3f(data.centre.x * w, data.centre.y * h, data.centre.z * w),
                Vector3f(data.extents.x * w, data.extents.y * h, data.extents.z * w));
}

// The larger of the scaled height and the scaled width decides. A group size of 10 with unit
// species scale, heightScale 1.5 and widthScale 2 gives 20.
float TreeInstanceRenderers::LodWorldSize(const LodGroup& group, const TreeSpeciesData& data,
                                          const TreePlacement& instance) const
{
    return group.GetSize() * std::max(data.scale.y * instance.heightScale,
                                      instance.widthScale * std::max(data.scale.x, data.scale.z));
}

// Tests both lists, because the database can gain prototypes before RebuildPrototypes has brought
// this object's own list to the same length.
bool TreeInstanceRenderers::HasPrototype(const TreePlacement& instance) const
{
    return instance.prototypeIndex >= 0 && size_t(instance.prototypeIndex) < database.PrototypeData().size() &&
           size_t(instance.prototypeIndex) < prototypes.size();
}

// Resolves the objects that all instances of a prototype share. Entry j here must match entry j of
// the database, since instances index both lists with one number.
void TreeInstanceRenderers::RebuildPrototypes()
{
    const TreeSpeciesDataList& data = database.PrototypeData();
    prototypes.clear();
    prototypes.resize(data.size());
    for (size_t j = 0; j < data.size(); ++j) {
        const TreeSpeciesData& species = data[j];
        TreeRendererPrototype& state = prototypes[j];
        LodGroup* group = species.kind == TreePrototypeKind::LodGroupTree ? ResolveTreeObject<LodGroup>(species.lodGroup)
                                                                          : nullptr;
        // Also taken by a LOD-group species whose group is gone: its entry stays without parts or
        // mesh, and CreateRenderersOf then makes nothing for it.
        if (group == nullptr) {
            state.mesh = species.kind == TreePrototypeKind::MeshTree ? ResolveTreeObject<Mesh>(species.mesh) : nullptr;
            continue;
        }
        state.lodGroup = group;
        for (uint32_t level = 0; level < group->GetLodCount(); ++level) {
            for (const LodRendererRef& entry : group->GetLod(level).renderers) {
                MeshRenderer* renderer = ResolveTreeObject<MeshRenderer>(entry.renderer);
                if (renderer == nullptr)
                    continue;
                TreeLodPart* part = nullptr;
                // A renderer listed in several levels gets one part whose mask collects them:
                // levels 0 and 2 give 1 | 4 = 5. One tree renderer then serves both levels.
                for (TreeLodPart& existing : state.parts)
                    if (existing.rendererId == renderer->GetInstanceId())
                        part = &existing;
                if (part == nullptr) {
                    state.parts.PushBack(
                        TreeLodPart{renderer->GetInstanceId(), LocalMatrixOf(*renderer), 0, HolderMeshOf(*renderer)});
                    // Taken from the list after the push, so that it points at the stored part and
                    // not at the temporary.
                    part = &state.parts[state.parts.Size() - 1];
                }
                part->lodMask |= 1u << level;
            }
        }
        state.windDataRef = FindTreeWindData(species);
        state.windData = ResolveTreeObject<WindData>(ObjectRef{state.windDataRef});
        BillboardRenderer* billboard = ResolveTreeObject<BillboardRenderer>(species.billboardRenderer);
        state.billboardDataRef = billboard != nullptr ? billboard->GetAsset().instanceId : 0;
        state.billboardData = billboard != nullptr ? ResolveTreeObject<BillboardAsset>(billboard->GetAsset()) : nullptr;
        // The id is dropped together with an asset that did not resolve, so
        // RefreshPrototypeObjects has no id left to look up for it.
        if (state.billboardData == nullptr)
            state.billboardDataRef = 0;
    }
}

// Every path leaves instanceSlot[k] written: -1 when nothing is drawn, otherwise the index of the
// tree's first slot in meshSlots or lodSlots. Which of the two lists is meant follows from the
// prototype's kind.
void TreeInstanceRenderers::CreateRenderersOf(int32_t k)
{
    const TreePlacement& instance = database.Instances()[uint32_t(k)];
    if (!HasPrototype(instance)) {
        instanceSlot[uint32_t(k)] = -1;
        return;
    }
    const TreeSpeciesData& species = database.PrototypeData()[size_t(instance.prototypeIndex)];
    const TreeRendererPrototype& state = prototypes[size_t(instance.prototypeIndex)];
    if (species.kind == TreePrototypeKind::LodGroupTree && ResolveTreeObject<LodGroup>(species.lodGroup) != nullptr)
        CreateLodRenderers(k);
    else if (species.kind == TreePrototypeKind::MeshTree && state.mesh != nullptr)
        CreateMeshRenderer(k);
    else
        instanceSlot[uint32_t(k)] = -1;
}

// Appends to the slot lists without clearing them, so Reset has to come first when renderers
// already exist, as in RefreshPrototypeObjects.
void TreeInstanceRenderers::RebuildInstances()
{
    const TreeSpeciesDataList& data = database.PrototypeData();
    // With no usable prototype nothing is touched, not even the prototype list.
    if (std::none_of(data.begin(), data.end(),
                     [](const TreeSpeciesData& species) { return species.kind != TreePrototypeKind::Unusable; }))
        return;
    RebuildPrototypes();
    const uint32_t instanceCount = database.Instances().Size();
    lodRegistry.Reserve(instanceCount + 1);
    instanceSlot.Resize(instanceCount);
    for (uint32_t k = 0; k < instanceCount; ++k)
        CreateRenderersOf(int32_t(k));
    // Sheets are laid out after all the records exist; the same call on a record laid out earlier
    // does nothing.
    for (TreeWindInstance& record : windInstances)
        record.InitSheets();
}

// The instance must already be the last one in the database. True is returned for a mesh tree
// whose prototype has a mesh, even if its renderer could not be made; a LOD-group tree gets its
// renderers here too but returns false.
bool TreeInstanceRenderers::AddInstance()
{
    const uint32_t count = database.Instances().Size();
    if (count == 0)
        return false;
    const int32_t k = int32_t(count - 1);
    if (prototypes.size() != database.PrototypeData().size())
        RebuildPrototypes();
    // Entries between the old end and the new instance are padded with -1, so an index that was
    // never given renderers reads as having no slot.
    while (instanceSlot.Size() < count)
        instanceSlot.PushBack(-1);
    const size_t recordsBefore = windInstances.size();
    CreateRenderersOf(k);
    // An instance adds at most one wind record, so looking at the last one is enough.
    if (windInstances.size() > recordsBefore)
        windInstances.back().InitSheets();
    const TreePlacement& instance = database.Instances()[uint32_t(k)];
    return HasPrototype(instance) &&
           database.PrototypeData()[size_t(instance.prototypeIndex)].kind == TreePrototypeKind::MeshTree &&
           prototypes[size_t(instance.prototypeIndex)].mesh != nullptr;
}

void TreeInstanceRenderers::CreateMeshRenderer(int32_t k)
{
    const TreePlacement& instance = database.Instances()[uint32_t(k)];
    const TreeSpeciesData& species = database.PrototypeData()[size_t(instance.prototypeIndex)];
    const TreeRendererPrototype& state = prototypes[size_t(instance.prototypeIndex)];
    TreeMeshRenderer* renderer = Construct<TreeMeshRenderer>(*this, k, state.mesh, species.meshMaterials);
    if (renderer == nullptr) {
        instanceSlot[uint32_t(k)] = -1;
        return;
    }
    // Written before the push, when the list's size is still the index the new slot will get.
    instanceSlot[uint32_t(k)] = int32_t(meshSlots.Size());
    Matrix4x4f matrix;
    // The matrix carries the position alone. The instance's width and height scale enter through
    // the box on the next line.
    matrix.SetTranslate(InstancePosition(instance));
    renderer->Place(matrix, ScaledBounds(species, instance));
    renderer->SetShadowCastingMode(1);
    renderer->SetReceiveShadows(true);
    renderer->GetPropertyBlockForWrite();
    // The slot, its bounds and its written values are pushed together because one index addresses
    // all three lists. meshSlotWind is not extended here; it grows when a tree first bends.
    meshSlots.PushBack(TreeRendererSlot{renderer, renderer->GetTreeLayer(), -1, 0, 0, 0, SlotFlags(HasZeroScale(instance))});
    meshSlotBounds.PushBack(renderer->GetNode().worldAABB);
    meshSlotValues.PushBack(WrittenMeshTreeValues{});
}

// Makes the run of slots of one LOD-group tree: a renderer for each part, then the billboard if
// there is one. The run must stay contiguous, as UpdateInstance starts at its first slot and goes
// on while the instance index matches.
void TreeInstanceRenderers::CreateLodRenderers(int32_t k)
{
    const TreePlacement& instance = database.Instances()[uint32_t(k)];
    const uint32_t prototypeIndex = uint32_t(instance.prototypeIndex);
    const TreeSpeciesData& species = database.PrototypeData()[prototypeIndex];
    TreeRendererPrototype& state = prototypes[prototypeIndex];
    LodGroup& group = *ResolveTreeObject<LodGroup>(species.lodGroup);
    BillboardRenderer* billboardTemplate = ResolveTreeObject<BillboardRenderer>(species.billboardRenderer);

    // Slots store the group's index in 16 bits, so creation stops at the limit. The message
    // appears once and can appear again after Reset.
    if (lodRegistry.GetRecordCount() > MaxLodIndex) {
        if (!lodLimitReported)
            ReportAt(FormatString("more than %u LOD-group trees: tree %d and those after it are not drawn", MaxLodIndex,
                                  k)
                         .c_str(),
                     ReportMode::Error);
        lodLimitReported = true;
        instanceSlot[uint32_t(k)] = -1;
        return;
    }
    instanceSlot[uint32_t(k)] = int32_t(lodSlots.Size());
    const Vector3f position = InstancePosition(instance);
    const AABB scaled = ScaledBounds(species, instance);
    const uint8_t flags = SlotFlags(HasZeroScale(instance));
    const bool needBillboard = billboardTemplate != nullptr && state.billboardData != nullptr;

    int32_t windIndex = -1;
    if (state.windDataRef != 0) {
        windIndex = int32_t(windInstances.size());
        TreeWindInstance record;
        record.prototypeIndex = uint16_t(prototypeIndex);
        record.bounds = WorldBoxAt(scaled, position);
        record.windData = ResolveTreeObject<WindData>(ObjectRef{state.windDataRef});
        // The last level belongs to the billboard when there is a template for it: three levels
        // then leave two for meshes. A group with nothing but the billboard level gets no mesh
        // sheet.
        const int32_t meshLevels = int32_t(group.GetLodCount()) - (billboardTemplate != nullptr ? 1 : 0);
        if (meshLevels >= 1)
            record.meshSheet = PropertySheet::Construct(SheetLabel);
        if (needBillboard)
            record.billboardSheet = PropertySheet::Construct(SheetLabel);
        // The record is copied with its raw sheet pointers, and the list's copy is the one Reset
        // releases. The renderers refer to it by index, which stays valid when the list grows.
        windInstances.push_back(record);
    }

    const uint32_t lodIndex = lodRegistry.AddGroup(&group, position, LodWorldSize(group, species, instance));
    const uint16_t registryId = uint16_t(lodRegistry.GetId());
    const Matrix4x4f placement = TreePlacementMatrix(species, instance, position);

    for (uint32_t partIndex = 0; partIndex < state.parts.Size(); ++partIndex) {
        const TreeLodPart& part = state.parts[partIndex];
        MeshRenderer* source = ResolveTreeObject<MeshRenderer>(ObjectRef{part.rendererId});
        // A part that no longer resolves is skipped but keeps its number, so partIndex still
        // points at the right entry of state.parts.
        if (source == nullptr)
            continue;
        TreeLodRenderer* renderer = Construct<TreeLodRenderer>(*this, k, *source, windIndex);
        if (renderer == nullptr)
            continue;
        renderer->localMatrix = part.localMatrix;
        renderer->partIndex = partIndex;
        Matrix4x4f world;
        // The part's own offset is applied first and the tree's placement after it, so the offset
        // turns and scales with the tree.
        Matrix4x4f::Multiply(placement, part.localMatrix, world);
        renderer->Place(world, renderer->mesh != nullptr ? renderer->mesh->GetBounds() : AABB());
        ApplyLightingIndex(*renderer);
        // All slots of the tree share one lodIndex and registryId, so that one level choice
        // governs them; the mask tells in which levels this part is drawn.
        lodSlots.PushBack(TreeRendererSlot{renderer, layer, -1, registryId, uint16_t(lodIndex), part.lodMask, flags});
        lodSlotBounds.PushBack(renderer->GetNode().worldAABB);
    }

    if (!needBillboard)
        return;
    TreeBillboardRenderer* billboard = Construct<TreeBillboardRenderer>(*this, k, windIndex);
    if (billboard == nullptr)
        return;
    // Mode 1 alone is kept; every other mode of the template becomes 0, unlike for the parts,
    // where any non-zero mode becomes 1.
    billboard->SetLightProbeMode(billboardTemplate->GetLightProbeMode() == 1 ? 1 : 0);
    billboard->width = instance.widthScale * species.scale.x;
    billboard->height = species.scale.y * instance.heightScale;
    billboard->rotation = instance.rotation;
    billboard->billboardData = state.billboardData;
    billboard->SetMaterialCount(1);
    billboard->SetMaterialRefAt(state.billboardData->GetMaterial().instanceId, 0);
    billboard->SetShadowCastingMode(billboardTemplate->GetShadowCastingMode());
    billboard->SetReceiveShadows(billboardTemplate->GetReceiveShadows());
    billboard->windDisabled = WindDisabledFor(state.billboardData->GetMaterial());
    billboard->GetNode().worldMatrix = TreeUprightPlacementMatrix(species, instance, position);
    billboard->GetNode().previousWorldMatrix = billboard->GetNode().worldMatrix;
    // The box is the scaled bounds at the instance, not scaled again by the matrix.
    billboard->GetNode().localAABB = scaled;
    // Shifted by hand instead of through SetLocalBox, which would apply the matrix's scale a
    // second time.
    billboard->GetNode().worldAABB = WorldBoxAt(scaled, position);
    billboard->GetNode().transformDirty = 0;
    billboard->GetNode().boundsDirty = 0;
    ApplyLightingIndex(*billboard);
    // The mask names the last level alone: with three levels it is 1 << 2 = 4.
    lodSlots.PushBack(TreeRendererSlot{billboard, layer, -1, registryId, uint16_t(lodIndex),
                                       1u << (group.GetLodCount() - 1), flags});
    lodSlotBounds.PushBack(billboard->GetNode().worldAABB);
}

// Brings the renderers of a changed instance up to date in place, without creating or destroying
// any. An instance without a slot, or one that has lost its prototype, is left as it is.
void TreeInstanceRenderers::UpdateInstance(int32_t k)
{
    if (k < 0 || uint32_t(k) >= instanceSlot.Size() || uint32_t(k) >= database.Instances().Size())
        return;
    const int32_t first = instanceSlot[uint32_t(k)];
    const TreePlacement& instance = database.Instances()[uint32_t(k)];
    if (first < 0 || !HasPrototype(instance))
        return;
    const TreeSpeciesData& species = database.PrototypeData()[size_t(instance.prototypeIndex)];
    const Vector3f position = InstancePosition(instance);
    const AABB scaled = ScaledBounds(species, instance);
    const uint8_t flags = SlotFlags(HasZeroScale(instance));
    LodGroup* group = species.kind == TreePrototypeKind::LodGroupTree ? ResolveTreeObject<LodGroup>(species.lodGroup)
                                                                      : nullptr;
    if (group != nullptr) {
        // If none of the tree's renderers could be made, the stored index points past the list or
        // at the next tree's run. The owner test keeps that tree from being changed by mistake.
        if (uint32_t(first) >= lodSlots.Size() || lodSlots[uint32_t(first)].renderer->GetInstanceIndex() != k)
            return;
        TreeRendererSlot& head = lodSlots[uint32_t(first)];
        // The slots of a run share one wind record, so the first slot is enough to find it. Its
        // bounds must follow the tree, because the wind is computed for them.
        int32_t windIndex = -1;
        if (head.renderer->GetKind() == TreeInstanceRenderer::Kind::LodPart)
            windIndex = static_cast<TreeLodRenderer*>(head.renderer)->windIndex;
        else if (head.renderer->GetKind() == TreeInstanceRenderer::Kind::Billboard)
            windIndex = static_cast<TreeBillboardRenderer*>(head.renderer)->windIndex;
        if (windIndex >= 0 && size_t(windIndex) < windInstances.size())
            windInstances[size_t(windIndex)].bounds = WorldBoxAt(scaled, position);
        lodRegistry.UpdateGroup(head.lodIndex, group, position, LodWorldSize(*group, species, instance));
        const Matrix4x4f placement = TreePlacementMatrix(species, instance, position);
        for (uint32_t s = uint32_t(first); s < lodSlots.Size() && lodSlots[s].renderer->GetInstanceIndex() == k; ++s) {
            TreeRendererSlot& slot = lodSlots[s];
            // Clears and sets the hidden bit alone, so a tree scaled to zero disappears and comes
            // back when its scale does, while other flags survive.
            slot.flags = uint8_t((slot.flags & ~TreeRendererSlot::HiddenFlag) | flags);
            if (slot.renderer->GetKind() == TreeInstanceRenderer::Kind::LodPart) {
                auto* part = static_cast<TreeLodRenderer*>(slot.renderer);
                Matrix4x4f world;
                Matrix4x4f::Multiply(placement, part->localMatrix, world);
                part->GetNode().worldMatrix = world;
                // The local box is unchanged; the call derives the world box anew from the matrix
                // just written.
                part->SetLocalBox(part->GetNode().localAABB);
            } else if (slot.renderer->GetKind() == TreeInstanceRenderer::Kind::Billboard) {
                auto* billboard = static_cast<TreeBillboardRenderer*>(slot.renderer);
                billboard->width = instance.widthScale * species.scale.x;
                billboard->height = species.scale.y * instance.heightScale;
                billboard->rotation = instance.rotation;
                // Adds to the hidden state taken from the scale: a billboard whose material is
                // gone is not drawn even at a normal scale.
                if (billboard->GetMaterialCount() == 0 ||
                    ResolveTreeObject<Material>(billboard->GetMaterialRefAt(0)) == nullptr)
                    slot.flags |= TreeRendererSlot::HiddenFlag;
                billboard->GetNode().worldMatrix = TreeUprightPlacementMatrix(species, instance, position);
                billboard->GetNode().localAABB = scaled;
                billboard->GetNode().worldAABB = WorldBoxAt(scaled, position);
            }
            // The copy that CollectRenderers hands to culling must follow the node, or the tree
            // would be culled at its old box.
            lodSlotBounds[s] = slot.renderer->GetNode().worldAABB;
        }
        return;
    }
    if (species.kind != TreePrototypeKind::MeshTree || prototypes[size_t(instance.prototypeIndex)].mesh == nullptr ||
        uint32_t(first) >= meshSlots.Size())
        return;
    TreeRendererSlot& slot = meshSlots[uint32_t(first)];
    slot.flags = uint8_t((slot.flags & ~TreeRendererSlot::HiddenFlag) | flags);
    // For a mesh tree the changed scale shows in the box and in the hidden flag; its matrix holds
    // no scale.
    slot.renderer->SetLocalBox(scaled);
    meshSlotBounds[uint32_t(first)] = slot.renderer->GetNode().worldAABB;
}

void TreeInstanceRenderers::ApplyLightingIndex(TreeInstanceRenderer& renderer) const
{
    RendererNode& part = renderer.GetNode();
    // A renderer that uses no light probes keeps its index and flag untouched.
    if (RendererFlags::Field(part.flags, RendererFlags::LightProbeShift) == 0)
        return;
    // With base 100 and count 50, instance 7 reads entry 107. Instance 50 is past the range and
    // gets -1 with the external bit cleared, as does every instance while the base is negative.
    if (lightingIndexBase < 0 || renderer.GetInstanceIndex() >= lightingIndexCount) {
        part.probeIndex = -1;
        part.flags &= ~RendererFlags::ExternalProbeDataBit;
    } else {
        part.probeIndex = lightingIndexBase + renderer.GetInstanceIndex();
        part.flags |= RendererFlags::ExternalProbeDataBit;
    }
}

// Stores the range before going over the slots because ApplyLightingIndex reads it from the
// members. Renderers created later pick it up only if they are LOD parts or billboards, which
// apply it on creation.
void TreeInstanceRenderers::SetLightingIndexRange(int32_t base, int32_t count)
{
    if (base == lightingIndexBase && count == lightingIndexCount)
        return;
    lightingIndexBase = base;
    lightingIndexCount = count;
    for (TreeRendererSlot& slot : meshSlots)
        ApplyLightingIndex(*slot.renderer);
    for (TreeRendererSlot& slot : lodSlots)
        ApplyLightingIndex(*slot.renderer);
}

// Appends the listed mesh trees, then every LOD slot, keeping slots and boxes at matching
// positions. The slots are copies: a layer or flag changed afterwards does not show in them, so
// SetMeshTreeValues and UpdateInstance belong before this call.
void TreeInstanceRenderers::CollectRenderers(const DynamicArray<int32_t>& meshList,
                                             DynamicArray<TreeRendererSlot>& slots, DynamicArray<AABB>& boxes)
{
    slots.Reserve(slots.Size() + meshList.Size() + lodSlots.Size());
    boxes.Reserve(boxes.Size() + meshList.Size() + lodSlots.Size());
    for (int32_t index : meshList) {
        if (index < 0 || uint32_t(index) >= instanceSlot.Size())
            continue;
        const int32_t slot = instanceSlot[uint32_t(index)];
        if (slot < 0 || uint32_t(slot) >= meshSlots.Size())
            continue;
        slots.PushBack(meshSlots[uint32_t(slot)]);
        boxes.PushBack(meshSlotBounds[uint32_t(slot)]);
    }
    for (uint32_t i = 0; i < lodSlots.Size(); ++i) {
        slots.PushBack(lodSlots[i]);
        boxes.PushBack(lodSlotBounds[i]);
    }
    // Shifts the wind marks by one frame, so this must run once per frame and before GetWindSheet.
    // A second run in the same frame would make the records compute their wind again.
    for (TreeWindInstance& record : windInstances) {
        record.updatedBefore = record.updatedNow;
        record.updatedNow = 0;
    }
}

// Gives each visible renderer the wind block of its tree. visited runs parallel to slots and must
// be zeroed by the caller for a new frame; sharing it between several visible lists lets a
// renderer seen in more than one be handled once.
void TreeInstanceRenderers::RefreshWindMaterials(const int32_t* visibleSlots, uint32_t visibleCount,
                                                 const TreeRendererSlot* slots, uint8_t* visited)
{
    for (uint32_t i = 0; i < visibleCount; ++i) {
        const int32_t index = visibleSlots[i];
        if (visited[index] != 0)
            continue;
        visited[index] = 1;
        TreeInstanceRenderer* renderer = slots[index].renderer;
        if (renderer->GetKind() == TreeInstanceRenderer::Kind::LodPart) {
            auto* part = static_cast<TreeLodRenderer*>(renderer);
            // The index -1 yields an empty result, so a renderer whose material wants no wind goes
            // down the same path as a tree without wind data and loses its block.
            const TreeWindSheet wind = GetWindSheet(part->windDisabled != 0 ? -1 : part->windIndex, false);
            if (wind.sheet != nullptr)
                part->SetPropertyBlock(*wind.sheet);
            else
                part->ReleasePropertyBlock();
            part->hasWind = wind.hasWind ? 1 : 0;
        } else if (renderer->GetKind() == TreeInstanceRenderer::Kind::Billboard) {
            auto* billboard = static_cast<TreeBillboardRenderer*>(renderer);
            // Asked anew each time, while a LOD part keeps the answer from its construction.
            billboard->windDisabled =
                billboard->GetMaterialCount() != 0 ? WindDisabledFor(billboard->GetMaterialRefAt(0)) : 1;
            const TreeWindSheet wind = GetWindSheet(billboard->windDisabled != 0 ? -1 : billboard->windIndex, true);
            if (wind.sheet != nullptr)
                billboard->SetPropertyBlock(*wind.sheet);
            else
                billboard->ReleasePropertyBlock();
            billboard->windValue = wind.value;
        }
    }
}

// Computes a record's wind when it is first asked for in a frame and returns the stored result to
// later callers, so the parts and the billboard of a tree share one simulation step. Trees nobody
// sees cost nothing. A bad index or missing wind data gives an empty result.
TreeWindSheet TreeInstanceRenderers::GetWindSheet(int32_t windIndex, bool forBillboard)
{
    if (windIndex < 0 || size_t(windIndex) >= windInstances.size())
        return {};
    TreeWindInstance& record = windInstances[size_t(windIndex)];
    if (record.windData == nullptr)
        return {};
    // For example, a record asked for in frame 1 but not in frame 2 has updatedBefore at 0 in
    // frame 3 and restarts; asked for in frame 2 as well, it continues.
    if ((record.updatedNow & TreeWindInstance::ComputedBit) == 0) {
        // A record nobody asked for in the frame before starts again rather than continuing
        // from an old frame.
        if ((record.updatedBefore & TreeWindInstance::ComputedBit) == 0)
            record.windState.resynchronise = 1;
        WindManager* manager = WindManager::Get();
        const WindState* state =
            manager != nullptr ? manager->UpdateRendererWind(record.windState, record.windHandle, record.bounds,
                                                             record.windData)
                               : nullptr;
        if (state != nullptr)
            record.updatedNow |= TreeWindInstance::HasStateBit;
        // Set even when no state came back, so a failed update is not tried again for each part in
        // the same frame. HasStateBit keeps the outcome apart.
        record.updatedNow |= TreeWindInstance::ComputedBit;
        // Both sheets are filled whichever was asked for, because the next caller finds the record
        // computed and comes no further than the test above.
        if (record.meshSheet != nullptr)
            WindShaderProperties::Fill(*record.meshSheet, false, state, record.windState);
        if (record.billboardSheet != nullptr)
            WindShaderProperties::Fill(*record.billboardSheet, true, state, record.windState);
    }
    return {forBillboard ? record.billboardSheet : record.meshSheet,
            (record.updatedNow & TreeWindInstance::HasStateBit) != 0, record.windState.phases[0]};
}

// Resolves the prototypes' objects again and passes changes on to the renderers that hold raw
// pointers to them. Run it before nodes are prepared, or a renderer could use an object that has
// been destroyed or replaced.
void TreeInstanceRenderers::RefreshPrototypeObjects()
{
    const TreeSpeciesDataList& data = database.PrototypeData();
    const DynamicArray<TreePlacement>& instances = database.Instances();
    auto prototypeOf = [&](const TreeInstanceRenderer& renderer) {
        const uint32_t k = uint32_t(renderer.GetInstanceIndex());
        // An instance index past the list gives size_t(-1), which matches no prototype.
        return k < instances.Size() ? size_t(instances[k].prototypeIndex) : size_t(-1);
    };
    for (size_t j = 0; j < prototypes.size() && j < data.size(); ++j) {
        // Another LOD group can mean other parts and levels, which cannot be patched into existing
        // runs. Everything is built again, and the return matters because the rebuild has resolved
        // the remaining objects too.
        if (data[j].kind == TreePrototypeKind::LodGroupTree &&
            ResolveTreeObject<LodGroup>(data[j].lodGroup) != prototypes[j].lodGroup) {
            Reset();
            RebuildInstances();
            return;
        }
    }
    for (size_t j = 0; j < prototypes.size() && j < data.size(); ++j) {
        TreeRendererPrototype& state = prototypes[j];
        if (WindData* wind = ResolveTreeObject<WindData>(ObjectRef{state.windDataRef}); wind != state.windData) {
            state.windData = wind;
            // Records hold their own pointer to the wind data, so each record of this prototype is
            // changed along with the shared entry.
            for (TreeWindInstance& record : windInstances)
                if (record.prototypeIndex == j)
                    record.windData = wind;
        }
        if (auto* asset = ResolveTreeObject<BillboardAsset>(ObjectRef{state.billboardDataRef});
            asset != state.billboardData) {
            state.billboardData = asset;
            for (TreeRendererSlot& slot : lodSlots)
                if (slot.renderer->GetKind() == TreeInstanceRenderer::Kind::Billboard && prototypeOf(*slot.renderer) == j)
                    static_cast<TreeBillboardRenderer*>(slot.renderer)->billboardData = asset;
        }
        for (uint32_t p = 0; p < state.parts.Size(); ++p) {
            TreeLodPart& part = state.parts[p];
            const MeshRenderer* source = ResolveTreeObject<MeshRenderer>(ObjectRef{part.rendererId});
            Mesh* mesh = source != nullptr ? HolderMeshOf(*source) : nullptr;
            // The slots are searched only when the mesh has changed, which keeps the usual frame
            // to one lookup per part.
            if (mesh == part.mesh)
                continue;
            part.mesh = mesh;
            for (TreeRendererSlot& slot : lodSlots) {
                if (slot.renderer->GetKind() != TreeInstanceRenderer::Kind::LodPart || prototypeOf(*slot.renderer) != j)
                    continue;
                auto* renderer = static_cast<TreeLodRenderer*>(slot.renderer);
                // partIndex ties a renderer to its template part, as several parts of one tree
                // share the same instance index.
                if (renderer->partIndex == p)
                    renderer->mesh = mesh;
            }
        }
        if (data[j].kind != TreePrototypeKind::MeshTree)
            continue;
        if (Mesh* mesh = ResolveTreeObject<Mesh>(data[j].mesh); mesh != state.mesh) {
            state.mesh = mesh;
            for (TreeRendererSlot& slot : meshSlots)
                if (prototypeOf(*slot.renderer) == j)
                    static_cast<TreeMeshRenderer*>(slot.renderer)->mesh = mesh;
        }
    }
}

// Writes the six values by one of two ways. Once a block's layout is known, values are copied
// straight to their byte offsets; a block with any other layout goes through the named setters,
// which may teach the layout for the next call.
void TreeInstanceRenderers::WriteMeshTreeValues(PropertySheet& sheet, const TreeMeshTreeValues& values)
{
    const float color[4] = {values.color.x, values.color.y, values.color.z, values.color.w};
    const float scale[4] = {values.scale.x, values.scale.y, values.scale.z, values.scale.w};
    const float facing[4] = {values.facing.x, values.facing.y, values.facing.z, values.facing.w};
    const float wind[4] = {values.wind.x, values.wind.y, values.wind.z, values.wind.w};
    MeshTreeLayout& known = meshTreeLayout;
    uint8_t* bytes = nullptr;
    // Entry count, layout hash and byte count must all agree before the stored offsets are used,
    // as a copy at the wrong offset would overwrite other values. entries is 0 until a layout has
    // been learned.
    if (known.entries != 0 && sheet.EntryCount() == known.entries && sheet.GetLayoutHash() == known.layoutHash &&
        sheet.ValueByteCount() == known.valueBytes)
        bytes = sheet.ValuesForRewrite();
    if (bytes != nullptr) {
        // The offsets stand in the order of the setters below: bend, colour, scale, facing, fade,
        // wind. Both places have to change together.
        std::memcpy(bytes + known.offsets[0], values.bend.data, sizeof(values.bend.data));
        std::memcpy(bytes + known.offsets[1], color, sizeof(color));
        std::memcpy(bytes + known.offsets[2], scale, sizeof(scale));
        std::memcpy(bytes + known.offsets[3], facing, sizeof(facing));
        std::memcpy(bytes + known.offsets[4], &values.fade, sizeof(values.fade));
        std::memcpy(bytes + known.offsets[5], wind, sizeof(wind));
        // The names and layout are the same, so the hash over the values is all that has to be
        // renewed.
        sheet.RehashValues();
        return;
    }
    sheet.Reserve(6);
    // Braced initialisers are evaluated from left to right, so new entries are always added in
    // this order and the blocks of all mesh trees come out with the same layout.
    const int32_t offsets[6] = {
        sheet.SetMatrix(BendMatrixProperty, values.bend.data), sheet.SetVector(InstanceColorProperty, color),
        sheet.SetVector(InstanceScaleProperty, scale),          sheet.SetVector(BillboardFacingProperty, facing),
        sheet.SetFloat(FadeProperty, values.fade),              sheet.SetVector(WindProperty, wind)};
    sheet.ComputeHash();
    // A block that holds these six alone has the layout every mesh tree's block takes.
    if (sheet.EntryCount() == 6 && std::all_of(offsets, offsets + 6, [](int32_t at) { return at >= 0; })) {
        known.entries = 6;
        known.layoutHash = sheet.GetLayoutHash();
        known.valueBytes = sheet.ValueByteCount();
        std::copy(offsets, offsets + 6, known.offsets);
    }
}

// Runs for near mesh trees each frame and returns early when nothing differs from the last write,
// so a still tree costs a few comparisons and no new hash.
void TreeInstanceRenderers::SetMeshTreeValues(int32_t k, const TreeMeshTreeValues& values)
{
    if (k < 0 || uint32_t(k) >= instanceSlot.Size())
        return;
    const int32_t index = instanceSlot[uint32_t(k)];
    if (index < 0 || uint32_t(index) >= meshSlots.Size())
        return;
    WrittenMeshTreeValues& written = meshSlotValues[uint32_t(index)];
    TreeRendererSlot& slot = meshSlots[uint32_t(index)];
    // Handled before the early return below, so a layer change reaches the slot even when the
    // shader values are unchanged.
    if (!written.set || written.layer != layer) {
        slot.layer = layer;
        written.layer = layer;
    }
    const bool calm = IsCalm(values);
    // The order of the tests protects meshSlotWind: it is read only when this and the last
    // successful write were both not calm, and such a write has made sure the entry exists.
    if (written.set && written.opaque == values.opaque && SameBits(written.color, values.color) &&
        SameBits(written.scale, values.scale) && SameBits(written.facing, values.facing) &&
        SameBits(written.fade, values.fade) && written.calm == calm &&
        (calm || (SameBits(meshSlotWind[uint32_t(index)].bend, values.bend) &&
                  SameBits(meshSlotWind[uint32_t(index)].wind, values.wind))))
        return;
    TreeInstanceRenderer& renderer = *slot.renderer;
    if (PropertySheet* sheet = renderer.GetPropertyBlockForWrite()) {
        WriteMeshTreeValues(*sheet, values);
        written.color = values.color;
        written.scale = values.scale;
        written.facing = values.facing;
        written.fade = values.fade;
        written.opaque = values.opaque;
        written.calm = calm;
        written.set = true;
        if (!calm) {
            // The list is sized for all mesh slots when a tree beyond its end first bends. If that
            // fails, the sheet is already written, but set goes back to false so the next call
            // writes again instead of comparing with a missing entry.
            if (meshSlotWind.Size() <= uint32_t(index) && !meshSlotWind.Resize(meshSlots.Size()))
                written.set = false;
            else
                meshSlotWind[uint32_t(index)] = WrittenMeshTreeWind{values.bend, values.wind};
        }
    } else {
        // Not written: tried again next frame.
        written.set = false;
    }
    // A tree that is not opaque neither casts nor receives shadows. Set even when the block could
    // not be written.
    renderer.SetShadowCastingMode(values.opaque ? 1 : 0);
    renderer.SetReceiveShadows(values.opaque);
}

// The terrain's factor multiplies the global bias: 2 with a global 1.5 gives 3. Without a global
// manager the registry keeps its earlier settings.
void TreeInstanceRenderers::ApplyLodSettings(float lodBiasFactor)
{
    if (LodGroupManager* global = LodGroupManager::Get()) {
        lodRegistry.SetLodBias(lodBiasFactor * global->GetLodBias());
        lodRegistry.SetMaximumLodLevel(global->GetMaximumLodLevel());
        lodRegistry.SetCrossFadeDuration(global->GetCrossFadeDuration());
    }
}

// Runs destructors without freeing memory, since the renderers were built by placement in
// rendererBlocks. The list is emptied so that no slot points at a destroyed renderer.
void TreeInstanceRenderers::DestroyRenderers(DynamicArray<TreeRendererSlot>& slots)
{
    for (TreeRendererSlot& slot : slots)
        slot.renderer->~TreeInstanceRenderer();
    slots.Resize(0);
}

// Takes the set back to having no renderers while keeping the prototype list's length. AddInstance
// compares that length alone, so RebuildInstances has to run before instances are added again.
void TreeInstanceRenderers::Reset()
{
    instanceSlot.Resize(0);
    DestroyRenderers(meshSlots);
    DestroyRenderers(lodSlots);
    meshSlotBounds.Resize(0);
    meshSlotValues.Resize(0);
    meshSlotWind.Resize(0);
    lodSlotBounds.Resize(0);
    lodRegistry.Clear();
    WindManager* manager = WindManager::Get();
    // The records own a wind handle and up to two sheets through raw pointers, so these are given
    // back one by one before the list is cleared.
    for (TreeWindInstance& record : windInstances) {
        if (manager != nullptr)
            manager->ReleaseInstance(record.windHandle);
        if (record.meshSheet != nullptr)
            record.meshSheet->Release();
        if (record.billboardSheet != nullptr)
            record.billboardSheet->Release();
    }
    windInstances.clear();
    for (TreeRendererPrototype& state : prototypes)
        state.parts.Resize(0);
    // Comes after both DestroyRenderers calls: the next Construct may reuse the room at once.
    rendererBlocks.Rewind();
    lodLimitReported = false;
}
