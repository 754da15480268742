#pragma once
// ShaderTagMap: the tags of a sub-shader, a pass or a pass state: tag-name index to tag-value
// index, both ShaderNameToIndex indices. Stored as the StringPairMap of their texts, so stored
// data never depends on the order in which a process met the words. Reading registers words the
// table does not hold yet and keeps entries already in the map unless a stored one replaces them;
// of stored names that differ only in letter case (one index), the later in byte order wins.

#include <cstdint>
#include <map>

#include "graphics/shaders/string_pair_map.h"

struct ShaderTagMap {
    static constexpr const char* TypeName = "ShaderTagMap";
    static constexpr uint32_t MinimumStreamSize = 4;
    std::map<int32_t, int32_t> tags;

    // The value index of a tag, or -1.
    int32_t Find(int32_t name) const
    {
        const auto found = tags.find(name);
        return found != tags.end() ? found->second : -1;
    }
    bool operator==(const ShaderTagMap& other) const { return tags == other.tags; }

    // The stored texts: empty outside a read or a write.
    StringPairMap stored;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("tags", stored);
    }
    void BeforeRead() { stored.entries.clear(); }
    void AfterRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        FillStored();
    }

private:
    void FillStored();
};
