// Fuzz target of the mixer asset's stored form (class 240) and its constant data.
//
// Input: one byte of options, then the object's data. Options & 0x7F modulo 3: 0 the stream
// read in this machine's byte order, 1 in the other, 2 the read by name against the class's
// own field tree; bit 0x80 takes by-name data as stored in the other byte order.
//
// After the read the constant data is checked. Data the check accepts is walked through every
// index the runtime follows (the sanitizers watch), written, read back and written again (the
// two writes must agree), and built into a runtime on the memory output that advances and
// mixes eight blocks. The target traps when a stream read ends past the data, or a read by
// name leaves a frame open.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/audio_classes_startup.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_module.h"
#include "modules/audio/mixer/mixer_asset.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/audio/scripted_output.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"
#include "serialize/stream_write_transfer.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;

struct Started {
    FieldTree tree{LabelTempThread};
    AudioManager* manager = nullptr;
};

Started& StartOnce()
{
    static Started* started = [] {
        auto* made = new Started();
        made->manager = AudioClassesStartup::StartOnce();
        auto* mixer = static_cast<MixerAsset*>(
            ProduceObject(&MixerAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        FieldTree::BuildForObject(*mixer, made->tree, 0);
        NativeObject::Destroy(mixer);
        return made;
    }();
    return *started;
}

// What the runtime follows: each parent chain, each name, each slot into snapshot values.
float Walk(const MixerConstantData& data)
{
    float sum = 0.0f;
    for (uint32_t index = 0; index < data.GroupCount(); ++index) {
        const MixerGroupConstant& group = data.groups[index];
        for (int32_t parent = group.parentIndex; parent >= 0; parent = data.groups[uint32_t(parent)].parentIndex)
            sum += 1.0f;
        if (data.GroupName(index) == nullptr)
            __builtin_trap();
        for (const MixerSnapshotConstant& snapshot : data.snapshots)
            sum += snapshot.values[group.volumeSlot] + snapshot.values[group.pitchSlot];
        if (data.FindGroupByGuid(data.groupGuids.Get()[index]) > int32_t(index))
            __builtin_trap();
    }
    for (const MixerEffectConstant& effect : data.effects) {
        sum += float(data.groups[effect.groupIndex].mute);
        if (effect.sendTarget != MixerNoIndex)
            sum += float(data.effects[effect.sendTarget].type);
        if (effect.linkedEffect != MixerNoIndex)
            sum += float(data.effects[effect.linkedEffect].bypass);
        for (uint32_t slot : effect.parameterSlots)
            sum += data.snapshots[0].values[slot];
        if (effect.wetLevelSlot != MixerNoIndex)
            sum += data.snapshots[0].values[effect.wetLevelSlot];
    }
    for (const MixerSnapshotConstant& snapshot : data.snapshots)
        for (uint32_t index = 0; index < snapshot.OverrideCount(); ++index)
            sum += snapshot.values[snapshot.overrideSlots.Get()[index]];
    for (uint32_t index = 0; index < data.ExposedCount(); ++index)
        sum += data.snapshots[data.SnapshotCount() - 1].values[data.exposedValueSlots.Get()[index]];
    return sum;
}

void Write(MixerAsset& mixer, DynamicArray<uint8_t>& written)
{
    ByteArrayWriteProvider provider(written);
    StreamWriteTransfer writer(0, 0, -2, 0);
    writer.writer.Init(&provider);
    mixer.TransferWrite(writer);
    if (!writer.writer.Complete())
        __builtin_trap();
}

bool SameBytes(const DynamicArray<uint8_t>& a, const DynamicArray<uint8_t>& b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), a.Size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size == 0 || size > MaximumInputSize)
        return 0;
    Started& started = StartOnce();
    const uint8_t options = data[0];
    auto* mixer =
        static_cast<MixerAsset*>(ProduceObject(&MixerAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ReadObjectFromFuzzInput(*mixer, FuzzReadContextOf(options), &started.tree, FuzzByNameDataSwapped(options),
                            data + 1, size - 1);
    mixer->OnLoaded(LoadMode::AfterRead);
    if (const MixerConstantData* checked = mixer->CheckedConstantData()) {
        volatile float sum = Walk(*checked);
        (void)sum;
        DynamicArray<uint8_t> first(LabelTempThread);
        Write(*mixer, first);
        auto* copy =
            static_cast<MixerAsset*>(ProduceObject(&MixerAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ReadObjectFromFuzzInput(*copy, FuzzReadContext::Native, nullptr, false, first.Data(), first.Size());
        DynamicArray<uint8_t> second(LabelTempThread);
        Write(*copy, second);
        if (!SameBytes(first, second) || copy->CheckedConstantData() == nullptr)
            __builtin_trap();
        NativeObject::Destroy(copy);
        // The runtime on the memory output, advanced and mixed for eight blocks.
        if (!mixer->EnsureRuntime())
            __builtin_trap();
        std::vector<float> block(size_t(1024) * size_t(started.manager->GetSystem()->OutputChannels()));
        for (int32_t step = 0; step < 8; ++step) {
            mixer->Update(0.02f);
            started.manager->GetSystem()->MixFrames(1024, block.data());
        }
    }
    NativeObject::Destroy(mixer);
    return 0;
}
