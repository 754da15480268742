#include "render/pipeline/camera_pass_state.h"

#include "graphics/render_texture.h"
#include "graphics/render_texture_pool.h"
#include "objects/native_object.h"

void CameraPassState::SetTarget(int32_t slot, RenderTexture* texture)
{
    if (slot >= 0 && slot < TargetCount)
        targetIds[slot] = NativeObject::InstanceIdOrZero(texture);
}

RenderTexture* CameraPassState::GetTarget(int32_t slot) const
{
    if (slot == ActiveTargetSlot)
        return RenderTexture::GetActive(0);
    if (slot < 0 || slot >= TargetCount)
        return nullptr;
    return RenderTexture::FromInstanceId(targetIds[slot]);
}

void CameraPassState::ReleaseTargets()
{
    for (int32_t& id : targetIds) {
        if (RenderTexture* texture = RenderTexture::FromInstanceId(id))
            RenderTexturePool::Get().ReleaseTemporary(texture);
        id = 0;
    }
}
