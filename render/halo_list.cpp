/*
 * Keeps halo records in one array and finds them by owner id with a linear search. Callers hold
 * the id from Add, not an index, because Remove closes the gap and shifts the later records. Ids
 * rise along the array, which lets Add look at the last record alone.
 */
#include "render/halo_list.h"

#include <cstring>

#include "core/memory/labelled_new.h"

namespace {

HaloList* globalList = nullptr;

}  // namespace

void HaloList::Create()
{
    if (globalList == nullptr)
        globalList = NewLabelled<HaloList>(LabelCoreRecords);
}

void HaloList::Destroy()
{
    if (globalList == nullptr)
        return;
    globalList->halos.ClearAndFree();
    DeleteLabelled(globalList, LabelCoreRecords);
    globalList = nullptr;
}

HaloList* HaloList::Get() { return globalList; }

const Halo* HaloList::Find(int32_t ownerId) const
{
    for (const Halo& halo : halos)
        if (halo.ownerId == ownerId)
            return &halo;
    return nullptr;
}

int32_t HaloList::Add(HaloList* list)
{
    if (list == nullptr)
        return 0;
    Halo halo;
    halo.color = ColorRGBA32(0, 0, 0, 255);
    // Ids 1, 2, 3 without 2 give 4 next; without 3 they give 3 again.
    halo.ownerId = list->halos.Empty() ? 1 : list->halos[list->halos.Size() - 1].ownerId + 1;
    if (!list->halos.PushBack(halo))
        return 0;
    return halo.ownerId;
}

void HaloList::Update(HaloList* list, int32_t ownerId, const Vector3f& position, ColorRGBA32 color, float size,
                      uint32_t layerBit)
{
    if (list == nullptr)
        return;
    for (Halo& halo : list->halos) {
        if (halo.ownerId != ownerId)
            continue;
        halo.position = position;
        halo.color = color;
        halo.size = size;
        halo.layerBit = layerBit;
        return;
    }
}

void HaloList::Remove(HaloList* list, int32_t ownerId)
{
    if (list == nullptr)
        return;
    DynamicArray<Halo>& halos = list->halos;
    for (uint32_t i = 0; i < halos.Size(); ++i) {
        if (halos[i].ownerId != ownerId)
            continue;
        // The ranges overlap, hence memmove. With four halos and i at 1, two records move down;
        // for the last halo the length is 0.
        std::memmove(static_cast<void*>(&halos[i]), &halos[i + 1], size_t(halos.Size() - i - 1) * sizeof(Halo));
        halos.Resize(halos.Size() - 1);
        return;
    }
}
