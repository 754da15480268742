/*
 * Turns a company and a product name into the name of one folder under the file cache's root.
 * CacheFolderNameOf cleans and joins the names for one variant, and ChooseCacheFolder builds
 * candidates in turn and tests them on disk, so its answer can change once a folder appears or
 * vanishes. The file cache reaches GetCacheFolder through the slot that InstallCacheFolderSlot
 * fills, and nothing is remembered between calls.
 */
#include "runtime/cache_folder_names.h"

#include <cstring>

#include "files/file_system.h"
#include "files/local_cache/file_cache.h"
#include "runtime/project_settings.h"

namespace {

bool Offends(char c)
{
    // Bytes from 0x80 up turn negative here, so each byte of a multi-byte UTF-8 character offends
    // separately: variant 1 makes two underscores of a two-byte letter.
    const auto byte = static_cast<signed char>(c);
    if (byte <= 0)
        return true;
    const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return !alphanumeric && std::strchr(FolderNameExtraCharacters, c) == nullptr;
}

bool IsReserved(char c) { return c == 0 || std::strchr("\"%*./:<>?\\|", c) != nullptr; }

// No separator, no empty, "." or ".." name, and no NUL byte (the file system would see the
// name end there, so "\0x" would name the cache root itself).
bool IsSafeFolderName(const CoreString& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == CoreString::npos &&
           name.find('\\') == CoreString::npos && name.find('\0') == CoreString::npos;
}

bool ExistsUnderRoot(const CoreString& name)
{
    if (!IsSafeFolderName(name))
        return false;
    const CoreString path = FileCache::GetCachePath(name, false);
    return !path.empty() && FileSystem::IsDirectory(path.c_str());
}

CoreString SettingsText(bool company)
{
    const ProjectSettings* settings = GetProjectSettings();
    if (settings == nullptr)
        return CoreString();
    return company ? settings->companyName : settings->productName;
}

}  // namespace

CoreString CleanFolderName(std::string_view name, int32_t variant)
{
    CoreString text(name);
    // The walk goes backwards so that variant 0 has judged a character before overwriting it:
    // "a..b" becomes "a.__", where a forward walk would give "a._b".
    for (size_t index = text.size(); index-- > 0;) {
        const char c = text[index];
        switch (variant) {
        case 0:
            if (Offends(c) && index + 1 < text.size())
                text[index + 1] = '_';
            break;
        case 1:
            if (Offends(c))
                text[index] = '_';
            break;
        default:
            if (IsReserved(c))
                text[index] = '_';
            break;
        }
    }
    return text;
}

CoreString CacheFolderNameOf(std::string_view company, std::string_view product, int32_t variant)
{
    CoreString name = CleanFolderName(company, variant);
    name += CacheFolderNameSeparator;
    name += variant == 2 ? CoreString(product) : CleanFolderName(product, variant);
    return name;
}

CoreString ChooseCacheFolder(std::string_view company, std::string_view product)
{
    for (const int32_t variant : {0, 1}) {
        const CoreString candidate = CacheFolderNameOf(company, product, variant);
        if (ExistsUnderRoot(candidate))
            return candidate;
    }
    // Returned without a test on disk, so this may name a folder that does not exist yet.
    return CacheFolderNameOf(company, product, 3);
}

CoreString GetCacheFolderName(int32_t variant)
{
    return CacheFolderNameOf(SettingsText(true), SettingsText(false), variant);
}

CoreString GetCacheFolder() { return ChooseCacheFolder(SettingsText(true), SettingsText(false)); }

void InstallCacheFolderSlot() { GetFileCacheSlots().DefaultFolderName = &GetCacheFolder; }
