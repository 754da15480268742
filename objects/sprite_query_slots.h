#pragma once
// The sprite data that the object model reads (AnchoredTransform::SetSizeFromSprite). Sprites
// and the sprite renderer (class 212) live above the object model; the sprite code fills the
// record at start-up, and tests fill it with a fake. With the slot empty every entity reads as
// having no sprite.

#include "math/vector2.h"
#include "math/vector3.h"

class Component;

// What a sprite tells about its size.
struct SpriteMetrics {
    Vector2f rectSize;          // the sprite's rectangle: width, height in pixels
    float pixelsPerUnit = 0.0f;  // pixels per local unit
    Vector3f boundsCentre;      // the sprite's local bounds (Sprite::ComputeBounds)
    Vector3f boundsExtents;
};

// Class id of the sprite-drawing component whose sprite reference the query resolves.
constexpr int32_t SpriteRendererClassId = 212;

struct SpriteQuerySlots {
    // Resolves the sprite that the sprite renderer references and fills out; false when it
    // references none (or the reference does not resolve).
    bool (*GetRendererSprite)(Component* spriteRenderer, SpriteMetrics& out) = nullptr;
};

// The process-wide record; starts empty.
SpriteQuerySlots& GetSpriteQuerySlots();
