/*
 * Allocates, copies and tears down the block that a material shares with render code, and keeps
 * its override tags sorted. Create and CreateCopy construct the block in raw storage and return it
 * with one reference, or null when the allocation fails; the last Release ends in Destroy. Reading
 * and changing tags go through one binary search, so both depend on the ascending order.
 */
#include "graphics/materials/material_shared_data.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/memory/memory_manager.h"

MaterialSharedData* MaterialSharedData::Create()
{
    void* storage = MemAlloc(sizeof(MaterialSharedData), alignof(MaterialSharedData), Label21, 0);
    return storage != nullptr ? new (storage) MaterialSharedData() : nullptr;
}

MaterialSharedData* MaterialSharedData::CreateCopy(const MaterialSharedData& source)
{
    // Copy-on-write runs on every first change after render code acquired the block: the copy
    // and its sheet's arrays are one allocation, freed together by Destroy.
    const size_t sheetBytes = PropertySheet::StorageBytesFor(source.sheet);
    void* storage = MemAlloc(sizeof(MaterialSharedData) + sheetBytes, alignof(MaterialSharedData), Label21, 0);
    if (storage == nullptr)
        return nullptr;
    MaterialSharedData* copy = new (storage) MaterialSharedData();
    copy->shader = source.shader;
    // The class is aligned to 16, so its size is a multiple of 16 and the arrays behind it start
    // on a 16-byte boundary.
    copy->sheet.CopyIntoStorage(source.sheet, static_cast<uint8_t*>(storage) + sizeof(MaterialSharedData));
    copy->keywords = source.keywords;
    copy->typedPassHash = source.typedPassHash;
    copy->renderStateHash = source.renderStateHash;
    copy->flags = source.flags & (MaterialBlockFlag::DefaultsApplied | MaterialBlockFlag::StateDirty);
    copy->ownerMaterialId = source.ownerMaterialId;
    copy->overrideTags = source.overrideTags;
    return copy;
}

MaterialSharedData::~MaterialSharedData() { passCache.Clear(); }

void MaterialSharedData::Destroy()
{
    // The object was built by placement new, so its destructor is called by hand before the
    // storage goes back.
    this->~MaterialSharedData();
    MemFree(this, Label21);
}

namespace {

// Gives the first pair whose name index is not smaller. With names 2, 5 and 9, a search for 6
// stops at 9: no match, but the place where inserting 6 keeps the order.
auto LowerBound(std::vector<std::pair<int32_t, int32_t>>& tags, int32_t nameIndex)
{
    return std::lower_bound(tags.begin(), tags.end(), nameIndex,
                            [](const std::pair<int32_t, int32_t>& pair, int32_t name) { return pair.first < name; });
}

}  // namespace

int32_t MaterialSharedData::FindOverrideTag(int32_t nameIndex) const
{
    auto& tags = const_cast<std::vector<std::pair<int32_t, int32_t>>&>(overrideTags);
    const auto found = LowerBound(tags, nameIndex);
    return found != tags.end() && found->first == nameIndex ? found->second : -1;
}

void MaterialSharedData::SetOverrideTag(int32_t nameIndex, int32_t valueIndex)
{
    const auto found = LowerBound(overrideTags, nameIndex);
    const bool present = found != overrideTags.end() && found->first == nameIndex;
    if (valueIndex >= 0) {
        if (present)
            found->second = valueIndex;
        else
            overrideTags.insert(found, {nameIndex, valueIndex});
    } else if (present) {
        overrideTags.erase(found);
    }
}

void MaterialSharedData::ClearPassCache() { passCache.Clear(); }
