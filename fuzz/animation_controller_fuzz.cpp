// Fuzz target of the reader of the animation controller component (class 95): the stored
// object read natively, byte-swapped, or by name against the class's own field tree, then
// used as the playback system uses it (its stages and time mode) and written again.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. options % 3 (of the low seven bits) picks the context (native,
// swapped, by name); bit 0x80 takes by-name data as stored in the other byte order.
//
// No input may read outside the bytes or leave a mode outside 0–2: the target traps when a
// stream read ends past the data, a by-name read leaves a frame open, or a mode survives the
// read unchecked.

#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/playback/playback_graph_owner.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"
#include "serialize/stream_write_transfer.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;
constexpr int32_t DefinedModeCount = 3;

void StartOnce()
{
    static const bool started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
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
        return true;
    }();
    (void)started;
}

// The class's stored tree, built once from a fresh object.
FieldTree& Tree()
{
    static FieldTree* tree = nullptr;
    if (tree == nullptr) {
        tree = new FieldTree(LabelTempThread);
        NativeObject* object = ProduceResetObject(AnimationController::typeRecord);
        FieldTree::BuildForObject(*object, *tree, 0);
        NativeObject::Destroy(object);
    }
    return *tree;
}

bool Defined(int32_t mode) { return mode >= 0 && mode < DefinedModeCount; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    const uint8_t options = data[0];
    const FuzzReadContext context = FuzzReadContextOf(options);
    auto& controller = static_cast<AnimationController&>(*ProduceResetObject(AnimationController::typeRecord));
    ReadObjectFromFuzzInput(controller, context, context == FuzzReadContext::ByName ? &Tree() : nullptr,
                            FuzzByNameDataSwapped(options), data + 1, size - 1);

    if (!Defined(int32_t(controller.GetUpdateMode())) || !Defined(int32_t(controller.GetCullingMode())))
        __builtin_trap();
    controller.GetEvaluateStage();
    controller.GetWriteStage();
    controller.GetTimeMode();

    DynamicArray<uint8_t> written(LabelTempThread);
    ByteArrayWriteProvider provider(written);
    StreamWriteTransfer writer(0, 0, -2, 0);
    writer.writer.Init(&provider);
    controller.TransferWrite(writer);
    writer.writer.Complete();
    NativeObject::Destroy(&controller);
    return 0;
}
