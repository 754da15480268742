/*
 * Registers both object classes and their transfer routines, and gives an instance made by code
 * its identity in OnLoaded; the two classes work alike.
 */
#include "modules/audio/mixer/mixer_group.h"

#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// Tested as a bit, so other mode bits set alongside do not hide it.
bool IsNewlyMade(LoadMode mode) { return (int32_t(mode) & int32_t(LoadMode::MadeByCode)) != 0; }

}  // namespace

void MixerGroup::RegisterClass() { RegisterNativeClass<MixerGroup, NamedObject>("AudioMixerGroup"); }

void MixerGroup::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<MixerGroup>::routines);
}

MixerGroup::MixerGroup(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

void MixerGroup::OnLoaded(LoadMode mode)
{
    // A loaded group must keep its stored guid, as the mixer's constant data is searched by it.
    if (IsNewlyMade(mode))
        guid = Guid::Generate();
}

void MixerSnapshot::RegisterClass() { RegisterNativeClass<MixerSnapshot, NamedObject>("AudioMixerSnapshot"); }

void MixerSnapshot::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<MixerSnapshot>::routines);
}

MixerSnapshot::MixerSnapshot(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

void MixerSnapshot::OnLoaded(LoadMode mode)
{
    if (IsNewlyMade(mode))
        guid = Guid::Generate();
}
