#pragma once
// The per-camera light records: one ActiveLight per light that can affect the camera's view,
// holding a counted reference to the light's block and everything the render jobs need
// without touching the light component again. The camera's light preparation calls, in order,
// CollectSceneLights, AddDirectionalLights, ScheduleLightCulling (light_culling.h) and, after
// syncing its fence, AddLocalLightsForCamera. The records lie in this order: the main light,
// the other directional lights, the visible spots, the spots added by GlobalCallbacks list 48,
// the visible points, the points added by list 48, the outer spots, the outer points.
//
// Collection and record building run on the main thread; render jobs read the records. The
// list releases its block references when it is cleared.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "math/rect.h"
#include "math/vector4.h"
#include "render/camera_culling_state.h"
#include "render/lighting/light_shared_data.h"

class Camera;
class Light;
class Texture;

// What a render job binds of a texture; id 0 stands for no texture.
struct TextureBindInfo {
    uint32_t textureId = 0;
    int32_t dimension = 0;  // the texture's dimension kind
    int32_t samplerHint = 0;  // its second description word
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    Vector4f decode;

    // A null texture stores only id 0. useStoredId takes the stored id and stored sizes;
    // otherwise the texture's own id and its width and height.
    static void Set(TextureBindInfo& info, const Texture* texture, bool useStoredId);
};

// The lightmap states of a record.
enum class LightmapState : int32_t { Realtime = 0, RealtimeAndBaked = 1, Baked = 2 };

struct ActiveLight {
    LightSharedData* sharedData = nullptr;  // counted
    int32_t slot = -1;
    uint8_t shadowCandidate = 0;
    uint8_t onScreen = 0;
    int32_t lightmapState = 0;
    uint32_t cullingMask = 0;
    uint8_t crossesNear = 0;
    uint8_t crossesFar = 0;
    AABB bounds;
    Rectf screenRect[2];  // normalised viewport units, one per eye
    uint8_t stereo = 0;
    uint8_t hasCookie = 0;
    TextureBindInfo cookieInfo;
    int32_t renderMode = 0;
    int32_t type = 0;
    Vector4f sphere;  // centre x, y, z, radius
    Vector4f positionRange;  // position x, y, z, effective range
    float brightness = 0.0f;
    uint8_t offScreen = 0;
    float fade = 1.0f;

    static void InitDirectional(ActiveLight& record, const Light& light);
};

// The camera's values the local records are built from.
struct CameraLightParams {
    Vector3f forward;
    float planeOffset = 0.0f;  // -dot(forward, camera position)
    float farDistance = 0.0f;
    uint8_t shadows = 0;  // the shadow distance is beyond the near distance
    uint32_t cullingMask = 0;

    static CameraLightParams FromCullingState(const CameraCullingState& state);
    float Depth(const Vector3f& point) const { return Dot(forward, point) + planeOffset; }
};

class ActiveLightList {
public:
    ActiveLightList() = default;
    ~ActiveLightList() { Clear(); }
    ActiveLightList(const ActiveLightList&) = delete;
    ActiveLightList& operator=(const ActiveLightList&) = delete;

    // One uninitialised record at the end (the array doubles, at least to 1); null when memory
    // runs out.
    ActiveLight* Push();
    uint32_t Size() const { return lights.Size(); }
    ActiveLight& operator[](uint32_t index) { return lights[index]; }
    const ActiveLight& operator[](uint32_t index) const { return lights[index]; }
    // Releases every record's block and empties the list (the buffer stays); resets the counts.
    void Clear();

    DynamicArray<ActiveLight> lights{Label52};
    uint8_t hasMainLight = 0;
    int32_t directionalCount = 0;
    int32_t visibleSpotCount = 0;
    int32_t visiblePointCount = 0;
    int32_t outerSpotCount = 0;
    int32_t outerPointCount = 0;
    uint8_t directionalShadows = 0;
};

// Rather than a reference each, the per-camera work arrays the preparation passes between its
// steps. The culling results are indexed by the light's place in localLights.
struct CameraLightWork {
    DynamicArray<Light*> directionalLights{LabelTempThread};
    DynamicArray<Light*> localLights{LabelTempThread};
    DynamicArray<Vector4f> spheres{LabelTempThread};
    DynamicArray<uint8_t> shadowFlags{LabelTempThread};
    DynamicArray<int32_t> visibleList{LabelTempThread};
    DynamicArray<int32_t> outerList{LabelTempThread};
    DynamicArray<float> outerFades{LabelTempThread};
    DynamicArray<Rectf> rects{LabelTempThread};  // two per light
    DynamicArray<uint8_t> eyeBits{LabelTempThread};

    ~CameraLightWork();
};

// Walks LightList: spot and point lights that can light the camera's layers go to the local
// lights with their sphere and shadow flag, directional lights to the directional ones; a
// light of another type is reported (mode 1, the light) and skipped.
void CollectSceneLights(DynamicArray<Light*>& directionalLights, DynamicArray<Light*>& localLights,
                        DynamicArray<Vector4f>& spheres, DynamicArray<uint8_t>& shadowFlags,
                        const CameraCullingState& cullState);
// The main light (the brightest that is not NeverPixel) first, then the others in order.
void AddDirectionalLights(Light* const* directionalLights, int32_t count, ActiveLightList& activeLights);
// The two passes over the culling results (see the header comment); list 48 is raised after
// each local type of the first pass with the camera (which may be null).
void AddLocalLightsForCamera(Camera* camera, const CameraCullingState& cullState, CameraLightWork& work,
                             ActiveLightList& activeLights);
// One local record.
void InitLocalLight(const CameraLightParams& params, const CameraCullingState& cullState, const Light& light,
                    const Vector4f& sphere, const Rectf* rects, bool stereo, bool onScreen, float fade,
                    ActiveLight& record);

// The five points of a spot light's pyramid: the apex, then the four far corners.
void SpotPyramidPoints(const LightSharedData& data, Vector3f points[5]);
// The record of a local light that belongs to no light component (a particle's pooled light,
// already culled by its owner): the common values, its sphere, on screen over the whole view,
// and one reference on the data.
void InitDetachedLocalLight(LightSharedData& data, const Vector4f& sphere, ActiveLight& record);
