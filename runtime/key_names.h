#pragma once
// Key codes and their names. A KeyCode is an integer from 0 to 569 (0: no key); each code has
// a name in a built-in table indexed by code. Layout of the code space:
//   1 to 319     keyboard keys (printable keys at their ASCII codes, letters lower case;
//                keypad, cursor, function and modifier keys from 256)
//   323 to 329   mouse buttons 0 to 6
//   330 to 349   buttons 0 to 19 of any joystick
//   350 to 569   buttons 0 to 19 of joysticks 1 to 11, twenty codes per joystick
// Codes without a key have the empty name.
//
// KeyNameMap maps names back to codes. It is an ordered map (Label51) that the input manager
// class's Initialise callback creates and its Cleanup callback destroys; without it every
// name maps to 0. Main thread.

#include <cstdint>
#include <map>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/memory/memory_label.h"

using KeyCode = int32_t;

constexpr int32_t KeyCodeCount = 570;
constexpr KeyCode FirstMouseButtonKey = 323;
constexpr int32_t MouseButtonCount = 7;
constexpr KeyCode FirstAnyJoystickButtonKey = 330;
constexpr KeyCode FirstJoystickButtonKey = 350;
constexpr int32_t JoystickButtonCount = 20;
constexpr int32_t NumberedJoystickCount = 11;

// The table name of the code; empty for codes without a key and for codes outside 0 to 569.
CoreString KeyCodeToName(KeyCode code);
// The code of a name through KeyNameMap: 0 for an empty name, a name not in the map, or no map.
KeyCode KeyNameToCode(std::string_view name);
// The name of a joystick button: of joystick 1, 2, ... when joystick is not 0, of any
// joystick when it is 0. At most 99 characters.
CoreString FormatJoystickButtonName(int32_t joystick, int32_t button);
// KeyNameToCode of that name (0 for a button the table has no code for).
KeyCode JoystickButtonToKeyCode(int32_t joystick, int32_t button);

class KeyNameMap {
public:
    using Map = std::map<CoreString, KeyCode, std::less<>, StlAllocator<std::pair<const CoreString, KeyCode>, Label51>>;

    // Allocates the map and fills it (Build); a second call keeps the map there is.
    static void Create();
    // For each code from 0 to 569 in order, map[name of the code] = code: of two codes with
    // one name the later wins.
    static void Build(Map& map);
    // Erases and frees the map; nothing without one.
    static void Destroy();
    // The process's map, or null outside Create .. Destroy.
    static const Map* Get();
};
