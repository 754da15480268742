#pragma once
// CameraPassState: what the passes of one camera's render share. Its 16 target slots hold the
// temporary render textures the passes make (geometry buffers, the light buffer, the motion
// target...), found again by slot number by later passes and by command buffers, and given
// back to the temporary pool together when the render ends (ReleaseTargets). Slot 1 always
// answers the render target active on the device, whatever it holds.
//
// The slots keep instance ids rather than pointers: a texture destroyed while a slot names it
// (the pool let go of it, a script destroyed it) reads as none instead of dangling. Main
// thread.
//
// The state also holds the render loop of the render in progress (camera_render_loop.h): one
// reference from CameraRenderLoop::Create until ReleaseTargets, and the camera's image-effect
// chain.

#include <cstdint>

#include "render/effects/image_effect_chain.h"

class CameraRenderLoop;
class RenderTexture;

class CameraPassState {
public:
    static constexpr int32_t TargetCount = 16;
    // The slot that reads the device's active render target.
    static constexpr int32_t ActiveTargetSlot = 1;
    // The slots the deferred passes fill: the depth-normals texture packed from the geometry
    // buffers, the copy of the camera's depth, the light pre-pass's own depth target, the four
    // geometry buffers from slot 10 on, and the reflections buffer.
    static constexpr int32_t DeferredDepthNormalsSlot = 4;
    static constexpr int32_t DeferredDepthCopySlot = 5;
    static constexpr int32_t PrePassDepthSlot = 6;
    // The light pre-pass's normals target and light buffer, and the motion pass's target.
    static constexpr int32_t PrePassNormalsSlot = 7;
    static constexpr int32_t LightBufferSlot = 8;
    static constexpr int32_t MotionTargetSlot = 15;
    static constexpr int32_t FirstGeometryBufferSlot = 10;
    static constexpr int32_t DeferredReflectionsSlot = 14;

    // Slots outside 0..15 are ignored.
    void SetTarget(int32_t slot, RenderTexture* texture);
    // Null for an empty slot, a slot outside 0..15 or a texture no longer alive; slot 1 the
    // active colour target's render texture (null for the back buffer).
    RenderTexture* GetTarget(int32_t slot) const;
    // Every texture still named by a slot goes back to the temporary pool, every slot empties and
    // the loop's reference is dropped (the camera registry releases the grab-pass temporaries
    // after every camera).
    void ReleaseTargets();

    // The loop of the render in progress, null between renders. Setting one takes over the
    // caller's reference and releases the previous loop.
    CameraRenderLoop* GetCurrentLoop() const { return currentLoop; }
    void SetCurrentLoop(CameraRenderLoop* loop);

    ImageEffectChain& GetImageEffects() { return imageEffects; }
    const ImageEffectChain& GetImageEffects() const { return imageEffects; }

    CameraPassState() = default;
    ~CameraPassState();
    CameraPassState(const CameraPassState&) = delete;
    CameraPassState& operator=(const CameraPassState&) = delete;

private:
    int32_t targetIds[TargetCount] = {};
    CameraRenderLoop* currentLoop = nullptr;
    ImageEffectChain imageEffects;
};
