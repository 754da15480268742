#pragma once
// PreferenceStore: the platform's persisted key-value store beneath Preferences.
//
// Each store name has one file, <configuration folder>/engine/<store name>.prefs, where
// the configuration folder is $XDG_CONFIG_HOME when it is set to an absolute path, else
// ~/.config. The file holds one "key=value" line per pair, both texts escaped ('\\',
// '\n', '\r' and '=' are written as \\, \n, \r and \=), so any UTF-8 text round-trips. A
// write reads the file, changes the one pair and writes the whole store to a new
// temporary file beside it, flushed to disk and then renamed over the old file: a crash
// leaves either the old store or the new one, never a part.
//
// The file-system manager must exist (it creates the folders and reads the file). Writes
// and reads of this process are serialised by one lock; between processes the last
// writer wins.

#include <cstdint>

#include "core/containers/core_string.h"

namespace PreferenceStore {

constexpr const char* FolderName = "engine";
constexpr const char* FileSuffix = ".prefs";

// The store's file; empty when there is no configuration folder or the name is not a
// plain file name (empty, or holding a '/').
CoreString StorePath(const char* storeName);

// Writes value under key; false when the store could not be read or replaced.
bool Write(const char* storeName, const char* key, const char* value);
// Removes key; true when the store no longer holds it (a key that was absent included). The
// store is replaced as a write replaces it.
bool Delete(const char* storeName, const char* key);
// Empties the store, replacing its file as a write does; true when it is empty afterwards (a
// store without a file included).
bool DeleteAll(const char* storeName);
// out = the value under key, or defaultValue when the key or the store is missing.
void Read(CoreString& out, const char* storeName, const char* key, const char* defaultValue);
// Which of the two store names of Preferences applies: the second (1) in batch mode, so
// that automated runs keep their switches apart from the user's; else the first (0).
int32_t SelectStore();

}  // namespace PreferenceStore
