#pragma once
// UIMeshVertex: the vertex the text layout writes and the UI canvas streams, 60 bytes in this
// order. Script-side vertex arrays hold elements with exactly these fields, so the layout is
// fixed and holds no pointers.

#include <cstddef>

#include "math/color.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"

struct UIMeshVertex {
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 colour;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIMeshVertex) == 60, "the UI vertex is 60 bytes");
static_assert(offsetof(UIMeshVertex, colour) == 24 && offsetof(UIMeshVertex, uv0) == 28 &&
                  offsetof(UIMeshVertex, tangent) == 44,
              "the UI vertex's fields sit where the script side reads them");
