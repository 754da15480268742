#pragma once
// The realtime lighting debug view's drawing over a camera's image: a texture of one system's
// data in a screen rectangle over a plain background, the wire box of the shown object's bounds,
// and the object's layout in its lightmap as a wireframe over that texture. Three engine-made
// materials of hidden shaders found by name draw them; each is made on first use, and while its
// shader cannot be found the draw that needs it is skipped (and the look-up tried again next
// time). Every device state a draw changes is put back.
//
// Main thread, on the calling thread's graphics device.

#include <cstdint>

#include "graphics/graphics_device_types.h"
#include "math/color.h"
#include "math/matrix4x4.h"

class GraphicsDevice;
class Material;
class MeshRenderer;
class Texture;
struct AABB;

// The hidden shaders of the three drawing materials.
namespace GIDebugShader {
constexpr const char* TextureView = "Hidden/Engine-GIDebugTex";
constexpr const char* Colour = "Hidden/Wire";
constexpr const char* LayoutOverlay = "Hidden/Engine-GIDebugUVOverlay";
}  // namespace GIDebugShader

// The properties the drawing materials set. The texture view reads its texture through a
// display vector (x: the range the texel values are shown in, negative for as stored; w: 1 when
// that range applies); the static switch says that the baked lightmap's coordinates are shown,
// the gamma switch that the texture's values are converted for a gamma-space screen.
namespace GIDebugProperty {
constexpr const char* Texture = "_MainTex";
constexpr const char* StaticSwitch = "_StaticLightmap";
constexpr const char* Display = "_DisplayRange";
constexpr const char* GammaSwitch = "_ToGamma";
constexpr const char* Colour = "_Color";
}  // namespace GIDebugProperty

// Which lightmap an overlay lays the object out in.
namespace GILayoutMode {
constexpr int32_t None = -1;
constexpr int32_t Baked = 0;
constexpr int32_t Realtime = 1;
}  // namespace GILayoutMode

// The display ranges of the texture kinds that hold values above 1: realtime outputs and baked
// lightmaps, and emission.
constexpr float GIDebugOutputRange = 5.0f;
constexpr float GIDebugEmissionRange = 8.0f;
// The background behind a scaled texture and behind one at its own size; the wire colour.
constexpr ColorRGBAf GIDebugScaledBackground{0.2f, 0.2f, 0.2f, 1.0f};
constexpr ColorRGBAf GIDebugPlainBackground{0.0f, 0.0f, 0.0f, 1.0f};
constexpr ColorRGBAf GIDebugWireColour{0.0f, 1.0f, 1.0f, 1.0f};
// How much a wire box stands out of the bounds it shows, as a share of their extents.
constexpr float GIDebugBoxEnlargement = 0.01f;

// The device's viewport and its view, world and projection matrices.
struct DeviceViewState {
    GraphicsDevice* device = nullptr;
    RectInt viewport{};
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;

    void Capture(GraphicsDevice& from);
    // Viewport, projection, view and world, in that order.
    void Restore() const;
};

// The texture (nothing for null) in its screen rectangle; with scale > 0 and a mesh renderer as
// the object, its layout in the lightmap of the layout mode over it. Kind is the texture's
// kind: 1 albedo, 2 emission, 3 and 4 realtime outputs, 5 and 6 baked lightmaps, 7 elements.
void DrawGIDebugTexture(Texture* texture, int32_t layoutMode, MeshRenderer* object, int32_t kind, float scale);
// The background and then the texture in the rectangles LayoutDebugRects gives for the screen;
// false when either material is missing. Leaves the unit orthographic projection (y down) and
// the texture's viewport set.
bool DrawTextureView(GraphicsDevice& device, Texture& texture, float scale, const ColorRGBAf& background, int32_t kind);
// Four corners (0, 0), (1, 0), (1, 1), (0, 1) with texture coordinates equal to them, drawn
// with pass 0 of the material; nothing when it cannot be bound.
void DrawUnitQuad(Material& pass, GraphicsDevice& device);
// The box's twelve edges, the box enlarged by GIDebugBoxEnlargement, with what is bound.
void DrawWireBox(GraphicsDevice& device, const AABB& box);
// The world box in the wire colour, under the identity world matrix; the world matrix is put
// back.
void DrawBoundsBox(const AABB& box);
// Every submesh of the renderer in wireframe, placed by its lightmap coordinates with the
// scale and offset of the layout mode; nothing for layout mode None or without the material.
void DrawRendererLayoutOverlay(MeshRenderer& renderer, int32_t layoutMode);

// The drawing materials with their properties set; null while their shader is missing (and for
// the layout mode None).
Material* SelectTextureViewPass(Texture& texture, int32_t kind, const float (&scaleOffset)[4]);
Material* SetupTextureViewPass(Texture& texture, float staticSwitch, float range, float gammaSwitch,
                               const float (&scaleOffset)[4]);
Material* ColorPass(const ColorRGBAf& colour);
Material* LayoutOverlayPass(const ColorRGBAf& colour, const float (&scaleOffset)[4], int32_t layoutMode);
