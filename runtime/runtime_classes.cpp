#include "runtime/runtime_classes.h"

#include "runtime/preload_data.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void RegisterRuntimeClasses()
{
    PreloadData::RegisterClass();  // 150
    TimeManager::RegisterClass();  // 5
}

void RegisterRuntimeClassTransfers()
{
    ClassTransferTable::Register(PreloadData::typeRecord, ClassTransferRoutines<PreloadData>::routines);
    ClassTransferTable::Register(TimeManager::typeRecord, ClassTransferRoutines<TimeManager>::routines);
}
