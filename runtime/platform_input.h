#pragma once
// PlatformInput: what the platform's input layer answers the script input calls beyond the
// input manager. Linux has no touch-screen layer here, so the touch count is 0 and no touch can
// be read; the four queries and the one setting are plain values of this record (0 and false
// until a platform layer or a test sets them). Joystick names come from the joystick slots
// (core/services/process_service_slots.h).
//
// Threads: main thread.

#include <cstdint>

#include "runtime/touch_table.h"

namespace PlatformInput {
struct Record {
    int32_t queryA = 0;
    int32_t queryB = 0;
    int32_t queryC = 0;
    int32_t queryD = 0;
    bool setting = false;
};
// The process's record; tests set it and put it back.
Record& Values();

int32_t GetTouchCount();
// False: there is no touch to read.
bool GetTouch(int32_t index, ScriptTouch& out);
int32_t QueryA();
int32_t QueryB();
int32_t QueryC();
int32_t QueryD();
void SetSetting(bool value);
}  // namespace PlatformInput
