#pragma once
// Small queries of the runtime that the script bindings, the splash screen and the analytics
// system-information report call. Texts are new strings (Label66).

#include <cstdint>

#include "core/containers/core_string.h"

// A process-wide value, 2 from the first call on (it starts unset, -1).
int32_t GetCachedPlatformValue();
// True for the splash kinds 3, 4 and 5.
bool IsSplashKindInRange(int32_t kind);
// The audio module's yes/no answer for the script bindings; false without the module.
bool QueryAudioInterfaceFlag();
// One fixed name for each value 0 to 39; "" for any other value.
inline constexpr int32_t PlatformEnumNameCount = 40;
CoreString GetPlatformEnumName(int32_t value);
CoreString GetFixedPlatformText();
