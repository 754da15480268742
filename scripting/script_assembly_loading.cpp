#include "scripting/script_core.h"

// The load entry point and the class-cache rebuild, until assembly loading lands here: the
// entry point loads nothing and answers that the core assembly did not load.

int32_t ScriptCore::LoadEntry(int32_t ignored)
{
    (void)ignored;
    return 2;
}

void ScriptCore::RebuildClassCaches()
{
    BuildCommonClasses();
}
