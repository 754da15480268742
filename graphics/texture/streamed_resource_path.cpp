/*
 * Vets a stored resource path segment by segment and turns a path into a full one for the file
 * system. Resolving repeats none of the checks, so the vetting has to come first.
 */
#include "graphics/texture/streamed_resource_path.h"

#include <cstddef>

#include "files/file_system.h"

bool IsConfinedResourcePath(const char* path)
{
    if (path == nullptr || path[0] == 0 || path[0] == '/')
        return false;
    const char* segment = path;
    while (true) {
        const char* end = segment;
        while (*end != 0 && *end != '/') {
            if (*end == '\\')
                return false;
            ++end;
        }
        const size_t length = static_cast<size_t>(end - segment);
        // Only a segment of exactly two dots is refused: "a/../b" fails at its second segment,
        // while "a/..b" has a segment of three characters and passes.
        if (length == 2 && segment[0] == '.' && segment[1] == '.')
            return false;
        if (*end == 0)
            return true;
        segment = end + 1;
    }
}

CoreString ResolveResourcePath(const char* path)
{
    // A relative path joins the data folder; one that a mounted archive takes as full stays.
    if (FileSystem::IsCreated() && FileSystem::Get().IsFullPath(path))
        return PathToAbsolute(path);
    const CoreString folder = FileSystem::GetDataFolder();
    if (folder.empty())
        return PathToAbsolute(path);
    CoreString joined = folder;
    if (joined.back() != '/')
        joined += '/';
    joined += path;
    return joined;
}
