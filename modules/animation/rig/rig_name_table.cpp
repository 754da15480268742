/*
 * Keeps paths in a list sorted by the CRC-32 of each path: adding hashes the path, lookup is a
 * binary search, and sorting again after a read makes that search valid.
 */
#include "modules/animation/rig/rig_name_table.h"

#include <algorithm>

#include "core/hash/crc32.h"

uint32_t RigNameTable::AddName(const char* path)
{
    const uint32_t key = Crc32OfCString(path);
    // A second path with the same hash leaves the stored one alone, and its caller gets the shared
    // key.
    if (map.Find(key) == nullptr)
        map.Insert(key, InternedString()).second.Assign(path, Label66);
    return key;
}

const char* RigNameTable::Find(uint32_t key) const
{
    const auto& entries = map.Entries();
    const auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                        [](const Map::Entry& entry, uint32_t wanted) { return entry.first < wanted; });
    if (found == entries.end() || found->first != key)
        return nullptr;
    return found->second.Data();
}

void RigNameTable::CopyFrom(const RigNameTable& other)
{
    if (&other == this)
        return;
    map.Entries() = other.map.Entries();
}

void RigNameTable::RestoreOrder()
{
    auto& entries = map.Entries();
    // The sort must be stable: (7,a), (3,b), (7,c) becomes (3,b), (7,a), (7,c), and unique then
    // drops (7,c).
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Map::Entry& left, const Map::Entry& right) { return left.first < right.first; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Map::Entry& left, const Map::Entry& right) { return left.first == right.first; }),
                  entries.end());
}
