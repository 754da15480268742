#pragma once
// HaloList: the global list of the halos that lights (and halo components) keep, one Halo
// record per owner, in insertion order. This holds the storage; the drawing is
// render/effects/halo_drawing.h. The list exists between Create and Destroy (the Initialise and Cleanup callbacks of
// the built-in shader settings' class); Get is null outside that window. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/color.h"
#include "math/vector3.h"

struct Halo {
    Vector3f position;
    Vector3f viewPosition;  // written by the drawing for the camera being drawn
    ColorRGBA32 color;
    float size = 1.0f;  // radius in world units
    int32_t ownerId = 0;  // never 0 for a halo in the list
    uint32_t layerBit = 1;
};

class HaloList {
public:
    static void Create();
    static void Destroy();
    static HaloList* Get();

    // A new halo whose owner id is the last halo's + 1 (1 for an empty list), so larger than
    // every live id; 0 when memory runs out.
    static int32_t Add(HaloList* list);
    // The first halo with that owner id gets the values; nothing when there is none.
    static void Update(HaloList* list, int32_t ownerId, const Vector3f& position, ColorRGBA32 color, float size,
                       uint32_t layerBit);
    // The first halo with that owner id is erased; the later ones move down one place.
    static void Remove(HaloList* list, int32_t ownerId);

    uint32_t Size() const { return halos.Size(); }
    const Halo& operator[](uint32_t index) const { return halos[index]; }
    // The drawing writes each halo's view position for the camera it draws.
    Halo& Edit(uint32_t index) { return halos[index]; }
    // The halo of that owner, or null.
    const Halo* Find(int32_t ownerId) const;

private:
    DynamicArray<Halo> halos{static_cast<MemoryLabel>(LabelCoreRecords)};
};
