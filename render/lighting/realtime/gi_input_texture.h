#pragma once
// The small textures that show realtime lighting data: a system's inputs, a view of its
// library elements, the debug view's copy of an output.

#include <cstdint>

class Texture2D;

// Kinds: 0 none, 1 albedo, 2 emission, 3 output, 4 static, 7 library elements.
// A hidden, unsaved width x height RGBA32 texture without mipmaps, its pixels cleared and
// applied; kinds 2 and 3 hold linear data (usage mode 2, no sRGB sampling), the others colours
// with sRGB sampling; kinds 0, 1, 2 and 7 are point filtered. Null when it cannot be made.
Texture2D* CreateGIInputTexture(int32_t width, int32_t height, int32_t kind, const char* name);
