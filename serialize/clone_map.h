#pragma once
// CloneMap: the pairs {source instance id, clone} of one clone operation, and the
// RemapFunctor that redirects references through it.
//
// Filled while the clones are produced (in production order), then sorted once by source id;
// lookups are lower-bound searches and need the sorted form. The pair buffer is per-thread
// temporary memory (LabelTempThread), reserved for 64 pairs; Release frees it. The map owns neither
// the sources nor the clones. One thread (the main thread) at a time.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "serialize/remap_transfer.h"

class NativeObject;

// One pair; the clone pointer makes the pair pointer-sized (16 bytes on 64-bit targets).
struct CloneMapPair {
    int32_t sourceId;
    NativeObject* clone;
};

class CloneMap {
public:
    static constexpr uint32_t InitialPairs = 64;

    CloneMap();
    CloneMap(const CloneMap&) = delete;
    CloneMap& operator=(const CloneMap&) = delete;

    // False only when the buffer cannot grow.
    bool Add(int32_t sourceId, NativeObject* clone);
    // Orders the pairs by source id (after the last Add, before the first Find).
    void Sort();
    // The clone of the source id, or null when the id has none.
    NativeObject* Find(int32_t sourceId) const;

    uint32_t Size() const { return pairs.Size(); }
    const CloneMapPair& operator[](uint32_t index) const { return pairs[index]; }
    const CloneMapPair* begin() const { return pairs.begin(); }
    const CloneMapPair* end() const { return pairs.end(); }

    // Drops the pairs and frees the buffer.
    void Release() { pairs.ClearAndFree(); }

private:
    DynamicArray<CloneMapPair> pairs;
};

// Remaps an id to its clone's id; an id that has no clone (or no id) stays unchanged.
class CloneMapRemapFunctor final : public RemapFunctor {
public:
    explicit CloneMapRemapFunctor(const CloneMap& map) : map(map) {}
    int32_t Remap(int32_t instanceId, uint32_t metaFlags) override;

private:
    const CloneMap& map;
};
