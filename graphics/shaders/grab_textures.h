#pragma once
// Grab textures: a grab pass draws nothing; it copies what has been drawn so far into a temporary
// render texture and publishes it as a shader property, so that later passes can sample the
// screen behind them. A named grab property is copied once per frame (later grabs of it reuse
// the copy); the default grab property is copied again at every grab, into a fresh texture, and
// the one it replaces goes back to the pool. The textures live for one frame: the renderer
// releases them when a camera is done (ReleaseGrabTextures).
//
// A GrabTextureCache belongs to one rendering step: it keeps per property a small sheet with the
// grabbed texture, its rectangle and whether this frame's copy is in it, so that the step can
// prepare its grabs before it draws and each grab pass only copies (Apply).
//
// The view a grab copies from comes from the renderer (GrabViewSource): the current camera's
// pixel rectangle and its format choice; with a render target active, the target's size from
// (0, 0) instead. Main rendering thread only.

#include <cstdint>
#include <map>

#include "graphics/graphics_device_types.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"

class GlobalShaderProperties;
class RenderTexture;

// The property a grab pass without a name of its own fills.
constexpr const char* DefaultGrabPropertyName = "_GrabTexture";
// The name every grab texture is given.
constexpr const char* GrabTextureName = "GrabPass texture";
// The colour formats of grab textures: the device default, or the camera's wider one.
constexpr int32_t GrabTextureFormat = 7;
constexpr int32_t GrabTextureWideFormat = 9;

// What a grab copies from: the current camera's pixel rectangle (already whole pixels) and
// whether it asks for the wider colour format.
struct GrabView {
    RectInt pixelRect;
    bool wideFormat = false;
};
// The renderer's current view; false when no camera is rendering (a grab then does nothing).
using GrabViewSource = bool (*)(GrabView& out);
void SetGrabViewSource(GrabViewSource source);

ShaderPropertyId GetDefaultGrabProperty();

// The texture of a grab of property (the shared default texture when shared); found says the
// frame's texture of a named property was reused, so nothing was copied. grabNow copies the
// current target's rectangle into a new texture. Null when the pool gives none.
RenderTexture* GetGrabTexture(const GrabView& view, ShaderPropertyId property, bool shared, bool grabNow,
                              bool* found);
// A grab pass without a cache: grabs property (-1: the default) and publishes the texture in the
// global sheet.
void GrabIntoGlobalTexture(ShaderPropertyId property, GlobalShaderProperties* globals);
// Every grab texture of the frame back to the pool.
void ReleaseGrabTextures();
// The live grab textures, for tests: the shared one (0 or 1) plus the named ones.
uint32_t GetGrabTextureCount();

class GrabTextureCache {
public:
    GrabTextureCache() = default;
    ~GrabTextureCache() { Destroy(); }
    GrabTextureCache(const GrabTextureCache&) = delete;
    GrabTextureCache& operator=(const GrabTextureCache&) = delete;

    // The sheet of the grab property (-1: the default) with its texture, not yet copied; false
    // when no texture could be had.
    bool Prepare(ShaderPropertyId property, const GrabView& view, GlobalShaderProperties* globals);
    // Copies the current target into the property's texture (once per frame for a named
    // property, every time for the default) and publishes it in the global sheet.
    void Apply(ShaderPropertyId property, GlobalShaderProperties* globals);
    void Destroy();

private:
    struct GrabSheet {
        PropertySheet sheet;
        uint32_t textureId = 0;
        int32_t textureWidth = 0;
        int32_t textureHeight = 0;
        RectInt rect;
        bool forDefault = false;
        bool copied = false;
    };
    std::map<ShaderPropertyId, GrabSheet*> sheets;
};
