#pragma once
// The screen layout of the realtime lighting debug texture: the texture's rectangle and the
// background rectangle around it, in pixels from the screen's top-left corner.

#include <cstdint>

struct GIDebugRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The debug texture's border and margin in pixels.
constexpr int32_t GIDebugBorder = 1;
constexpr int32_t GIDebugMargin = 4;

// Scale > 0: the texture keeps its aspect and fills that share of the screen's height or width,
// whichever is smaller; scale <= 0: its own size. The background lies border pixels around it.
void LayoutDebugRects(const GIDebugRect& screen, int32_t border, float scale, int32_t margin, int32_t textureWidth,
                      int32_t textureHeight, GIDebugRect& textureRect, GIDebugRect& backgroundRect);
