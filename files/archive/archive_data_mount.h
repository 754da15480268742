#pragma once
// The data-archive mount of the file-system manager (FileSystem::MountDataArchive): the
// registry of one data archive stacked in front of the native handler, so that paths no
// mounted handler owns are looked up in the archive first and on disk second.
//
// The manager owns what this builds: it keeps the registry and the stack, makes the stack
// its default handler, and destroys both (DestroyDataArchiveMount) in its destruction.

#include "files/file_system_handler.h"

class HandlerStack;
class MountedArchiveRegistry;

struct DataArchiveMount {
    MountedArchiveRegistry* registry = nullptr;  // label 54
    HandlerStack* stack = nullptr;                // label 54
};

// Stops (false) when the archive path has no handler or does not exist. A mount that
// exists already is logged and kept. Otherwise mounts the archive in a new registry with
// the prefix; on success fills mount with it and a stack of the native handler and then
// the registry; on failure logs the archive path and builds nothing.
bool MountDataArchive(FileSystemHandler& nativeHandler, const char* prefix, const char* archivePath,
                      DataArchiveMount& mount);
void DestroyDataArchiveMount(DataArchiveMount& mount);
