#pragma once
// WebRequestHeaders: the request header names and their values of one transfer, ordered
// byte-wise by name (each name once; names compare exactly, with case). The order is the
// order of the header lines on the wire.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/sorted_map.h"

class WebRequestHeaders {
public:
    using Map = SortedMap<CoreString, CoreString>;

    // Stores value under name, replacing an earlier value.
    void Set(const CoreString& name, const CoreString& value);
    // The value under name, or null.
    const CoreString* Find(const CoreString& name) const;
    void Clear() { map.Entries().clear(); }
    uint32_t Size() const { return map.Size(); }
    bool Empty() const { return map.Size() == 0; }
    const Map::Storage& Entries() const { return map.Entries(); }

private:
    Map map;
};
