#pragma once
// Outlines of a sprite's opaque pixels and the tight meshes built from them. One routine
// (GenerateSpriteOutline) either traces the outlines in the texture's alpha or takes outline
// paths the caller gives, then writes the paths, a triangulated mesh, the used pixel rectangle
// and the coordinate transform, as the request asks. Tracing, simplification and triangulation
// are the polygon operations of math/polygons; this side prepares the region and converts the
// results. OutlineFromMesh gives the boundary of an existing sprite mesh. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector4.h"
#include "render/renderers/sprite_geometry.h"

class Sprite;
class Texture2D;

struct SpritePixelRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

using SpriteOutlinePaths = DynamicArray<DynamicArray<Vector2f>*>;

struct SpriteOutlineRequest {
    Texture2D* texture = nullptr;
    float pixelsPerUnit = 100.0f;
    Rectf rect;
    Vector2f offset;
    float detail = 0.0f;
    uint8_t alphaTolerance = 0;
    // 1: simplify by removal keeping the area; 0: keep the farthest points.
    int32_t simplifyMode = 1;
    uint32_t extrude = 0;
    bool detectHoles = true;
    bool useGivenOutline = false;
    // In: the given outlines (pixels around the rect's centre); out: the traced ones. Null: none.
    SpriteOutlinePaths* paths = nullptr;
    // Optional outputs; null ones are not written.
    DynamicArray<SpriteVertex>* vertices = nullptr;
    DynamicArray<uint16_t>* indices = nullptr;
    SpritePixelRect* usedRect = nullptr;
    Vector4f* uvTransform = nullptr;
};

namespace SpriteOutlineLimits {
// Extrusions are clamped to 1 .. MaxExtrude pixels.
inline constexpr uint32_t MaxExtrude = 32;
// Details at or above this bound are turned into a simplification tolerance of Upper - detail.
inline constexpr float DetailLowerBound = 0.0f;
inline constexpr float DetailUpper = 1.0f;
}  // namespace SpriteOutlineLimits

// The extrusion the tracing uses: 0 becomes 1, more than MaxExtrude becomes MaxExtrude.
uint32_t ClampSpriteExtrude(uint32_t extrude);
// The rect's pixels in a width x height texture: near edges rounded down, far edges to the
// nearest pixel and clamped to the texture. False for a rect more than a pixel outside.
bool GetSpritePixelRect(int32_t width, int32_t height, const Rectf& rect, SpritePixelRect& out);
// Answers whether anything was produced. A texture without readable pixels is reported and
// changes no output; a rect more than a pixel outside the texture changes none, silently.
bool GenerateSpriteOutline(const SpriteOutlineRequest& request);
// One outline path from the edges used by a single triangle, chained end to start.
void OutlineFromMesh(const uint16_t* indices, uint32_t indexCount, const SpriteVertex* vertices,
                     uint32_t vertexCount, DynamicArray<Vector2f>& out);
// Outline paths of the sprite for 2D physics, in local units: a polygon mesh's boundary, or the
// outlines traced in its texture (extrude -1: the sprite's own).
void GetSpritePhysicsShape(Sprite& sprite, float detail, uint8_t alphaTolerance, int32_t simplifyMode,
                           SpriteOutlinePaths& out, int32_t extrude);
// Frees the arrays of paths and empties it.
void FreeSpriteOutlinePaths(SpriteOutlinePaths& paths);
