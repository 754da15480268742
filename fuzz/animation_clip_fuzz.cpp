// Fuzz target of the animation clip's reader (class 74): the whole stored clip with its curve
// families, packed rotations, runtime blob, binding tables and events, read natively, byte-
// swapped, or by name against the clip's own field tree, then used as a player uses it.
//
// Input: one byte of options, then the clip's data, read over exactly its range from a buffer
// of exactly its size. (options & 3) % 3 picks the context (native, swapped, by name); by name,
// (options >> 2) & 3 makes the stored tree's version 6, 5, 4 or 4 (the older forms: the
// legacy flag from `animationType`, the controller's renamed attributes), and bit 0x80 takes
// the data as stored in the other byte order; bit 0x40 reads under the option that leaves out
// optional data (no packed rotations). After the read the clip answers GetRange,
// GetStatistics and HasHumanoidCurves, fires its events over (0, 10] into a counting receiver
// and is written.
//
// No input may read outside the bytes, reserve or allocate beyond what its size justifies, or
// loop without end: the target traps when a stream read ends past the data, a by-name read
// leaves a frame open, or the clip's arena holds more than a bound set by the input's size.

#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/clips/animation_clip.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"
#include "serialize/stream_write_transfer.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

uint32_t firedEvents = 0;

bool CountEvent(AnimationEvent&, Component*, AnimationState*, const void*, const void*)
{
    ++firedEvents;
    return true;
}

void StartOnce()
{
    static const bool started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        AnimationClip::RegisterTransfers();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        AnimationClip::SetEventDispatch(&CountEvent);
        return true;
    }();
    (void)started;
}

// The clip's stored tree at a version, built once from a fresh clip.
FieldTree& TreeAt(uint32_t versionChoice, uint32_t flags)
{
    static FieldTree* trees[2][4] = {};
    FieldTree*& tree = trees[flags != 0 ? 1 : 0][versionChoice];
    if (tree == nullptr) {
        tree = new FieldTree(LabelTempThread);
        auto* clip = static_cast<AnimationClip*>(
            ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        FieldTree::BuildForObject(*clip, *tree, flags);
        NativeObject::Destroy(clip);
        const int32_t versions[4] = {6, 5, 4, 4};
        tree->Root().Node().version = versions[versionChoice];
    }
    return *tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    const uint8_t options = data[0];
    const uint32_t flags = (options & 0x40) != 0 ? ClipConstants::LeaveOutOptionalData : 0u;
    const uint32_t context = (options & 3u) % 3u;
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (clip == nullptr)
        __builtin_trap();
    FieldTree* tree = context == 2 ? &TreeAt((options >> 2) & 3u, flags) : nullptr;
    const FuzzReadContext readContext =
        context == 0 ? FuzzReadContext::Native : context == 1 ? FuzzReadContext::Swapped : FuzzReadContext::ByName;
    ReadObjectFromFuzzInput(*clip, readContext, tree, (options & 0x80) != 0, data + 1, size - 1, flags);

    // The arena holds the clamped reserve and the records the read made of the data.
    if (clip->blobAllocator.CapacityBytes() > uint64_t(size) * 64 + 64 * 1024)
        __builtin_trap();

    clip->GetRange();
    ClipStatistics statistics;
    clip->GetStatistics(statistics);
    clip->HasHumanoidCurves();
    clip->FireEvents(0.0f, 10.0f, nullptr, nullptr, nullptr, false);
    clip->FireEvents(10.0f, 0.0f, nullptr, nullptr, nullptr, true);

    DynamicArray<uint8_t> written(LabelTempThread);
    ByteArrayWriteProvider provider(written);
    StreamWriteTransfer writer(flags, 0, -2, 0);
    writer.writer.Init(&provider);
    clip->TransferWrite(writer);
    writer.writer.Complete();
    NativeObject::Destroy(clip);
    return 0;
}
