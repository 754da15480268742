#pragma once
// The passes' own screen-space targets (the depth textures, the geometry buffers, the deferred
// passes' buffers) come from the temporary pool named, point-filtered and with their GPU
// resources made, so that they read back texel for texel and are told apart in the pool and in
// captures. Main thread.

#include "graphics/texture/render_texture_pool.h"

class RenderTexture;

// Null without the pool or when it cannot give one.
RenderTexture* TakeNamedTemporary(const TemporaryTextureDescriptor& descriptor, const char* name);
