#pragma once
// The screen manager of a run without a window: one active display offering one mode, 1280 x
// 720 at 60 Hz, windowed and focused, without stereo, intermediate texture or deferred present,
// and no cursor.

#include "graphics/texture/screen_manager.h"

class HeadlessScreenManager final : public ScreenManager {
public:
    static constexpr int32_t Width = 1280;
    static constexpr int32_t Height = 720;
    static constexpr int32_t RefreshRate = 60;

    HeadlessScreenManager(int32_t screenWidth = Width, int32_t screenHeight = Height);
    // Without a window the size and mode stay fixed; the request is accepted.
    bool RequestResolution(int32_t, int32_t, bool, int32_t) override { return true; }
    DisplayMode GetCurrentDisplayMode() const override { return DisplayMode{width, height, RefreshRate}; }
};
