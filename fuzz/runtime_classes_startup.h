#pragma once
// Start-up shared by the fuzz targets that read through the object store with the core, file
// and runtime classes: the file system over the run's data folder, the file read thread and
// the store, then the object system with those classes, the message ids, the manager slots,
// the class callbacks and the class transfers. Called once per process; kept for the run.

#include <string>

#include "core/containers/common_string_set.h"
#include "core/startup/module_callbacks.h"
#include "files/file_classes.h"
#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/fuzz_run_folder.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/object_store.h"

// The store made; dataFolder receives the run's data folder.
inline ObjectStore* StartRuntimeClasses(const char* runName, std::string& dataFolder)
{
    FuzzLog::Capture();
    dataFolder = FuzzRunFolder::Get(runName);
    FileSystem::Create();
    FileSystem::SetDataFolder(dataFolder.c_str());
    FileReadThread::Create();
    ObjectStore* store = ObjectStore::Create();
    CommonStringSet::Create();
    ObjectSystem::Startup();
    RegisterCoreClasses();
    RegisterFileClasses();
    RegisterRuntimeClasses();
    TypeRegistry::Finalise();
    MessageTable::Get().Initialise(NativeObject::typeRecord);
    GlobalManagerTable::InitialiseSlotTypes();
    ModuleCallbacks::RunStaticInitialisersOnce(ModuleCallbacks::Get());
    if (ModuleCallbacks* moduleCallbacks = ModuleCallbacks::Get())
        moduleCallbacks->Invoke<ModuleList::ModuleInitialise>();
    TypeRegistry::RunInitialise();
    RegisterClassTransfers();
    RegisterRuntimeClassTransfers();
    TypeRegistry::RunPostInitialise();
    MessageTable::Get().BuildMatrix();
    return store;
}
