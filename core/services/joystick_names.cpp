/*
 * Keeps a list of joystick names, each with a connected flag, and turns a name into a number that
 * follows the platform's own names. Lookups also refresh the cached platform names once the
 * interval has passed. Entries are never removed or reordered here; a disconnect only clears the
 * flag, so an entry's index stays the same.
 */
#include "core/services/joystick_names.h"

#include <cstring>

#include "core/services/process_service_slots.h"

namespace {

constinit LazyGlobal<JoystickNameRegistry> registryHolder{nullptr, LabelCoreRecords, 16};

JoystickNameRegistry* Registry()
{
    registryHolder.EnsureCreated();
    return registryHolder.object;
}

bool SameName(const CoreString& stored, const char* name)
{
    // Lengths are compared first, so the byte comparison stays inside both texts.
    return stored.size() == std::strlen(name) && std::memcmp(stored.data(), name, stored.size()) == 0;
}

}  // namespace

LazyGlobal<JoystickNameRegistry>& JoystickNameRegistryHolder() { return registryHolder; }

int32_t JoystickNameRegistry::Lookup(const char* name, bool add)
{
    if (name == nullptr)
        return -1;
    int32_t position = -1;
    for (size_t index = 0; index < entries.size(); ++index) {
        if (SameName(entries[index].name, name)) {
            position = static_cast<int32_t>(index);
            break;
        }
    }
    if (position < 0) {
        if (!add)
            return -1;
        // A new name starts as connected; finding an existing one leaves its flag alone.
        entries.push_back(JoystickNameEntry{CoreString(name), 1});
        position = static_cast<int32_t>(entries.size() - 1);
    }

    const JoystickPlatformSlots& platform = GetJoystickPlatformSlots();
    const double now = platform.RealTimeSeconds != nullptr ? platform.RealTimeSeconds() : 0.0;
    // Asking the platform is limited to once per interval; in between, the cached list and its
    // count are used. Without a clock the time is taken as 0.
    if (now - lastRefreshTime > RefreshIntervalSeconds) {
        platformNames.clear();
        if (platform.PlatformJoystickNames != nullptr)
            platform.PlatformJoystickNames(platformNames);
        lastRefreshTime = now;
    }
    // Platform names take the first numbers: with three of them, the entry at index 2 answers 5.
    // The sum comes after the refresh so that it uses the current count.
    return position + static_cast<int32_t>(platformNames.size());
}

int32_t JoystickNameRegistry::FindOrAdd(const char* name)
{
    JoystickNameRegistry* registry = Registry();
    return registry != nullptr ? registry->Lookup(name, true) : -1;
}

int32_t JoystickNameRegistry::Find(const char* name)
{
    JoystickNameRegistry* registry = Registry();
    return registry != nullptr ? registry->Lookup(name, false) : -1;
}

void JoystickNameRegistry::SetConnected(const char* name, bool connected)
{
    JoystickNameRegistry* registry = Registry();
    if (registry == nullptr || name == nullptr)
        return;
    for (JoystickNameEntry& entry : registry->entries) {
        // An unknown name changes nothing, as this call adds no entry.
        if (SameName(entry.name, name))
            entry.connected = connected ? 1 : 0;
    }
}

void JoystickNameRegistry::CollectNames(CoreStringVector& out)
{
    out.clear();
    JoystickNameRegistry* registry = Registry();
    if (registry == nullptr)
        return;
    // A disconnected entry gives an empty text instead of being skipped, so each output index
    // equals the entry's index, before the platform count is added.
    for (const JoystickNameEntry& entry : registry->entries)
        out.emplace_back(entry.connected != 0 ? entry.name : CoreString());
}
