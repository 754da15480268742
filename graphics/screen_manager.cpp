/*
 * One process-wide screen manager sits behind a file-local pointer: Create fills it with a
 * headless manager, and Destroy frees it and clears the pointer, so Create can run again
 * afterwards.
 */
#include "graphics/screen_manager.h"

#include "core/memory/labelled_new.h"
#include "graphics/headless_screen_manager.h"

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
    // With a manager already in place, the call keeps it and ignores the new size.
    if (screenManager == nullptr)
        screenManager = NewLabelled<HeadlessScreenManager>(LabelCoreRecords, width, height);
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
    // A size such as 0 by 600 is refused before anything is written, so the old size and mode
    // stay.
    if (requestedWidth <= 0 || requestedHeight <= 0)
        return false;
    width = requestedWidth;
    height = requestedHeight;
    fullScreen = requestedFullScreen;
    return true;
}

HeadlessScreenManager::HeadlessScreenManager(int32_t screenWidth, int32_t screenHeight)
{
    width = screenWidth;
    height = screenHeight;
    focused = true;
}
