#include "runtime/runtime_classes.h"

#include "runtime/input_manager_transfer.h"
#include "runtime/preload_data.h"
#include "runtime/project_settings.h"
#include "runtime/quality_settings.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void RegisterRuntimeClasses()
{
    InputManager::RegisterClass();  // 13
    PreloadData::RegisterClass();  // 150
    QualitySettings::RegisterClass();  // 47
    ProjectSettings::RegisterClass();  // 129
}

void RegisterRuntimeClassTransfers()
{
    ClassTransferTable::Register(InputManager::typeRecord, ClassTransferRoutines<InputManager>::routines);
    ClassTransferTable::Register(PreloadData::typeRecord, ClassTransferRoutines<PreloadData>::routines);
    ClassTransferTable::Register(ProjectSettings::typeRecord, ClassTransferRoutines<ProjectSettings>::routines);
    ClassTransferTable::Register(QualitySettings::typeRecord, ClassTransferRoutines<QualitySettings>::routines);
}
