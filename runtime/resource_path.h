#pragma once
// The two rules of resource paths shared by the resource loading calls and the file cache:
// a path's backslashes are slashes, and a folder holds the paths below it whatever the letter
// case of A to Z.

#include <string>
#include <string_view>

namespace ResourcePath {
// The path with every backslash replaced by a slash; nothing else changes.
std::string Normalize(std::string_view path);
// Whether the entry path lies in the folder: the folder is a prefix of the path (A to Z
// compared without case) that ends at a '/' of the path, at the path's end, or with a '/' of
// its own. The empty folder holds every path.
bool MatchesFolder(std::string_view path, std::string_view folder);
}  // namespace ResourcePath
