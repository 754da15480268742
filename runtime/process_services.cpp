/*
 * Connects the core's preference-store and joystick-platform slot records to the runtime's
 * functions, so the core can reach them through function pointers. Each record has an owner entry
 * holding its uninstaller and a check that lists its empty slots. Installing asks the registry
 * first and then fills the record; uninstalling resets the record and then tells the registry.
 */
#include "runtime/process_services.h"

#include "core/services/process_service_slots.h"
#include "core/services/slot_install_registry.h"
#include "runtime/platform_joysticks.h"
#include "runtime/preference_store.h"
#include "runtime/real_time_clock.h"

namespace {

// Declared early because each owner record takes its uninstaller's address, while the uninstaller
// names that owner record.
void UninstallPreferenceStoreSlots();
void UninstallJoystickPlatformSlots();

void FindEmptyPreferenceStoreSlots(EmptySlotList& list)
{
    // A slot added to the record needs a line here and one in InstallProcessServices.
    const PreferenceStoreSlots& store = GetPreferenceStoreSlots();
    list.Expect(store.Write, "Write");
    list.Expect(store.Read, "Read");
    list.Expect(store.SelectStore, "SelectStore");
    list.Expect(store.Delete, "Delete");
    list.Expect(store.DeleteAll, "DeleteAll");
}

void FindEmptyJoystickPlatformSlots(EmptySlotList& list)
{
    const JoystickPlatformSlots& joysticks = GetJoystickPlatformSlots();
    list.Expect(joysticks.PlatformJoystickNames, "PlatformJoystickNames");
    list.Expect(joysticks.RealTimeSeconds, "RealTimeSeconds");
}

const SlotRecordOwner preferenceStoreSlotsOwner{"PreferenceStoreSlots", "runtime", &UninstallPreferenceStoreSlots,
                                                &FindEmptyPreferenceStoreSlots};
const SlotRecordOwner joystickPlatformSlotsOwner{"JoystickPlatformSlots", "runtime", &UninstallJoystickPlatformSlots,
                                                 &FindEmptyJoystickPlatformSlots};

void UninstallPreferenceStoreSlots()
{
    GetPreferenceStoreSlots() = PreferenceStoreSlots{};
    RecordSlotUninstall(preferenceStoreSlotsOwner);
}

void UninstallJoystickPlatformSlots()
{
    GetJoystickPlatformSlots() = JoystickPlatformSlots{};
    RecordSlotUninstall(joystickPlatformSlotsOwner);
}

}  // namespace

void InstallProcessServices()
{
    // The two records are decided separately: when the registry refuses one, its slots stay
    // untouched and the other can still be installed.
    if (RecordSlotInstall(preferenceStoreSlotsOwner)) {
        PreferenceStoreSlots& store = GetPreferenceStoreSlots();
        store.Write = &PreferenceStore::Write;
        store.Read = &PreferenceStore::Read;
        store.SelectStore = &PreferenceStore::SelectStore;
        store.Delete = &PreferenceStore::Delete;
        store.DeleteAll = &PreferenceStore::DeleteAll;
    }
    if (RecordSlotInstall(joystickPlatformSlotsOwner)) {
        JoystickPlatformSlots& joysticks = GetJoystickPlatformSlots();
        joysticks.PlatformJoystickNames = &PlatformJoystickNames;
        joysticks.RealTimeSeconds = &RealTimeSeconds;
    }
}

void UninstallProcessServices()
{
    // Runs in the reverse of the install order.
    UninstallJoystickPlatformSlots();
    UninstallPreferenceStoreSlots();
}
