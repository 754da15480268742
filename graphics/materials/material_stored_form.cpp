/*
 * Moves a material's saved properties between the maps keyed by id and the arrays of pairs that
 * are stored. TakeFromSaved rebuilds the arrays and sorts each by name; AfterRead empties the maps
 * and refills them from the arrays. TakeFromSaved has to run before a read, because an array the
 * read does not replace is still used to refill its map.
 */
#include "graphics/materials/material_stored_form.h"

#include <algorithm>
#include <cstring>

namespace {

// Byte-wise order of the names, as unsigned characters.
template <class Pair>
void SortByName(std::vector<Pair>& pairs)
{
    // The maps run in id order, which need not be the order of the names, so the pairs are sorted
    // by their text.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return SerializedPropertyName::ToText(a.first) < SerializedPropertyName::ToText(b.first);
    });
}

}  // namespace

void MaterialSavedPropertiesForm::TakeFromSaved()
{
    textures.clear();
    for (const auto& [id, value] : saved.textures)
        textures.push_back(StoredTexturePair{id, StoredSavedTexture{value.texture, value.scale, value.offset}});
    floats.clear();
    for (const auto& [id, value] : saved.floats)
        floats.push_back(StoredFloatPair{id, value});
    colours.clear();
    for (const auto& [id, value] : saved.colours)
        colours.push_back(StoredColourPair{id, value});
    SortByName(textures);
    SortByName(floats);
    SortByName(colours);
}

void MaterialSavedPropertiesForm::AfterRead()
{
    // An empty stored name reads as no property; such pairs name nothing to keep.
    saved.textures.clear();
    for (const StoredTexturePair& pair : textures)
        if (pair.first != NoShaderPropertyId)
            saved.textures.emplace(pair.first, SavedTexture{pair.second.scale, pair.second.offset, pair.second.texture});
    saved.floats.clear();
    for (const StoredFloatPair& pair : floats)
        if (pair.first != NoShaderPropertyId)
            saved.floats.emplace(pair.first, pair.second);
    saved.colours.clear();
    for (const StoredColourPair& pair : colours)
        if (pair.first != NoShaderPropertyId)
            saved.colours.emplace(pair.first, pair.second);
}
