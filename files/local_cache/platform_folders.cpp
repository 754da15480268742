/*
 * Takes the per-user cache folder from the environment and copies text that is UTF-8 already,
 * replacing what the output string held.
 */
#include "files/local_cache/platform_folders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CoreString GetLocalAppDataFolder()
{
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    // An unset, empty or relative value falls through to HOME: "cache" with HOME "/home/u" gives
    // "/home/u/.cache".
    if (cacheHome != nullptr && cacheHome[0] == '/')
        return CoreString(cacheHome);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        CoreString folder(home);
        folder += "/.cache";
        return folder;
    }
    return CoreString();
}

void WideToUtf8(const char* wide, size_t length, CoreString& out, uint32_t)
{
    // out is emptied before wide is read, so wide must not point into out.
    out.clear();
    if (wide != nullptr && length != 0)
        out.assign(wide, length);
}

void WideCStringToUtf8(const char* wide, CoreString& out)
{
    out.clear();
    if (wide != nullptr)
        out.assign(wide, std::strlen(wide));
}

void WidePathToUtf8(const char* wide, CoreString& out)
{
    WideCStringToUtf8(wide, out);
    std::replace(out.begin(), out.end(), '\\', '/');
}
