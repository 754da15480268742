#include "runtime/process_services.h"

#include "core/services/process_service_slots.h"
#include "runtime/platform_joysticks.h"
#include "runtime/preference_store.h"
#include "runtime/real_time_clock.h"

void InstallProcessServices()
{
    PreferenceStoreSlots& store = GetPreferenceStoreSlots();
    store.Write = &PreferenceStore::Write;
    store.Read = &PreferenceStore::Read;
    store.SelectStore = &PreferenceStore::SelectStore;

    JoystickPlatformSlots& joysticks = GetJoystickPlatformSlots();
    joysticks.PlatformJoystickNames = &PlatformJoystickNames;
    joysticks.RealTimeSeconds = &RealTimeSeconds;
}
