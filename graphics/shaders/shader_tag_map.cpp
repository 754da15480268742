/*
 * Converts tags between the index pairs used in memory and the text pairs used in storage,
 * registering words on the way in.
 */
#include "graphics/shaders/shader_tag_map.h"

#include "graphics/shaders/shader_name_to_index.h"

void ShaderTagMap::AfterRead()
{
    for (const auto& [name, value] : stored.entries)
        tags[ShaderNameToIndex(name)] = ShaderNameToIndex(value);
    stored.entries.clear();
}

void ShaderTagMap::FillStored()
{
    // InsertUnique adds to what is there, so leftovers must go first.
    stored.entries.clear();
    for (const auto& [name, value] : tags) {
        const std::string nameText = ShaderIndexToName(name);
        const std::string valueText = ShaderIndexToName(value);
        stored.InsertUnique(CoreString(nameText.c_str()), CoreString(valueText.c_str()));
    }
}
