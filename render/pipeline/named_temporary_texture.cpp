/*
 * Takes a temporary texture from the pool and names it, sets its filter and creates it before
 * handing it out, so callers have only null to check.
 */
#include "render/pipeline/named_temporary_texture.h"

#include "graphics/texture/render_texture.h"

namespace {

constexpr int32_t PointFilter = 0;

}  // namespace

RenderTexture* TakeNamedTemporary(const TemporaryTextureDescriptor& descriptor, const char* name)
{
    RenderTexturePool* pool = RenderTexturePool::Get();
    RenderTexture* texture = pool != nullptr ? pool->GetTemporary(descriptor) : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(PointFilter);
    texture->Create();
    return texture;
}
