#pragma once
// RendererScene: the registry of renderers that may be drawn (enabled, visible, with an
// active entity), each with a dirty byte, and the list of renderers whose bounds are kept
// up to date. A plain registry: the culling structures come with the render pipeline.
//
// One process-wide scene, created at start-up of the render library (Create) and destroyed
// at quit; without it renderers keep no membership. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class Renderer;

class RendererScene {
public:
    struct Entry {
        Renderer* renderer;
        uint8_t dirty;
    };

    static void Create();
    static void Destroy();
    static RendererScene* Get();

    // The new entry's index; the last entry moves into a removed one's place (its renderer
    // is told its new index).
    int32_t Add(Renderer* renderer);
    void Remove(int32_t index);
    // Every entry released from index 0 up (its renderer keeps no membership) and the count
    // set to 0; the bounds list is left alone.
    void Clear();
    void MarkDirty(int32_t index) { entries[static_cast<uint32_t>(index)].dirty = 1; }
    uint32_t Count() const { return entries.Size(); }
    const Entry& At(uint32_t index) const { return entries[index]; }

    // The renderers whose bounds are updated; adding twice or removing an absent one does
    // nothing.
    void AddToBoundsUpdates(Renderer* renderer);
    void RemoveFromBoundsUpdates(Renderer* renderer);
    bool InBoundsUpdates(const Renderer* renderer) const;

private:
    RendererScene();

    DynamicArray<Entry> entries;
    DynamicArray<Renderer*> boundsUpdates;
};
