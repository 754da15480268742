#include "serialize/object_store_referenced_paths.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasParentSegment(std::string_view path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// Whether the path names something inside the folder (not the folder itself), either
// separator style on either side.
bool LiesInsideFolder(std::string_view path, std::string_view folder)
{
    while (!folder.empty() && IsSeparator(folder.back()))
        folder.remove_suffix(1);
    if (folder.empty() || path.size() <= folder.size() + 1 || !IsSeparator(path[folder.size()]))
        return false;
    for (size_t index = 0; index < folder.size(); ++index) {
        const bool bothSeparators = IsSeparator(path[index]) && IsSeparator(folder[index]);
        if (!bothSeparators && path[index] != folder[index])
            return false;
    }
    return true;
}

}  // namespace

ReferencedPathVerdict CheckReferencedPath(std::string_view storePath, std::string_view realPath,
                                          const ReferencedPathRoots& roots)
{
    if (HasParentSegment(storePath) || HasParentSegment(realPath))
        return ReferencedPathVerdict::ParentSegment;
    const std::string_view prefix(roots.archivePrefix);
    const bool underArchives = !prefix.empty() && realPath.size() > prefix.size() && realPath.substr(0, prefix.size()) == prefix;
    if (underArchives || LiesInsideFolder(realPath, roots.dataFolder))
        return ReferencedPathVerdict::Allowed;
    return ReferencedPathVerdict::OutsideRoots;
}
