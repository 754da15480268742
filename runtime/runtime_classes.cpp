/*
 * Names the same seven classes in two lists: the first registers the types, the second ties each
 * typeRecord to the routines ClassTransferRoutines provides for that class. The lists are separate
 * because they run at different stages of start-up, so a new runtime class with stored fields
 * belongs in both.
 */
#include "runtime/runtime_classes.h"

#include "runtime/input_manager.h"
#include "runtime/preload_data.h"
#include "runtime/project_settings.h"
#include "runtime/quality_settings.h"
#include "runtime/resource_path_index.h"
#include "runtime/startup_method_manager.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void RegisterRuntimeClasses()
{
    TimeManager::RegisterClass();      // 5
    InputManager::RegisterClass();     // 13
    QualitySettings::RegisterClass();  // 47
    ProjectSettings::RegisterClass();  // 129
    PreloadData::RegisterClass();      // 150
    // The trailing 147 is ResourcePathIndex::PersistentId; the calls do not follow number order,
    // as 150 comes before it.
    ResourcePathIndex::RegisterClass();     // 147
    StartupMethodManager::RegisterClass();  // 300
}

void RegisterRuntimeClassTransfers()
{
    // The type record and the template argument must name the same class, since the pair links a
    // type to its field transfer.
    ClassTransferTable::Register(TimeManager::typeRecord, ClassTransferRoutines<TimeManager>::routines);
    ClassTransferTable::Register(InputManager::typeRecord, ClassTransferRoutines<InputManager>::routines);
    ClassTransferTable::Register(QualitySettings::typeRecord, ClassTransferRoutines<QualitySettings>::routines);
    ClassTransferTable::Register(ProjectSettings::typeRecord, ClassTransferRoutines<ProjectSettings>::routines);
    ClassTransferTable::Register(PreloadData::typeRecord, ClassTransferRoutines<PreloadData>::routines);
    ClassTransferTable::Register(ResourcePathIndex::typeRecord, ClassTransferRoutines<ResourcePathIndex>::routines);
    ClassTransferTable::Register(StartupMethodManager::typeRecord,
                                 ClassTransferRoutines<StartupMethodManager>::routines);
}
