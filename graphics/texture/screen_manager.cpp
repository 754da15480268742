/*
 * Keeps the process's one screen manager and does the resolution bookkeeping every platform
 * shares. A change takes one of two paths: RequestResolution and ApplyResolution act at once,
 * while SetPendingResolution parks values that RequestPendingOrCurrent or ApplyPending later
 * merges with the current ones. The closest-mode search at the end works on a caller's list and
 * touches no manager.
 */
#include "graphics/texture/screen_manager.h"

#include <cstdlib>

#include "core/memory/labelled_new.h"
#include "graphics/texture/headless_screen_manager.h"

namespace {
ScreenManager* screenManager = nullptr;
}

ScreenManager* ScreenManager::Get()
{
    return screenManager;
}

void ScreenManager::Create()
{
    Create(HeadlessScreenManager::Width, HeadlessScreenManager::Height);
}

void ScreenManager::Create(int32_t width, int32_t height)
{
    CreateOf<HeadlessScreenManager>(width, height);
}

void ScreenManager::Adopt(ScreenManager* manager)
{
    // CreateOf has already found no manager before constructing this one, so an occupied slot here
    // means one was set during that construction. The earlier one stays and the newcomer is freed
    // under the label it was made with.
    if (screenManager == nullptr)
        screenManager = manager;
    else if (manager != nullptr)
        DeleteLabelled(manager, LabelCoreRecords);
}

void ScreenManager::Destroy()
{
    if (screenManager == nullptr)
        return;
    // Through the virtual destructor: the platform's class frees what it holds.
    DeleteLabelled(screenManager, LabelCoreRecords);
    screenManager = nullptr;
}

bool ScreenManager::RequestResolution(int32_t requestedWidth, int32_t requestedHeight, bool requestedFullScreen,
                                      int32_t refreshRate)
{
    (void)refreshRate;
    // A refused size leaves the recorded size and mode as they were.
    if (requestedWidth <= 0 || requestedHeight <= 0)
        return false;
    width = requestedWidth;
    height = requestedHeight;
    fullScreen = requestedFullScreen;
    return true;
}

void ScreenManager::SetPendingResolution(int32_t pendingWidthValue, int32_t pendingHeightValue,
                                         int32_t fullScreenValue, int32_t refreshRate)
{
    pendingWidth = pendingWidthValue;
    pendingHeight = pendingHeightValue;
    pendingFullScreen = fullScreenValue != 0 ? 1 : 0;
    pendingRefreshRate = refreshRate;
}

bool ScreenManager::HasPending() const
{
    return pendingWidth != KeepCurrent || pendingHeight != KeepCurrent || pendingFullScreen != KeepCurrent ||
           pendingRefreshRate != KeepCurrent;
}

int32_t ScreenManager::GetPendingRefreshRate() const
{
    return pendingRefreshRate != KeepCurrent ? pendingRefreshRate : GetCurrentDisplayMode().refreshRate;
}

void ScreenManager::PendingOrCurrent(int32_t& outWidth, int32_t& outHeight, bool& outFullScreen,
                                     int32_t& outRefreshRate) const
{
    // Each value falls back on its own: with only width 1280 pending on a 1920 x 1080 window, the
    // result is 1280 x 1080 in the current mode.
    outWidth = pendingWidth != KeepCurrent ? pendingWidth : GetWidth();
    outHeight = pendingHeight != KeepCurrent ? pendingHeight : GetHeight();
    outFullScreen = pendingFullScreen != KeepCurrent ? pendingFullScreen != 0 : IsFullScreen();
    outRefreshRate = GetPendingRefreshRate();
}

void ScreenManager::RequestPendingOrCurrent()
{
    int32_t requestedWidth = 0;
    int32_t requestedHeight = 0;
    bool requestedFullScreen = false;
    int32_t refreshRate = 0;
    // The pending values are only read here, so they stay pending for a later ApplyPending.
    PendingOrCurrent(requestedWidth, requestedHeight, requestedFullScreen, refreshRate);
    RequestResolution(requestedWidth, requestedHeight, requestedFullScreen, refreshRate);
}

bool ScreenManager::ApplyPending()
{
    if (!HasPending())
        return false;
    int32_t appliedWidth = 0;
    int32_t appliedHeight = 0;
    bool appliedFullScreen = false;
    int32_t refreshRate = 0;
    PendingOrCurrent(appliedWidth, appliedHeight, appliedFullScreen, refreshRate);
    ApplyResolution(appliedWidth, appliedHeight, appliedFullScreen, refreshRate);
    // Cleared after ApplyResolution returns, so an override still sees the values as pending, and
    // any it sets meanwhile are dropped.
    pendingWidth = pendingHeight = pendingFullScreen = pendingRefreshRate = KeepCurrent;
    return true;
}

void ScreenManager::SetFullScreen(bool value)
{
    if (value == IsFullScreen())
        return;
    ApplyResolution(GetWidth(), GetHeight(), value, GetCurrentDisplayMode().refreshRate);
}

void ScreenManager::SetOrientationAllowed(uint8_t mask, bool allowed)
{
    // Bits above the low four are dropped first. Disallowing mask 0x02 from 0x0F leaves 0x0D.
    const uint8_t bits = mask & AllOrientations;
    orientationFlags = allowed ? uint8_t(orientationFlags | bits) : uint8_t(orientationFlags & ~bits);
}

int32_t FindClosestResolution(const DisplayMode* modes, int32_t count, int32_t width, int32_t height,
                              int32_t& outWidth, int32_t& outHeight)
{
    outWidth = 0;
    outHeight = 0;
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (int32_t index = 0; index < count; ++index) {
        // 64 bits: the sizes come from the platform and the caller unbounded.
        const int64_t distance = std::llabs(int64_t(modes[index].width) - width) +
                                 std::llabs(int64_t(modes[index].height) - height);
        // The strict comparison keeps the earlier mode on a tie: for 1000 x 700, both 800 x 600
        // (200 + 100) and 1280 x 720 (280 + 20) are 300 away, so whichever is listed first wins.
        if (best < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    if (best >= 0) {
        outWidth = modes[best].width;
        outHeight = modes[best].height;
    }
    return best;
}

HeadlessScreenManager::HeadlessScreenManager(int32_t screenWidth, int32_t screenHeight)
{
    width = screenWidth;
    height = screenHeight;
    focused = true;
}
