#pragma once
// DetailRenderer: the grass and detail patches of one terrain drawn for one camera. Per render
// mode it caches patch meshes built on first sight (detail_patch_mesh.h), culls them against
// the detail distance and the camera's frustum, and queues the visible ones for the camera's
// frame with one material per mode and a sheet of camera and waving values.
//
// Of its terrain it needs only the terrain data (by reference) and the terrain's position when
// the renderer was made: the owning terrain makes a new renderer when it moves. The owner
// writes the lightmap fields after construction and whenever its lightmaps change.
//
// An entry lives from its first lookup until it is dropped: not looked up in a nearby-only
// render, its patch dirty (ReleaseDirtyPatches), every patch released, or the renderer gone.
// A patch mesh keeps the density factor it was built with until then. The materials and patch
// meshes are held by instance id and looked up on each use: the object teardown may destroy
// them before the renderer, and a destroyed one is neither drawn nor destroyed again (a
// destroyed mesh is built anew on the next lookup of its entry).
//
// Main thread, inside the per-camera render pass.

#include <cstdint>

#include "math/vector3.h"
#include "math/vector4.h"
#include "modules/terrain/data/detail_database.h"
#include "modules/terrain/drawing/detail_render_patch_map.h"
#include "objects/object_ref.h"

class Camera;
class Material;
class Mesh;
class PropertySheet;
struct Plane;

// The names the renderer looks shaders and material values up by.
namespace DetailRendererNames {
constexpr const char* QuadShader = "Hidden/Terrain/Details/CameraFacingQuad";
constexpr const char* OwnNormalsShader = "Hidden/Terrain/Details/MeshOwnNormals";
constexpr const char* TerrainNormalsShader = "Hidden/Terrain/Details/MeshTerrainNormals";
// The materials' atlas and the float each material is made with (the alpha cut-off).
constexpr const char* AtlasProperty = "_MainTex";
constexpr const char* MaterialFloatProperty = "_Cutoff";
// The six values of the per-mode sheet.
constexpr const char* DistanceSquared = "_DetailDistanceSqr";
constexpr const char* CameraPosition = "_DetailCameraPosition";
constexpr const char* WaveAndDistance = "_DetailWaveAndDistance";
constexpr const char* WavingTint = "_DetailWavingTint";
constexpr const char* CameraRight = "_DetailCameraRight";
constexpr const char* CameraUp = "_DetailCameraUp";
}  // namespace DetailRendererNames

class DetailRenderer {
public:
    static constexpr int32_t ModeCount = 3;
    static constexpr float MaterialFloatValue = 0.5f;
    // The waving phase advances by wavingSpeed * frame time * WavingTimeFactor while playing.
    static constexpr float WavingTimeFactor = 0.05f;
    // c1 and c2 of the wave vector: (time, strength * c1, amount * c2, distance^2).
    static constexpr float WavingStrengthFactor = 1.0f;
    static constexpr float WavingAmountFactor = 1.0f;
    static constexpr uint16_t NoLightmap = 0xFFFF;

    // The three materials made from the detail shaders (the default shader standing in for a
    // missing one, with one error for the renderer).
    DetailRenderer(const ObjectRef& terrainData, const Vector3f& terrainPosition);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    // layer goes to the queued draws unchanged. A distance that is negative or not a number
    // draws nothing and leaves the caches as they are; the density factor is held to 0..1.
    void Render(Camera& camera, float distance, int32_t layer, float densityFactor, bool nearbyOnly);
    // The entry of the patch and mode, built on first request.
    DetailRenderPatch& GetRenderPatch(int32_t x, int32_t z, DetailRenderMode mode, float densityFactor);
    // Drops every entry whose patch is dirty in the database.
    void ReleaseDirtyPatches();
    void ReleaseAllPatches();
    // The materials destroyed, the meshes too, every entry left unbuilt.
    void ReleaseResources();

    // Null once the material is destroyed.
    Material* GetMaterial(DetailRenderMode mode) const;
    // The entry's mesh, null when it has none or it is destroyed.
    static Mesh* GetMesh(const DetailRenderPatch& entry);
    const DetailRenderPatchMap& GetPatchMap(DetailRenderMode mode) const { return patchMaps[int32_t(mode)]; }
    int32_t GetFrameCounter() const { return frameCounter; }
    float GetWavingTime() const { return wavingTime; }

    // Written by the owning terrain.
    uint16_t lightmapIndices[2] = {NoLightmap, NoLightmap};
    Vector4f lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f realtimeLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};

private:
    // Patches around the camera's, clamped into the grid.
    struct PatchWindow {
        int32_t x0 = 0, x1 = -1, z0 = 0, z1 = -1;
        bool Contains(int32_t x, int32_t z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
    };
    PatchWindow ComputeWindow(int32_t patchCount, const Vector3f& cameraLocal, float distance) const;
    // The patch's entry of the mode looked up (built on first sight) and marked visible or not.
    void CullPatch(int32_t x, int32_t z, int32_t mode, bool inWindow, const Vector3f& cameraLocal, float distanceSq,
                   const Plane* planes, float densityFactor);
    void QueueVisiblePatches(Camera& camera, int32_t mode, int32_t layer, const PropertySheet& values) const;
    void DropEntry(DetailRenderPatchMap& map, DetailRenderPatchMap::iterator entry);

    ObjectRef materials[ModeCount];
    ObjectRef terrainData;
    Vector3f terrainSize;
    DetailRenderPatchMap patchMaps[ModeCount];
    Vector3f terrainPosition;
    int32_t frameCounter = 0;
    float wavingTime = 0.0f;
};
