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
    if (screenManager == nullptr)
        screenManager = NewLabelled<HeadlessScreenManager>(LabelCoreRecords);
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
    if (requestedWidth <= 0 || requestedHeight <= 0)
        return false;
    width = requestedWidth;
    height = requestedHeight;
    fullScreen = requestedFullScreen;
    return true;
}

HeadlessScreenManager::HeadlessScreenManager()
{
    width = Width;
    height = Height;
    focused = true;
}
