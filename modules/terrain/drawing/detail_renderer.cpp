/*
 * Render is the per-frame path: it refreshes the detail database, works out a window of patches
 * around the camera, marks cached patches visible through CullPatch and queues one draw for each
 * visible patch mesh. GetRenderPatch supplies the meshes, making one on a patch's first lookup and
 * stamping the entry with the frame counter. That stamp lets a nearby-only render drop the entries
 * it did not look up. The materials are made in the constructor alone, so after ReleaseResources
 * no mode takes part in a render. Window and mesh building both read terrainSize, which Render
 * copies from the heightmap before it culls.
 */
#include "modules/terrain/drawing/detail_renderer.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shader.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture2d.h"
#include "math/aabb.h"
#include "math/plane.h"
#include "math/plane_culling.h"
#include "math/quaternion.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/detail_patch_mesh.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/camera/frustum_planes.h"
#include "render/instanced_mesh_renderer.h"
#include "render/instancing_batch.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "runtime/time_manager.h"
#include "serialize/object_ref_transfer.h"

namespace {

const StaticShaderPropertyId AtlasProperty(DetailRendererNames::AtlasProperty);
const StaticShaderPropertyId MaterialFloatProperty(DetailRendererNames::MaterialFloatProperty);
const StaticShaderPropertyId DistanceSquaredProperty(DetailRendererNames::DistanceSquared);
const StaticShaderPropertyId CameraPositionProperty(DetailRendererNames::CameraPosition);
const StaticShaderPropertyId WaveAndDistanceProperty(DetailRendererNames::WaveAndDistance);
const StaticShaderPropertyId WavingTintProperty(DetailRendererNames::WavingTint);
const StaticShaderPropertyId CameraRightProperty(DetailRendererNames::CameraRight);
const StaticShaderPropertyId CameraUpProperty(DetailRendererNames::CameraUp);

// Indexed by DetailRenderMode cast to an integer, as are the materials and patch maps, so the
// order here has to follow that enum.
constexpr const char* ShaderNames[DetailRenderer::ModeCount] = {
    DetailRendererNames::QuadShader, DetailRendererNames::OwnNormalsShader, DetailRendererNames::TerrainNormalsShader};

// What the camera vectors become when they are too short to normalise.
constexpr Vector3f DefaultUp{0.0f, 1.0f, 0.0f};
constexpr Vector3f DefaultRight{1.0f, 0.0f, 0.0f};

constexpr uint32_t NoShadowCasting = 0;
constexpr MemoryLabel SheetLabel = Label20;

TerrainData* ResolveTerrainData(const ObjectRef& reference)
{
    return ObjectRefTransfer::ReferencedAs<TerrainData>(reference.Dereference());
}

// A patch index from a float, held to 0..last before the conversion (a camera far away, or at
// a position that is not a number, gives the border).
int32_t ClampPatch(double value, int32_t last)
{
    // The negated test also catches NaN, for which the comparison is false; converting NaN or an
    // out-of-range double to int32_t would be undefined.
    if (!(value >= 0.0))
        return 0;
    // With last = 15, a value of 22.0 gives 15 and 7.0 gives 7.
    return value > double(last) ? last : int32_t(value);
}

// One queued draw of a patch mesh for the camera's frame: a one-frame renderer whose single
// instance is the patch matrix, with the mode's values and the terrain's lightmaps.
void QueuePatchDraw(Camera& camera, Mesh& mesh, Material& material, const Vector3f& terrainPosition, int32_t layer,
                    const PropertySheet& values, const uint16_t (&lightmapIndices)[2],
                    const Vector4f (&lightmapScaleOffsets)[2])
{
    Matrix4x4f matrix;
    matrix.SetTranslate(terrainPosition);
    PropertySheet* sheet = PropertySheet::Construct(SheetLabel);
    if (sheet == nullptr)
        return;
    // Until the sheet is handed to the renderer it belongs to this function, so both failure exits
    // below release it.
    if (!BuildInstancedSheet(*sheet, reinterpret_cast<const float(*)[16]>(matrix.data), 1, &values)) {
        sheet->Release();
        return;
    }
    InstancedMeshRenderer* renderer = InstancedMeshRenderer::Create(mesh, material);
    if (renderer == nullptr) {
        sheet->Release();
        return;
    }
    // Mesh bounds are relative to the terrain. The instance matrix is a pure translation, so
    // moving the centre is enough and the extents stay as they are.
    const AABB& local = mesh.GetBounds();
    renderer->Setup(AABB(local.center + terrainPosition, local.extents), 0, NoShadowCasting, true);
    renderer->SetInstanceSheet(sheet);
    for (int32_t slot = 0; slot < 2; ++slot) {
        const uint16_t index = lightmapIndices[slot];
        // The 0xFFFF marker has to become -1 here; widened as it is, it would read as lightmap
        // 65535.
        renderer->SetLightmapIndex(index == DetailRenderer::NoLightmap ? -1 : int32_t(index), slot);
        renderer->SetLightmapScaleOffset(lightmapScaleOffsets[slot], slot);
    }
    camera.GetOneFrameRenderers().Add(*renderer, layer);
}

// World up with its forward part removed, in world space; right = forward x up.
void CameraVectors(Camera& camera, Vector3f& right, Vector3f& up)
{
    Transform* transform = GetTransformOfObject(&camera);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::Identity();
    // Dropping z in camera space removes the part of world up that lies along the view direction.
    // For a camera looking straight down nothing is left, so up falls back to (0, 1, 0); forward
    // is then (0, -1, 0), the cross product is zero too, and right falls back to (1, 0, 0).
    Vector3f upInCamera = Quaternionf::RotateVector(Conjugate(rotation), Vector3f(0.0f, 1.0f, 0.0f));
    upInCamera.z = 0.0f;
    up = NormalizeOr(Quaternionf::RotateVector(rotation, upInCamera), DefaultUp);
    const Vector3f forward = Quaternionf::RotateVector(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    right = NormalizeOr(Cross(forward, up), DefaultRight);
}

}  // namespace

// Makes one material per mode and stores only their instance ids. A missing shader is noted in a
// flag and reported after the loop, so three missing shaders still give one report.
DetailRenderer::DetailRenderer(const ObjectRef& data, const Vector3f& position)
    : terrainData(data), terrainPosition(position)
{
    bool missing = false;
    for (int32_t mode = 0; mode < ModeCount; ++mode) {
        Shader* shader = FindShaderByName(ShaderNames[mode]);
        if (shader == nullptr) {
            shader = GetDefaultShader();
            missing = true;
        }
        Material* material = Material::CreateWithShader(shader, NativeObject::EngineMadeHideFlags);
        if (material != nullptr)
            material->SetFloat(MaterialFloatProperty, MaterialFloatValue);
        // A material that could not be made is stored as id 0; Render leaves out a mode whose
        // material does not resolve.
        materials[mode] = ObjectRef{NativeObject::InstanceIdOrZero(material)};
    }
    if (missing)
        ReportAt("A terrain detail shader is missing: its details draw with the default shader", ReportMode::Error,
                 terrainData.instanceId);
}

DetailRenderer::~DetailRenderer()
{
    // The meshes are found through the ids in the map entries, so they have to be destroyed before
    // the maps are cleared.
    ReleaseResources();
    for (DetailRenderPatchMap& map : patchMaps)
        map.clear();
}

Material* DetailRenderer::GetMaterial(DetailRenderMode mode) const
{
    return ObjectRefTransfer::ReferencedAs<Material>(materials[int32_t(mode)].Dereference());
}

Mesh* DetailRenderer::GetMesh(const DetailRenderPatch& entry)
{
    return ObjectRefTransfer::ReferencedAs<Mesh>(entry.mesh.Dereference());
}

DetailRenderPatch& DetailRenderer::GetRenderPatch(int32_t x, int32_t z, DetailRenderMode mode, float densityFactor)
{
    TerrainData* data = ResolveTerrainData(terrainData);
    const int32_t patchCount = data != nullptr ? data->detailDatabase.PatchCount() : 0;
    // With 16 patches a side, patch (3, 2) gets key 3 + 2 * 16 = 35. Two patches share a key only
    // if x reaches patchCount, so callers keep x and z inside the grid.
    const uint32_t key = uint32_t(x) + uint32_t(z) * uint32_t(patchCount);
    DetailRenderPatch& entry = patchMaps[int32_t(mode)][key];
    // An entry marked empty is left alone, otherwise a patch without details would be built again
    // on each lookup. One that had a mesh which no longer resolves is rebuilt.
    if (!entry.built || (!entry.empty && GetMesh(entry) == nullptr)) {
        Mesh* mesh = data != nullptr ? DetailPatchMesh::CreatePatchMesh(data->detailDatabase, data->heightmap, x, z,
                                                                        terrainSize, mode, densityFactor)
                                     : nullptr;
        entry.mesh = ObjectRef{NativeObject::InstanceIdOrZero(mesh)};
        entry.empty = mesh == nullptr;
        // The coordinates are kept because ReleaseDirtyPatches asks the database by x and z, not
        // by key.
        entry.x = x;
        entry.z = z;
        entry.built = true;
    }
    // Stamped on each lookup, not just on a build: Render compares it with the counter to find the
    // entries nobody asked for.
    entry.lastUsedFrame = frameCounter;
    return entry;
}

void DetailRenderer::DropEntry(DetailRenderPatchMap& map, DetailRenderPatchMap::iterator entry)
{
    // The entry holds the mesh's id, so the mesh goes first; erasing first would leave it with
    // nobody to destroy it.
    NativeObject::Destroy(GetMesh(entry->second));
    map.erase(entry);
}

void DetailRenderer::ReleaseDirtyPatches()
{
    const TerrainData* data = ResolveTerrainData(terrainData);
    // Without terrain data there is no database to ask which patches are dirty, so the whole cache
    // goes.
    if (data == nullptr) {
        ReleaseAllPatches();
        return;
    }
    for (DetailRenderPatchMap& map : patchMaps) {
        for (auto entry = map.begin(); entry != map.end();) {
            // The successor is taken before the drop: erasing from a std::map invalidates the
            // erased iterator alone, so next stays usable.
            auto next = std::next(entry);
            if (data->detailDatabase.IsPatchDirty(entry->second.x, entry->second.z))
                DropEntry(map, entry);
            entry = next;
        }
    }
}

void DetailRenderer::ReleaseAllPatches()
{
    for (DetailRenderPatchMap& map : patchMaps)
        while (!map.empty())
            DropEntry(map, map.begin());
}

// Unlike ReleaseAllPatches this keeps the map entries and resets them. With built cleared, a later
// GetRenderPatch makes the mesh again, whatever the empty flag still says.
void DetailRenderer::ReleaseResources()
{
    for (int32_t mode = 0; mode < ModeCount; ++mode) {
        NativeObject::Destroy(GetMaterial(DetailRenderMode(mode)));
        materials[mode] = ObjectRef{};
    }
    for (DetailRenderPatchMap& map : patchMaps) {
        for (auto& [key, entry] : map) {
            NativeObject::Destroy(GetMesh(entry));
            entry.mesh = ObjectRef{};
            entry.built = false;
            entry.visible = false;
        }
    }
}

// Works in patch units, in doubles. With 16 patches over 160 units, a camera at local x = 42 and a
// distance of 25: cx = floor(4.2 + 0.5) = 4, rx = ceil(2.5) + 1 = 4, so x0 = 0 and x1 = 8.
DetailRenderer::PatchWindow DetailRenderer::ComputeWindow(int32_t patchCount, const Vector3f& cameraLocal,
                                                          float distance) const
{
    const double count = patchCount;
    const double cx = std::floor(count * cameraLocal.x / terrainSize.x + 0.5);
    const double cz = std::floor(count * cameraLocal.z / terrainSize.z + 0.5);
    // The extra patch makes up for the camera position having been rounded to a patch border,
    // which can shift the centre by half a patch.
    const double rx = std::ceil(count * distance / terrainSize.x) + 1.0;
    const double rz = std::ceil(count * distance / terrainSize.z) + 1.0;
    const int32_t last = patchCount - 1;
    PatchWindow window;
    window.x0 = ClampPatch(cx - rx, last);
    window.x1 = ClampPatch(cx + rx, last);
    window.z0 = ClampPatch(cz - rz, last);
    window.z1 = ClampPatch(cz + rz, last);
    return window;
}

void DetailRenderer::CullPatch(int32_t x, int32_t z, int32_t mode, bool inWindow, const Vector3f& cameraLocal,
                               float distanceSq, const Plane* planes, float densityFactor)
{
    // The lookup comes before the window test on purpose of the stamp and the build: even a patch
    // outside the window gets its entry made and marked as used.
    DetailRenderPatch& entry = GetRenderPatch(x, z, DetailRenderMode(mode), densityFactor);
    entry.visible = false;
    const Mesh* mesh = GetMesh(entry);
    if (entry.empty || mesh == nullptr || !inWindow)
        return;
    const AABB& box = mesh->GetBounds();
    // Distance is measured in the terrain's space, where both the camera position and the mesh
    // bounds already are; the frustum planes are in world space, hence the moved box below.
    if (AABB::SqrDistanceToPoint(cameraLocal, box) > distanceSq)
        return;
    entry.visible = IntersectAABBPlanes(AABB(box.center + terrainPosition, box.extents), planes, 6);
}

void DetailRenderer::QueueVisiblePatches(Camera& camera, int32_t mode, int32_t layer, const PropertySheet& values) const
{
    Material* material = GetMaterial(DetailRenderMode(mode));
    if (material == nullptr)
        return;
    const Vector4f scaleOffsets[2] = {lightmapScaleOffset, realtimeLightmapScaleOffset};
    for (const auto& [key, entry] : patchMaps[mode]) {
        // Only entries CullPatch marked in this render are drawn; the mesh is resolved again here
        // because the map holds just its id.
        Mesh* mesh = entry.visible ? GetMesh(entry) : nullptr;
        if (mesh != nullptr)
            QueuePatchDraw(camera, *mesh, *material, terrainPosition, layer, values, lightmapIndices,
                           scaleOffsets);
    }
}

void DetailRenderer::Render(Camera& camera, float distance, int32_t layer, float densityFactor, bool nearbyOnly)
{
    // Written negated so that NaN leaves here as well.
    if (!(distance >= 0.0f))
        return;
    // A NaN factor fails the comparison and becomes 0.
    const float factor = densityFactor > 0.0f ? std::min(densityFactor, 1.0f) : 0.0f;
    TerrainData* data = ResolveTerrainData(terrainData);
    if (data == nullptr)
        return;
    DetailDatabase& database = data->detailDatabase;
    if (GetGlobalFlag()) {
        const TimeManager* time = TimeManager::Get();
        // A missing time manager counts as no time passed. With a speed of 0.5 and a delta of 0.02
        // the phase moves by 0.5 * 0.02 * 0.05 = 0.0005.
        wavingTime += database.wavingSpeed * (time != nullptr ? time->GetActiveDelta() : 0.0f) * WavingTimeFactor;
    }
    // Has to advance before the first lookup, so that entries touched in this render carry a stamp
    // no older one has.
    frameCounter += 1;
    terrainSize = data->heightmap.GetSize();
    const int32_t patchCount = database.PatchCount();
    // A flat or empty heightmap has no patch size to divide by.
    if (patchCount == 0 || !(terrainSize.x > 0.0f) || !(terrainSize.z > 0.0f))
        return;
    // Comes before the atlas is fetched and the patches are looked up, so both see the refreshed
    // database.
    database.RefreshIfDirty();
    Material* modeMaterials[ModeCount];
    for (int32_t mode = 0; mode < ModeCount; ++mode) {
        modeMaterials[mode] = GetMaterial(DetailRenderMode(mode));
        if (modeMaterials[mode] != nullptr && modeMaterials[mode]->HasProperty(AtlasProperty))
            modeMaterials[mode]->SetTexture(AtlasProperty, database.GetAtlas());
    }

    const Vector3f cameraLocal = camera.GetPosition() - terrainPosition;
    const PatchWindow window = ComputeWindow(patchCount, cameraLocal, distance);
    const float distanceSq = distance * distance;
    Plane planes[6];
    ExtractFrustumPlanes(camera.GetWorldToClipMatrix(), planes);
    bool takesPart[ModeCount];
    for (int32_t mode = 0; mode < ModeCount; ++mode)
        takesPart[mode] = modeMaterials[mode] != nullptr;
    // Only mode 0 also depends on its shader being supported; the two mesh modes take part
    // whenever their material exists.
    const Shader* quadShader = modeMaterials[0] != nullptr ? modeMaterials[0]->GetShader() : nullptr;
    takesPart[0] = takesPart[0] && quadShader != nullptr && quadShader->IsSupported();

    // An entry left from an earlier render is drawn only when this one looks at it again.
    for (DetailRenderPatchMap& map : patchMaps)
        for (auto& [key, entry] : map)
            entry.visible = false;
    auto visit = [&](int32_t x, int32_t z, bool inWindow) {
        // Empty patches are skipped before any lookup, so they get no map entry.
        if (database.IsPatchEmpty(x, z))
            return;
        for (int32_t mode = 0; mode < ModeCount; ++mode)
            if (takesPart[mode])
                CullPatch(x, z, mode, inWindow, cameraLocal, distanceSq, planes, factor);
    };
    if (nearbyOnly) {
        for (int32_t z = window.z0; z <= window.z1; ++z)
            for (int32_t x = window.x0; x <= window.x1; ++x)
                visit(x, z, true);
    } else {
        // The full render looks up each non-empty patch of the grid, so meshes outside the window
        // are built too and merely stay invisible.
        for (int32_t z = 0; z < patchCount; ++z)
            for (int32_t x = 0; x < patchCount; ++x)
                visit(x, z, window.Contains(x, z));
    }

    Vector3f right, up;
    CameraVectors(camera, right, up);
    const ColorRGBAf& tint = database.wavingTint;
    for (int32_t mode = 0; mode < ModeCount; ++mode) {
        // One sheet per mode, because the waving amount differs: it is 0 for MeshOwnNormals.
        PropertySheet values(SheetLabel);
        values.Reserve(6);
        values.SetFloat(DistanceSquaredProperty, distanceSq);
        // The fourth component carries the inverse squared distance: a distance of 50 gives 1 /
        // 2500 = 0.0004.
        values.SetVector(CameraPositionProperty, {cameraLocal.x, cameraLocal.y, cameraLocal.z, 1.0f / distanceSq});
        const float amount = mode == int32_t(DetailRenderMode::MeshOwnNormals)
                                 ? 0.0f
                                 : database.wavingAmount * WavingAmountFactor;
        values.SetVector(WaveAndDistanceProperty,
                         {wavingTime, database.wavingStrength * WavingStrengthFactor, amount, distanceSq});
        values.SetVector(WavingTintProperty, {tint.r, tint.g, tint.b, tint.a});
        values.SetVector(CameraRightProperty, {right.x, right.y, right.z, 0.0f});
        values.SetVector(CameraUpProperty, {up.x, up.y, up.z, 0.0f});
        // Taken after the last value is set, since a value set later would not be part of the
        // hash.
        values.ComputeHash();
        QueueVisiblePatches(camera, mode, layer, values);
    }

    if (nearbyOnly) {
        for (DetailRenderPatchMap& map : patchMaps) {
            for (auto entry = map.begin(); entry != map.end();) {
                auto next = std::next(entry);
                // An entry stamped 7 while the counter is 8 was not visited and goes. The draws
                // are queued by now, and visited entries, visible or not, stay.
                if (entry->second.lastUsedFrame < frameCounter)
                    DropEntry(map, entry);
                entry = next;
            }
        }
    }
}
