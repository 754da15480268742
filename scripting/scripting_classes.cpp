/*
 * Registers the script bridge's classes in two passes: first the classes, then the transfer
 * routines, each set tied to a class's type record.
 */
#include "scripting/scripting_classes.h"

#include "scripting/behaviour.h"
#include "scripting/behaviour_transfer.h"
#include "scripting/extended_text_asset.h"
#include "scripting/parameter_object.h"
#include "scripting/script_asset.h"
#include "scripting/script_core.h"
#include "scripting/text_asset.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void RegisterScriptingClasses()
{
    TextAsset::RegisterClass();    // 49
    ExtendedTextAsset::RegisterClass();  // 109
    ScriptAsset::RegisterClass();  // 115
    ScriptCore::RegisterClass();   // 116
    ParameterObject::RegisterClass();  // 1103

    Behaviour::RegisterClass();  // 114
}

void RegisterScriptingClassTransfers()
{
    // The record and the template argument must name the same class, because the routines are made
    // for that type.
    ClassTransferTable::Register(TextAsset::typeRecord, ClassTransferRoutines<TextAsset>::routines);
    ClassTransferTable::Register(ExtendedTextAsset::typeRecord, ClassTransferRoutines<ExtendedTextAsset>::routines);
    ClassTransferTable::Register(ScriptAsset::typeRecord, ClassTransferRoutines<ScriptAsset>::routines);
    ClassTransferTable::Register(ScriptCore::typeRecord, ClassTransferRoutines<ScriptCore>::routines);

    // Behaviour passes its own routines, which also transfer the managed object's fields after the
    // native ones.
    ClassTransferTable::Register(Behaviour::typeRecord, BehaviourTransfer::routines);
}
