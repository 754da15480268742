// The tree database's derivation of the records the tree renderers read from the prototypes'
// templates, and the ownership of the material copies those records hold.

#include <cmath>
#include <cstdio>

#include "core/log/report.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_property_id.h"
#include "modules/terrain/data/terrain_change_flags.h"
#include "modules/terrain/data/tree_database.h"
#include "modules/terrain/trees/tree_object_lookup.h"
#include "objects/instance_id_map.h"
#include "objects/transform/transform.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"

namespace {

// The names the tree shaders give their values, and the dependency that names a tree
// shader's billboard shader.
constexpr const char* MainColorProperty = "_Color";
constexpr const char* BillboardScaleProperty = "_TreeBillboardScale";
constexpr const char* BillboardMatrixProperty = "_TreeBillboardMatrix";
constexpr const char* BillboardDependency = "BillboardShader";
// A template root whose world scale lies within this distance of (1, 1, 1) counts as unscaled.
constexpr float TemplateScaleTolerance = 1e-4f;

void WarnAboutTemplate(const Entity& templateEntity, const char* what)
{
    // A message longer than the buffer is cut to fit and still ends in a terminator, so a long
    // entity name shortens the report and does no other harm.
    char message[256];
    std::snprintf(message, sizeof(message), "The tree template '%s' %s", templateEntity.GetName(), what);
    ReportAt(message, ReportMode::Warning, templateEntity.GetInstanceId());
}

// A non-empty list whose every entry resolves to a material; one warning otherwise.
bool ValidateMaterials(const Renderer& renderer, const Entity& templateEntity)
{
    // The loop below would accept an empty list, so it is refused here.
    if (renderer.GetMaterialCount() == 0) {
        WarnAboutTemplate(templateEntity, "has a renderer without materials");
        return false;
    }
    // The check stops at the first missing material, so a renderer with several gives one warning.
    for (uint32_t i = 0; i < renderer.GetMaterialCount(); ++i) {
        if (ResolveTreeObject<Material>(renderer.GetMaterialRefAt(i)) == nullptr) {
            WarnAboutTemplate(templateEntity, "has a renderer with a missing material");
            return false;
        }
    }
    return true;
}

// Id 0 is an entry that CopyMaterial has blanked. The lookup goes by id because the pointer to a
// copy destroyed elsewhere could no longer be read.
void DestroyCopy(int32_t instanceId)
{
    const InstanceIdMap* objects = InstanceIdMap::Get();
    if (instanceId != 0 && objects != nullptr)
        NativeObject::Destroy(objects->Find(instanceId));
}

// Puts a fresh copy of source into slot and records its id in the data, which is how
// DestroyMaterials finds it later. A slot that already holds a copy gives it up first, so slot
// must be null or a live copy, never uninitialised memory.
Material* CopyMaterial(TreeSpeciesData& data, Material& source, Material*& slot)
{
    if (slot != nullptr) {
        const int32_t id = slot->GetInstanceId();
        // The old id is blanked rather than removed, which keeps the list's other entries in
        // place. DestroyMaterials then passes over the 0.
        for (int32_t& copyId : data.materialCopyIds)
            if (copyId == id)
                copyId = 0;
        DestroyCopy(id);
    }
    slot = Material::CreateCopy(source, NativeObject::EngineMadeHideFlags);
    // A failed copy leaves the slot null and records no id.
    if (slot != nullptr)
        data.materialCopyIds.PushBack(slot->GetInstanceId());
    return slot;
}

// The colour, billboard scale and the two copies of material index; false when the shader
// names no billboard shader (the copies are made all the same).
bool SetUpMaterial(TreeSpeciesData& data, uint32_t index, Material& material)
{
    const ShaderPropertyId mainColor = ShaderPropertyNameToID(MainColorProperty);
    const ShaderPropertyId billboardScale = ShaderPropertyNameToID(BillboardScaleProperty);
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    if (material.HasProperty(mainColor)) {
        float value[4];
        material.GetVector(mainColor, value);
        color = ColorRGBAf{value[0], value[1], value[2], value[3]};
    }
    data.materialColors[index] = color;
    // A shader without the property keeps 1. Otherwise the scale is half over the value: 0.25
    // gives 2, and 0.5 gives 1, the same as the default.
    data.billboardScales[index] = 1.0f;
    if (material.HasProperty(billboardScale))
        data.billboardScales[index] = 0.5f / material.GetFloat(billboardScale);

    Material* meshCopy = CopyMaterial(data, material, data.meshMaterials[index]);
    Material* billboardCopy = CopyMaterial(data, material, data.billboardMaterials[index]);
    // The colour and the scale are stored by now, so the record's entry for this material is
    // filled even when a copy is not.
    if (meshCopy == nullptr || billboardCopy == nullptr)
        return false;
    Shader* shader = billboardCopy->GetShader();
    Shader* billboardShader = shader != nullptr ? shader->FindDependencyShader(BillboardDependency) : nullptr;
    // The second copy then stays in the array with the shader it was copied with.
    if (billboardShader == nullptr)
        return false;
    billboardCopy->SetShader(billboardShader);
    // The colour and scale come from the record, so the billboard material also gets the defaults
    // when the source shader lacks those properties.
    billboardCopy->SetColor(mainColor, color);
    billboardCopy->SetFloat(billboardScale, data.billboardScales[index]);
    Matrix4x4f identity;
    billboardCopy->SetMatrix(ShaderPropertyNameToID(BillboardMatrixProperty), identity.data);
    return true;
}

// Kind 2 when every level's entries are mesh renderers with good materials or one billboard
// renderer in the last level, and the group has bounds.
bool BuildLodGroupTree(TreeSpeciesData& data, LodGroup& group, const Entity& templateEntity)
{
    const uint32_t levelCount = group.GetLodCount();
    for (uint32_t level = 0; level < levelCount; ++level) {
        for (const LodRendererRef& entry : group.GetLod(level).renderers) {
            // The reference is followed once and the object is then tested against both renderer
            // classes.
            NativeObject* object = entry.renderer.Dereference();
            if (MeshRenderer* meshRenderer = ResolveTreeObject<MeshRenderer>(object)) {
                if (!ValidateMaterials(*meshRenderer, templateEntity))
                    return false;
                continue;
            }
            // A missing object ends here too, since the lookup gives null for it as well as for an
            // object of another class.
            if (ResolveTreeObject<BillboardRenderer>(object) == nullptr) {
                WarnAboutTemplate(templateEntity, "has a LOD group holding an invalid renderer");
                return false;
            }
            // With three levels, only level 2 may hold a billboard renderer.
            if (level + 1 != levelCount) {
                WarnAboutTemplate(templateEntity, "has a billboard renderer outside the last LOD level");
                return false;
            }
            // A later billboard entry of the same level replaces an earlier one. The field is
            // written before the bounds are checked, so a reader must look at the record's kind
            // first.
            data.billboardRenderer = entry.renderer;
        }
    }
    const LodBoundsBox box = group.ComputePrototypeBounds();
    const float infinity = Maths::InfinityVector.x;
    // A minimum still at plus infinity, or a maximum still at minus infinity, means nothing has
    // extended the box on that axis. One such axis is enough to refuse the group, because centre
    // and extents computed from it would not be finite.
    if (box.min.x == infinity || box.min.y == infinity || box.min.z == infinity || box.max.x == -infinity ||
        box.max.y == -infinity || box.max.z == -infinity) {
        WarnAboutTemplate(templateEntity, "has a LOD group without bounds");
        return false;
    }
    // A box from (-1, 0, -1) to (1, 6, 1) gives centre (0, 3, 0) and extents (1, 3, 1). Both are
    // still unscaled here; BuildPrototype applies the scale.
    data.centre = (box.min + box.max) * 0.5f;
    data.extents = (box.max - box.min) * 0.5f;
    data.kind = TreePrototypeKind::LodGroupTree;
    data.lodGroup = ObjectRef{group.GetInstanceId()};
    return true;
}

bool BuildMeshTree(TreeSpeciesData& data, const MeshHolder* holder, Renderer* renderer, const Entity& templateEntity,
                   float bendFactor)
{
    Mesh* mesh = holder != nullptr ? ResolveTreeObject<Mesh>(holder->GetMesh()) : nullptr;
    if (mesh == nullptr || renderer == nullptr) {
        WarnAboutTemplate(templateEntity, "has neither a LOD group nor a mesh with a renderer");
        return false;
    }
    // This must come before the material loop, which dereferences each resolved material without
    // testing it.
    if (!ValidateMaterials(*renderer, templateEntity))
        return false;
    data.kind = TreePrototypeKind::MeshTree;
    data.mesh = holder->GetMesh();
    const uint32_t materialCount = renderer->GetMaterialCount();
    // All four arrays get their full size before SetUpMaterial writes to them by index. The two
    // material arrays must start as nulls, because CopyMaterial takes a non-null slot for an old
    // copy to destroy.
    data.billboardScales.Resize(materialCount);
    data.materialColors.Resize(materialCount);
    data.meshMaterials.ResizeZeroFilled(materialCount, Label68);
    data.billboardMaterials.ResizeZeroFilled(materialCount, Label68);
    for (uint32_t i = 0; i < materialCount; ++i) {
        Material* material = ResolveTreeObject<Material>(renderer->GetMaterialRefAt(i));
        // A failure here only warns. The tree stays a mesh tree and the remaining materials are
        // still set up.
        if (!SetUpMaterial(data, i, *material)) {
            char what[96];
            std::snprintf(what, sizeof(what), "has no billboard shader for its material %u", unsigned(i));
            WarnAboutTemplate(templateEntity, what);
        }
    }
    const AABB& bounds = mesh->GetBounds();
    data.centre = bounds.center;
    data.extents = bounds.extents;
    data.billboardTop = bounds.center.y + bounds.extents.y;
    data.billboardHeight = 2.0f * bounds.extents.y;
    // Reach is measured from the pivot, not from the box's centre, so an off-centre mesh gets a
    // wider billboard. With centre.x 0.5 and extents.x 2 the sides lie at 2.5 and -1.5, so reachX
    // is 2.5. If reachZ is smaller, the width is 5, and with extents.y 4 the height is 8 and the
    // aspect 0.625.
    const float reachX = std::fmax(std::fabs(bounds.center.x + bounds.extents.x), std::fabs(bounds.center.x - bounds.extents.x));
    const float reachZ = std::fmax(std::fabs(bounds.center.z + bounds.extents.z), std::fabs(bounds.center.z - bounds.extents.z));
    data.billboardWidth = std::fmax(reachX, reachZ) * TreeSpeciesData::WidthFactor;
    data.billboardAspect = data.billboardWidth / data.billboardHeight;
    data.bendFactor = bendFactor;
    return true;
}

// A template without a transform counts as unscaled.
Vector3f TemplateWorldScale(const Entity& templateEntity)
{
    Transform* transform = templateEntity.GetTransform();
    return transform != nullptr ? transform->GetWorldScaleDiagonal() : Vector3f(1.0f, 1.0f, 1.0f);
}

// Destruction goes through the recorded ids, and the pointers are only cleared. The arrays keep
// their length, and a second call finds no ids and does nothing.
void DestroyMaterials(TreeSpeciesData& data)
{
    for (int32_t id : data.materialCopyIds)
        DestroyCopy(id);
    data.materialCopyIds.Resize(0);
    for (Material*& material : data.meshMaterials)
        material = nullptr;
    for (Material*& material : data.billboardMaterials)
        material = nullptr;
}

}  // namespace

void TreeDatabase::RefreshPrototypes()
{
    // The copies go first, because clearing the records drops the ids by which they are found.
    DestroyPrototypeMaterials();
    prototypeData.clear();
    // Each prototype gets a record at its own index, even when its template is missing. Such a
    // record keeps its default kind, Unusable, so the indices of the two lists stay matched.
    prototypeData.resize(prototypes.Size());
    for (uint32_t i = 0; i < prototypes.Size(); ++i) {
        if (ResolveTreeObject<Entity>(prototypes[i].templateObject) != nullptr) {
            BuildPrototype(prototypeData[i], prototypes[i], ignoreTemplateScale != 0);
            continue;
        }
        char message[128];
        std::snprintf(message, sizeof(message), "The template of the tree prototype %u is missing", unsigned(i));
        ReportAt(message, ReportMode::Error, owner != nullptr ? owner->OwnerInstanceId() : 0);
    }
    // Sent once, after the last record is built, so that no notice goes out while the list is half
    // filled.
    Notify(TerrainChangeFlags::AllChanged);
}

void TreeDatabase::BuildPrototype(TreeSpeciesData& data, const TreeSpecies& prototype, bool ignoreTemplateScale)
{
    // Set first so that the early return below leaves a record that reads as unusable.
    data.kind = TreePrototypeKind::Unusable;
    data.templateObject = prototype.templateObject;
    Entity* templateEntity = ResolveTreeObject<Entity>(prototype.templateObject);
    if (templateEntity == nullptr)
        return;
    const MeshHolder* holder = FindTreeComponent<MeshHolder>(*templateEntity);
    Renderer* renderer = FindTreeComponent<Renderer>(*templateEntity);
    LodGroup* group = FindTreeComponent<LodGroup>(*templateEntity);
    // A LOD group on the template's entity takes precedence: the entity's own mesh and renderer
    // are then not considered, even when the group turns out to be invalid.
    const bool built = group != nullptr ? BuildLodGroupTree(data, *group, *templateEntity)
                                        : BuildMeshTree(data, holder, renderer, *templateEntity, prototype.bendFactor);
    if (!built) {
        data.kind = TreePrototypeKind::Unusable;
        return;
    }
    // The scale is applied after either builder, to the centre and extents alone. With a scale of
    // 2 on each axis, centre (0, 3, 0) becomes (0, 6, 0), while the billboard measures of a mesh
    // tree stay unscaled.
    data.scale = ignoreTemplateScale ? Vector3f(1.0f, 1.0f, 1.0f) : TemplateWorldScale(*templateEntity);
    data.centre = Vector3f(data.centre.x * data.scale.x, data.centre.y * data.scale.y, data.centre.z * data.scale.z);
    data.extents = Vector3f(data.extents.x * data.scale.x, data.extents.y * data.scale.y, data.extents.z * data.scale.z);
}

// The records stay, with their kinds unchanged and their material pointers null, until
// RefreshPrototypes builds them again.
void TreeDatabase::DestroyPrototypeMaterials()
{
    for (TreeSpeciesData& data : prototypeData)
        DestroyMaterials(data);
}

bool TreeDatabase::HasIgnoredTemplateScale() const
{
    // When template scales are applied, none is being ignored.
    if (ignoreTemplateScale == 0)
        return false;
    for (const TreeSpecies& prototype : prototypes) {
        Entity* templateEntity = ResolveTreeObject<Entity>(prototype.templateObject);
        if (templateEntity == nullptr)
            continue;
        const Vector3f scale = TemplateWorldScale(*templateEntity);
        const Vector3f difference(scale.x - 1.0f, scale.y - 1.0f, scale.z - 1.0f);
        const float squared = difference.x * difference.x + difference.y * difference.y + difference.z * difference.z;
        // Comparing squares avoids a square root. A scale of (1, 1, 1.001) gives about 1e-6, above
        // the limit of 1e-8, and counts as scaled; (1, 1, 1.00005) gives about 2.5e-9 and does
        // not.
        if (squared > TemplateScaleTolerance * TemplateScaleTolerance)
            return true;
    }
    return false;
}
