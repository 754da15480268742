/*
 * Shared textures are recorded by instance id and looked up again on each read, while the current
 * loop is held by one counted reference that ends with ReleaseTargets, a replacement or
 * destruction.
 */
#include "render/pipeline/camera_pass_state.h"

#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "objects/native_object.h"
#include "render/pipeline/camera_render_loop.h"

void CameraPassState::SetTarget(int32_t slot, RenderTexture* texture)
{
    if (slot >= 0 && slot < TargetCount)
        targetIds[slot] = NativeObject::InstanceIdOrZero(texture);
}

RenderTexture* CameraPassState::GetTarget(int32_t slot) const
{
    // An id stored in slot 1 is never returned here, though ReleaseTargets still gives its texture
    // back.
    if (slot == ActiveTargetSlot)
        return RenderTexture::GetActive(0);
    if (slot < 0 || slot >= TargetCount)
        return nullptr;
    return RenderTexture::FromInstanceId(targetIds[slot]);
}

void CameraPassState::ReleaseTargets()
{
    for (int32_t& id : targetIds) {
        RenderTexture* texture = RenderTexture::FromInstanceId(id);
        if (RenderTexturePool* pool = RenderTexturePool::Get(); pool != nullptr && texture != nullptr)
            pool->ReleaseTemporary(texture);
        id = 0;
    }
    // A render that ended before its final effects still gives the chain's temporaries back.
    imageEffects.ReleaseTemporaries();
    SetCurrentLoop(nullptr);
}

CameraPassState::~CameraPassState() { SetCurrentLoop(nullptr); }

void CameraPassState::SetCurrentLoop(CameraRenderLoop* loop)
{
    CameraRenderLoop* previous = currentLoop;
    // The member changes before the old loop is released, so it doesn't name an object that
    // Release may destroy.
    currentLoop = loop;
    if (previous != nullptr)
        previous->Release();
}
