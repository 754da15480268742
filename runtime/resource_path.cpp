/*
 * Normalization copies the path, while the folder test compares bytes in place and allocates
 * nothing.
 */
#include "runtime/resource_path.h"

#include <algorithm>

namespace {
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string ResourcePath::Normalize(std::string_view path)
{
    std::string normalized(path);
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
    return normalized;
}

bool ResourcePath::MatchesFolder(std::string_view path, std::string_view folder)
{
    if (folder.size() > path.size())
        return false;
    for (size_t index = 0; index < folder.size(); ++index)
        if (LowerAscii(path[index]) != LowerAscii(folder[index]))
            return false;
    if (folder.empty() || folder.size() == path.size())
        return true;
    // Equal lengths have returned, so the index is in range. Folder "ui/a" holds "ui/a/b" but not
    // "ui/abc", where 'b' follows the prefix.
    return path[folder.size()] == '/' || folder.back() == '/';
}
