#include "runtime/runtime_classes.h"

#include "runtime/input_manager_transfer.h"
#include "runtime/preload_data.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void RegisterRuntimeClasses()
{
    InputManager::RegisterClass();  // 13
    PreloadData::RegisterClass();  // 150
}

void RegisterRuntimeClassTransfers()
{
    ClassTransferTable::Register(InputManager::typeRecord, ClassTransferRoutines<InputManager>::routines);
    ClassTransferTable::Register(PreloadData::typeRecord, ClassTransferRoutines<PreloadData>::routines);
}
