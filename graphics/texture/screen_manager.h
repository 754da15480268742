#pragma once
// ScreenManager: the window and display object. The engine core start-up creates the
// process's one screen manager and shut-down destroys it last; the frame hooks, the start-up
// screen settings and quit reach it through the runtime's slots. This base holds the state
// every platform shares (resolution, mode, focus, cursor and hold flags, the current display);
// a platform derives from it for its window. A resolution change can be left pending (each
// pending value -1 keeps the current one) and applied later in one step. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/labelled_new.h"

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;  // hertz; 0 or less when unknown
};

class ScreenManager {
public:
    // A pending value that keeps the current one.
    static constexpr int32_t KeepCurrent = -1;
    // The four allowed-orientation bits; a new screen allows every orientation.
    static constexpr uint8_t AllOrientations = 0x0F;

    virtual ~ScreenManager() = default;

    // The process's screen manager, null outside start-up and shut-down.
    static ScreenManager* Get();
    // Creates the headless screen manager when there is none (the engine core start-up), at
    // its standard size unless one is given.
    static void Create();
    static void Create(int32_t width, int32_t height);
    // Makes a platform's own screen manager the process's one when there is none (else
    // nothing); Destroy deletes it through its virtual destructor.
    template <class Platform, class... Arguments>
    static void CreateOf(Arguments&&... arguments);
    static void Destroy();

    // Records the resolution and mode; answers whether the platform accepted them.
    virtual bool RequestResolution(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate);
    // Changes the window now; the base records the size and mode as RequestResolution does.
    virtual void ApplyResolution(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate)
    {
        RequestResolution(width, height, fullScreen, refreshRate);
    }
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
    // The modes the display offers, appended in the platform's order; the base offers only the
    // current one.
    virtual void GetResolutions(DynamicArray<DisplayMode>& out) const { out.PushBack(GetCurrentDisplayMode()); }
    // Dots per inch; 0 when the platform does not know.
    virtual float GetDensity() const { return 0.0f; }

    // ---- Device settings ---------------------------------------------------------------------
    // A desktop only stores these and reads them back; a handheld platform acts on them.
    virtual int32_t GetOrientation() const { return orientation; }
    virtual void SetOrientation(int32_t value) { orientation = value; }
    // Sets (allowed) or clears the bits of mask among the four allowed-orientation bits.
    virtual void SetOrientationAllowed(uint8_t mask, bool allowed);
    uint8_t GetOrientationFlags() const { return orientationFlags; }
    virtual int32_t GetSleepSetting() const { return sleepSetting; }
    virtual void SetSleepSetting(int32_t value) { sleepSetting = value; }

    // ---- Mode value ----------------------------------------------------------------------------
    // A number the platform gives the window's presentation mode (3 while a VR device drives the
    // display). The explicit value, when not 0, is one that outside code fixed; readers that save
    // the mode take it before the queried one.
    virtual void SetModeValue(int32_t value) { modeValue = value; }
    virtual int32_t GetModeValue() const { return modeValue; }
    int32_t GetExplicitModeValue() const { return explicitModeValue; }
    void SetExplicitModeValue(int32_t value) { explicitModeValue = value; }

    // ---- Pending resolution ------------------------------------------------------------------
    // Any non-zero fullScreen is stored as 1, so -1 there does not mean keep.
    void SetPendingResolution(int32_t pendingWidthValue, int32_t pendingHeightValue, int32_t fullScreenValue,
                              int32_t refreshRate);
    void SetPendingFullScreen(bool value) { pendingFullScreen = value ? 1 : 0; }
    // -1 when no mode change is pending, else 0 (windowed) or 1 (full screen).
    int32_t GetPendingFullScreen() const { return pendingFullScreen; }
    // RequestResolution with each pending value, or the current one where it is -1.
    void RequestPendingOrCurrent();
    // False (calling nothing) when nothing is pending; otherwise ApplyResolution with the
    // pending-or-current values, and nothing stays pending.
    bool ApplyPending();
    int32_t GetPendingRefreshRate() const;
    bool HasPending() const;
    // Nothing when the mode is already the current one.
    void SetFullScreen(bool value);
    DisplayMode GetCurrentSize() const { return DisplayMode{width, height, 0}; }

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    bool IsFullScreen() const { return fullScreen; }
    bool HasFocus() const { return focused; }
    bool IsStereo() const { return stereo; }
    bool DefersPresent() const { return defersPresent; }
    bool IsCursorInside() const { return cursorInside; }
    bool IsHeld() const { return held; }
    int32_t GetCurrentDisplay() const { return currentDisplay; }
    // The cursor state the GUI asks for: 1 sends the GUI's pointer far away from every control.
    int32_t GetCursorState() const { return cursorState; }
    void SetCursorState(int32_t state) { cursorState = state; }

    void SetCursorInside(bool inside) { cursorInside = inside; }
    void SetHold(bool hold) { held = hold; }
    void ApplyHold(int32_t mode) { (void)mode; }
    void SetCurrentDisplay(int32_t displayIndex) { currentDisplay = displayIndex; }

protected:
    int32_t cursorState = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool fullScreen = false;
    bool focused = false;
    bool stereo = false;
    bool defersPresent = false;
    bool cursorInside = false;
    bool held = false;
    int32_t currentDisplay = 0;
    int32_t pendingWidth = KeepCurrent;
    int32_t pendingHeight = KeepCurrent;
    int32_t pendingFullScreen = KeepCurrent;
    int32_t pendingRefreshRate = KeepCurrent;
    int32_t orientation = 0;
    uint8_t orientationFlags = AllOrientations;
    int32_t sleepSetting = 0;
    int32_t modeValue = 0;
    int32_t explicitModeValue = 0;

private:
    // Takes manager (made under LabelCoreRecords) as the process's one, or frees it when there
    // is one already.
    static void Adopt(ScreenManager* manager);
    // The pending values with -1 replaced by the current ones.
    void PendingOrCurrent(int32_t& outWidth, int32_t& outHeight, bool& outFullScreen, int32_t& outRefreshRate) const;
};

template <class Platform, class... Arguments>
void ScreenManager::CreateOf(Arguments&&... arguments)
{
    if (Get() == nullptr)
        Adopt(NewLabelled<Platform>(LabelCoreRecords, static_cast<Arguments&&>(arguments)...));
}

// The entry of modes closest to width x height by |dw| + |dh| (ties keep the earlier one);
// -1 with both outputs 0 for an empty list.
int32_t FindClosestResolution(const DisplayMode* modes, int32_t count, int32_t width, int32_t height,
                              int32_t& outWidth, int32_t& outHeight);
