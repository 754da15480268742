/*
 * Turns the scene's lights into one list of plain records per camera. Collection filters the
 * lights and keeps directional ones apart from spots and points, whose spheres and shadow flags
 * sit at matching indices, so culling results can name a local light by index alone. Directional
 * records are pushed first and local ones after them, and the counts kept on the list mark where a
 * section ends. A record takes a reference on its light's shared data when it is filled and the
 * list gives it back on clearing, so a pushed record has to be filled before the next clear.
 */
#include "render/lighting/active_light.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "graphics/image/texture_format.h"
#include "graphics/texture/texture.h"
#include "render/lighting/light.h"
#include "render/lighting/light_list.h"

namespace {

// The order of the tests decides. An area light counts as baked even with no bake result, and the
// bake mode matters only once a result exists: bakeResultIndex -1 gives Realtime whatever the
// mode, while index 3 gives RealtimeAndBaked or Baked by bakeMode.
int32_t LightmapStateOf(const LightSharedData& data)
{
    if (data.Is(LightType::Area))
        return static_cast<int32_t>(LightmapState::Baked);
    if (data.bakeResultIndex < 0)
        return static_cast<int32_t>(LightmapState::Realtime);
    return static_cast<int32_t>(data.bakeMode == LightConstants::BakeModeRealtimeAndBaked
                                    ? LightmapState::RealtimeAndBaked
                                    : LightmapState::Baked);
}

// The values every record takes from its light.
void FillCommon(ActiveLight& record, const LightSharedData& data)
{
    record.lightmapState = LightmapStateOf(data);
    record.cullingMask = data.cullingMask.bits;
    record.hasCookie = data.hasCookie;
    TextureBindInfo::Set(record.cookieInfo, data.GetCookie(), true);
    record.renderMode = data.renderMode;
    record.type = data.type;
    record.brightness = LightBrightness(data);
}

// The light's shared data must not be null; CollectSceneLights tests that before calling.
bool ShouldCollect(const Light& light, uint32_t cameraMask)
{
    const LightSharedData& data = *light.GetSharedData();
    if (data.Is(LightType::Area))
        return false;
    // A light with a bake result needs a record only if its mode keeps a realtime part; the others
    // are already in the baked data.
    if (data.bakeResultIndex >= 0 && data.bakeMode != LightConstants::BakeModeRealtimeAndBaked)
        return false;
    // The masks match when they share a bit: light bits 0100 against camera mask 0011 give 0 and
    // the light is left out, while 0110 gives 0010 and it passes.
    if ((data.cullingMask.bits & cameraMask) == 0 || data.intensity < LightConstants::MinimumIntensity)
        return false;
    return Light::IsUsable(light);
}

void Grow(DynamicArray<Light*>& lights, Light* light) { lights.PushBack(light); }

}  // namespace

// ======== Records ========

void TextureBindInfo::Set(TextureBindInfo& info, const Texture* texture, bool useStoredId)
{
    // Start from the defaults, so that a null texture leaves id 0 and no size or decode value of
    // an earlier texture stays behind.
    info = TextureBindInfo();
    if (texture == nullptr)
        return;
    info.textureId = useStoredId ? texture->GetTextureId() : texture->GetUnscaledTextureId();
    info.dimension = static_cast<int32_t>(texture->GetDimension());
    info.samplerHint = texture->GetSamplerHint();
    info.texelWidth = texture->GetTexelWidth();
    info.texelHeight = texture->GetTexelHeight();
    info.width = static_cast<float>(useStoredId ? texture->GetDataWidth() : texture->GetGLWidth());
    info.height = static_cast<float>(useStoredId ? texture->GetDataHeight() : texture->GetGLHeight());
    const TextureDecodeValues decode = TextureUsage::DecodeValues(texture->GetUsageMode(), texture->GetDeviceSRGB() != 0);
    info.decode = Vector4f(decode.x, decode.y, decode.z, decode.w);
}

// A directional light has no position or reach to test, so its record covers everything: infinite
// bounds, the full view for both eyes, and shadow candidate without a distance check.
void ActiveLight::InitDirectional(ActiveLight& record, const Light& light)
{
    record = ActiveLight();
    // The record holds a non-const pointer because it owns a counted reference, which
    // ActiveLightList::Clear gives back.
    LightSharedData* data = const_cast<LightSharedData*>(light.GetSharedData());
    data->Retain();
    record.sharedData = data;
    record.slot = -1;
    record.shadowCandidate = 1;
    record.onScreen = 1;
    FillCommon(record, *data);
    record.bounds = AABB(Vector3f(), Maths::InfinityVector);
    record.screenRect[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    record.screenRect[1] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    record.offScreen = 0;
    record.fade = 1.0f;
}

CameraLightParams CameraLightParams::FromCullingState(const CameraCullingState& state)
{
    CameraLightParams params;
    params.forward = state.forward;
    // With this offset Depth() is the distance from the camera along its forward direction. For
    // forward (0, 0, 1) and position (0, 0, 10) the offset is -10, so a point at z 25 has depth 15
    // and one at z 4 has depth -6, behind the camera.
    params.planeOffset = -Dot(state.forward, state.position);
    params.farDistance = state.farDistance;
    params.shadows = state.shadowDistance > state.nearDistance ? 1 : 0;
    params.cullingMask = state.cullingMask;
    return params;
}

// Capacity goes 0, 1, 2, 4, 8 and so on. Growing may move the records, so use the returned pointer
// before the next Push and don't keep it.
ActiveLight* ActiveLightList::Push()
{
    if (lights.Size() == lights.Capacity()) {
        const uint32_t doubled = lights.Capacity() * 2;
        if (!lights.Reserve(doubled != 0 ? doubled : 1))
            return nullptr;
    }
    if (!lights.Resize(lights.Size() + 1))
        return nullptr;
    return &lights[lights.Size() - 1];
}

void ActiveLightList::Clear()
{
    // The records hold raw pointers, so the references have to be released before the resize drops
    // them.
    for (ActiveLight& record : lights)
        ReleaseRefCounted(record.sharedData);
    lights.Resize(0);
    hasMainLight = 0;
    directionalCount = 0;
    visibleSpotCount = 0;
    visiblePointCount = 0;
    outerSpotCount = 0;
    outerPointCount = 0;
    directionalShadows = 0;
}

CameraLightWork::~CameraLightWork()
{
    directionalLights.ClearAndFree();
    localLights.ClearAndFree();
    spheres.ClearAndFree();
    shadowFlags.ClearAndFree();
    visibleList.ClearAndFree();
    outerList.ClearAndFree();
    outerFades.ClearAndFree();
    rects.ClearAndFree();
    eyeBits.ClearAndFree();
}

// ======== Collection and directional records ========

void CollectSceneLights(DynamicArray<Light*>& directionalLights, DynamicArray<Light*>& localLights,
                        DynamicArray<Vector4f>& spheres, DynamicArray<uint8_t>& shadowFlags,
                        const CameraCullingState& cullState)
{
    LightList::ForEach([&](Light& light) {
        if (light.GetSharedData() == nullptr || !ShouldCollect(light, cullState.cullingMask))
            return;
        // ShouldCollect has passed, so the data is present and the light is not an area light.
        const LightSharedData& data = *light.GetSharedData();
        switch (data.GetType()) {
        case LightType::Spot:
        case LightType::Point: {
            const Vector3f position = data.GetPosition();
            // A spot's sphere is centred on its apex and widened by the secant, because its
            // slanted edge is longer than its range: range 10 with spotSecant 1.25 gives radius
            // 12.5. The plain range is still what positionRange stores later.
            float radius = data.GetEffectiveRange();
            if (data.Is(LightType::Spot))
                radius *= data.spotSecant;
            // The sphere, the light and the shadow flag are pushed together so that one index fits
            // the three arrays; an early exit between them would shift the later entries.
            spheres.PushBack(Vector4f(position.x, position.y, position.z, radius));
            Grow(localLights, &light);
            shadowFlags.PushBack(data.shadows.shadowType != 0 ? 1 : 0);
            break;
        }
        case LightType::Directional:
            Grow(directionalLights, &light);
            break;
        default:
            ReportAt("The light type is not supported by the per-camera lights", ReportMode::Error,
                     light.GetInstanceId());
            break;
        }
    });
}

// Expects an empty list, since directionalCount is taken from the list's whole size at the end.
// With three lights and the brightest at index 1, the records come out in the order 1, 0, 2.
void AddDirectionalLights(Light* const* directionalLights, int32_t count, ActiveLightList& activeLights)
{
    activeLights.directionalShadows = 0;
    const int32_t main = PickBrightestLight(directionalLights, count);
    activeLights.hasMainLight = main >= 0 ? 1 : 0;
    if (main >= 0)
        if (ActiveLight* record = activeLights.Push())
            ActiveLight::InitDirectional(*record, *directionalLights[main]);
    for (int32_t i = 0; i < count; ++i) {
        // Tested before the main light is skipped, so that its shadows count towards the flag too.
        if (directionalLights[i]->GetSharedData()->shadows.shadowType != 0)
            activeLights.directionalShadows = 1;
        if (i == main)
            continue;
        if (ActiveLight* record = activeLights.Push())
            ActiveLight::InitDirectional(*record, *directionalLights[i]);
    }
    activeLights.directionalCount = static_cast<int32_t>(activeLights.Size());
}

// ======== Local records ========

void SpotPyramidPoints(const LightSharedData& data, Vector3f points[5])
{
    const Vector3f apex = data.GetPosition();
    const Vector3f forward = data.GetForward();
    const Vector3f right(data.lightToWorld.data[0], data.lightToWorld.data[1], data.lightToWorld.data[2]);
    const Vector3f up(data.lightToWorld.data[4], data.lightToWorld.data[5], data.lightToWorld.data[6]);
    const float range = data.GetEffectiveRange();
    // Half the side of the square far face. With range 10 and spotCotangent 2 it is 5, so the
    // corners lie 10 along the axis and 5 to each side. The square encloses the cone's round end.
    const float half = range / data.spotCotangent;
    const Vector3f centre = apex + forward * range;
    points[0] = apex;
    points[1] = centre - right * half - up * half;
    points[2] = centre + right * half - up * half;
    points[3] = centre + right * half + up * half;
    points[4] = centre - right * half + up * half;
}

// No camera takes part here, so the near and far flags and shadowCandidate keep their default 0,
// and the fade stays 1. The bounds are the cube around the sphere, for a spot as well.
void InitDetachedLocalLight(LightSharedData& data, const Vector4f& sphere, ActiveLight& record)
{
    record = ActiveLight();
    FillCommon(record, data);
    record.onScreen = 1;
    record.screenRect[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    record.sphere = sphere;
    const Vector3f position = data.GetPosition();
    record.positionRange = Vector4f(position.x, position.y, position.z, data.GetEffectiveRange());
    record.bounds = AABB(Vector3f(sphere.x, sphere.y, sphere.z), Vector3f(sphere.w, sphere.w, sphere.w));
    data.Retain();
    record.sharedData = &data;
    record.slot = -1;
}

// Fills the record in three steps: the values copied from the light and the caller, the depth
// range with its near and far flags and bounds, and then the shadow test, which can still take the
// light off screen.
void InitLocalLight(const CameraLightParams& params, const CameraCullingState& cullState, const Light& light,
                    const Vector4f& sphere, const Rectf* rects, bool stereo, bool onScreen, float fade,
                    ActiveLight& record)
{
    record = ActiveLight();
    LightSharedData* data = const_cast<LightSharedData*>(light.GetSharedData());
    record.onScreen = onScreen ? 1 : 0;
    record.stereo = stereo ? 1 : 0;
    // Outer lights pass no rectangles and keep the default ones. With stereo set, rects must hold
    // two entries.
    if (rects != nullptr) {
        record.screenRect[0] = rects[0];
        if (stereo)
            record.screenRect[1] = rects[1];
    }
    record.fade = fade;
    record.sphere = sphere;
    const Vector3f position = data->GetPosition();
    record.positionRange = Vector4f(position.x, position.y, position.z, data->GetEffectiveRange());
    record.offScreen = onScreen ? 0 : 1;
    FillCommon(record, *data);
    data->Retain();
    record.sharedData = data;
    record.slot = -1;

    const float nearLimit = cullState.nearDistance * LightConstants::NearDistanceFactor;
    const float farLimit = cullState.farDistance * LightConstants::FarDistanceFactor;
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float radius = sphere.w;
    float minDepth;
    if (data->Is(LightType::Spot)) {
        Vector3f points[5];
        // The pyramid fits a spot more closely than its sphere, so the depths and the bounds are
        // taken from its five points.
        SpotPyramidPoints(*data, points);
        minDepth = params.Depth(points[0]);
        float maxDepth = minDepth;
        Vector3f low = points[0];
        Vector3f high = points[0];
        for (const Vector3f& point : points) {
            const float depth = params.Depth(point);
            minDepth = std::min(minDepth, depth);
            maxDepth = std::max(maxDepth, depth);
            low = Vector3f(std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z));
            high = Vector3f(std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z));
        }
        record.crossesNear = nearLimit >= minDepth ? 1 : 0;
        record.crossesFar = maxDepth >= farLimit ? 1 : 0;
        // Both values are lower bounds of the light's depth, so the larger is the closer one. A
        // nearest corner at depth 2 and a sphere from 10 - 7 = 3 give 3. The near flag above uses
        // the pyramid's own value, so this has to come after it.
        minDepth = std::max(minDepth, params.Depth(centre) - radius);
        // A spot wholly past the far distance is taken off screen, but its record stays in the
        // list and is still counted.
        if (minDepth > params.farDistance) {
            record.onScreen = 0;
            record.screenRect[0] = record.screenRect[1] = Rectf();
        }
        record.bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
    } else {
        record.bounds = AABB(centre, Vector3f(radius, radius, radius));
        // The widened radius serves the near and far flags only; the bounds and minDepth use the
        // real one.
        const float widened = radius * LightConstants::PointRadiusFactor;
        const float depth = params.Depth(centre);
        record.crossesNear = nearLimit >= depth - widened ? 1 : 0;
        record.crossesFar = depth + widened >= farLimit ? 1 : 0;
        minDepth = depth - radius;
    }

    // The light must begin before the shadow distance: depth 10 with radius 4 gives minDepth 6,
    // which fails for a shadow distance of 6 and passes for 7.
    bool candidate = cullState.shadowDistance > minDepth && params.shadows != 0;
    if (candidate && cullState.useShadowCullingSphere != 0) {
        const Vector4f& shadowSphere = cullState.shadowCullingSphere;
        const Vector3f offset = Vector3f(shadowSphere.x, shadowSphere.y, shadowSphere.z) - centre;
        const float reach = shadowSphere.w + radius;
        // Compares squares to avoid a root. Radii 50 and 10 give a reach of 60; centres exactly 60
        // apart still count as touching, and only a greater distance rejects the light.
        candidate = !(SqrMagnitude(offset) > reach * reach);
    } else if (candidate) {
        candidate = ShadowCulling(cullState, sphere);
    }
    record.shadowCandidate = candidate ? 1 : 0;
    // A light that is also baked stays on screen only while it may cast realtime shadows. When the
    // camera has shadows off, candidate is false and such lights all go off screen.
    if (record.lightmapState == static_cast<int32_t>(LightmapState::RealtimeAndBaked) && !candidate) {
        record.onScreen = 0;
        record.screenRect[0] = record.screenRect[1] = Rectf();
    }
}

// Appends to the work's outer lists, so run it once per culling result; a second run on the same
// work would add those lights again.
void AddLocalLightsForCamera(Camera* camera, const CameraCullingState& cullState, CameraLightWork& work,
                             ActiveLightList& activeLights)
{
    const CameraLightParams params = CameraLightParams::FromCullingState(cullState);
    const bool stereo = cullState.stereo != 0;
    constexpr LightType LocalTypes[2] = {LightType::Spot, LightType::Point};

    // First pass: the visible lights of each type; one with no eye bit waits for the second.
    for (const LightType type : LocalTypes) {
        int32_t counter = 0;
        for (const int32_t index : work.visibleList) {
            const Light& light = *work.localLights[static_cast<uint32_t>(index)];
            if (!light.GetSharedData()->Is(type))
                continue;
            // Visible to neither eye: the light moves to the outer pass at full fade. Index and
            // fade are pushed as a pair because the second pass reads both at position k.
            if (work.eyeBits[static_cast<uint32_t>(index)] == 0) {
                work.outerList.PushBack(index);
                work.outerFades.PushBack(1.0f);
                continue;
            }
            if (ActiveLight* record = activeLights.Push()) {
                // Rectangles are stored two per light, so light 3 uses entries 6 and 7.
                InitLocalLight(params, cullState, light, work.spheres[static_cast<uint32_t>(index)],
                               &work.rects[static_cast<uint32_t>(index) * 2], stereo, true, 1.0f, *record);
                ++counter;
            }
        }
        // Raised inside the loop so that added records directly follow this type's own. The
        // counter goes by address and is stored only after the call, which lets a callback include
        // the records it pushed.
        GlobalCallbacks::Get().Invoke<GlobalList::AddCameraLights>(&params, camera, &activeLights, &counter,
                                                                   static_cast<int32_t>(type));
        (type == LightType::Spot ? activeLights.visibleSpotCount : activeLights.visiblePointCount) = counter;
    }

    // Second pass: the outer lights, with their fades and no rectangles.
    for (const LightType type : LocalTypes) {
        int32_t counter = 0;
        // Here k is the place in the outer list, used for the fade, while index is the light's
        // place in localLights, used for its sphere.
        for (uint32_t k = 0; k < work.outerList.Size(); ++k) {
            const int32_t index = work.outerList[k];
            const Light& light = *work.localLights[static_cast<uint32_t>(index)];
            if (!light.GetSharedData()->Is(type))
                continue;
            if (ActiveLight* record = activeLights.Push()) {
                InitLocalLight(params, cullState, light, work.spheres[static_cast<uint32_t>(index)], nullptr, false,
                               false, work.outerFades[k], *record);
                ++counter;
            }
        }
        (type == LightType::Spot ? activeLights.outerSpotCount : activeLights.outerPointCount) = counter;
    }
}
