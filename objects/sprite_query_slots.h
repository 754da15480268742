#pragma once
// The sprite data that the object model and the modules read (AnchoredTransform's size from
// its sprite, the polygon collider's fit to its sprite's outline). Sprites
// and the sprite renderer (class 212) live above the object model; the sprite code fills the
// record at start-up, and tests fill it with a fake. With the slot empty every entity reads as
// having no sprite.

#include <cstdint>

#include "math/vector2.h"
#include "math/vector3.h"

class Component;
class Polygon2D;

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
    // Fills out with the physics outline of the sprite the renderer references, in local
    // units: its own physics shape when it has one, else an outline traced from its alpha
    // with the detail, alpha tolerance and hole detection given. False when it references no
    // sprite.
    bool (*GetPhysicsOutline)(Component* spriteRenderer, float detail, uint8_t alphaTolerance, bool detectHoles,
                              Polygon2D& out) = nullptr;
};

// The process-wide record; starts empty.
SpriteQuerySlots& GetSpriteQuerySlots();
