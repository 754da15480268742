/*
 * Bisection over the sorted pairs serves lookup and insertion alike: a miss in At already has the
 * place where the new pair belongs.
 */
#include "serialize/object_store_file_ref_map.h"

#include <algorithm>

namespace {

template <class Entries>
auto FirstNotBelow(Entries& entries, int32_t key)
{
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const FileRefMap::Entry& entry, int32_t wanted) { return entry.first < wanted; });
}

}  // namespace

int32_t& FileRefMap::At(int32_t key)
{
    auto place = FirstNotBelow(entries, key);
    // With keys 1 and 4, key 3 goes between them; inserting can invalidate references returned
    // earlier.
    if (place == entries.end() || place->first != key)
        place = entries.insert(place, Entry(key, 0));
    return place->second;
}

const int32_t* FileRefMap::Find(int32_t key) const
{
    const auto place = FirstNotBelow(entries, key);
    return place != entries.end() && place->first == key ? &place->second : nullptr;
}
