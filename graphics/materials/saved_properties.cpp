/*
 * Carries values between a material's saved maps and its property sheet. AddMissingFromSheet
 * copies from the sheet what the maps lack, and ApplyToSheet writes the saved values over the
 * sheet's. Run in that order on a sheet of shader defaults, they leave older saved values in force
 * and give newly declared properties their defaults. MergeMissing fills gaps from another set of
 * maps.
 */
#include "graphics/materials/saved_properties.h"

#include "graphics/shaders/property_sheet.h"
#include "graphics/texture/texture.h"

namespace {

bool SheetHolds(const PropertySheet& sheet, int32_t kind, ShaderPropertyId id)
{
    for (int32_t position = sheet.KindBegin(kind); position < sheet.KindEnd(kind); ++position)
        if (sheet.IdAt(position) == id)
            return true;
    return false;
}

// May load the object. An id of 0, a failed load or an object that is not a texture gives null,
// and ApplyToSheet then still sets the scale and offset.
const Texture* ResolveTexture(const ObjectRef& reference)
{
    if (reference.instanceId == 0)
        return nullptr;
    NativeObject* object = ObjectRef::FindOrLoad(reference.instanceId);
    return object != nullptr && object->IsDerivedFrom(Texture::typeRecord) ? static_cast<const Texture*>(object)
                                                                           : nullptr;
}

}  // namespace

bool SavedProperties::AddMissingFromSheet(const PropertySheet& sheet)
{
    bool added = false;
    for (int32_t position = sheet.KindBegin(PropertyKind::Float); position < sheet.KindEnd(PropertyKind::Float);
         ++position)
        added |= floats.emplace(sheet.IdAt(position), sheet.GetFloatAt(position)).second;
    for (int32_t position = sheet.KindBegin(PropertyKind::Vector); position < sheet.KindEnd(PropertyKind::Vector);
         ++position) {
        // An auxiliary vector belongs to another property, as a texture's scale and offset do;
        // without this test it would be saved as a colour of its own.
        if ((sheet.DescriptorAt(position) & PropertySheet::AuxiliaryBit) != 0)
            continue;
        float value[4];
        sheet.GetVectorAt(position, value);
        added |= colours.emplace(sheet.IdAt(position), ColorRGBAf(value[0], value[1], value[2], value[3])).second;
    }
    for (int32_t position = sheet.KindBegin(PropertyKind::Texture); position < sheet.KindEnd(PropertyKind::Texture);
         ++position) {
        const ShaderPropertyId id = sheet.IdAt(position);
        if (textures.count(id) != 0)
            continue;
        // The reference stays empty: the sheet supplies only the scale and offset, and without a
        // vector for them the entry keeps scale 1 and offset 0.
        SavedTexture entry;
        const int32_t scaleOffset = sheet.GetTextureAt(position).auxiliary[0];
        if (scaleOffset >= 0) {
            float value[4];
            sheet.GetVectorAt(sheet.KindBegin(PropertyKind::Vector) + scaleOffset, value);
            entry.scale = Vector2f{value[0], value[1]};
            entry.offset = Vector2f{value[2], value[3]};
        }
        textures.emplace(id, entry);
        added = true;
    }
    return added;
}

void SavedProperties::ApplyToSheet(PropertySheet& sheet) const
{
    for (const auto& [id, value] : floats)
        if (SheetHolds(sheet, PropertyKind::Float, id))
            sheet.SetFloat(id, value);
    for (const auto& [id, value] : colours)
        if (SheetHolds(sheet, PropertyKind::Vector, id)) {
            const float vector[4] = {value.r, value.g, value.b, value.a};
            sheet.SetVector(id, vector);
        }
    for (const auto& [id, value] : textures)
        if (SheetHolds(sheet, PropertyKind::Texture, id))
            sheet.SetTextureWithScaleOffset(id, ResolveTexture(value.texture), value.scale.x, value.scale.y,
                                            value.offset.x, value.offset.y);
}

void SavedProperties::MergeMissing(const SavedProperties& other)
{
    // Inserting into a map leaves a present key alone, so the values already here win.
    for (const auto& entry : other.floats)
        floats.insert(entry);
    for (const auto& entry : other.colours)
        colours.insert(entry);
    for (const auto& entry : other.textures)
        textures.insert(entry);
}
