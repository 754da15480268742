#pragma once
// The rule for opening files that object files name. External-reference paths are data: they
// come from object files, also from files inside downloaded archives. A file whose path
// entered the store only through another file's external reference is therefore opened only
// when its real path lies inside the data folder or under the archive mount prefix (the
// mounted archives, where an archive's files and those of the archives it depends on live).
// A path with a ".." segment is refused whatever it resolves to. Paths the engine gives
// itself, and paths the engine has remapped, are not restricted (the file table decides
// which apply).

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"

struct ReferencedPathRoots {
    // The data folder in its absolute form; empty: no file lies inside it.
    CoreString dataFolder;
    // The path prefix of the mounted archives, compared byte for byte as the archive mount
    // point matches its paths; empty: no file lies under it.
    CoreString archivePrefix;
};

enum class ReferencedPathVerdict : int32_t {
    Allowed = 0,
    ParentSegment = 1,  // the store path or the real path has a ".." segment
    OutsideRoots = 2,   // the real path lies neither inside the data folder nor under the prefix
};

// The verdict for a referenced path: storePath as the referring file names it, realPath what
// remapping and the file system made of it.
ReferencedPathVerdict CheckReferencedPath(std::string_view storePath, std::string_view realPath,
                                          const ReferencedPathRoots& roots);
