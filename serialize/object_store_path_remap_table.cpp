/*
 * Keeps path replacements in a list sorted without regard to ASCII case, so that a binary search
 * finds both an entry and the place for a new one. SetPathRemap preserves the order by inserting
 * where the search ended. RemapPath gives a listed path's replacement, or the absolute form of an
 * unlisted path.
 */
#include "serialize/object_store_path_remap_table.h"

#include <algorithm>

#include "core/text/string_utilities.h"
#include "files/file_system.h"

namespace {

// The first entry whose path is not ordered before the given one, ignoring ASCII case.
template <class Entries>
auto FirstNotBelow(Entries& entries, const CoreString& path)
{
    return std::lower_bound(entries.begin(), entries.end(), path, [](const auto& entry, const CoreString& wanted) {
        return StringCompareNoCase(entry.first.c_str(), wanted.c_str()) < 0;
    });
}

}  // namespace

const PathRemapTable::Entry* PathRemapTable::Find(std::string_view path) const
{
    const CoreString wanted(path);
    const auto place = FirstNotBelow(entries, wanted);
    // The search stops at a neighbour when the path is absent: with "a" and "c" stored, "b" lands
    // on "c", so equality is tested too.
    if (place == entries.end() || StringCompareNoCase(place->first.c_str(), wanted.c_str()) != 0)
        return nullptr;
    return &*place;
}

void PathRemapTable::SetPathRemap(std::string_view path, std::string_view replacement)
{
    const CoreString key(path);
    const auto place = FirstNotBelow(entries, key);
    const bool present = place != entries.end() && StringCompareNoCase(place->first.c_str(), key.c_str()) == 0;
    if (replacement.empty()) {
        if (present)
            entries.erase(place);
        return;
    }
    if (!present)
        entries.insert(place, Entry(key, CoreString(replacement)));
}

CoreString PathRemapTable::RemapPath(std::string_view path) const
{
    if (const Entry* entry = Find(path))
        return entry->second;
    return PathToAbsolute(CoreString(path).c_str());
}
