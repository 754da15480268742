#pragma once
// CullingParameters: everything a camera's (or a shadowed light's) cull reads: the planes, in
// their plain and their four-at-a-time form, the layer mask and the per-layer distances, the
// five renderable lists, the per-manager LOD selections, the baked visibility data and the
// options the culling request carried. The camera fills it on the main thread before any cull
// job starts (Camera::SetupCullingParameters); jobs only read it.
//
// Layer distances: mode 1 (planar) values are distance terms of a plane with the far plane's
// normal, so that a box entirely beyond the layer's distance along the camera axis is culled;
// mode 2 (spherical) values are radii around the camera position, 0 meaning no limit.

#include <cstdint>

#include "core/services/visibility_records.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/plane.h"
#include "math/plane_blocks.h"
#include "math/vector3.h"

struct CameraLodResult;
struct RendererSceneEntry;
struct VisibleIndexList;

// One list a camera culls: one bounds box and one scene entry per item. Not owned.
struct RenderableList {
    const AABB* bounds = nullptr;
    const RendererSceneEntry* entries = nullptr;
    int32_t count = 0;
};

// What the LOD selection and the shadow code read of the view.
struct CullingViewDescription {
    uint8_t orthographic = 0;
    Vector3f position;
    float fieldOfView = 60.0f;  // vertical, degrees
    float orthographicSize = 5.0f;
    int32_t viewportHeight = 0;  // whole pixels
};

enum class LayerDistanceMode : int32_t {
    None = 0,
    Planar = 1,
    Spherical = 2,
};

// The five renderable lists, in their order.
namespace CullingList {
inline constexpr int32_t Static = 0;  // bound to the baked visibility data
inline constexpr int32_t Dynamic = 1;
inline constexpr int32_t SceneOneFrame = 2;
inline constexpr int32_t CameraOneFrame = 3;
inline constexpr int32_t Terrain = 4;
inline constexpr int32_t Count = 5;
}  // namespace CullingList

// Runs on a worker thread once per slice after the built-in tests; it may remove indices
// from the slice's list (keeping the rest in order).
using UserCullingCallback = void (*)(const RendererSceneEntry* entries, const AABB* bounds, VisibleIndexList& list,
                                     void* userData);

struct CullingParameters {
    static constexpr int32_t MaximumPlanes = 10;
    static constexpr int32_t PlaneBlockCount = (MaximumPlanes + 3) / 4;
    static constexpr int32_t LayerCount = 32;

    CullingViewDescription view;
    Plane planes[MaximumPlanes];
    int32_t planeCount = 0;
    uint32_t layerMask = 0;
    PlaneBlock planeBlocks[PlaneBlockCount];
    LayerDistanceMode layerDistanceMode = LayerDistanceMode::None;
    Vector3f farPlaneNormal;
    float layerDistances[LayerCount] = {};
    Vector3f cameraPosition;
    Matrix4x4f cullingMatrix;
    RenderableList lists[CullingList::Count];
    // One selection per LOD group manager, at the manager's index; entries name theirs.
    const CameraLodResult* lodResults = nullptr;
    uint32_t lodResultCount = 0;
    // The baked visibility block and its portal states when the camera culls with the
    // visibility runtime, else null.
    const uint8_t* visibilityBlock = nullptr;
    const Visibility::GateStateBits* gateStates = nullptr;
    // Set once the camera wrote the parameters; the request's bit 2 and bit 3.
    uint8_t valid = 0;
    uint8_t cullLights = 0;
    uint8_t cullForTwoEyes = 0;
    // The effective rendering path; 0 is a path without per-light work.
    int32_t renderingPath = 0;
    // The request's two option words: word 0 non-zero keeps the visibility query in one job,
    // word 1 goes to every partial query.
    uint32_t optionWords[2] = {0, 0};
    UserCullingCallback userCulling = nullptr;
    void* userCullingData = nullptr;

    // Copies the view and the planes (count capped at MaximumPlanes), writes their blocks, and
    // sets the layer mask; the layer distances are switched off.
    void SetPlanes(const CullingViewDescription& viewDescription, uint32_t mask, const Plane* source, int32_t count);
};
