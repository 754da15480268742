/*
 * Handles the life of a mixer's stored data. A read drops the runtime and the old constant data,
 * reserves memory and makes a fresh root for the transfer to fill. CheckedConstantData validates
 * that root on first use and remembers the verdict. The blob allocator holds the memory behind
 * constantData and the runtime reads it in place, so the runtime has to be released before the
 * data is freed.
 */
#include "modules/audio/mixer/mixer_asset.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/audio/mixer/mixer_runtime.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void MixerAsset::RegisterClass() { RegisterNativeClass<MixerAsset, NamedObject>("AudioMixer"); }

void MixerAsset::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<MixerAsset>::routines);
}

MixerAsset::MixerAsset(MemoryLabel label, CreateMode mode) : NamedObject(label, mode), blobAllocator(label)
{
    managerNode.owner = this;
}

MixerAsset::~MixerAsset()
{
    ReleaseRuntime();
    managerNode.Unlink();
    FreeConstantData();
}

void MixerAsset::Reset()
{
    NamedObject::Reset();
    suspendThreshold = DefaultSuspendThreshold;
    suspendEnabled = 1;
}

void MixerAsset::OnLoaded(LoadMode mode)
{
    NamedObject::OnLoaded(mode);
    // A start reference that resolves to nothing falls back to the first listed snapshot.
    if (startSnapshot.Dereference() == nullptr && !snapshots.Empty())
        startSnapshot = snapshots[0];
    Register();
}

void MixerAsset::FreeConstantData()
{
    MixerConstantData::Free(constantData, blobAllocator);
    constantData = nullptr;
    blobAllocator.Release();
    // The next data must be validated anew; a verdict left over from the old data would be applied
    // to it.
    checkState = CheckState::Unchecked;
}

void MixerAsset::PrepareRead(uint32_t bytesRemaining)
{
    // The runtime reads the constant data in place: it goes first.
    ReleaseRuntime();
    FreeConstantData();
    // A stored record takes at most 1.75 times its stream bytes in memory (a snapshot: 16
    // stream bytes, 28 in memory), and each array adds at most 15 bytes of alignment gap for
    // its 4-byte count.
    constexpr uint64_t Slack = 256;
    const uint64_t bound = uint64_t(bytesRemaining) * 2 + sizeof(MixerConstantData) + Slack;
    // A bound above 1 GiB reserves nothing up front. For 1000 remaining bytes it is 2000 plus the
    // root's size and 256.
    if (bound <= (uint64_t(1) << 30))
        blobAllocator.Reserve(size_t(bound));
    constantData = MixerConstantData::CreateRoot(blobAllocator);
}

MixerConstantData* MixerAsset::ConstantDataForWrite()
{
    if (constantData == nullptr)
        constantData = ProvideConstantData();
    if (constantData == nullptr) {
        ReportAt(FormatString("The audio mixer '%s' has no constant data to write; an empty one is written", GetName())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        // The empty root is kept, so a second write finds it and reports no error.
        constantData = MixerConstantData::CreateRoot(blobAllocator);
    }
    return constantData;
}

const MixerConstantData* MixerAsset::CheckedConstantData()
{
    if (constantData == nullptr)
        constantData = ProvideConstantData();
    if (constantData == nullptr)
        return nullptr;
    if (checkState == CheckState::Unchecked)
        checkState = constantData->Validate(GetName()) ? CheckState::Usable : CheckState::Unusable;
    return checkState == CheckState::Usable ? constantData : nullptr;
}
