// Engine.Core.Screen (static): the display's resolution, mode, modes, orientations and sleep
// setting, forwarded to the process's screen manager. Without one (outside start-up and
// shut-down) the getters answer 0, false or an empty list and the setters do nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/texture/screen_manager.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// GetResolutions copies the whole mode list into a managed array with one memcpy, and
// GetCurrentResolution writes through a DisplayMode pointer, so a moved, added or resized field
// would shift what scripts read. The assertion turns such a change into a build error.
static_assert(sizeof(DisplayMode) == 12 && offsetof(DisplayMode, height) == 4 &&
                  offsetof(DisplayMode, refreshRate) == 8,
              "a display mode is the script's resolution record: width, height, refresh rate");

void GetCurrentResolution(DisplayMode* out)
{
    // Both outcomes assign the full record, so the script's out parameter never keeps its former
    // content.
    const ScreenManager* screen = ScreenManager::Get();
    *out = screen != nullptr ? screen->GetCurrentDisplayMode() : DisplayMode{};
}

// Bools arrive as words whose low byte counts.
void SetResolution(int32_t width, int32_t height, int32_t fullScreen, int32_t refreshRate)
{
    // The four values go to the manager in one call. Only the full-screen word is converted here;
    // the size and the refresh rate pass on as the script gave them.
    if (ScreenManager* screen = ScreenManager::Get())
        screen->RequestResolution(width, height, Binding::ToBool(fullScreen), refreshRate);
}

int32_t GetWidth()
{
    const ScreenManager* screen = ScreenManager::Get();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t GetHeight()
{
    const ScreenManager* screen = ScreenManager::Get();
    return screen != nullptr ? screen->GetHeight() : 0;
}

// A script that divides by the density has to test for 0 first, since that is the answer when
// there is no manager.
float GetDensity()
{
    const ScreenManager* screen = ScreenManager::Get();
    return screen != nullptr ? screen->GetDensity() : 0.0f;
}

// The current mode, not a pending request.
bool GetFullScreen()
{
    const ScreenManager* screen = ScreenManager::Get();
    return screen != nullptr && screen->IsFullScreen();
}

// Only a change of the state in effect (pending, else current) is requested, so a repeated call
// leaves one request; the screen manager applies it with its other pending values.
void SetFullScreen(int32_t word)
{
    ScreenManager* screen = ScreenManager::Get();
    if (screen == nullptr)
        return;
    // Only the low byte decides: the word 0x100 reads as false, 0x101 as true.
    const bool fullScreen = Binding::ToBool(word);
    const int32_t pending = screen->GetPendingFullScreen();
    // The pending value has three states: KeepCurrent means nothing is requested, 1 means full
    // screen, and another value means windowed. Example: the display is windowed and 1 is pending,
    // so the state in effect is full screen. Setting true then requests nothing, while setting
    // false replaces the pending request, although the display is still windowed.
    const bool current = pending == ScreenManager::KeepCurrent ? screen->IsFullScreen() : pending == 1;
    if (fullScreen != current)
        screen->SetPendingFullScreen(fullScreen);
}

// Bit is a mask within the manager's flags, not an orientation number. The table below binds masks
// 1, 2, 4 and 8 to the script's numbers 0 to 3. With flags 5, the calls for 0 and 2 answer true
// and those for 1 and 3 answer false.
template <uint8_t Bit>
bool GetOrientationAllowed()
{
    const ScreenManager* screen = ScreenManager::Get();
    return screen != nullptr && (screen->GetOrientationFlags() & Bit) != 0;
}

// Hands over the mask and the wanted state, so the manager changes its own flags and no
// read-modify-write happens here. Each getter's mask must match the setter's for the same script
// number.
template <uint8_t Bit>
void SetOrientationAllowed(int32_t allowed)
{
    if (ScreenManager* screen = ScreenManager::Get())
        screen->SetOrientationAllowed(Bit, Binding::ToBool(allowed));
}

int32_t GetOrientation()
{
    const ScreenManager* screen = ScreenManager::Get();
    return screen != nullptr ? screen->GetOrientation() : 0;
}

void SetOrientation(int32_t orientation)
{
    if (ScreenManager* screen = ScreenManager::Get())
        screen->SetOrientation(orientation);
}

int32_t GetSleepSetting()
{
    const ScreenManager* screen = ScreenManager::Get();
    return screen != nullptr ? screen->GetSleepSetting() : 0;
}

void SetSleepSetting(int32_t setting)
{
    if (ScreenManager* screen = ScreenManager::Get())
        screen->SetSleepSetting(setting);
}

// Gathers the modes in a temporary native list first, because their number must be known before
// the managed array can be created.
ScriptArrayPtr GetResolutions()
{
    // The class comes first, so a missing one raises before any list or array is made.
    const ScriptClassPtr klass = GraphicsScript::ClassOrRaise(GraphicsScriptClassCache::Get().resolutionClass,
                                                              GraphicsScriptClassCache::ResolutionClassName);
    DynamicArray<DisplayMode> modes(LabelTempThread);
    if (const ScreenManager* screen = ScreenManager::Get())
        screen->GetResolutions(modes);
    // Created for an empty list too: without a manager the script receives an array of length 0,
    // not null.
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(DisplayMode), modes.Size());
    // The creation may answer null, and an empty array has no element 0 whose address could be
    // taken. Three modes are copied as 36 bytes.
    if (array != nullptr && modes.Size() != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(DisplayMode)), modes.Data(),
                    modes.Size() * sizeof(DisplayMode));
    return array;
}

// Pairs each script method name with its native function. The template instances need one row per
// mask. New rows belong before the end mark, which closes the list.
const NativeCallBinding Entries[] = {
    BindNativeCall<&GetCurrentResolution>("Engine.Core.Screen::GetCurrentResolution"),
    BindNativeCall<&SetResolution>("Engine.Core.Screen::SetResolutionNative"),
    BindNativeCall<&GetWidth>("Engine.Core.Screen::GetWidth"),
    BindNativeCall<&GetHeight>("Engine.Core.Screen::GetHeight"),
    BindNativeCall<&GetDensity>("Engine.Core.Screen::GetDensity"),
    BindNativeCall<&GetFullScreen>("Engine.Core.Screen::GetFullScreen"),
    BindNativeCall<&SetFullScreen>("Engine.Core.Screen::SetFullScreen"),
    BindNativeCall<&GetOrientationAllowed<1>>("Engine.Core.Screen::GetOrientationAllowed0"),
    BindNativeCall<&GetOrientationAllowed<2>>("Engine.Core.Screen::GetOrientationAllowed1"),
    BindNativeCall<&GetOrientationAllowed<4>>("Engine.Core.Screen::GetOrientationAllowed2"),
    BindNativeCall<&GetOrientationAllowed<8>>("Engine.Core.Screen::GetOrientationAllowed3"),
    BindNativeCall<&SetOrientationAllowed<1>>("Engine.Core.Screen::SetOrientationAllowed0"),
    BindNativeCall<&SetOrientationAllowed<2>>("Engine.Core.Screen::SetOrientationAllowed1"),
    BindNativeCall<&SetOrientationAllowed<4>>("Engine.Core.Screen::SetOrientationAllowed2"),
    BindNativeCall<&SetOrientationAllowed<8>>("Engine.Core.Screen::SetOrientationAllowed3"),
    BindNativeCall<&GetOrientation>("Engine.Core.Screen::GetOrientation"),
    BindNativeCall<&SetOrientation>("Engine.Core.Screen::SetOrientation"),
    BindNativeCall<&GetSleepSetting>("Engine.Core.Screen::GetSleepSetting"),
    BindNativeCall<&SetSleepSetting>("Engine.Core.Screen::SetSleepSetting"),
    BindNativeCall<&GetResolutions>("Engine.Core.Screen::GetResolutions"),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The span covers the whole array, end mark included, and stays valid because the array has static
// storage.
std::span<const NativeCallBinding> GraphicsBindings::ScreenEntries() { return Entries; }
