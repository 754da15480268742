/*
 * Reads and writes text preferences through the installed platform slots, asking for the store
 * name afresh on each call that reaches the platform. Booleans travel as two fixed words through
 * the text calls, so a flag and a text under the same key are one entry.
 */
#include "core/preferences.h"

#include "core/process_service_slots.h"

namespace {

// The platform's choice; an answer outside 0 and 1 falls back to the first store.
const char* ChosenStoreName()
{
    const PreferenceStoreSlots& store = GetPreferenceStoreSlots();
    const int32_t choice = store.SelectStore != nullptr ? store.SelectStore() : 0;
    return Preferences::StoreNames[choice == 1 ? 1 : 0];
}

}  // namespace

bool Preferences::SetText(const char* key, const char* value)
{
    const PreferenceStoreSlots& store = GetPreferenceStoreSlots();
    if (store.Write == nullptr || key == nullptr || value == nullptr)
        return false;
    return store.Write(ChosenStoreName(), key, value);
}

bool Preferences::SetBool(const char* key, bool flag) { return SetText(key, flag ? TrueWord : FalseWord); }

CoreString Preferences::GetText(const char* key)
{
    CoreString value;
    const PreferenceStoreSlots& store = GetPreferenceStoreSlots();
    // Without a reader or a key the text stays empty, the same fallback the reader is handed.
    if (store.Read != nullptr && key != nullptr)
        store.Read(value, ChosenStoreName(), key, "");
    return value;
}

bool Preferences::GetBool(const char* key, bool defaultValue)
{
    const CoreString value = GetText(key);
    if (value == TrueWord)
        return true;
    if (value == FalseWord)
        return false;
    // Text that matches neither word exactly yields the caller's default.
    return defaultValue;
}
