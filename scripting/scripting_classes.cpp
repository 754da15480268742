#include "scripting/scripting_classes.h"

#include "scripting/script_core.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void RegisterScriptingClasses()
{
    ScriptCore::RegisterClass();  // 116
}

void RegisterScriptingClassTransfers()
{
    ClassTransferTable::Register(ScriptCore::typeRecord, ClassTransferRoutines<ScriptCore>::routines);
}
