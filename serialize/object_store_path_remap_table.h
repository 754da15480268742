#pragma once
// PathRemapTable: the store's path replacements, applied to a file's path before it is
// opened (start-up points the built-in resource files at their real places).
//
// A vector of (path, replacement) pairs kept sorted by path under ASCII case-insensitive
// comparison and unique under it. The first replacement set for a path stays until it is
// removed. Remaps are set during start-up, before loader threads exist, and read under the
// store's load lock afterwards.

#include <string_view>
#include <utility>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"

class PathRemapTable {
public:
    // A non-empty replacement is inserted unless the path (in any ASCII case) has one
    // already, which then stays unchanged; an empty replacement removes the path's remap.
    void SetPathRemap(std::string_view path, std::string_view replacement);
    // The replacement as stored when the path has one, else the path made absolute through
    // the file system.
    CoreString RemapPath(std::string_view path) const;
    bool HasRemap(std::string_view path) const { return Find(path) != nullptr; }

    size_t Size() const { return entries.size(); }

private:
    using Entry = std::pair<CoreString, CoreString>;

    // The entry of the path, or null.
    const Entry* Find(std::string_view path) const;

    std::vector<Entry, StlAllocator<Entry, Label37>> entries;
};
