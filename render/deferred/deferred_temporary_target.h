#pragma once
// The deferred passes' own targets come from the temporary pool named, point-filtered and with
// their GPU resources made, so that they read back texel for texel and are told apart in the
// pool and in captures. They go back to the pool with the camera pass state's targets. Main
// thread.

#include "graphics/texture/render_texture_pool.h"

class RenderTexture;

// Null without the pool or when it cannot give one.
RenderTexture* TakeDeferredTemporary(const TemporaryTextureDescriptor& descriptor, const char* name);
