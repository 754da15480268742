/*
 * Creates, searches, frees and checks the constant blob of a mixer. Lookups scan linearly and
 * answer the first match or -1; those by name compare hashes, not text. Validate turns the first
 * fault found by FirstFault into one error report. The checks there build on each other: the value
 * count is taken from snapshot 0 only once a snapshot is known to exist, and it then bounds the
 * value slots of groups, effects, overrides and exposed parameters.
 */
#include "modules/audio/mixer/mixer_constant_data.h"

#include <cstring>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "serialize/blob/blob_allocation.h"

MixerConstantData* MixerConstantData::CreateRoot(BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(MixerConstantData), 4);
    // Placement new runs the member initialisers in the allocator's memory. Free later hands the
    // pieces back without running a destructor.
    return piece != nullptr ? new (piece) MixerConstantData() : nullptr;
}

void MixerConstantData::Free(MixerConstantData* data, BlobAllocator& allocator)
{
    if (data == nullptr)
        return;
    // The arrays owned by effect and snapshot records are reachable only through those records, so
    // they go back before the record arrays, and the root goes last. An allocator whose Deallocate
    // really frees depends on this order.
    for (MixerEffectConstant& effect : data->effects)
        allocator.Deallocate(effect.parameterSlots.Data());
    for (MixerSnapshotConstant& snapshot : data->snapshots) {
        allocator.Deallocate(snapshot.values.Data());
        allocator.Deallocate(snapshot.overrideTypes.Data());
        allocator.Deallocate(snapshot.overrideSlots.Get());
    }
    allocator.Deallocate(data->groups.Data());
    allocator.Deallocate(data->effects.Data());
    allocator.Deallocate(data->snapshots.Data());
    allocator.Deallocate(data->groupNameTable.Data());
    allocator.Deallocate(data->secondNameTable.Data());
    allocator.Deallocate(data->pluginNameTable.Data());
    allocator.Deallocate(data->exposedNameHashes.Data());
    allocator.Deallocate(data->exposedValueSlots.Get());
    allocator.Deallocate(data->groupGuids.Get());
    allocator.Deallocate(data->effectGuids.Get());
    allocator.Deallocate(data->snapshotGuids.Get());
    allocator.Deallocate(data);
}

int32_t MixerConstantData::FindGroupByGuid(const Guid& guid) const
{
    const Guid* guids = groupGuids.Get();
    // The table is a bare offset without a count of its own. It shares the group count, so a
    // missing table has to be caught here before the loop indexes it.
    if (guids == nullptr)
        return -1;
    for (uint32_t index = 0; index < GroupCount(); ++index)
        if (guids[index] == guid)
            return int32_t(index);
    return -1;
}

int32_t MixerConstantData::FindSnapshot(const char* name) const
{
    // Only hashes are compared, so two snapshots whose names hash alike cannot be told apart and
    // the lower index wins.
    const uint32_t hash = Crc32OfCString(name);
    for (uint32_t index = 0; index < SnapshotCount(); ++index)
        if (snapshots[index].nameHash == hash)
            return int32_t(index);
    return -1;
}

int32_t MixerConstantData::FindExposedParameter(const char* name) const
{
    const uint32_t hash = Crc32OfCString(name);
    for (uint32_t index = 0; index < ExposedCount(); ++index)
        if (exposedNameHashes[index] == hash)
            return int32_t(index);
    return -1;
}

// The names lie packed one after another, so each call walks from the start of the table. With the
// five bytes 'A', 0, 'B', 'C', 0, index 1 skips past the zero at offset 1 and returns offset 2;
// index 2 finds start equal to size 5 and gives null. An empty name still counts as an entry. The
// result points into the table and lives only as long as the blob.
const char* MixerConstantData::NameAt(const BlobArray<uint8_t>& table, uint32_t index)
{
    const uint8_t* bytes = table.Data();
    const uint32_t size = table.Size();
    uint32_t start = 0;
    for (uint32_t name = 0; start < size; ++name) {
        const void* end = std::memchr(bytes + start, 0, size - start);
        // A last name without its terminator is no name: it would be read past the table.
        if (end == nullptr)
            return nullptr;
        if (name == index)
            return reinterpret_cast<const char*>(bytes + start);
        start = uint32_t(static_cast<const uint8_t*>(end) - bytes) + 1;
    }
    return nullptr;
}

namespace {

bool SlotFits(uint32_t slot, uint32_t valueCount) { return slot < valueCount; }
// MixerNoIndex means that there is no such effect and passes; any other value must lie below
// count.
bool OptionalIndexFits(uint32_t index, uint32_t count) { return index == MixerNoIndex || index < count; }

// The first fault of the blob, or null.
const char* FirstFault(const MixerConstantData& data)
{
    const uint32_t groupCount = data.GroupCount();
    const uint32_t effectCount = data.EffectCount();
    const uint32_t snapshotCount = data.SnapshotCount();
    if (groupCount == 0)
        return "it has no group";
    if (snapshotCount == 0)
        return "it has no snapshot";
    // A mixer without effects may lack the effect Guids. Groups and snapshots are known to be
    // present here, so their tables are required.
    if (data.groupGuids.IsNull() || (effectCount != 0 && data.effectGuids.IsNull()) || data.snapshotGuids.IsNull())
        return "a Guid table is missing";
    const uint32_t valueCount = data.ValueCount();
    for (const MixerSnapshotConstant& snapshot : data.snapshots) {
        // Equal counts let one valueCount bound a slot for every snapshot, which the weighted
        // blend needs when it reads the same slot from several of them.
        if (snapshot.values.Size() != valueCount)
            return "its snapshots hold different value counts";
        // OverrideCount answers 0 when either array is null, so a stored count above 0 with an
        // answer of 0 means that one of the pair is missing. The loop below would otherwise skip
        // the overrides without a word.
        if (snapshot.overrideTypes.count != 0 && snapshot.OverrideCount() == 0)
            return "a snapshot's transition overrides are missing";
        for (uint32_t index = 0; index < snapshot.OverrideCount(); ++index)
            if (!SlotFits(snapshot.overrideSlots.Get()[index], valueCount))
                return "a snapshot's transition override names a value slot out of range";
    }
    // Group 0 alone may have no parent: the loop below refuses a negative parent for the others.
    if (data.groups[0].parentIndex != -1)
        return "its first group is not the top group";
    for (uint32_t index = 0; index < groupCount; ++index) {
        const MixerGroupConstant& group = data.groups[index];
        if (index != 0 && (group.parentIndex < 0 || uint32_t(group.parentIndex) >= groupCount))
            return "a group's parent index is out of range";
        if (!SlotFits(group.volumeSlot, valueCount) || !SlotFits(group.pitchSlot, valueCount))
            return "a group's value slot is out of range";
        // Every chain must reach the top group within groupCount steps.
        uint32_t steps = 0;
        for (int32_t parent = group.parentIndex; parent >= 0; parent = data.groups[uint32_t(parent)].parentIndex)
            if (++steps > groupCount)
                return "the group parents form a cycle";
        if (MixerConstantData::NameAt(data.groupNameTable, index) == nullptr)
            return "the group name table holds fewer names than groups";
    }
    uint32_t slicesTaken = 0;
    for (const MixerEffectConstant& effect : data.effects) {
        if (effect.groupIndex >= groupCount)
            return "an effect's group index is out of range";
        if (!OptionalIndexFits(effect.sendTarget, effectCount) || !OptionalIndexFits(effect.linkedEffect, effectCount))
            return "an effect index is out of range";
        // The wet level is optional, while the parameter slots below have no such exemption: each
        // entry must name a real value slot.
        if (effect.wetLevelSlot != MixerNoIndex && !SlotFits(effect.wetLevelSlot, valueCount))
            return "an effect's wet level slot is out of range";
        for (uint32_t slot : effect.parameterSlots)
            if (!SlotFits(slot, valueCount))
                return "an effect's parameter slot is out of range";
        // Only receives and ducks take a buffer; sends are not counted. Two receives, one duck and
        // one send make slicesTaken 3, so with these four effects the stored buffer count must be
        // 3 or 4 to pass both tests below.
        if (effect.type == int32_t(MixerEffectType::Receive) || effect.type == int32_t(MixerEffectType::DuckVolume))
            ++slicesTaken;
    }
    if (slicesTaken > data.sideChainBufferCount)
        return "its receives and ducks take more side-chain buffers than it has";
    // Each buffer is a block of the mix for one effect: more than there are effects would
    // only size memory from a stored number.
    if (data.sideChainBufferCount > effectCount)
        return "it declares more side-chain buffers than effects";
    // ExposedCount is 0 when the slot array is null, so comparing it with the stored count reveals
    // hashes that have no slots.
    if (data.exposedNameHashes.count != 0 && data.ExposedCount() == 0)
        return "its exposed parameter slots are missing";
    for (uint32_t index = 0; index < data.ExposedCount(); ++index)
        if (!SlotFits(data.exposedValueSlots.Get()[index], valueCount))
            return "an exposed parameter's value slot is out of range";
    return nullptr;
}

}  // namespace

bool MixerConstantData::Validate(const char* mixerName) const
{
    // The fault is a string literal, so it needs no freeing and stays valid while the report is
    // formatted.
    const char* fault = FirstFault(*this);
    if (fault == nullptr)
        return true;
    ReportAt(FormatString("The audio mixer '%s' cannot be used: %s", mixerName != nullptr ? mixerName : "", fault).c_str(),
             ReportMode::Error);
    return false;
}
