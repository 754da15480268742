/*
 * Finds or makes a company/product folder, named from the project settings, under one of the
 * user's base folders. The differently cleaned names are tried in order for a folder that exists;
 * when there is none, the candidate left in the out parameter is created. A failure at any step
 * reaches the caller as an empty string.
 */
#include "runtime/per_user_folders.h"

#include "core/text/path_utilities.h"
#include "files/file_system.h"
#include "runtime/cache_folder_names.h"
#include "runtime/project_settings.h"
#include "runtime/user_base_folders.h"

namespace {

CoreString SettingsText(bool company)
{
    const ProjectSettings* settings = GetProjectSettings();
    if (settings == nullptr)
        return CoreString();
    return company ? settings->companyName : settings->productName;
}

CoreString FolderUnder(CoreString base)
{
    if (base.empty())
        return CoreString();
    return FindOrCreatePerUserFolder(base, SettingsText(true), SettingsText(false));
}

}  // namespace

CoreString PerUserFolderNameOf(std::string_view company, std::string_view product, int32_t variant)
{
    CoreString name = CleanFolderName(company, variant);
    name += '/';
    // Variant 2 keeps the product as it is: "../x" gives a name ending in "/../x", which
    // IsSafePerUserFolderName refuses before the disk is touched.
    name += variant == 2 ? CoreString(product) : CleanFolderName(product, variant);
    return name;
}

CoreString GetPerUserFolderName(int32_t variant)
{
    return PerUserFolderNameOf(SettingsText(true), SettingsText(false), variant);
}

bool IsSafePerUserFolderName(std::string_view name)
{
    // A '\' is refused outright: some shells read it as a separator. A NUL byte ends the
    // path the file system sees, which then names a folder above the one meant (the base
    // itself for a name that starts with one).
    return name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           PathHasOnlyPlainSegments(name);
}

bool FindExistingPerUserFolder(std::string_view base, std::string_view company, std::string_view product,
                               CoreString& out)
{
    out.clear();
    for (int32_t variant = 0; variant < FolderNameVariantCount; ++variant) {
        const CoreString name = PerUserFolderNameOf(company, product, variant);
        // An unsafe name is skipped, not fatal, because a later variant may clean the same product
        // into a usable one.
        if (!IsSafePerUserFolderName(name))
            continue;
        out = PathJoin(base, name);
        if (FileSystem::IsDirectory(out.c_str()))
            return true;
    }
    // The last safe candidate is variant 3's only when variant 3 was safe.
    if (!IsSafePerUserFolderName(PerUserFolderNameOf(company, product, FolderNameVariantCount - 1)))
        out.clear();
    return false;
}

CoreString FindOrCreatePerUserFolder(std::string_view base, std::string_view company, std::string_view product)
{
    if (base.empty())
        return CoreString();
    CoreString folder;
    // A folder found under an older variant is kept in use, so data stored there stays reachable.
    if (FindExistingPerUserFolder(base, company, product, folder))
        return folder;
    // After a failed search folder holds the variant 3 path or nothing; the empty test keeps a
    // refused name from being created.
    if (folder.empty() || !FileSystem::CreateDirectoryRecursive(folder.c_str()))
        return CoreString();
    return folder;
}

CoreString GetPersistentDataFolder() { return FolderUnder(UserDataHome()); }

CoreString GetSecondPerUserFolder() { return FolderUnder(UserConfigHome()); }

CoreString GetDataFolderPath() { return FileSystem::GetDataFolder(); }

CoreString GetDataSubfolderPath() { return PathJoin(FileSystem::GetDataFolder(), DataSubfolderName); }

CoreString ConcatStrings(std::string_view a, std::string_view b)
{
    CoreString joined(a);
    // Appending by length means b needs no terminator.
    joined.append(b.data(), b.size());
    return joined;
}
