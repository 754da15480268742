#pragma once
// Camera (persistent id 20, base EnabledComponent): where the scene is seen from, into which
// target and with which viewport. It keeps its view and projection parameters, caches the
// matrices derived from them (each recomputed lazily from its dirty and implicit bytes, see
// camera_matrices.cpp), converts between world, screen and viewport points
// (camera_viewport.cpp), and joins the camera registry while it is active and enabled.
//
// Every camera has an integer identifier, unique in the process, that tells two builds apart
// (the line renderers compare it), and a pass state whose 16 target slots hold the temporary
// textures of its current render.
//
// Targets: the camera draws into the back buffer, its target texture, or up to eight colour
// surfaces and one depth surface given explicitly (SetTargetBuffers). A change of target moves
// a registered camera between the registry's on-screen and off-screen lists; a render texture
// that lets go of a surface the camera holds, or is destroyed while it is the target, takes
// the camera back to what is left (the registry relays both from the render texture).
//
// Stored form (version 2), after the EnabledComponent fields: clear flags (u32), background
// colour, normalized viewport rect, near, far, field of view, orthographic (bool; also read
// under its older name), alignment, orthographic size, depth, culling mask, rendering path,
// target texture, target display, target eye, HDR, occlusion culling, alignment, stereo
// convergence, stereo separation, single-render stereo. The replacement shader is neither
// stored nor remapped. Main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics_device_types.h"
#include "math/color.h"
#include "math/layer_mask.h"
#include "math/matrix4x4.h"
#include "math/plane.h"
#include "math/ray.h"
#include "math/rect.h"
#include "math/vector3.h"
#include "objects/enabled_component.h"
#include "core/containers/dynamic_array.h"
#include "objects/object_ref.h"
#include "render/camera/culling_parameters.h"
#include "render/command_buffer_event_lists.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/pipeline/standalone_node_list.h"

class CameraCullingResults;
class GlobalShaderProperties;
class GraphicsDevice;
class Material;
class PreparedRenderNodes;
class RenderTexture;
class Shader;
class ShadowMapCache;
class Texture;
struct CullingParameters;
struct CullingRequest;
struct RenderSurface;

// The fixed values of the camera's parameters and checks.
namespace CameraDefaults {
inline constexpr float FieldOfView = 60.0f;
inline constexpr float NearClip = 0.3f;
inline constexpr float FarClip = 1000.0f;
inline constexpr float OrthographicSize = 5.0f;
inline constexpr float StereoSeparation = 0.022f;
inline constexpr float StereoConvergence = 10.0f;
inline constexpr ColorRGBAf BackgroundColor{0.192157f, 0.301961f, 0.474510f, 0.0f};
// The extent of the normalized viewport: (0, 0, Unit, Unit) covers the whole target.
inline constexpr float Unit = 1.0f;
inline constexpr float MinimumNearClip = 0.01f;
inline constexpr float MinimumDepthRange = 0.01f;
inline constexpr float ViewportEpsilon = 0.00001f;
// The smallest usable orthographic size and field of view.
inline constexpr float MinimumSize = 0.00001f;
inline constexpr uint32_t ClearWithSky = 1;
inline constexpr uint32_t ClearWithSolidColour = 2;
inline constexpr uint32_t EveryLayer = 0xFFFFFFFFu;
inline constexpr int32_t ProjectRenderingPath = -1;
inline constexpr int32_t LastRenderingPath = 3;
inline constexpr int32_t BothEyes = 3;
inline constexpr int32_t CommandBufferEventCount = 23;
}  // namespace CameraDefaults

// Bits of the depth texture mode.
namespace DepthTextureMode {
inline constexpr uint32_t Depth = 1;
inline constexpr uint32_t DepthNormals = 2;
inline constexpr uint32_t MotionVectors = 4;
}  // namespace DepthTextureMode

// The global texture properties a render publishes its depth textures under (each also under
// an alias), which a one-shot render puts back as it found them.
namespace DepthTextureGlobalName {
inline constexpr const char* Depth = "_SceneDepthTexture";
inline constexpr const char* DepthNormals = "_SceneDepthNormalsTexture";
}  // namespace DepthTextureGlobalName

// The bits of the render flags a camera render passes down its whole sequence.
namespace CameraRenderFlag {
// Render even a camera that is not active and enabled (one-shot and cube-map renders).
inline constexpr uint32_t EvenWhenDisabled = 1;
inline constexpr uint32_t SinglePassStereo = 2;
// Set the device viewport from the camera's pixel rect.
inline constexpr uint32_t SetViewport = 4;
// Prepare the image-effect targets (Camera::Render adds it itself).
inline constexpr uint32_t PrepareImageEffects = 8;
// RenderNow only: the device state is neither saved nor restored.
inline constexpr uint32_t KeepDeviceState = 16;
// The target is the image-effect chain's current destination.
inline constexpr uint32_t TargetFromImageEffects = 32;
// No pre-render or post-render notifications and no screen elements.
inline constexpr uint32_t Quiet = 64;
// A camera that does not clear gets no copy of its target texture in the effect's temporary.
inline constexpr uint32_t NoTargetCopy = 128;
inline constexpr uint32_t StereoInstancing = 256;
}  // namespace CameraRenderFlag

// What Camera::GetTargetSetup fills on the caller's stack.
struct CameraTargetSetup {
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

// The saved matrix state of Camera::SaveMatrices and RestoreMatrices.
struct CameraMatrixState {
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f nonObliqueProjection;
    uint8_t viewImplicit = 1;
    uint8_t projectionImplicit = 1;
    uint8_t nonObliqueImplicit = 1;
};

// The projection parameters saved and restored around a render into a cube map.
struct CameraProjectionParams {
    int32_t renderingPath = CameraDefaults::ProjectRenderingPath;
    float fieldOfView = CameraDefaults::FieldOfView;
    float aspect = CameraDefaults::Unit;
    uint8_t aspectFollowsViewport = 1;
    uint8_t fieldOfViewFromDevice = 1;
};

// Which surface of a render texture a script buffer names.
enum class CameraBufferSurface : int32_t {
    Color = 0,
    Depth = 1,
    Resolve = 2,
};
// One buffer of a script's buffer set: textureId 0 is the screen's surface of that kind.
struct CameraBufferReference {
    int32_t textureId = 0;
    CameraBufferSurface surface = CameraBufferSurface::Color;
};

class Camera : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 20;
    static constexpr int32_t ClassVersion = 2;
    static constexpr int32_t BuiltinTargetCount = CameraPassState::TargetCount;
    // The built-in target that stands for the render target of the camera's current render.
    static constexpr int32_t CurrentTargetSlot = 2;
    static constexpr const char* OrthographicFieldName = "orthographic";
    static constexpr const char* FormerOrthographicFieldName = "isOrthographic";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Camera(MemoryLabel label, CreateMode mode);
    // Destroys the shadow map cache; its textures went back to the pool when it was cleared.
    ~Camera() override;

    int32_t GetCameraId() const { return cameraId; }

    // ---- Life cycle ----------------------------------------------------------------------
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Every LOD manager forgets the camera's selection.
    void WillDestroy() override;
    void CheckConsistency();
    // The stored parameters of other, from the view matrix to the single-render stereo byte,
    // and its transform's placement and its entity's layer; not the per-render state.
    void CopyFrom(Camera& other);
    bool HasValidParameters() const;
    bool IsOwnerActive() const;
    // Whether a transform change must refresh the view (the transform-changed handler).
    void OnTransformChanged();

    // ---- Parameters ----------------------------------------------------------------------
    // The VR device's field of view instead of the stored one for a stereo camera that takes it
    // from the device (kind 8, or kind 1 while the global switch is on); see camera_stereo.cpp.
    float GetFieldOfView() const;
    void SetFieldOfView(float value);
    void ResetFieldOfView();
    float GetNearClipPlane() const { return nearClip; }
    void SetNearClipPlane(float value);
    float GetFarClipPlane() const { return farClip; }
    void SetFarClipPlane(float value);
    float GetOrthographicSize() const { return orthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return orthographic != 0; }
    void SetOrthographic(bool value);
    float GetAspect() const { return aspect; }
    void SetAspect(float value);
    // Aspect := pixel width / height (the unit for height 0), and it follows the viewport.
    void ResetAspect();
    void RefreshAspect();
    bool AspectFollowsViewport() const { return aspectFollowsViewport != 0; }
    float GetDepth() const { return depth; }
    void SetDepth(float value);
    int32_t GetTargetDisplay() const { return targetDisplay; }
    void SetTargetDisplay(int32_t display);
    int32_t GetTargetEye() const { return targetEye; }
    void SetTargetEye(int32_t mask);
    uint32_t GetClearFlags() const { return clearFlags; }
    void SetClearFlags(uint32_t flags) { clearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return backgroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { backgroundColor = color; }
    uint32_t GetCullingMask() const { return cullingMask.bits; }
    void SetCullingMask(uint32_t mask) { cullingMask.bits = mask; }
    uint32_t GetEventMask() const { return eventMask; }
    void SetEventMask(uint32_t mask) { eventMask = mask; }
    uint32_t GetDepthTextureMode() const { return depthTextureMode; }
    void SetDepthTextureMode(uint32_t bits);
    int32_t GetRenderingPath() const { return renderingPath; }
    void SetRenderingPath(int32_t path) { renderingPath = path; }
    bool GetHDR() const { return hdr != 0; }
    void SetHDR(bool value) { hdr = value ? 1 : 0; }
    // The deferred path leaves the target's stencil holding its geometry bits; with this set it
    // clears the stencil to 0 at the end of the pass, for later passes that test their own.
    bool GetClearStencilAfterLighting() const { return clearStencilAfterLighting != 0; }
    void SetClearStencilAfterLighting(bool value) { clearStencilAfterLighting = value ? 1 : 0; }
    bool GetOcclusionCulling() const { return occlusionCulling != 0; }
    void SetOcclusionCulling(bool value) { occlusionCulling = value ? 1 : 0; }
    // The VR device's separation while the eye views come from a device that has one.
    float GetStereoSeparation() const;
    void SetStereoSeparation(float value) { stereoSeparation = value; }
    float GetStereoConvergence() const { return stereoConvergence; }
    void SetStereoConvergence(float value) { stereoConvergence = value; }
    bool GetSingleRenderStereo() const { return singleRenderStereo != 0; }
    void SetSingleRenderStereo(bool value) { singleRenderStereo = value ? 1 : 0; }
    int32_t GetCameraKind() const { return cameraKind; }
    void SetCameraKind(int32_t kind) { cameraKind = kind; }
    int32_t GetOpaqueSortMode() const { return opaqueSortMode; }
    void SetOpaqueSortMode(int32_t mode) { opaqueSortMode = mode; }
    int32_t GetTransparencySortMode() const { return transparencySortMode; }
    void SetTransparencySortMode(int32_t mode) { transparencySortMode = mode; }
    bool GetSphericalLayerCulling() const { return sphericalLayerCulling != 0; }
    void SetSphericalLayerCulling(bool value) { sphericalLayerCulling = value ? 1 : 0; }
    const float* GetLayerCullDistances() const { return layerCullDistances; }
    void SetLayerCullDistances(const float distances[32]);
    int32_t GetReplacementShaderId() const { return replacementShader.instanceId; }
    const std::string& GetReplacementTag() const { return replacementTag; }
    void SetReplacementShader(int32_t shaderInstanceId, const char* tag);
    void ResetReplacementShader();
    bool IsRendering() const { return rendering != 0; }
    // A camera that may render to the screen's eyes (no target texture, kind 8 or inside a
    // stereo render) while the screen is stereo or a VR device is active for its eye mask.
    bool IsStereoEnabled() const;
    CameraProjectionParams GetProjectionParams() const;
    void SetProjectionParams(const CameraProjectionParams& params);
    const Vector3f& GetVelocity() const { return velocity; }

    // ---- Stereo (camera_stereo.cpp) -----------------------------------------------------------
    // The eyes a stereo camera renders, first .. end - 1: only eye 0 with single-render stereo,
    // else those of the target eye mask.
    int32_t GetFirstStereoEye() const;
    int32_t GetEndStereoEye() const;
    // One cull serves both eyes: a stereo camera of both eyes whose eye matrices both come
    // from the device, or single-render stereo.
    bool UsesCombinedStereoCulling() const;
    // 0 (a render per eye), 2 (instancing) or the capabilities' single-pass value, from the
    // project's stereo rendering path, for a stereo camera with combined culling.
    int32_t GetStereoMode() const;
    // The eye's matrices, fetched from the VR manager first while they come from the device
    // and the camera is a stereo camera.
    const Matrix4x4f& GetEyeViewMatrix(int32_t eye);
    const Matrix4x4f& GetEyeProjectionMatrix(int32_t eye);
    const Matrix4x4f& GetEyeWorldToClipMatrix(int32_t eye);
    // The eye's projection with its depth range moved to zNear .. the far clip.
    void GetEyeNonObliqueProjection(int32_t eye, float zNear, Matrix4x4f& out);
    // A caller's eye matrix stays until the reset takes the eyes from the device again.
    void SetStereoViewMatrix(int32_t eye, const Matrix4x4f& matrix);
    void ResetStereoViewMatrices();
    void SetStereoProjectionMatrix(int32_t eye, const Matrix4x4f& matrix);
    void ResetStereoProjectionMatrices();
    // With render flag 2 (single pass) or 256 (instancing): the device's stereo mode and the
    // keyword of that mode, then each rendered eye's built-in matrices (kinds 0, 1, 16, 17, 4
    // and 5) and its viewport in the eye texture. Nothing without either flag.
    void SetStereoEyeMatrices(GraphicsDevice& device, GlobalShaderProperties& globals, uint32_t flags);
    // Undoes the stereo mode and keyword that SetStereoEyeMatrices set for the same flags.
    void ResetStereoKeywords(GraphicsDevice& device, GlobalShaderProperties& globals, uint32_t flags);
    // What RenderStereo calls for each eye it renders one by one: the eye's culling results
    // (the shared ones under combined culling), the eye's target setup, the render flags and
    // the caller's data.
    using EyeRenderRoutine = void (*)(Camera& camera, CameraCullingResults& results, GlobalShaderProperties& globals,
                                      const CameraTargetSetup& setup, uint32_t flags, void* userData);
    // The display loop's routine: Camera::Render of the eye.
    static void RenderEye(Camera& camera, CameraCullingResults& results, GlobalShaderProperties& globals,
                          const CameraTargetSetup& setup, uint32_t flags, void* userData);
    // Culls once or per eye and renders once (single pass) or per eye through the routine,
    // inside the VR manager's camera and eye brackets. Matrices, viewport rect, aspect (which
    // follows the viewport afterwards) and target are as before; nothing without a VR manager
    // or the global shader properties.
    void RenderStereo(uint32_t flags, uint32_t extraCullingFlags, EyeRenderRoutine routine, void* userData);

    // ---- Matrices (camera_matrices.cpp) --------------------------------------------------
    const Matrix4x4f& GetWorldToCameraMatrix();
    void CalculateWorldToCameraMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetCameraToWorldMatrix();
    Vector3f GetPosition() const;
    const Matrix4x4f& GetProjectionMatrix();
    void CalculateProjectionMatrix(float zNear, float zFar, float fov, float aspectValue, Matrix4x4f& out) const;
    // The non-oblique projection with its depth range moved to zNear .. the far clip.
    void GetNonObliqueProjection(float zNear, Matrix4x4f& out);
    const Matrix4x4f& GetWorldToClipMatrix();
    const Matrix4x4f& GetCullingMatrix();
    float GetEffectiveNearClip();
    float GetEffectiveFarClip();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix() { cullingMatrixImplicit = 1; }
    bool IsCullingMatrixImplicit() const { return cullingMatrixImplicit != 0; }
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    void ResetNonJitteredProjectionMatrix() { nonJitteredProjectionSet = 0; }
    bool GetJitteredProjectionForTransparents() const { return jitteredProjectionForTransparents != 0; }
    void SetJitteredProjectionForTransparents(bool value) { jitteredProjectionForTransparents = value ? 1 : 0; }
    const Matrix4x4f& GetNonJitteredProjectionMatrix();
    void StorePreviousViewProjection();
    const Matrix4x4f& GetPreviousViewProjection() const { return previousViewProjection; }
    void GetTargetSetup(CameraTargetSetup& out);
    void SaveMatrices(CameraMatrixState& out);
    void RestoreMatrices(const CameraMatrixState& state);
    // The six planes of worldToClip, with near and far rebuilt from the camera axis unless the
    // view is custom and force is false; outFarBase receives the far plane's distance before
    // farDistance is added.
    void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float farDistance,
                                float& outFarBase, bool force);
    bool IsViewImplicit() const { return viewImplicit != 0; }
    bool IsProjectionImplicit() const { return projectionImplicit != 0; }
    bool IsViewDirty() const { return viewDirty != 0; }
    bool IsProjectionDirty() const { return projectionDirty != 0; }
    bool IsWorldToClipDirty() const { return worldToClipDirty != 0; }

    // ---- Culling (camera_culling.cpp) --------------------------------------------------------
    // The standard cull: lights culled, the baked visibility data used when occlusion culling
    // is on, extraFlags added. True when the culling step ran.
    bool Cull(CameraCullingResults& results, uint32_t extraFlags = 0);
    // A one-shot render's cull, which runs for a disabled camera too; the tag name selects the
    // replacement's sub-shaders (none when it is empty or there is no shader).
    bool CullForRender(CameraCullingResults& results, Shader* replacement, const char* tagName);
    // The cull itself: refused with an error while the camera already culls (culls do not nest),
    // silently without valid parameters, or for an inactive or disabled camera unless the
    // request's bit 0 is set. The results' culled byte is set only by a cull that ran.
    bool CullWithRequest(const CullingRequest& request, CameraCullingResults& results);
    bool IsCulling() const { return culling != 0; }
    void FillCullingInputs(const CullingRequest& request, int32_t renderingPath, CameraCullingResults& results);
    void SetupCullingParameters(CullingParameters& parameters);
    void CollectRenderableLists(CameraCullingResults& results);
    void ComputeLodResults(CameraCullingResults& results);
    // Planar per-layer distance terms: each layer's cull distance, or the far clip for 0, plus
    // farBase.
    void ComputeLayerDistances(float out[32], float farBase) const;

    // ---- Viewport and conversions (camera_viewport.cpp) ----------------------------------
    const Rectf& GetNormalizedViewportRect() const { return normalizedViewportRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    // The size of what the camera draws into: the target texture, else the current colour
    // surface unless it is the back buffer's, else a non-zero target display the platform
    // knows, else (with useEyeSize) the VR eye texture, else the screen.
    void GetTargetRect(Rectf& out, bool useEyeSize) const;
    void GetPixelRect(Rectf& out) const;
    void GetScreenRect(Rectf& out) const { GetPixelRect(out); }
    // The pixel rect snapped to whole pixels (RoundRectToPixels).
    RectInt GetRoundedPixelRect() const;
    void SetPixelRect(const Rectf& rect);
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr);
    Vector3f ScreenToWorldPoint(const Vector3f& point);
    Vector3f WorldToViewportPoint(const Vector3f& point);
    Vector3f ViewportToWorldPoint(const Vector3f& point);
    Ray ScreenPointToRay(const Vector3f& point);
    Ray ViewportPointToRay(const Vector3f& point);
    Vector3f ViewportToViewSpace(const Vector3f& point);
    // The four corners (bottom-left, top-left, top-right, bottom-right) of the viewport rect
    // at the view-space distance: eye 0 or 1 under that eye's stereo projection, any other eye
    // (2 by convention) under the camera's projection.
    void CalculateFrustumCorners(const Rectf& viewport, float distance, int32_t eye, Vector3f out[4]);
    float GetFarPlaneWidth();

    // ---- Targets (camera_targets.cpp) -------------------------------------------------------
    static constexpr int32_t MaximumColorSurfaces = 8;
    // The target texture when it is alive, else null (the camera draws to the screen).
    RenderTexture* GetTargetTexture() const;
    // The texture's colour and depth surfaces (the back buffer's for null) become the target;
    // not an explicit buffer set. The same texture again changes nothing.
    void SetTargetTexture(RenderTexture* texture);
    // The target becomes the texture (or the screen, for null) drawn through count (1..8)
    // colour surfaces, the render textures behind them (null entries for the back buffer; the
    // whole array may be null) and one depth surface. An unchanged target changes nothing; a
    // registered camera re-enters the registry, and stays current if it was.
    void SetTargetBuffers(RenderTexture* texture, int32_t count, RenderSurface* const* colors, RenderSurface* depth,
                          RenderTexture* const* colorTextures);
    // A script's buffer set: count (1..8) colour references and a depth reference, each a render
    // texture's surface or the screen's. Each reference names its texture by instance id and
    // which surface, never by handle: the surfaces are taken from the live textures. Refused with
    // one error, every target field unchanged, when a reference does not resolve, when the
    // screen and textures mix, or when the sizes differ; otherwise SetTargetBuffers without a
    // target texture, marked as explicit buffers.
    bool SetTargetBuffersChecked(const CameraBufferReference* colors, int32_t count, const CameraBufferReference& depth);
    // Whether the target came from explicit buffers rather than a target texture.
    bool AreTargetBuffersSet() const { return targetBuffersSet != 0; }
    void SetTargetBuffersSet(bool value) { targetBuffersSet = value ? 1 : 0; }
    // The surfaces the camera draws into (null for none, which the target rect reads as the
    // back buffer). Not owned, never stored or copied.
    RenderSurface* GetCurrentColorSurface(int32_t index) const
    {
        return index >= 0 && index < colorSurfaceCount ? colorSurfaces[index] : nullptr;
    }
    int32_t GetCurrentColorSurfaceCount() const { return colorSurfaceCount; }
    RenderSurface* GetCurrentDepthSurface() const { return depthSurface; }
    // The render texture behind colour surface index, when alive.
    RenderTexture* GetColorTexture(int32_t index) const;
    // A render texture lets go of one of its surfaces: when it is the target texture or the
    // surface is one the camera draws into, the first colour and the depth surface become
    // none; an explicit buffer of the screen's camera going away is reported.
    void OnSurfaceReleased(const RenderSurface* surface, const RenderTexture* texture);
    // The target texture is being destroyed: the camera goes back to the back buffer, with an
    // error naming it.
    void OnRenderTextureDestroyed(const RenderTexture* texture);
    // The render target the current render draws into (null: the screen), kept by the render.
    RenderTexture* GetCurrentRenderTarget() const;
    void SetCurrentRenderTarget(RenderTexture* texture);
    // Built-in target index for command buffers: 2 the current render target, any other of
    // 0..15 the pass state's slot; null for an empty slot or an index outside 0..15.
    RenderTexture* GetPassTarget(int32_t index) const;
    CameraPassState& GetPassState() { return passState; }
    const CameraPassState& GetPassState() const { return passState; }
    // A script behaviour's image effect joins or leaves the pass state's chain; the record's
    // first flag is the entry's opaque byte, its second the converts-to-LDR byte.
    void AddImageEffect(const ImageEffectRecord& record);
    void RemoveImageEffect(const ImageEffectRecord& record);
    // ---- Per-camera lists, never stored or copied ---------------------------------------------
    static constexpr int32_t CommandBufferEventCount = 23;
    // The command buffers attached to the camera's numbered events, each list holding one
    // reference per entry; released when the camera goes.
    CommandBufferEventLists& GetCommandBufferEvents() { return commandBufferEvents; }
    // The renderers and the standalone render nodes drawn by this camera only, in its next
    // render; deleted after each render (ClearRendererList (0), which also empties the node
    // list) and when the camera goes.
    OneFrameRendererList& GetOneFrameRenderers() { return oneFrameRenderers; }
    StandaloneNodeList& GetStandaloneNodes() { return standaloneNodes; }
    void ClearRendererList(uint32_t start)
    {
        oneFrameRenderers.Truncate(start);
        if (start == 0)
            standaloneNodes.Clear();
    }
    // The shadow maps of the current render by light, which the pipeline reuses within it;
    // emptied at the end of every render.
    ShadowMapCache& GetShadowMapCache() { return *shadowMapCache; }
    const CommandBufferEventLists& GetCommandBufferEvents() const { return commandBufferEvents; }
    // Functions run after each of the camera's renders, in the order added; removing takes
    // every entry of the function and user data.
    using PostRenderCallback = void (*)(Camera& camera, void* userData);
    bool AddPostRenderCallback(PostRenderCallback callback, void* userData);
    void RemovePostRenderCallback(PostRenderCallback callback, void* userData);
    void RunPostRenderCallbacks();

    // ---- Depth textures (camera_depth_textures.cpp) ----------------------------------------
    // The screen-sized depth textures this render needs (the depth texture mode, the path, the
    // screen-space shadows), each rendered into a temporary texture and published through two
    // global texture properties that stay set after the render. Keyword bit 20 (soft particles)
    // is recomputed first. A texture the pool cannot give is skipped; the render goes on.
    void RenderDepthTextures(CameraCullingResults& results, PreparedRenderNodes* nodes,
                             GlobalShaderProperties& globals, uint32_t flags);
    void RenderDepthTexture(CameraCullingResults& results, PreparedRenderNodes* nodes, GlobalShaderProperties& globals,
                            uint32_t flags);
    // Nothing without the built-in shader of slot 4, silently.
    void RenderDepthNormalsTexture(CameraCullingResults& results, PreparedRenderNodes* nodes,
                                   GlobalShaderProperties& globals, uint32_t flags);
    // The textures of the current render, null between renders.
    RenderTexture* GetDepthTexture() const;
    RenderTexture* GetDepthNormalsTexture() const;
    // Both textures back to the temporary pool (the end of a render).
    void ReleaseDepthTextures();

    // ---- Clear and sky (camera_clear.cpp) ----------------------------------------------------
    // The material of the owner's active and enabled sky component when it has one, else the
    // render settings' sky material; null when neither.
    Material* GetSkyMaterial() const;
    // The camera's area of the current target cleared as the clear flags say: the background
    // colour (linear when the colour space is), or zero colour under a sky.
    void Clear(bool colorOnly = false);
    // Clear flags 4 clear nothing, 3 depth and stencil, 1 with a sky depth and stencil unless the
    // capabilities ask for a full clear, anything else colour, depth and stencil; colorOnly drops
    // depth and stencil.
    void ClearRect(uint32_t flags, const Rectf& rect, const ColorRGBAf& color, bool hasSky, bool colorOnly);
    // The dispatcher's sky step: with clear flags 1 and a sky material, events 14 and 15 around
    // DrawSkybox.
    void RenderSkyWithEvents();
    // The sky of the camera on demand, under its non-oblique projection and view; nothing for a
    // null camera or one without a sky material.
    static void RenderSkyOnly(bool clearDepth, Camera* camera);
    // The pixel rect, or the whole current target when that is an intermediate texture (neither
    // the first colour texture nor the target texture).
    void GetPixelRectInTarget(Rectf& out) const;

    // ---- Render setup (camera_render_setup.cpp) ---------------------------------------------
    // The path this render takes: the stored one, or the current tier's for -1; paths 2 and 3
    // only where the device has them, on a perspective camera whose projection is not oblique,
    // else 1.
    int32_t GetEffectiveRenderingPath();
    bool IsHDREnabled();
    bool IsHDRInEffect() const { return hdrInEffect != 0; }
    bool NeedsIntermediateTarget();
    int32_t GetAntiAliasingSamples() const;
    bool RendersDirectlyToScreen(bool needsIntermediate) const;
    // Makes the current render target active (the back buffer when there is none); true when
    // the active colour surface is the back buffer's.
    bool ApplyRenderTarget();
    // Path, HDR and target of the render, its viewport (with flag 4), the device's view and
    // projection and the per-camera shader values.
    void SetupRender(GlobalShaderProperties& globals, const CameraTargetSetup& setup, uint32_t flags);
    void SetupShaderValues(GlobalShaderProperties& globals, const CameraTargetSetup& setup);
    // The fixed texts of what keeps this camera's settings from taking effect, for tools.
    std::vector<std::string> GetRenderWarnings();
    // The camera made current, then SetupRender with flags 5 / with the flags given.
    void SetupRenderForCurrent(GlobalShaderProperties& globals);
    void SetupRenderWithFlags(GlobalShaderProperties& globals, uint32_t flags);

    // ---- Render sequence (camera_render.cpp, camera_render_now.cpp) --------------------------
    // One render from filled culling results: pre-render events, depth textures, setup, the
    // pass dispatcher, post-render events, the end-of-render command buffers and the release
    // of the temporaries. Null setup: the camera's own. A camera already rendering is warned
    // about and draws nothing.
    void Render(CameraCullingResults& results, GlobalShaderProperties& globals, const CameraTargetSetup* setup,
                uint32_t flags);
    void RenderCulled(CameraCullingResults& results, GlobalShaderProperties& globals, uint32_t flags)
    {
        Render(results, globals, nullptr, flags);
    }
    void RenderPasses(CameraCullingResults& results, PreparedRenderNodes* nodes, uint32_t flags);
    void PostRender(uint32_t flags);
    void RenderAfterEffects(CameraCullingResults& results, GlobalShaderProperties& globals, uint32_t flags);
    void RenderScreenElements(GlobalShaderProperties& globals, uint32_t flags);
    void EndRender(CameraCullingResults& results);
    // Culls and renders the camera now, from anywhere, keeping the device state around it
    // unless flag 16 is given. A device frame that cannot begin skips the render silently.
    void RenderNow(uint32_t flags, Shader* replacement, const char* replacementTag);
    // Velocity from the distance moved since the last render over the frame's delta time.
    void UpdateVelocity();
    // Renders the faces whose bits are set in faceMask (bit i: face i) of a cube map or a cube
    // render texture from the camera's position, each face through its own cull (the callback
    // and its data go into each face's culling parameters), at most with path 1. True when the
    // faces were rendered, a mask of 0 too; false, with an error and the camera unchanged, for a
    // cube map not uploaded or of a format the device cannot render, a render texture that is
    // not a cube, any other target, or no temporary; false without an error where the device
    // renders no cubes or the device frame cannot be used. The projection parameters, the view,
    // the target texture and the device state are put back.
    bool RenderToCubemap(Texture* target, uint32_t faceMask, UserCullingCallback callback, void* callbackData);

    // The camera's size in pixels: its rounded pixel rect's.
    int32_t GetPixelWidth() const;
    int32_t GetPixelHeight() const;

    // ---- Stored fields -------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.UInt32("clearFlags", clearFlags);
        visitor.Record("backgroundColor", backgroundColor);
        visitor.Record("normalizedViewportRect", normalizedViewportRect);
        visitor.Float("nearClip", nearClip);
        visitor.Float("farClip", farClip);
        visitor.Float("fieldOfView", fieldOfView);
        visitor.Bool(OrthographicFieldName, orthographic);
        visitor.Align();
        visitor.Float("orthographicSize", orthographicSize);
        visitor.Float("depth", depth);
        visitor.Record("cullingMask", cullingMask);
        visitor.Int32("renderingPath", renderingPath);
        visitor.Ref("targetTexture", "PPtr<RenderTexture>", targetTexture);
        visitor.Int32("targetDisplay", targetDisplay);
        visitor.Int32("targetEye", targetEye);
        visitor.Bool("HDR", hdr);
        visitor.Bool("occlusionCulling", occlusionCulling);
        visitor.Align();
        visitor.Float("stereoConvergence", stereoConvergence);
        visitor.Float("stereoSeparation", stereoSeparation);
        visitor.Bool("singleRenderStereo", singleRenderStereo);
        visitor.Align();
    }

private:
    static void InitializeClass();
    void MarkProjectionDirty();
    void ReenterRegistry();
    // The target a stereo render found, which it gives back when it ends: the target texture,
    // or the explicit buffers with the render textures behind them. Buffers with a surface
    // released meanwhile are stale, and are given back as the screen.
    struct SavedTarget {
        int32_t textureId = 0;
        int32_t colorCount = 1;
        RenderSurface* colors[MaximumColorSurfaces] = {};
        int32_t colorTextureIds[MaximumColorSurfaces] = {};
        RenderSurface* depth = nullptr;
        uint8_t buffersSet = 0;
        uint8_t active = 0;
        uint8_t stale = 0;
    };

    // The eye's view and projection become the camera's (RenderStereo's per-eye steps), each
    // eye's taken from the camera's own matrices as they were before the stereo render.
    void LoadEyeMatrices(int32_t eye, const CameraMatrixState& own);
    void SaveTarget();
    void RestoreTarget();
    // A surface let go of while a stereo render runs: saved buffers holding it go stale.
    void MarkSavedTargetReleased(const RenderSurface* surface);

    int32_t cameraId;

    // ---- From here to singleRenderStereo: what CopyFrom copies ----------------------------
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    Matrix4x4f nonObliqueProjection;
    float fieldOfView = CameraDefaults::FieldOfView;
    Matrix4x4f eyeViews[2];
    Matrix4x4f eyeProjections[2];
    Matrix4x4f cullingMatrix;
    ObjectRef targetTexture;
    int32_t targetDisplay = 0;
    int32_t targetEye = CameraDefaults::BothEyes;
    ObjectRef replacementShader;
    std::string replacementTag;
    uint32_t clearFlags = CameraDefaults::ClearWithSky;
    ColorRGBAf backgroundColor = CameraDefaults::BackgroundColor;
    Rectf normalizedViewportRect{0.0f, 0.0f, CameraDefaults::Unit, CameraDefaults::Unit};
    LayerMask cullingMask{CameraDefaults::EveryLayer};
    uint32_t eventMask = 0xFFFFFFFFu;
    float depth = 0.0f;
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    Vector3f lastPosition{0.0f, 0.0f, 0.0f};
    float orthographicSize = CameraDefaults::OrthographicSize;
    float nearClip = CameraDefaults::NearClip;
    float farClip = CameraDefaults::FarClip;
    int32_t renderingPath = CameraDefaults::ProjectRenderingPath;
    float layerCullDistances[32] = {};
    float aspect = CameraDefaults::Unit;
    int32_t opaqueSortMode = 0;
    int32_t transparencySortMode = 0;
    uint32_t depthTextureMode = 0;
    uint8_t viewDirty = 1;
    uint8_t projectionDirty = 1;
    uint8_t worldToClipDirty = 1;
    uint8_t nonObliqueDirty = 1;
    uint8_t viewImplicit = 1;
    uint8_t projectionImplicit = 1;
    uint8_t nonObliqueImplicit = 1;
    uint8_t eyeViewsFromDevice = 1;
    uint8_t eyeProjectionsFromDevice = 1;
    uint8_t cullingMatrixImplicit = 1;
    uint8_t aspectFollowsViewport = 1;
    uint8_t fieldOfViewFromDevice = 1;
    uint8_t orthographic = 0;
    uint8_t occlusionCulling = 1;
    uint8_t sphericalLayerCulling = 0;
    uint8_t hdr = 0;
    uint8_t hdrInEffect = 0;
    float stereoSeparation = CameraDefaults::StereoSeparation;
    float stereoConvergence = CameraDefaults::StereoConvergence;
    int32_t reservedWord = 0;
    int32_t cameraKind = 1;
    uint8_t singleRenderStereo = 0;
    uint8_t clearStencilAfterLighting = 0;
    // ---- Per-render state, never copied ----------------------------------------------------
    uint8_t rendering = 0;
    uint8_t stereoRendering = 0;
    uint8_t culling = 0;
    uint8_t nonJitteredProjectionSet = 0;
    uint8_t jitteredProjectionForTransparents = 1;
    uint8_t targetBuffersSet = 0;
    // The target a stereo render gives back, while one runs.
    SavedTarget stereoSavedTarget;
    Matrix4x4f eyeWorldToClips[2];
    CameraPassState passState;
    RenderSurface* colorSurfaces[MaximumColorSurfaces] = {};
    int32_t colorSurfaceCount = 1;
    RenderSurface* depthSurface = nullptr;
    // The render textures behind the colour surfaces and the current render target, as
    // instance ids: a destroyed texture reads as none.
    int32_t colorTextureIds[MaximumColorSurfaces] = {};
    int32_t currentRenderTargetId = 0;
    // The depth textures of the current render, as instance ids (temporaries of the pool).
    int32_t depthTextureId = 0;
    int32_t depthNormalsTextureId = 0;
    struct PostRenderEntry {
        PostRenderCallback callback;
        void* userData;
    };
    CommandBufferEventLists commandBufferEvents;
    OneFrameRendererList oneFrameRenderers;
    StandaloneNodeList standaloneNodes;
    ShadowMapCache* shadowMapCache = nullptr;
    DynamicArray<PostRenderEntry> postRenderCallbacks;
    Matrix4x4f previousViewProjection;
    Matrix4x4f nonJitteredProjection;
};

// One clear of the current target: bits 1 colour, 2 depth, 4 stencil (depth the unit, stencil 0)
// inside the rect, or inside both eyes' halves of the eye texture while the device renders in
// stereo. The time it takes is counted while the device's statistics run.
void ClearScissoredRect(uint32_t bits, const Rectf& rect, const ColorRGBAf& color);
