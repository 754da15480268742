#pragma once
// The script bridge's part in the test start-up (tests/support/engine_test_startup.h): its
// classes and their transfers. Pass it after the runtime's record.

#include "scripting/scripting_classes.h"
#include "tests/support/engine_test_startup.h"

inline EngineTestLibrary ScriptingTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &RegisterScriptingClasses;
    library.registerTransfers = &RegisterScriptingClassTransfers;
    return library;
}
