/*
 * Brings the engine core up to a chosen stage for a test and takes it down again. Start notes each
 * stage in reached as it enters it, and Stop reads that mark to decide which steps have something
 * to undo. The options are kept between the two calls because the library records also hold the
 * stop and shutdown hooks. Libraries are walked forwards on the way up and backwards on the way
 * down.
 */
#include "tests/support/engine_test_startup.h"

#include <cassert>

#include "core/containers/common_string_set.h"
#include "core/containers/dynamic_array.h"
#include "core/startup/module_callbacks.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/native_object_internal.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"

namespace {

template <ModuleList list>
void RunModuleList()
{
    // With no callbacks object there is nothing to run, and the list is skipped.
    if (ModuleCallbacks* moduleCallbacks = ModuleCallbacks::Get())
        moduleCallbacks->Invoke<list>();
}

// Ids first, then by id: destroying an entity takes its hierarchy with it, so later ids may
// already be gone (DestroyObjectById skips those).
void DestroyLiveObjects()
{
    DynamicArray<int32_t> ids(Label68);
    for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
        ids.PushBack(instanceId);
    for (const int32_t instanceId : ids)
        DestroyObjectById(instanceId);
}

}  // namespace

void EngineTestStartup::Start(EngineTestStage last, EngineTestStartupOptions startOptions)
{
    assert(reached < 0 && "EngineTestStartup::Start: already started; Stop first");
    options = std::move(startOptions);
    // With last at MessageIds (3), stages 0 to 3 pass, then GlobalManagerSlots (4) is refused and
    // Start returns with reached at 3. The mark is set before the stage's work, so Stop also
    // covers a stage that an exception cut short.
    const auto due = [&](EngineTestStage stage) {
        if (static_cast<int32_t>(stage) > static_cast<int32_t>(last))
            return false;
        reached = static_cast<int32_t>(stage);
        return true;
    };

    if (!due(EngineTestStage::ObjectSystem))
        return;
    SetRuntimeInstanceIdCounter(RuntimeInstanceIdCounterStart);
    CommonStringSet::Create();
    ObjectSystem::Startup();

    if (!due(EngineTestStage::ClassesRegistered))
        return;
    if (options.coreClasses)
        RegisterCoreClasses();
    // All registration has to be over before TypeRegistry::Finalise, which numbers the classes.
    for (const EngineTestLibrary& library : options.libraries)
        if (library.registerClasses != nullptr)
            library.registerClasses();
    if (options.registerClasses)
        options.registerClasses();

    if (!due(EngineTestStage::TypeRegistryFinalised))
        return;
    TypeRegistry::Finalise();

    if (!due(EngineTestStage::MessageIds))
        return;
    MessageTable::Get().Initialise(NativeObject::typeRecord);

    if (!due(EngineTestStage::GlobalManagerSlots))
        return;
    GlobalManagerTable::InitialiseSlotTypes();

    if (!due(EngineTestStage::ClassesInitialised))
        return;
    if (options.beforeClassInitialise)
        options.beforeClassInitialise();
    // RegisterCoreClasses already ends with these initialisers, so this call matters when
    // coreClasses is off; otherwise running once makes it a repeat without effect.
    ModuleCallbacks::RunStaticInitialisersOnce(ModuleCallbacks::Get());
    RunModuleList<ModuleList::ModuleInitialise>();
    TypeRegistry::RunInitialise();
    if (options.registerHandlers)
        options.registerHandlers();

    if (!due(EngineTestStage::ClassTransfers))
        return;
    for (const EngineTestLibrary& library : options.libraries)
        if (library.registerTransfers != nullptr)
            library.registerTransfers();

    if (!due(EngineTestStage::MessageMatrix))
        return;
    TypeRegistry::RunPostInitialise();
    // The handlers added by registerHandlers two stages earlier are in place by now, so the matrix
    // is built with them.
    MessageTable::Get().BuildMatrix();
    for (const EngineTestLibrary& library : options.libraries)
        if (library.start != nullptr)
            library.start();
}

void EngineTestStartup::Stop()
{
    // Lets the destructor call Stop again after an explicit Stop.
    if (reached < 0)
        return;
    // Needs no stage check, since the object system belongs to the first stage. It comes first so
    // that objects are destroyed while their classes are still registered.
    DestroyLiveObjects();
    if (Reached(EngineTestStage::MessageMatrix))
        for (auto library = options.libraries.rbegin(); library != options.libraries.rend(); ++library)
            if (library->stop != nullptr)
                library->stop();
    // After every object is gone and before the class Cleanup callbacks, as at shut-down.
    if (Reached(EngineTestStage::MessageIds))
        MessageTable::Get().Clear();
    if (Reached(EngineTestStage::ClassesInitialised)) {
        TypeRegistry::RunCleanup();
        RunModuleList<ModuleList::ModuleShutdown>();
        // Tied to ClassesInitialised, not to ClassTransfers: a start that ended at stage 5 calls
        // these hooks although registerTransfers never ran, so a shutdown hook must cope with
        // that. In reverse, the serialize library empties the transfer table after the runtime and
        // render libraries have shut down.
        for (auto library = options.libraries.rbegin(); library != options.libraries.rend(); ++library)
            if (library->shutdown != nullptr)
                library->shutdown();
    }
    // The table outlives the registry whose records its slot types point at.
    GlobalManagerTable& managers = GlobalManagerTable::Get();
    for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot) {
        managers.managers[slot] = nullptr;
        managers.slotTypes[slot] = nullptr;
    }
    ObjectSystem::Teardown();
    CommonStringSet::Destroy();
    reached = -1;
    // Reset only here because the loops above walk options.libraries. It also drops whatever the
    // test's hooks captured.
    options = EngineTestStartupOptions{};
}
