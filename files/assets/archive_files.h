#pragma once
// The files behind an archive: closing a list of them in the object store, and the names of
// the folder under which an archive's files are mounted.
//
// Companion names follow the content's path conventions: the directory node of an archive's
// data file is named after the archive ("CAB-..." for an asset archive, "BuildPlayer-..."
// for a scene archive), or is a content path under "assets/". Its mount folder is that name
// followed by the hierarchy path separator, under ArchiveMountPrefix.

#include <span>
#include <string_view>

#include "core/containers/core_string.h"

// The separator of names in hierarchy paths, which ends a companion name.
constexpr const char* CompanionSuffix = "/";
// Paths named by themselves.
constexpr const char* CompanionPrefixes[2] = {"CAB-", "BuildPlayer-"};
// The file of a scene in a scene archive: this prefix and the scene's file name without
// extension, under the archive's mount folder.
constexpr const char* SceneFileNamePrefix = "BuildPlayer-";
// Paths named by their file name without directory and extension.
constexpr const char* CompanionContentPrefix = "assets/";

// Closes each path's file in the object store, in order, dropping its deleted-object list
// too. Without a store: nothing.
void UnloadFiles(std::span<const CoreString> paths);

// The companion name of a path; empty when no prefix applies.
CoreString DeriveCompanionFileName(std::string_view path);
// ArchiveMountPrefix followed by DeriveCompanionFileName.
CoreString DeriveCompanionPath(std::string_view path);
