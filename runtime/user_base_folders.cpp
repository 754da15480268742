/*
 * Resolves the two folders through one helper that reads the environment anew on each call, so a
 * changed variable shows in the next result; nothing checks that the folder exists.
 */
#include "runtime/user_base_folders.h"

#include <cstdlib>

#include "core/text/path_utilities.h"

namespace {

CoreString XdgFolder(const char* variable, const char* underHome)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return CoreString(value);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return PathJoin(home, underHome);
    return CoreString();
}

}  // namespace

CoreString UserDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

CoreString UserConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
