#pragma once
// The stored form of a material's saved properties (version 2): three arrays of pairs, textures,
// floats and colours, each pair the property's name and its value, written in ascending name
// order. A stored texture is its reference, then its scale and offset (memory keeps them in
// another order). Property ids travel as their names.
//
// The form is filled from the saved maps before every pass of the list; a read replaces the
// arrays it finds, and the maps are taken back from the arrays after it (each map emptied and
// refilled, the first of two equal ids winning). So an array a read by name does not find
// leaves its map as it was, and a remap that changed a texture reference reaches the map.

#include <cstdint>
#include <vector>

#include "core/transfer/field_list.h"
#include "graphics/materials/saved_properties.h"
#include "graphics/shaders/serialized_property_name.h"

struct StoredSavedTexture {
    static constexpr const char* TypeName = "SavedTexture";
    static constexpr uint32_t MinimumStreamSize = FieldList::ReferenceStreamSize + 16;
    ObjectRef texture;
    Vector2f scale{1.0f, 1.0f};
    Vector2f offset{0.0f, 0.0f};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("texture", "PPtr<Texture>", texture);
        visitor.Record("scale", scale);
        visitor.Record("offset", offset);
    }
};

// A saved property stored as a pair of its name and a record value.
template <class R>
struct StoredRecordPair {
    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 4 + R::MinimumStreamSize;
    ShaderPropertyId first = NoShaderPropertyId;
    R second;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("first", first, FieldList::ValueForm<SerializedPropertyName>{});
        visitor.Record("second", second);
    }
};
using StoredTexturePair = StoredRecordPair<StoredSavedTexture>;
using StoredColourPair = StoredRecordPair<ColorRGBAf>;

struct StoredFloatPair {
    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 8;
    ShaderPropertyId first = NoShaderPropertyId;
    float second = 0.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("first", first, FieldList::ValueForm<SerializedPropertyName>{});
        visitor.Float("second", second);
    }
};

struct MaterialSavedPropertiesForm {
    static constexpr const char* TypeName = "SavedProperties";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 12;

    explicit MaterialSavedPropertiesForm(SavedProperties& owner) : saved(owner) {}

    std::vector<StoredTexturePair> textures;
    std::vector<StoredFloatPair> floats;
    std::vector<StoredColourPair> colours;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("textures", textures, 0, "the saved textures of a material");
        visitor.Sequence("floats", floats, 0, "the saved floats of a material");
        visitor.Sequence("colours", colours, 0, "the saved colours of a material");
    }
    // The arrays from the maps, each sorted by name.
    void TakeFromSaved();
    // The maps from the arrays.
    void AfterRead();

private:
    SavedProperties& saved;
};
