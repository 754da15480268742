/*
 * Starts the engine for the controller benchmarks and supplies an asset whose answers they set by
 * hand. A benchmark calls StartControllerBenchEngine first, then produces a BenchControllerAsset,
 * fills its public fields and gives it to a controller, which reads them back through the virtual
 * getters. The start-up is shared by the whole process, while each asset belongs to the benchmark
 * that made it.
 */
#pragma once
// The start-up the animation controller benchmarks share, once per process: the object system
// with the core classes, the clip and controller classes and the benchmarks' controller asset,
// the message matrix and the playback system.

#include "bench/main_thread_memory.h"
#include "core/containers/common_string_set.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_messages.h"
#include "modules/animation/playback/playback_system.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"

struct ClipSet;
struct ControllerDefinition;

// A controller asset that plays the definition, clips and binding set a benchmark gives it.
class BenchControllerAsset : public ControllerAsset {
public:
    static constexpr int32_t PersistentId = 1197;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BenchControllerAsset(MemoryLabel label, CreateMode mode) : ControllerAsset(label, mode) {}

    const ControllerDefinition* GetControllerDefinition(bool) override { return definition; }
    const DynamicArray<ObjectRef>& GetClips() override { return clips; }
    bool GetFlag() override { return true; }
    CoreString GetText(uint32_t) override { return CoreString(); }
    const ClipSet* GetBindingSet() override { return set; }

    // Both pointers are borrowed and null until a benchmark sets them. What they point to comes
    // from the benchmark's own arena, which has to outlive the controllers using the asset.
    const ControllerDefinition* definition = nullptr;
    const ClipSet* set = nullptr;
    DynamicArray<ObjectRef> clips{LabelCoreRecords};
};

// The static makes later calls do nothing, so each scene can call this without knowing whether
// another came first.
inline void StartControllerBenchEngine()
{
    static const bool started = [] {
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        ControllerMessages::Register();
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        ControllerAsset::RegisterClass();
        // Registered after its base class ControllerAsset and, like every class here, before
        // TypeRegistry::Finalise.
        RegisterNativeClass<BenchControllerAsset, ControllerAsset>("BenchControllerAsset");
        PlaybackGraphOwner::RegisterClass();
        AnimationController::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        PlaybackGraphOwner::RegisterTransfers();
        AnimationController::RegisterTransfers();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        PlaybackSystem::Create();
        return true;
    }();
    (void)started;
}
