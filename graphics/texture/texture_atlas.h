#pragma once
// Atlas packing of 2D textures: a two-way space-partition tree of rectangles filled largest
// texture first, grown by powers of two up to the maximum size and then shrinking the textures
// to three quarters until they fit. When every source is DXT1 or DXT5 and nothing shrank, the
// blocks are copied as they are (DXT1 widened to DXT5 beside DXT5 sources); otherwise pixels
// are blitted, with the sources' mip levels.
//
// Texture2D::PackTextures (texture2d.h) is the entry point. Main thread; the tree lives inside
// one packing call.

#include <cstdint>

#include "math/rect.h"

class Texture2D;

// One node of the tree. Inner nodes are never used; a used leaf is never split again.
struct AtlasNode {
    // Edge flags: the node touches that edge of the atlas.
    static constexpr uint32_t EdgeLeft = 1;
    static constexpr uint32_t EdgeRight = 2;
    static constexpr uint32_t EdgeTop = 4;
    static constexpr uint32_t EdgeBottom = 8;

    AtlasNode* first = nullptr;
    AtlasNode* second = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    uint8_t used = 0;
    uint32_t edges = 0;

    // The leaf that now holds the request, or null.
    struct Request;
    static AtlasNode* Insert(AtlasNode* node, Request& request);
    static void DeleteChildren(AtlasNode* node);
    // DeleteChildren, then the node itself when free is set.
    static void Destroy(AtlasNode* node, bool free);
};

// The scale-to-fit rule may shrink the requested sizes in place.
struct AtlasNode::Request {
    float* width = nullptr;
    float* height = nullptr;
    float paddingX = 0.0f;
    float paddingY = 0.0f;
    uint8_t alignTo4 = 0;
    uint8_t scaleToFit = 0;
};
using AtlasPackRequest = AtlasNode::Request;

// Packs n distinct non-null textures into the atlas and writes their rectangles (normalised);
// false, with the atlas and the rectangles untouched, when no layout is found or the atlas
// cannot be made.
bool PackTexturesIntoAtlas(Texture2D& atlas, int32_t maximumSize, int32_t count, Texture2D* const* textures,
                           Rectf* rectangles, int32_t padding, bool mipmapped);
