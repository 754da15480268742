#pragma once
// The classes of the script bridge and their transfer routines. RegisterScriptingClasses runs
// during class registration, after the runtime's classes and before TypeRegistry::Finalise;
// RegisterScriptingClassTransfers after the serialization library's RegisterClassTransfers.

void RegisterScriptingClasses();
void RegisterScriptingClassTransfers();
