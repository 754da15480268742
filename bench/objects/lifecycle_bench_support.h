#pragma once
// The object model as the engine core start-up leaves it, for the lifecycle benchmarks: the main
// thread's memory set up, the core classes registered and numbered, the message matrix built,
// the class Initialise callbacks run (the behaviour update lists exist) and the deletion thread
// started. When an earlier benchmark of this binary has already registered the core classes
// and built the matrix, that state is kept as it is.

#include "bench/main_thread_memory.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/message_table.h"
#include "objects/object_deletion_thread.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"

inline void StartLifecycleBenchObjects()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    EnsureMainThreadMemory();
    ObjectSystem::Startup();
    if (TypeRegistry::FindByPersistentID(Entity::PersistentId) == nullptr) {
        RegisterCoreClasses();
        TypeRegistry::Finalise();
        MessageTable& table = MessageTable::Get();
        table.Initialise(NativeObject::typeRecord);
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        table.BuildMatrix();
    }
    ObjectDeletionThread::Start();
}
