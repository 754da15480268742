#include "core/services/preferences.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/services/process_service_slots.h"

namespace {

// The platform's choice; an answer outside 0 and 1 falls back to the first store.
const char* ChosenStoreName()
{
    const PreferenceStoreSlots& store = GetPreferenceStoreSlots();
    const int32_t choice = store.SelectStore != nullptr ? store.SelectStore() : 0;
    return Preferences::StoreNames[choice == 1 ? 1 : 0];
}

// The store answers only with a value or the given default; a key is present exactly when
// two different defaults give the same answer, which is then its value.
bool ReadPresent(const char* key, CoreString& value)
{
    const PreferenceStoreSlots& store = GetPreferenceStoreSlots();
    if (store.Read == nullptr || key == nullptr)
        return false;
    CoreString other;
    const char* storeName = ChosenStoreName();
    store.Read(value, storeName, key, "0");
    store.Read(other, storeName, key, "1");
    return value == other;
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
    if (store.Read != nullptr && key != nullptr)
        store.Read(value, ChosenStoreName(), key, "");
    return value;
}

CoreString Preferences::GetText(const char* key, const char* defaultValue)
{
    CoreString value;
    if (!ReadPresent(key, value))
        value = defaultValue != nullptr ? defaultValue : "";
    return value;
}

bool Preferences::GetBool(const char* key, bool defaultValue)
{
    const CoreString value = GetText(key);
    if (value == TrueWord)
        return true;
    if (value == FalseWord)
        return false;
    return defaultValue;
}

bool Preferences::SetInt(const char* key, int32_t value)
{
    char text[16];
    const std::to_chars_result written = std::to_chars(text, text + sizeof(text) - 1, value);
    *written.ptr = '\0';
    return SetText(key, text);
}

int32_t Preferences::GetInt(const char* key, int32_t defaultValue)
{
    CoreString text;
    if (!ReadPresent(key, text))
        return defaultValue;
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result parsed = std::from_chars(text.data(), end, value);
    return parsed.ec == std::errc() && parsed.ptr == end ? value : defaultValue;
}

bool Preferences::SetFloat(const char* key, float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return SetText(key, text);
}

float Preferences::GetFloat(const char* key, float defaultValue)
{
    CoreString text;
    if (!ReadPresent(key, text) || text.empty())
        return defaultValue;
    // strtof reads the locale-independent forms "%.9g" writes ("nan" and "inf" included); a
    // text with anything after the number, or leading blanks, is not a whole float.
    if (std::isspace(static_cast<unsigned char>(text[0])))
        return defaultValue;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    return end == text.c_str() + text.size() ? value : defaultValue;
}

void Preferences::DeleteKey(const char* key)
{
    const PreferenceStoreSlots& store = GetPreferenceStoreSlots();
    if (store.Delete != nullptr && key != nullptr)
        store.Delete(ChosenStoreName(), key);
}

void Preferences::DeleteAll()
{
    const PreferenceStoreSlots& store = GetPreferenceStoreSlots();
    if (store.DeleteAll != nullptr)
        store.DeleteAll(ChosenStoreName());
}

bool Preferences::HasKey(const char* key)
{
    CoreString value;
    return ReadPresent(key, value);
}
