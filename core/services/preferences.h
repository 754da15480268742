#pragma once
// Preferences: a few values that survive from one run of the program to the next, kept
// outside the data folder as UTF-8 text under UTF-8 keys in the platform's preference
// store (GetPreferenceStoreSlots, core/services/process_service_slots.h). Every access asks the
// platform which of the two store names applies. Booleans are stored as one of two
// words. Safe from any thread as far as the platform store is.

#include <cstdint>

#include "core/containers/core_string.h"

namespace Preferences {

// The two store names the platform chooses between.
constexpr const char* StoreNames[2] = {"user-preferences", "batch-preferences"};
constexpr const char* TrueWord = "yes";
constexpr const char* FalseWord = "no";

// Writes value under key; the store's answer (false without a store or with a null text).
bool SetText(const char* key, const char* value);
bool SetBool(const char* key, bool flag);
// The stored text; the empty text when the key is absent.
CoreString GetText(const char* key);
// The stored text; defaultValue (null reads as the empty text) when the key is absent.
CoreString GetText(const char* key, const char* defaultValue);
// Exactly TrueWord gives true, exactly FalseWord false, anything else defaultValue.
bool GetBool(const char* key, bool defaultValue);

// Writes value as decimal text under key.
bool SetInt(const char* key, int32_t value);
// The stored integer; defaultValue when the key is absent or its text is not a whole
// decimal number within 32 bits (a text the platform or another version left there).
int32_t GetInt(const char* key, int32_t defaultValue);
// Writes value as "%.9g" text under key, which reads back bit for bit.
bool SetFloat(const char* key, float value);
// The stored float; defaultValue when the key is absent or its text is not a whole float.
float GetFloat(const char* key, float defaultValue);
// Removes key (nothing when it is absent).
void DeleteKey(const char* key);
// Removes every key of the store that applies now.
void DeleteAll();
// Whether the store holds key (with any value, the empty text included).
bool HasKey(const char* key);

}  // namespace Preferences
