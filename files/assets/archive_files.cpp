/*
 * Closes files in the object store and derives mount folder names from content paths, keeping no
 * state of its own.
 */
#include "files/assets/archive_files.h"

#include "core/text/path_utilities.h"
#include "files/archive/archive_mount_point.h"
#include "objects/object_store_slots.h"

void UnloadFiles(std::span<const CoreString> paths)
{
    const auto closeFile = GetObjectStoreSlots().CloseFile;
    if (closeFile == nullptr)
        return;
    for (const CoreString& path : paths)
        closeFile(path, true);
}

// A path with a listed prefix is kept whole, a content path is cut to its bare file name: "CAB-12"
// gives "CAB-12/" and "assets/levels/one.data" gives "one/". Prefixes match case-sensitively.
CoreString DeriveCompanionFileName(std::string_view path)
{
    for (const char* prefix : CompanionPrefixes) {
        if (path.starts_with(prefix)) {
            CoreString name(path);
            name += CompanionSuffix;
            return name;
        }
    }
    if (path.starts_with(CompanionContentPrefix)) {
        CoreString name = PathGetFileNameWithoutExtension(path);
        name += CompanionSuffix;
        return name;
    }
    return CoreString();
}

CoreString DeriveCompanionPath(std::string_view path)
{
    CoreString mountPath(ArchiveMountPrefix);
    mountPath += DeriveCompanionFileName(path);
    return mountPath;
}
