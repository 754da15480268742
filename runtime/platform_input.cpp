/*
 * Answers the input queries from one record, built on first use and handed out by reference, so
 * what a caller writes there is what later queries return.
 */
#include "runtime/platform_input.h"

PlatformInput::Record& PlatformInput::Values()
{
    static Record record;
    return record;
}

int32_t PlatformInput::GetTouchCount() { return 0; }

bool PlatformInput::GetTouch(int32_t, ScriptTouch&) { return false; }

int32_t PlatformInput::QueryA() { return Values().queryA; }
int32_t PlatformInput::QueryB() { return Values().queryB; }
int32_t PlatformInput::QueryC() { return Values().queryC; }
int32_t PlatformInput::QueryD() { return Values().queryD; }

void PlatformInput::SetSetting(bool value) { Values().setting = value; }
