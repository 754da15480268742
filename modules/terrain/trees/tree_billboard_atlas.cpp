/*
 * Draws tree prototypes side by side into one texture with a private, disabled camera. The
 * constructor fixes the strips and makes the texture and the camera; Update turns that camera to
 * the viewer's pitch and yaw, clears the whole texture once and has RenderPrototype fill strip
 * after strip. Both objects are held by instance id and looked up at each use, so a missing one
 * makes Update return false. The angles of the last re-render are shared state: Update compares
 * against them and GetPitchTerms derives its terms from them.
 */
#include "modules/terrain/trees/tree_billboard_atlas.h"

#include <algorithm>
#include <cmath>

#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_immediate_draw.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "math/math_constants.h"
#include "math/quaternion.h"
#include "math/rect.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "render/camera/device_frame_scope.h"
#include "render/camera/saved_render_state.h"
#include "render/hidden_entity_handling.h"
#include "render/render_settings.h"
#include "serialize/object_ref_transfer.h"

namespace {

constexpr uint32_t ClearSolidColor = 2;
constexpr uint32_t ClearNothing = 4;
constexpr int32_t DefaultColorFormat = 0;
constexpr int32_t Depth16 = 1;

// The aspect a strip is laid out with: a prototype with no height, or an aspect that is not a
// finite positive number, would give an infinite or negative cell.
float StripAspect(const TreeDrawPrototype& prototype)
{
    const float aspect = prototype.billboardAspect;
    if (!(prototype.billboardHeight != 0.0f) || !std::isfinite(aspect) || !(aspect > 0.0f))
        return 1.0f;
    // Wider than high still gets a square strip: RenderPrototype then sizes the view by the width,
    // so nothing is cut off.
    return std::min(aspect, 1.0f);
}

// The power of two nearest n (the upper one on a tie), 1 for n <= 1.
int32_t NearestPowerOfTwo(int32_t n)
{
    if (n <= 1)
        return 1;
    int32_t lower = 1;
    // Halving n instead of doubling lower keeps the test from overflowing. For 300 the loop stops
    // at 256, which is 44 away against 212 for 512, so 256 wins; 384 is 128 from both and gives
    // 512.
    while (lower <= n / 2)
        lower *= 2;
    if (lower == n)
        return n;
    const int32_t upper = lower * 2;
    return n - lower < upper - n ? lower : upper;
}

// The shortest signed difference b - a of two angles in degrees, within half a turn.
float DeltaAngle(float a, float b)
{
    // fmod keeps the sign and stays under a full turn, so one correction is enough: from 350 to 10
    // it gives -340, which becomes 20.
    float delta = std::fmod(b - a, 360.0f);
    if (delta > 180.0f)
        delta -= 360.0f;
    else if (delta < -180.0f)
        delta += 360.0f;
    return delta;
}

// Angles in degrees, both zero for a camera without a transform. The roll is dropped, so rolling
// the viewing camera does not cause a re-render. Update rebuilds the rotation with the same ZXY
// order; another order there would aim the atlas camera elsewhere.
void ViewingAngles(Camera& camera, float& pitch, float& yaw)
{
    Transform* transform = GetTransformOfObject(&camera);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::Identity();
    const Vector3f euler = Quaternionf::ToEulerOrdered(rotation, RotationOrder::ZXY);
    pitch = euler.x / Maths::DegreesToRadians;
    yaw = euler.y / Maths::DegreesToRadians;
}

}  // namespace

int32_t TreeBillboardAtlas::LayOut(const TreeDrawPrototype* prototypes, uint32_t count,
                                   DynamicArray<TreeBillboards::AtlasRect>& out)
{
    out.Resize(0);
    if (!out.Resize(count))
        return 1;
    float total = 0.0f;
    // Aspects 1 and 0.5 give cells of 257 and 129, a total of 386 and a width of 512. The shares
    // are 256/386 = 0.663 and 128/386 = 0.332 of the texture, so the first strip starts at 1/512
    // and the second at 0.663 + 1/512. Strips are fractions, so rounding the width, or capping it,
    // only stretches or squeezes them sideways.
    for (uint32_t i = 0; i < count; ++i)
        total += float(StripHeight) * StripAspect(prototypes[i]) + 1.0f;
    const int32_t atlasWidth = std::min(NearestPowerOfTwo(int32_t(total + 0.5f)), MaxAtlasWidth);
    const float texel = 1.0f / float(atlasWidth);
    float position = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const float share = float(StripHeight) * StripAspect(prototypes[i]) / total;
        out[i] = {position + texel, 0.0f, share - 2.0f * texel, 1.0f};
        position += share;
    }
    return atlasWidth;
}

RenderTexture* TreeBillboardAtlas::CreateRenderTexture(int32_t textureWidth, int32_t textureHeight, bool mipMaps)
{
    auto* texture =
        static_cast<RenderTexture*>(ProduceObject(&RenderTexture::typeRecord, 0, Label50, CreateMode::Normal));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(NativeObject::EngineMadeHideFlags);
    texture->SetName(TextureName);
    texture->SetWidth(textureWidth);
    texture->SetHeight(textureHeight);
    texture->SetColorFormat(DefaultColorFormat);
    texture->SetDepthFormat(Depth16);
    texture->SetMipMap(mipMaps);
    texture->SetMipMapBias(MipBias);
    texture->SetSRGB(false);
    return texture;
}

TreeBillboardAtlas::TreeBillboardAtlas(const TreeDrawPrototype* prototypes, uint32_t count)
{
    width = LayOut(prototypes, count, rects);
    RenderTexture* texture = CreateRenderTexture(width, StripHeight, true);
    textureId = NativeObject::InstanceIdOrZero(texture);
    Entity* entity = Entity::CreateWithComponentsAndFlags(CameraEntityName, false, HiddenEntityHandling,
                                                          {"Transform", "Camera"});
    if (entity == nullptr)
        return;
    entity->SetHideFlags(NativeObject::EngineMadeHideFlags);
    auto* camera = static_cast<Camera*>(entity->QueryComponentByTypeRange(Camera::typeRecord));
    if (camera == nullptr) {
        // Destroyed here because no camera id was stored, so the destructor could not find this
        // entity.
        DestroyObjectChecked(entity, true);
        return;
    }
    camera->SetTargetTexture(texture);
    camera->SetBackgroundColor(ColorRGBAf{BackgroundGrey, BackgroundGrey, BackgroundGrey, 0.0f});
    camera->SetOrthographic(true);
    // An empty mask selects no layer: the trees reach the target through immediate mesh draws, not
    // through culling.
    camera->SetCullingMask(0);
    // It renders only when the atlas asks, never with the scene's cameras.
    camera->SetEnabled(false);
    cameraId = camera->GetInstanceId();
}

// The camera's entity goes first, while the texture it targets still exists.
TreeBillboardAtlas::~TreeBillboardAtlas()
{
    if (Camera* camera = GetCamera())
        DestroyObjectChecked(camera->GetEntity(), true);
    NativeObject::Destroy(GetTexture());
}

RenderTexture* TreeBillboardAtlas::GetTexture() const
{
    return ObjectRefTransfer::ReferencedAs<RenderTexture>(ObjectRef{textureId}.Dereference());
}

Camera* TreeBillboardAtlas::GetCamera() const
{
    return ObjectRefTransfer::ReferencedAs<Camera>(ObjectRef{cameraId}.Dereference());
}

bool TreeBillboardAtlas::Update(Camera& viewingCamera, const TreeDrawPrototype* prototypes, uint32_t count)
{
    Camera* camera = GetCamera();
    RenderTexture* texture = GetTexture();
    if (camera == nullptr || texture == nullptr)
        return false;
    float pitch = 0.0f, yaw = 0.0f;
    ViewingAngles(viewingCamera, pitch, yaw);
    // The test for UnrenderedAngle is needed because DeltaAngle wraps: from -1000 to a pitch of 80
    // is 1080 degrees, three full turns, which would count as no change. The comparison is with
    // the last re-render, not the last frame, so slow turns add up until they reach the threshold.
    const bool pitchHolds = lastPitch != UnrenderedAngle && std::fabs(DeltaAngle(lastPitch, pitch)) < ThresholdDegrees;
    const bool yawHolds = lastYaw != UnrenderedAngle && std::fabs(DeltaAngle(lastYaw, yaw)) < ThresholdDegrees;
    if (texture->IsCreated() && pitchHolds && yawHolds)
        return false;

    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    CameraRegistry* registry = GetCameraRegistry();
    // Checked before the angles are stored, so an attempt that stops here is made again at the
    // next call.
    if (GetThreadGraphicsDevice() == nullptr || globals == nullptr || registry == nullptr)
        return false;
    DeviceFrameScope frame;
    frame.Begin();
    lastPitch = pitch;
    lastYaw = yaw;
    Transform* transform = GetTransformOfObject(camera);
    if (transform != nullptr) {
        Quaternionf rotation;
        Quaternionf::FromEulerOrdered(Vector3f(pitch, yaw, 0.0f) * Maths::DegreesToRadians, RotationOrder::ZXY,
                                      rotation);
        transform->SetRotation(rotation);
    }
    // Read once the rotation is set. RenderPrototype only moves the camera, so the axes hold for
    // every strip, while the translation does not.
    viewMatrix = camera->GetCameraToWorldMatrix();

    // The viewing camera's target, viewport, scissor and matrices come back afterwards, and so
    // does the device state when no camera was current.
    SavedRenderState saved;
    // Must come before the atlas camera becomes current, or its own state would be what Restore
    // brings back.
    saved.Capture(*globals);
    registry->SetCurrentCamera(camera);
    // One clear over the full texture gives all strips and the gaps between them the background;
    // RenderPrototype then narrows the viewport and switches to clearing nothing.
    camera->SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 1.0f, 1.0f});
    camera->SetClearFlags(ClearSolidColor);
    camera->SetupRenderForCurrent(*globals);
    camera->Clear();
    if (RenderSettings* settings = RenderSettings::Get())
        settings->ApplyAmbientToDevice();
    // Prototypes beyond those laid out at construction have no strip and are not drawn; strips
    // beyond count keep the background.
    const uint32_t drawn = std::min(count, rects.Size());
    for (uint32_t i = 0; i < drawn; ++i)
        RenderPrototype(rects[i], prototypes[i]);
    saved.Restore(*globals);
    frame.End();
    renderCount += 1;
    return true;
}

void TreeBillboardAtlas::RenderPrototype(const TreeBillboards::AtlasRect& rect, const TreeDrawPrototype& prototype)
{
    Mesh* mesh = ObjectRefTransfer::ReferencedAs<Mesh>(prototype.mesh.Dereference());
    Camera* camera = GetCamera();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (prototype.materialCount == 0 || mesh == nullptr || camera == nullptr || globals == nullptr)
        return;
    const float w = prototype.billboardWidth, h = prototype.billboardHeight;
    // Aims at the middle of the tree's height and backs off along the view direction. With width
    // 4, height 8 and top 8 the camera looks at height 4 from 24 units away, and the far plane
    // below lies at 49, so the tree sits about midway in the depth range.
    if (Transform* transform = GetTransformOfObject(camera)) {
        const Vector3f forward = Quaternionf::RotateVector(transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
        transform->SetPosition(Vector3f(0.0f, prototype.billboardTop - h / 2.0f, 0.0f) -
                               forward * ((w + h) * PullBackFactor));
    }
    camera->SetClearFlags(ClearNothing);
    camera->SetNormalizedViewportRect(Rectf{rect.x, rect.y, rect.width, rect.height});
    // Set explicitly because the strip's pixel shape differs from it: in the 512 example, aspect
    // 0.5 covers about 168 by 256 pixels. The billboard's quad spans the strip from edge to edge,
    // which undoes the stretch.
    camera->SetAspect(StripAspect(prototype));
    // Half the larger side, so width 10 and height 5 show a 10 by 10 view with 2.5 spare above and
    // below. WriteQuad enlarges its quad by the same margin; the two have to change together.
    camera->SetOrthographicSize(std::max(w, h) / 2.0f);
    camera->SetNearClipPlane(0.01f);
    camera->SetFarClipPlane((w + h) * PullBackFactor * 2.0f + 1.0f);
    camera->SetupRenderForCurrent(*globals);
    const Matrix4x4f identity;
    for (uint32_t m = 0; m < prototype.materialCount; ++m) {
        // Material m draws submesh m, so a null material leaves just its own submesh out.
        Material* material = prototype.materials[m];
        if (material == nullptr)
            continue;
        const int32_t passes = material->GetPassCount();
        for (int32_t pass = 0; pass < passes; ++pass) {
            MaterialPassBinding binding;
            if (material->BindPassParameters(pass, *globals, -1, true, &binding))
                DrawMeshNow(binding.vertexInput.channelMask | mesh->GetChannelMask(), mesh, identity, int32_t(m));
        }
    }
}

// Meaningful only after a re-render: until then lastPitch is UnrenderedAngle.
void TreeBillboardAtlas::GetPitchTerms(float& first, float& second) const
{
    // Half the pitch in degrees, wrapped once into the upper half turn.
    float half = lastPitch / 2.0f;
    if (half > 90.0f)
        half -= 180.0f;
    first = 1.0f - std::cos(2.0f * half * Maths::DegreesToRadians);
    // Relies on the wrap above: a pitch of 330 halves to 165, wraps to -15 and gives 30, not 330.
    // Then x is 0.4 and s is 0.16 * 2.2 = 0.352.
    const float magnitude = std::fabs(2.0f * half);
    float s = 0.0f;
    if (magnitude >= PitchLowerLimit) {
        const float x = std::clamp((magnitude - PitchFadeStart) / (PitchFadeEnd - PitchFadeStart), 0.0f, 1.0f);
        s = x * x * (3.0f - 2.0f * x);
    }
    // Tiny values at the start of the fade snap to the default: a pitch of 10.5 gives x = 0.01 and
    // s of about 0.0003.
    second = s > PitchFloor ? s : PitchDefault;
}
