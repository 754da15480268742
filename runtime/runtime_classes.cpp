#include "runtime/runtime_classes.h"

#include "runtime/preload_data.h"
#include "runtime/project_settings.h"
#include "runtime/quality_settings.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void RegisterRuntimeClasses()
{
    PreloadData::RegisterClass();  // 150
    QualitySettings::RegisterClass();  // 47
    ProjectSettings::RegisterClass();  // 129
}

void RegisterRuntimeClassTransfers()
{
    ClassTransferTable::Register(PreloadData::typeRecord, ClassTransferRoutines<PreloadData>::routines);
    ClassTransferTable::Register(ProjectSettings::typeRecord, ClassTransferRoutines<ProjectSettings>::routines);
    ClassTransferTable::Register(QualitySettings::typeRecord, ClassTransferRoutines<QualitySettings>::routines);
}
