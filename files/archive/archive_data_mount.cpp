/*
 * Builds a registry for one data archive and stacks it with the native handler, then hands both to
 * the caller's mount, whose registry pointer also tells whether an archive is mounted.
 */
#include "files/archive/archive_data_mount.h"

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "files/archive/archive_registry.h"
#include "files/handlers/handler_stack.h"

bool MountDataArchive(FileSystemHandler& nativeHandler, const char* prefix, const char* archivePath,
                      DataArchiveMount& mount)
{
    FileEntry archive(archivePath);
    if (archive.handler == nullptr || !archive.Exists())
        return false;
    if (mount.registry != nullptr) {
        LogInfo("The data archive is mounted already; %s is not mounted", archivePath);
        return false;
    }
    MountedArchiveRegistry* registry = NewLabelled<MountedArchiveRegistry>(LabelFileSystem, prefix);
    if (!registry->MountArchive(archivePath, "")) {
        LogInfo("The data archive %s could not be mounted", archivePath);
        DeleteLabelled(registry, LabelFileSystem);
        return false;
    }
    HandlerStack* stack = NewLabelled<HandlerStack>(LabelFileSystem);
    stack->Add(&nativeHandler);
    stack->Add(registry);
    // The mount is filled last, so that a failed attempt leaves it as it was.
    mount.registry = registry;
    mount.stack = stack;
    return true;
}

void DestroyDataArchiveMount(DataArchiveMount& mount)
{
    // The stack goes first because it refers to the registry.
    DeleteLabelled(mount.stack, LabelFileSystem);
    DeleteLabelled(mount.registry, LabelFileSystem);
    // The null registry lets a later MountDataArchive pass its test for an existing mount.
    mount = DataArchiveMount{};
}
