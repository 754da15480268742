// Fuzz target of the particle system's readers: the native and the byte-swapped stream reads
// and the read by name against the class's own field tree, then one update of 1/60 s on the
// main thread over the (empty) store. After the read every min/max curve's optimised flag must
// equal a rebuild, and the main settings must lie within their clamps.
//
// Input: one byte of options, then the object's data. Options modulo 3: 0 native stream read,
// 1 byte-swapped stream read, 2 read by name; with bit 0x80 the read by name takes the data as
// stored in the other byte order.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particles_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;

bool QuietPrint(int32_t, const char*, va_list) { return false; }
void IgnoreReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

FieldTree& StartOnce()
{
    static FieldTree* tree = [] {
        Log::SetPrintHook(&QuietPrint);
        Log::SetReportHook(&IgnoreReport);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        RegisterRenderClasses();
        ParticlesModule::RegisterClasses();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        RegisterRenderClassTransfers();
        ParticlesModule::RegisterTransfers();
        static FieldTree current(LabelTempThread);
        NativeObject* system = ProduceObject(&ParticleSystem::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*system, current, 0);
        NativeObject::Destroy(system);
        return &current;
    }();
    return *tree;
}

void CheckCurve(MinMaxCurve& curve)
{
    if (curve.isOptimized != curve.RebuildOptimized())
        __builtin_trap();
}

void CheckMain(MainModule& main)
{
    CheckCurve(main.startDelay);
    if (!(main.duration >= MainModule::MinDuration && main.duration <= MainModule::MaxDuration))
        __builtin_trap();
    if (!(main.simulationSpeed >= 0.0f && main.simulationSpeed <= MainModule::MaxSpeed))
        __builtin_trap();
    if (!(main.startDelay.scalar >= 0.0f) || (main.prewarm != 0 && main.looping == 0))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    FieldTree& tree = StartOnce();
    const uint8_t options = data[0];
    auto* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (system == nullptr)
        __builtin_trap();
    const FuzzReadContext kind = FuzzReadContextOf(options);
    ReadObjectFromFuzzInput(*system, kind, &tree, FuzzByNameDataSwapped(options), data + 1, size - 1);
    CheckMain(system->GetMain());
    system->GetState().playState = ParticleSystemState::Playing;
    system->Update(1.0f / 60.0f, 0, 0);
    NativeObject::Destroy(system);
    return 0;
}
