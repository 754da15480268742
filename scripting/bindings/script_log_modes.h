#pragma once
// The report modes of script log kinds: 0 error, 1 assert, 2 warning, 3 plain log, 4 exception;
// any other kind reports as an assert. Every script line carries FromScript besides.

#include <cstdint>

namespace ScriptLogModes {
constexpr uint32_t FromScript = 0x4000;
constexpr uint32_t Error = 0x100;
constexpr uint32_t Assert = 0x200000;
constexpr uint32_t Warning = 0x200;
constexpr uint32_t Log = 0x400;
constexpr uint32_t Exception = 0x20000;

constexpr uint32_t ForKind(int32_t kind)
{
    constexpr uint32_t kinds[] = {Error, Assert, Warning, Log, Exception};
    return (kind >= 0 && kind < 5 ? kinds[kind] : Assert) | FromScript;
}
}  // namespace ScriptLogModes
