#pragma once
// ScreenManager: the window and display object. The engine core start-up creates the
// process's one screen manager and shut-down destroys it last; the frame hooks, the start-up
// screen settings and quit reach it through the runtime's slots. This base holds the state
// every platform shares (resolution, mode, focus, cursor and hold flags, the current display);
// a platform derives from it for its window. Main thread.

#include <cstdint>

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;  // hertz; 0 or less when unknown
};

class ScreenManager {
public:
    virtual ~ScreenManager() = default;

    // The process's screen manager, null outside start-up and shut-down.
    static ScreenManager* Get();
    // Creates the headless screen manager when there is none (the engine core start-up), at
    // its standard size unless one is given.
    static void Create();
    static void Create(int32_t width, int32_t height);
    static void Destroy();

    // Records the resolution and mode; answers whether the platform accepted them.
    virtual bool RequestResolution(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate);
    virtual void UpdateWindow(int32_t mode) { (void)mode; }
    virtual DisplayMode GetCurrentDisplayMode() const = 0;
    virtual int32_t GetDisplayCount() const { return 1; }
    virtual bool IsDisplayActive(int32_t displayIndex) const { return displayIndex == 0; }
    // The size of a display the platform knows: the screen's for display 0, none other here.
    virtual bool GetDisplaySize(int32_t displayIndex, int32_t& outWidth, int32_t& outHeight) const
    {
        if (displayIndex != 0)
            return false;
        outWidth = width;
        outHeight = height;
        return true;
    }
    virtual bool IsMainWindowVisible() const { return true; }

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    bool IsFullScreen() const { return fullScreen; }
    bool HasFocus() const { return focused; }
    bool IsStereo() const { return stereo; }
    bool DefersPresent() const { return defersPresent; }
    bool IsCursorInside() const { return cursorInside; }
    bool IsHeld() const { return held; }
    int32_t GetCurrentDisplay() const { return currentDisplay; }

    void SetCursorInside(bool inside) { cursorInside = inside; }
    void SetHold(bool hold) { held = hold; }
    void ApplyHold(int32_t mode) { (void)mode; }
    void SetCurrentDisplay(int32_t displayIndex) { currentDisplay = displayIndex; }

protected:
    int32_t width = 0;
    int32_t height = 0;
    bool fullScreen = false;
    bool focused = false;
    bool stereo = false;
    bool defersPresent = false;
    bool cursorInside = false;
    bool held = false;
    int32_t currentDisplay = 0;
};
