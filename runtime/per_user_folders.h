#pragma once
// Per-user folders of this build, named from the project settings' companyName and
// productName: the persistent data folder under the user's data home and a second folder under
// the configuration home (runtime/user_base_folders.h). Folders made by earlier builds may
// carry differently cleaned names (the cleaning variants of runtime/cache_folder_names.h), so
// the lookup tries variants 0 to 3 and takes the first folder that exists; a folder is only
// ever created with variant 3.
//
// Variants 0 to 2 keep some separators, so a product name like "../x" could name a folder
// outside the base: a candidate whose name has an empty, "." or ".." segment, or that does
// not stay inside the base, is skipped (and never created).

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"

// The fixed folder under the data folder that scripts read as a path.
constexpr const char* DataSubfolderName = "streamed_assets";
static_assert(std::string_view(DataSubfolderName).size() == 15);

// company '/' product, cleaned by the variant (variant 2 cleans the company only).
CoreString PerUserFolderNameOf(std::string_view company, std::string_view product, int32_t variant);
// The same over the loaded project settings.
CoreString GetPerUserFolderName(int32_t variant);
// True when base joined with the name is a folder inside base: no empty, "." or ".." segment,
// no '\' and no NUL byte.
bool IsSafePerUserFolderName(std::string_view name);
// For variants 0 to 3, out = base / name of the variant; true at the first existing folder.
// Otherwise false, with out the variant-3 candidate (empty when that one is unsafe).
bool FindExistingPerUserFolder(std::string_view base, std::string_view company, std::string_view product,
                               CoreString& out);
// The folder found under base, or the variant-3 folder created with its parents; empty when
// base is empty or the creation fails.
CoreString FindOrCreatePerUserFolder(std::string_view base, std::string_view company, std::string_view product);

CoreString GetPersistentDataFolder();
CoreString GetSecondPerUserFolder();
CoreString GetDataFolderPath();
CoreString GetDataSubfolderPath();
CoreString ConcatStrings(std::string_view a, std::string_view b);
