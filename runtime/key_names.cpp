#include "runtime/key_names.h"

#include <cstdio>

#include "core/memory/labelled_new.h"

namespace {

constexpr const char* AnyJoystickButtonFormat = "joystick button %d";
constexpr const char* JoystickButtonFormat = "joystick %d button %d";

// The built-in names, filled once on first use. The longest is "joystick 11 button 19"; the
// capacity holds the formats with any two integers.
struct KeyNameTable {
    static constexpr size_t NameCapacity = 40;
    char names[KeyCodeCount][NameCapacity] = {};

    void Set(KeyCode code, const char* name) { std::snprintf(names[code], NameCapacity, "%s", name); }

    KeyNameTable()
    {
        Set(8, "backspace");
        Set(9, "tab");
        Set(12, "clear");
        Set(13, "return");
        Set(19, "pause");
        Set(27, "escape");
        Set(32, "space");
        // Printable ASCII keys are named by their character (letters lower case).
        for (KeyCode code = 33; code <= 126; ++code) {
            if (code >= 'A' && code <= 'Z')
                continue;
            const char text[2] = {static_cast<char>(code), 0};
            Set(code, text);
        }
        Set(127, "delete");
        for (int32_t digit = 0; digit <= 9; ++digit)
            std::snprintf(names[256 + digit], NameCapacity, "[%d]", digit);
        const char* keypad[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"};
        for (int32_t index = 0; index < 7; ++index)
            Set(266 + index, keypad[index]);
        const char* navigation[] = {"up", "down", "right", "left", "insert", "home", "end", "page up", "page down"};
        for (int32_t index = 0; index < 9; ++index)
            Set(273 + index, navigation[index]);
        for (int32_t number = 1; number <= 15; ++number)
            std::snprintf(names[281 + number], NameCapacity, "f%d", number);
        const char* modifiers[] = {"numlock",   "caps lock", "scroll lock", "right shift", "left shift",
                                   "right ctrl", "left ctrl", "right alt",   "left alt",    "right cmd",
                                   "left cmd",  "left super", "right super", "alt gr"};
        for (int32_t index = 0; index < 14; ++index)
            Set(300 + index, modifiers[index]);
        const char* system[] = {"help", "print screen", "sys req", "break", "menu"};
        for (int32_t index = 0; index < 5; ++index)
            Set(315 + index, system[index]);
        for (int32_t button = 0; button < MouseButtonCount; ++button)
            std::snprintf(names[FirstMouseButtonKey + button], NameCapacity, "mouse %d", button);
        for (int32_t button = 0; button < JoystickButtonCount; ++button)
            std::snprintf(names[FirstAnyJoystickButtonKey + button], NameCapacity, AnyJoystickButtonFormat, button);
        for (int32_t joystick = 1; joystick <= NumberedJoystickCount; ++joystick) {
            for (int32_t button = 0; button < JoystickButtonCount; ++button)
                std::snprintf(names[FirstJoystickButtonKey + (joystick - 1) * JoystickButtonCount + button],
                              NameCapacity, JoystickButtonFormat, joystick, button);
        }
    }
};

const KeyNameTable& Table()
{
    static const KeyNameTable table;
    return table;
}

KeyNameMap::Map* keyNameMap = nullptr;

}  // namespace

CoreString KeyCodeToName(KeyCode code)
{
    if (code < 0 || code >= KeyCodeCount)
        return CoreString();
    return CoreString(Table().names[code]);
}

KeyCode KeyNameToCode(std::string_view name)
{
    if (name.empty() || keyNameMap == nullptr)
        return 0;
    const auto found = keyNameMap->find(name);
    return found != keyNameMap->end() ? found->second : 0;
}

CoreString FormatJoystickButtonName(int32_t joystick, int32_t button)
{
    char text[100];
    if (joystick != 0)
        std::snprintf(text, sizeof(text), JoystickButtonFormat, joystick, button);
    else
        std::snprintf(text, sizeof(text), AnyJoystickButtonFormat, button);
    return CoreString(text);
}

KeyCode JoystickButtonToKeyCode(int32_t joystick, int32_t button)
{
    return KeyNameToCode(FormatJoystickButtonName(joystick, button));
}

void KeyNameMap::Create()
{
    if (keyNameMap != nullptr)
        return;
    keyNameMap = NewLabelled<Map>(Label51);
    Build(*keyNameMap);
}

void KeyNameMap::Build(Map& map)
{
    for (KeyCode code = 0; code < KeyCodeCount; ++code)
        map[CoreString(Table().names[code])] = code;
}

void KeyNameMap::Destroy()
{
    if (keyNameMap == nullptr)
        return;
    keyNameMap->clear();
    DeleteLabelled(keyNameMap, Label51);
    keyNameMap = nullptr;
}

const KeyNameMap::Map* KeyNameMap::Get() { return keyNameMap; }
