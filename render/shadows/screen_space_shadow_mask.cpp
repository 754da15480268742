// The screen-space shadow mask.

#include "render/shadows/screen_space_shadow_mask.h"

#include <cmath>

#include "core/log/report_once.h"
#include "graphics/device_matrix_scope.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "render/camera/camera.h"
#include "render/command_buffer_event_lists.h"
#include "render/effects/builtin_material.h"
#include "render/render_node.h"
#include "render/shadows/screen_space_shadow_choice.h"
#include "render/shadows/shadow_map_render.h"
#include "render/shadows/shadow_settings.h"

namespace {

using namespace ScreenSpaceShadowMask;

// One bit per eye. DrawQuadsWithRays narrows the mask to 1u << eye for a single eye's quad and
// puts this value back after the last one.
constexpr uint32_t BothEyesMask = 3;
constexpr int32_t QuadTopology = 2;
constexpr uint32_t QuadChannelMask = (1u << 0) | (1u << 1) | (1u << 3);  // position, normal, uv 0
constexpr uint32_t ClearColorOnly = 1;
// The mask's clip corners are unprojected; a w this close to 0 marks a degenerate projection.
constexpr float UnprojectEpsilon = 1e-6f;
// The screen's size, no depth buffer, the default colour format, no sRGB conversion, one sample.
constexpr TemporaryTextureDescriptor MaskDescriptor{-1, -1, 0, 0, 0, 1, 0, 1};
constexpr int32_t SoftShadows = 2;
constexpr int32_t SoftShaderLevel = 30;
// The entries run around the square's edge, so the four make one quad. The same index c selects
// the vertex position, the texture coordinate and the ray of a corner, so reordering this table
// reorders the rays as well.
constexpr float Corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

BuiltinMaterialCache& MaterialCache()
{
    static BuiltinMaterialCache cache;
    return cache;
}

// (x, y, z, w) = m x (x, y, z, 1), column-major.
void TransformPoint4(const Matrix4x4f& m, const Vector3f& p, float (&out)[4])
{
    const float* d = m.data;
    for (int32_t row = 0; row < 4; ++row)
        out[row] = d[row] * p.x + d[4 + row] * p.y + d[8 + row] * p.z + d[12 + row];
}

// Drops w without dividing by it, so it suits affine matrices such as the flipped view in
// ComputeFullScreenRays. A projection has to go through TransformPoint4 and a divide, as
// RaysFromProjection does.
Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    float out[4];
    TransformPoint4(m, p, out);
    return Vector3f(out[0], out[1], out[2]);
}

// The far-plane corners of the projection's inverse, each scaled so that its forward depth is far.
void RaysFromProjection(const Matrix4x4f& projection, float far, Vector3f (&rays)[4])
{
    Matrix4x4f inverse;
    Matrix4x4f::InvertFull(projection, inverse);
    for (int32_t c = 0; c < 4; ++c) {
        float p[4];
        // Corner values 0 and 1 become clip -1 and 1: corner (1, 0) is unprojected from (1, -1,
        // 1).
        TransformPoint4(inverse, Vector3f(Corners[c][0] * 2.0f - 1.0f, Corners[c][1] * 2.0f - 1.0f, 1.0f), p);
        // A w too close to 0 is replaced by exactly 0, which gives a zero ray, then a zero scale,
        // and in the end (0, 0, far). The corner then looks straight ahead instead of carrying an
        // infinity or NaN into the quad.
        const float w = std::fabs(p[3]) > UnprojectEpsilon ? p[3] : 0.0f;
        Vector3f ray = w != 0.0f ? Vector3f(p[0] / w, p[1] / w, p[2] / w) : Vector3f(0.0f, 0.0f, 0.0f);
        // View space looks down -z; the ray's depth is its distance along the forward axis.
        const float depth = -ray.z;
        // With far 100, an unprojected corner (2, 1, -50) has depth 50 and scale 2, so its ray
        // becomes (4, 2, 100).
        const float scale = depth != 0.0f ? far / depth : 0.0f;
        rays[c] = Vector3f(ray.x * scale, ray.y * scale, far);
    }
}

// The pass of the mask material: the tagged variant, or pass 0.
int32_t FindPassByTag(const Shader& shader, int32_t tagName, int32_t tagValue)
{
    // Searches the active sub-shader and answers the first pass whose tag matches. The answer is
    // -1 when there is no active sub-shader, when either name index is negative, or when no pass
    // carries the value; null passes are skipped without shifting the index.
    const ShaderRuntime* runtime = shader.GetRuntime();
    const SubShaderRuntime* active = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (active == nullptr || tagName < 0 || tagValue < 0)
        return -1;
    for (size_t index = 0; index < active->passes.size(); ++index)
        if (active->passes[index] != nullptr && active->passes[index]->tags.Find(tagName) == tagValue)
            return int32_t(index);
    return -1;
}

}  // namespace

int32_t ChooseScreenSpaceShadowMaskPass(const Shader& shader, bool soft, bool perspective)
{
    const int32_t tag = ShaderNameToIndex(PassTagName);
    // Looked up ahead of the switch because the choice itself depends on whether this variant
    // exists. The Soft and HardPerspective variants are looked up once they are chosen.
    const int32_t softPerspective = FindPassByTag(shader, tag, ShaderNameToIndex(SoftPerspectiveTagValue));
    int32_t pass = -1;
    switch (ChooseScreenSpaceShadowPass(soft, perspective, softPerspective >= 0)) {
    case ScreenSpaceShadowPass::SoftPerspective:
        pass = softPerspective;
        break;
    case ScreenSpaceShadowPass::Soft:
        pass = FindPassByTag(shader, tag, ShaderNameToIndex(SoftTagValue));
        break;
    case ScreenSpaceShadowPass::HardPerspective:
        pass = FindPassByTag(shader, tag, ShaderNameToIndex(HardPerspectiveTagValue));
        break;
    case ScreenSpaceShadowPass::Hard:
        pass = 0;
        break;
    }
    // A chosen variant that the shader lacks comes back as -1 and turns into pass 0, so the caller
    // gets an index of 0 or more.
    return pass < 0 ? 0 : pass;
}

namespace {

void RaiseLightEvent(CommandBufferEventLists* events, int32_t event, GlobalShaderProperties& globals,
                     RenderNodeQueue& queue)
{
    // The event number indexes the list, so a list with 3 events runs EventBeforeMask (2) and
    // skips EventAfterMask (3). A light without a list passes null.
    if (events == nullptr || event >= events->GetEventCount())
        return;
    events->PrepareEvent(event, globals, queue);
    events->ExecuteEvent(event, globals, queue);
}

void ReturnMapUnlessStereo(const Camera& camera, RenderTexture* shadowMap)
{
    // CollectScreenSpaceShadows calls this once on each of its ways out, so a mono caller must not
    // release the map again. In stereo the map stays with the caller.
    if (shadowMap == nullptr || camera.IsStereoEnabled())
        return;
    if (RenderTexturePool* pool = RenderTexturePool::Get())
        pool->ReleaseTemporary(shadowMap);
}

void LoadQuadProjection(GraphicsDevice& device)
{
    const Matrix4x4f identity;
    Matrix4x4f projection;
    // The unit square fills the target, which lets the Corners values serve directly as vertex
    // positions; their z of 0 lies inside the range from -1 to QuadFar. The device's own matrices
    // are overwritten, so the caller has to save them first.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, QuadFar);
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(projection);
}

// The rays of every eye the device draws, read before any quad projection replaces the eyes'.
struct EyeRays {
    // Either 1 or 2; rays[1] is filled only when it is 2.
    int32_t eyes = 1;
    Vector3f rays[2][4];
};

EyeRays EyeRaysOf(GraphicsDevice& device, Camera& camera)
{
    EyeRays out;
    // Without stereo the eye passed on is -1, which makes ComputeFullScreenRays work from the
    // camera instead of the device's stereo state.
    const bool stereo = device.GetStereoRenderingMode() != 0;
    out.eyes = stereo ? 2 : 1;
    for (int32_t eye = 0; eye < out.eyes; ++eye)
        ComputeFullScreenRays(camera, device, stereo ? eye : -1, out.rays[eye]);
    return out;
}

void DrawQuadsWithRays(GraphicsDevice& device, const EyeRays& eyeRays)
{
    // Expects the pass to be bound already. With two eyes the quad projection is loaded again
    // inside each eye's section; with one eye the quad is drawn under whatever matrices the device
    // holds, so the caller must have called LoadQuadProjection.
    const int32_t stereoMode = device.GetStereoRenderingMode();
    for (int32_t eye = 0; eye < eyeRays.eyes; ++eye) {
        float uOffset = 0.0f;
        float uScale = 1.0f;
        ScreenSpaceQuadUvRange(eye, stereoMode, uOffset, uScale);
        if (eyeRays.eyes == 2) {
            device.BeginPerEyeRendering();
            device.SetStereoEyeMask(1u << eye);
            LoadQuadProjection(device);
        }
        const Vector3f (&rays)[4] = eyeRays.rays[eye];
        device.ImmediateBegin(QuadTopology, QuadChannelMask);
        for (int32_t c = 0; c < 4; ++c) {
            // The texture coordinate and the normal come before the vertex, because in immediate
            // mode a vertex takes the attributes current when it is issued. An eye with offset 0.5
            // and scale 0.5 would get u from 0.5 to 1.
            device.ImmediateTexCoordAll(Corners[c][0] != 0.0f ? uOffset + uScale : uOffset, Corners[c][1], 0.0f);
            // The ray goes out at its full length. Its z equals the far distance, and normalising
            // it would lose the scale that positions are rebuilt with.
            device.ImmediateNormal(rays[c].x, rays[c].y, rays[c].z);
            device.ImmediateVertex(Corners[c][0], Corners[c][1], 0.0f);
        }
        device.ImmediateEnd();
        if (eyeRays.eyes == 2)
            device.EndPerEyeRendering();
    }
    if (eyeRays.eyes == 2)
        device.SetStereoEyeMask(BothEyesMask);
}

// Draws the chosen pass of the material over the quad.
void DrawMaskPass(GraphicsDevice& device, const EyeRays& rays, Material& material, int32_t pass,
                  GlobalShaderProperties& globals)
{
    // Once this succeeds, both outcomes of the test below reach the Release at the end. An early
    // return added in between would leak the reference.
    MaterialSharedData* data = material.AcquireSharedData();
    if (data == nullptr)
        return;
    // The cast turns a negative pass into a huge number, so one comparison rejects both ends of
    // the range.
    if (data->shader != nullptr && uint32_t(pass) < GetShaderDrawPassCount(*data->shader)) {
        // Lives to the end of this block, so the material's keywords are in force for the bind as
        // well as the draw.
        const ShaderKeywordScope keywords(data->keywords, globals);
        ShaderPassBoundState bound;
        if (ShaderParameters::BindDrawPass(device, *data->shader, uint32_t(pass), data->parameterState, &data->sheet,
                                           &globals, nullptr, bound) != nullptr)
            DrawQuadsWithRays(device, rays);
    }
    data->Release();
}

}  // namespace

Material* GetScreenSpaceShadowMaterial() { return GetBuiltinMaterial(MaterialSlot, MaterialCache(), 1); }

// Clears just the cached id; the material object itself is not destroyed here.
void ResetScreenSpaceShadowMaterial() { MaterialCache().materialId = 0; }

// Takes one of three roads: the camera's own viewport mapping for eye -1, a closed form for a
// perspective camera with an implicit projection, and the inverse of the device's projection for
// other stereo cameras.
void ComputeFullScreenRays(Camera& camera, GraphicsDevice& device, int32_t eye, Vector3f (&rays)[4])
{
    const float far = camera.GetFarClipPlane();
    if (eye < 0) {
        Matrix4x4f view = camera.GetWorldToCameraMatrix();
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        Matrix4x4f forwardView;
        // The view is applied first and the flip second, which turns the view's -z forward axis
        // into +z. A viewport point at depth far thus ends with z equal to far.
        Matrix4x4f::Multiply(flip, view, forwardView);
        for (int32_t c = 0; c < 4; ++c)
            rays[c] = TransformPoint(forwardView, camera.ViewportToWorldPoint(Vector3f(Corners[c][0], Corners[c][1], far)));
        return;
    }
    if (camera.IsProjectionImplicit() && !camera.GetOrthographic()) {
        constexpr float DegreesToRadians = 3.14159265358979f / 180.0f;
        // Half the height of the far plane. A field of view of 90 degrees with far 100 gives h =
        // 100, and an aspect of 1.5 gives w = 150. This road does not read the eye number, so both
        // eyes get the same rays.
        const float h = std::tan(camera.GetFieldOfView() * DegreesToRadians * 0.5f) * far;
        const float w = h * camera.GetAspect();
        for (int32_t c = 0; c < 4; ++c)
            rays[c] = Vector3f(Corners[c][0] != 0.0f ? w : -w, Corners[c][1] != 0.0f ? h : -h, far);
        return;
    }
    Matrix4x4f projection;
    device.GetStereoMatrix(eye, StereoMatrixKind::DeviceProjection, &projection);
    RaysFromProjection(projection, far, rays);
}

void DrawFullScreenQuadWithRays(GraphicsDevice& device, Camera& camera)
{
    DrawQuadsWithRays(device, EyeRaysOf(device, camera));
}

RenderTexture* CollectScreenSpaceShadows(Camera& camera, CommandBufferEventLists* lightEvents, RenderTexture* shadowMap,
                                         int32_t shadowType, int32_t lightKind, GlobalShaderProperties& globals,
                                         uint32_t& keywordWord)
{
    // The early returns below come before the first write to keywordWord, so a failed collection
    // leaves the receivers' bits as the caller passed them.
    Material* material = GetScreenSpaceShadowMaterial();
    GraphicsDevice* device = GetThreadGraphicsDevice();
    RenderTexturePool* pool = RenderTexturePool::Get();
    if (material == nullptr) {
        ReportOnce("The screen-space shadow material is unavailable; directional shadows are not collected",
                   MissingMaterialReportMode, 0);
        ReturnMapUnlessStereo(camera, shadowMap);
        return nullptr;
    }
    RenderTexture* mask = device != nullptr && pool != nullptr ? pool->GetTemporary(MaskDescriptor) : nullptr;
    // A pooled texture may still lack its device resource. One that cannot be created goes
    // straight back to the pool, and the null sends it through the same exit as a failed request.
    if (mask != nullptr && !mask->IsCreated() && !mask->Create()) {
        pool->ReleaseTemporary(mask);
        mask = nullptr;
    }
    if (mask == nullptr) {
        ReturnMapUnlessStereo(camera, shadowMap);
        return nullptr;
    }
    // While the mask is drawn, the light reads as an uncollected one.
    SetShadowKeywordBits(keywordWord, lightKind, shadowType, lightKind, false, false);
    mask->SetName(TextureName);
    RenderTexture::SetActive(mask, 0, -1, 0, 0);
    const ColorRGBAf clear{ClearColor[0], ClearColor[1], ClearColor[2], ClearColor[3]};
    device->Clear(ClearColorOnly, &clear, 1.0f, 0);
    // Saves the device's matrices, so it must stand before LoadQuadProjection overwrites them.
    DeviceMatrixScope matrices(*device);
    const EyeRays rays = EyeRaysOf(*device, camera);
    LoadQuadProjection(*device);
    const ShaderPropertyId shadowMapId = ShaderPropertyNameToID(ShadowMapProperty);
    material->SetTexture(shadowMapId, shadowMap);

    RenderNodeQueue queue(LabelTempThread);
    // Runs with the cleared mask as target and the quad projection loaded, so the light's commands
    // can draw into the mask before the pass does.
    RaiseLightEvent(lightEvents, EventBeforeMask, globals, queue);

    const ScreenSpaceShadowInputs inputs = CurrentScreenSpaceShadowInputs();
    // Soft filtering needs the setting, a light of shadow type 2 and a shader level of at least
    // 30; failing any of these selects a hard variant.
    const bool soft = UsesSoftScreenSpaceShadows(inputs) && shadowType == SoftShadows &&
                      inputs.capsShadowShaderLevel >= SoftShaderLevel;
    const bool perspective = IsPerspectiveProjection(camera.GetOrthographic(), camera.GetProjectionMatrix());
    // Without a shader, or when the pass cannot be bound, nothing is drawn and the mask keeps its
    // clear colour.
    if (Shader* shader = material->GetShader())
        DrawMaskPass(*device, rays, *material, ChooseScreenSpaceShadowMaskPass(*shader, soft, perspective), globals);
    // Done before the second event, so that its commands see the matrices that were loaded before
    // the quad.
    matrices.Restore();

    // Waits until the pass has sampled the map; released earlier, the pool could hand the texture
    // to someone else while it is still needed.
    ReturnMapUnlessStereo(camera, shadowMap);
    // Receivers now read the mask.
    SetShadowKeywordBits(keywordWord, lightKind, shadowType, lightKind, true, true);
    RaiseLightEvent(lightEvents, EventAfterMask, globals, queue);
    return mask;
}
