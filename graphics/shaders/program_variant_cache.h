#pragma once
// ProgramVariantCache: the answers of a program set's variant choice, by requested keyword set.
// Every draw of every rendering thread asks it, and almost always for a set it already holds,
// so a lookup writes no shared memory: readers probe a published open-addressing table, and a
// slot becomes visible only once its key and answer are written (its ready byte, released last).
// Writers never change a published slot: an insertion fills an empty one, and a table that would
// pass half full is copied into one twice its size and published in its place. The tables it
// replaced stay readable (a reader may still be probing one) until Clear or destruction, which
// together with the doubling keeps their memory below that of the current table.
//
// Threads: Find from any thread at any time; Insert from one thread at a time (the owner
// serialises writers); Clear only while no reader runs.

#include <atomic>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/shaders/shader_keyword_set.h"

class ShaderProgram;

// The variant cache's key: the requested set and its hash; keys compare by the set's bytes.
struct ShaderProgramCacheKey {
    ShaderKeywordSet set;
    uint32_t hash = 0;
    bool operator==(const ShaderProgramCacheKey& other) const { return set == other.set; }
};

class ProgramVariantCache {
public:
    ProgramVariantCache() = default;
    ~ProgramVariantCache();
    ProgramVariantCache(const ProgramVariantCache&) = delete;
    ProgramVariantCache& operator=(const ProgramVariantCache&) = delete;

    // True with the cached answer (which may be null: no variant fits) when the set is held.
    bool Find(const ShaderKeywordSet& set, uint32_t hash, ShaderProgram** out) const;
    // Keeps the first answer of a set: a set already held keeps its answer.
    void Insert(const ShaderKeywordSet& set, uint32_t hash, ShaderProgram* program);
    void Clear();
    uint32_t Size() const;

private:
    struct Slot {
        ShaderProgramCacheKey key;
        ShaderProgram* program = nullptr;
        std::atomic<uint8_t> ready{0};
    };
    struct Table {
        uint32_t mask = 0;
        std::atomic<uint32_t> count{0};
        Slot* slots = nullptr;
    };

    static Table* NewTable(uint32_t capacity);
    static void DeleteTable(Table* table);
    static void Place(Table& table, const ShaderKeywordSet& set, uint32_t hash, ShaderProgram* program);

    std::atomic<Table*> published{nullptr};
    DynamicArray<Table*> retired{Label65};
};
