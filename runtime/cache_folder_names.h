#pragma once
// The name of the local file cache's default folder, formed from the project settings'
// company and product names. The characters allowed in those names changed over time, so
// folders made by earlier builds carry differently cleaned names; the lookup tries the
// cleaning variants in turn and falls back to the last one.
//
// Variants (each works on a copy, walking from the last character to the first; a character
// offends when it is not a positive byte, or neither an ASCII letter or digit nor one of
// FolderNameExtraCharacters):
//   0  an offending character that is not the last turns the character after it into '_'
//      (the offending one stays)
//   1  each offending character becomes '_'
//   2  each of NUL " % * . / : < > ? \ | becomes '_', in the company name only
//   3  as variant 2, in both names
// Variants 0 and 1 clean both names.
//
// Variant 0 can keep a '/', '\' or '.', so GetCacheFolder never takes a variant whose name
// holds a separator or an empty, "." or ".." segment; variant 3 cleans both names and stays
// the fallback.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"

// The cleaned company and product names are joined by this text (not a path join).
constexpr const char* CacheFolderNameSeparator = "_";
constexpr const char* FolderNameExtraCharacters = " -_";
constexpr int32_t FolderNameVariantCount = 4;

CoreString CleanFolderName(std::string_view name, int32_t variant);
CoreString CacheFolderNameOf(std::string_view company, std::string_view product, int32_t variant);
// Variant 0 when that folder exists under the cache root, else variant 1 when that does,
// else variant 3; unsafe names are never candidates.
CoreString ChooseCacheFolder(std::string_view company, std::string_view product);

// The same over the loaded project settings (empty names without them).
CoreString GetCacheFolderName(int32_t variant);
CoreString GetCacheFolder();

// Fills the file cache's default-folder slot with GetCacheFolder; start-up calls it before
// the cache is first used.
void InstallCacheFolderSlot();
