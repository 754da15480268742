#pragma once
// ScreenElementRegistry: the ids of every enabled screen element of every scene, in one global
// ascending set, and the requests to join or leave it that wait until the next layer render
// applies them (a camera's first screen-element render of a frame applies them; the others
// find none). The set holds instance ids, not pointers: an element destroyed without its
// removal reaching the set is skipped wherever the set is read.
//
// Lifetime: made by the screen element layer's class Initialise callback and destroyed by its
// Cleanup; Get is null outside that window. Main thread.

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "core/memory/stl_allocator.h"

struct ScreenElementChange {
    int32_t add = 0;  // 1 add, 0 remove
    int32_t instanceId = 0;
};

class ScreenElementRegistry {
public:
    using IdSet = std::set<int32_t, std::less<int32_t>, StlAllocator<int32_t, MemoryLabel::Label72>>;

    static bool Create();
    static void Destroy();
    static ScreenElementRegistry* Get();

    void Request(const ScreenElementChange& change) { pending.push_back(change); }
    // Applies the requests in the order they were made (an add of a held id and a remove of an
    // absent one change nothing), then empties the list, keeping its storage.
    void ApplyChanges();

    const IdSet& Elements() const { return elements; }
    uint32_t Count() const { return static_cast<uint32_t>(elements.size()); }
    const std::vector<ScreenElementChange, StlAllocator<ScreenElementChange, MemoryLabel::LabelNewDelete>>&
    Pending() const
    {
        return pending;
    }

private:
    IdSet elements;
    std::vector<ScreenElementChange, StlAllocator<ScreenElementChange, MemoryLabel::LabelNewDelete>> pending;
};
