#pragma once
// SavedProperties: the property values a material stores, keyed by ShaderPropertyId in three
// maps ordered by id (textures with their scale and offset, floats, colours). Inserting never
// replaces a present id: the first entry wins. The sheet a material's programs read is built
// from the shader's defaults and these values; entries the shader does not declare stay here
// (and are stored) but never reach the sheet.

#include <cstdint>
#include <map>

#include "math/color.h"
#include "math/vector2.h"
#include "graphics/shaders/shader_property_id.h"
#include "objects/object_ref.h"

class PropertySheet;

struct SavedTexture {
    Vector2f scale{1.0f, 1.0f};
    Vector2f offset{0.0f, 0.0f};
    ObjectRef texture;
    bool operator==(const SavedTexture& other) const
    {
        return scale == other.scale && offset == other.offset && texture.instanceId == other.texture.instanceId;
    }
};

struct SavedProperties {
    std::map<ShaderPropertyId, SavedTexture> textures;
    std::map<ShaderPropertyId, float> floats;
    std::map<ShaderPropertyId, ColorRGBAf> colours;
    bool operator==(const SavedProperties&) const = default;

    void Clear()
    {
        colours.clear();
        floats.clear();
        textures.clear();
    }
    // Every declared property of the sheet the maps lack, with the sheet's value (textures
    // without an object, their scale and offset from the sheet). True when any was added.
    bool AddMissingFromSheet(const PropertySheet& sheet);
    // Every saved value whose id the sheet declares in that kind goes into the sheet; the
    // others are skipped.
    void ApplyToSheet(PropertySheet& sheet) const;
    // The other's entries whose ids are absent here: floats, then colours, then textures.
    void MergeMissing(const SavedProperties& other);
};
