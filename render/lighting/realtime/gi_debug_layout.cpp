/*
 * Fits the debug texture into the screen less a gap on both sides, then puts the background
 * rectangle around it.
 */
#include "render/lighting/realtime/gi_debug_layout.h"

#include <algorithm>

void LayoutDebugRects(const GIDebugRect& screen, int32_t border, float scale, int32_t margin, int32_t textureWidth,
                      int32_t textureHeight, GIDebugRect& textureRect, GIDebugRect& backgroundRect)
{
    const int32_t gap = border + margin;
    int32_t width = textureWidth;
    int32_t height = textureHeight;
    if (scale > 0.0f && textureWidth > 0 && textureHeight > 0) {
        const float aspect = float(textureHeight) / float(textureWidth);
        // Screen 1920 x 1080, gap 5, scale 1, texture 64 x 32: by height 1070, by width 1910 * 0.5
        // = 955, so 1910 x 955.
        const int32_t byHeight = int32_t((float(screen.height - 2 * gap) + 0.5f) * scale);
        const int32_t byWidth = int32_t(float(int32_t((float(screen.width - 2 * gap) + 0.5f) * scale)) * aspect);
        height = std::min(byHeight, byWidth);
        width = int32_t(float(height) / aspect);
    }
    textureRect = {screen.x + gap, gap, width, height};
    backgroundRect = {screen.x + margin, margin, width + 2 * border, height + 2 * border};
}
