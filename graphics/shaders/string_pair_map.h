#pragma once
// StringPairMap: the stored form of a map from text to text, one entry per key in byte-wise key
// order. Stored as a count and (key, value) string pairs, each string aligned to 4, written in
// key order; reading inserts unique, so of two stored pairs with one key the first stays. Tag
// maps and a material's override tags travel through it.

#include <cstdint>
#include <map>
#include <vector>

#include "core/containers/core_string.h"

struct StringPair {
    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 8;
    CoreString first;
    CoreString second;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("first", first);
        visitor.String("second", second);
    }
};

struct StringPairMap {
    static constexpr const char* TypeName = "StringPairMap";
    static constexpr uint32_t MinimumStreamSize = 4;
    std::map<CoreString, CoreString> entries;

    // Inserts unless the key is present; answers whether it was inserted.
    bool InsertUnique(const CoreString& key, const CoreString& value) { return entries.emplace(key, value).second; }
    bool operator==(const StringPairMap& other) const { return entries == other.entries; }

    // The stored pairs, filled from the map before a write and turned into it after a read.
    std::vector<StringPair> stored;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("pairs", stored, 0, "a string pair map");
    }
    void BeforeRead() { stored.clear(); }
    // A read adds to the map; stored pairs whose key is present are dropped.
    void AfterRead()
    {
        for (const StringPair& pair : stored)
            InsertUnique(pair.first, pair.second);
        stored.clear();
    }
    template <class Query>
    void BeforeWrite(Query&)
    {
        stored.clear();
        stored.reserve(entries.size());
        for (const auto& [key, value] : entries)
            stored.push_back(StringPair{key, value});
    }
};
