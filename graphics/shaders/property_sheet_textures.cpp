// The texture operations of PropertySheet: texture entries, their three auxiliary vectors and
// TextureBinding::Set.
#include <cmath>
#include <cstring>
#include <string>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/texture/texture.h"

// Indexed by the same numbers as an entry's auxiliary array, so this order must match the
// TextureAuxiliary constants.
const char* const TextureAuxiliarySuffixes[3] = {"_SO", "_Size", "_Decode"};

namespace {

constexpr const char* DimensionNames[7] = {"None", "Any", "2D", "3D", "Cube", "2DArray", "CubeArray"};

// Accepts any number, since an entry can hold a dimension outside the table, such as the -1 that
// AddTextureProperty writes.
const char* DimensionName(int32_t dimension)
{
    return dimension >= 0 && dimension < 7 ? DimensionNames[dimension] : "Unknown";
}

// The decode values of a texture of encoding kind 0, the only kind textures carry so far.
constexpr float PlainDecode[4] = {PropertySheet::Unit, PropertySheet::Unit, 0, 0};
constexpr float UnitSize[4] = {PropertySheet::Unit, PropertySheet::Unit, PropertySheet::Unit, PropertySheet::Unit};
constexpr float DefaultScaleOffset[4] = {PropertySheet::Unit, PropertySheet::Unit, 0, 0};

}  // namespace

// Overwrites the bound texture but leaves expectedDimension and the auxiliary links alone. A
// dimension mismatch is only reported; the texture is bound all the same.
void TextureBinding::Set(PropertyTextureEntry& binding, uint32_t textureId, int32_t dimension, uint32_t bindingWord,
                         ShaderPropertyId id)
{
    binding.textureId = textureId;
    binding.dimension = dimension;
    // Id 0 with dimension 0 is an unbind and fits any expected dimension. Dimension 4 on an entry
    // expecting 2 is reported as Cube where 2D is expected.
    if ((textureId != 0 || dimension != 0) && binding.expectedDimension != AnyTextureDimension &&
        binding.expectedDimension != dimension)
        ReportAt(FormatString("Texture property %s: a texture of dimension %s was bound where %s is expected",
                              ShaderPropertyIDToName(id), DimensionName(dimension),
                              DimensionName(binding.expectedDimension))
                     .c_str(),
                 ReportMode::Error);
    binding.bindingWord = bindingWord;
}

// Returns a copy, which stays usable when a later insertion moves the values.
PropertyTextureEntry PropertySheet::GetTextureAt(int32_t position) const
{
    PropertyTextureEntry entry;
    std::memcpy(&entry, ValueAt(position), sizeof(entry));
    return entry;
}

// Binds by raw numbers and touches no auxiliary vectors. An entry made here gets them later, when
// StoreAuxiliary first needs each one.
void PropertySheet::SetTextureRaw(ShaderPropertyId id, uint32_t textureId, int32_t dimension, uint32_t bindingWord)
{
    if (!EnsureOwned())
        return;
    int32_t position = Find(PropertyKind::Texture, id);
    if (position < 0) {
        position = InsertEntry(id, PropertyKind::Texture, sizeof(PropertyTextureEntry), 0, 0);
        if (position < 0)
            return;
        // The inserted bytes must hold a default entry before GetTextureAt reads them back,
        // because Set compares against expectedDimension.
        const PropertyTextureEntry fresh;
        std::memcpy(ValueAt(position), &fresh, sizeof(fresh));
    }
    PropertyTextureEntry entry = GetTextureAt(position);
    TextureBinding::Set(entry, textureId, dimension, bindingWord, id);
    std::memcpy(ValueAt(position), &entry, sizeof(entry));
}

bool PropertySheet::SetTexture(ShaderPropertyId id, uint32_t textureId, int32_t dimension, uint32_t bindingWord)
{
    SetTextureRaw(id, textureId, dimension, bindingWord);
    // The raw setter returns nothing, so success is judged by whether the entry now exists.
    return Find(PropertyKind::Texture, id) >= 0;
}

// Finds or creates the vector named after the texture plus a suffix, so "_MainTex" with the first
// suffix gives "_MainTex_SO". A vector already set under that name keeps its value and is only
// marked as auxiliary. Returns -1 on failure.
int32_t PropertySheet::AddTextureAuxVector(ShaderPropertyId textureId, int32_t which)
{
    const std::string name = std::string(ShaderPropertyIDToName(textureId)) + TextureAuxiliarySuffixes[which];
    const ShaderPropertyId vectorId = ShaderPropertyNameToID(name);
    int32_t position = Find(PropertyKind::Vector, vectorId);
    if (position < 0) {
        position = InsertEntry(vectorId, PropertyKind::Vector, 4 * sizeof(float), 0, AuxiliaryBit);
        if (position < 0)
            return -1;
        std::memset(ValueAt(position), 0, 4 * sizeof(float));
    } else if ((descriptors[uint32_t(position)] & AuxiliaryBit) == 0) {
        descriptors[uint32_t(position)] |= AuxiliaryBit;
        UpdateLayoutHash();
    }
    // The index counts from the start of the Vector range, so it survives additions to earlier
    // kinds. Position 5 in a range starting at 3 gives 2; after a Float is added the vector sits
    // at 6, the range starts at 4, and the index is still 2.
    return position - bounds[PropertyKind::Vector];
}

// Writes one auxiliary vector of the texture entry at this byte offset, creating and linking it on
// first use. Creation inserts into the sheet, so callers must not keep pointers into values across
// this call; the byte offset stays good.
void PropertySheet::StoreAuxiliary(int32_t entryOffset, int32_t which, const float (&value)[4])
{
    PropertyTextureEntry* entry = TextureAtOffset(entryOffset);
    if (entry->auxiliary[which] == -1) {
        // The entry's own id: the texture entry whose value sits at entryOffset.
        ShaderPropertyId textureId = NoShaderPropertyId;
        for (int32_t position = bounds[PropertyKind::Texture]; position < bounds[PropertyKind::Texture + 1]; ++position)
            if (int32_t(descriptors[uint32_t(position)] & OffsetMask) == entryOffset)
                textureId = ids[uint32_t(position)];
        const int32_t index = AddTextureAuxVector(textureId, which);
        if (index < 0)
            return;
        entry = TextureAtOffset(entryOffset);  // values may have moved with the insertion
        entry->auxiliary[which] = index;
    }
    const int32_t position = bounds[PropertyKind::Vector] + entry->auxiliary[which];
    // A link outside the current Vector range is ignored and nothing is written.
    if (position < bounds[PropertyKind::Vector] || position >= bounds[PropertyKind::Vector + 1])
        return;
    std::memcpy(ValueAt(position), value, sizeof(value));
}

// Adds an entry with its three auxiliary vectors and returns the byte offset of its value, or -1.
// An offset is used because Vectors come before Textures: each vector added moves the texture's
// position but not its offset. It does not check for an existing id; FindOrAddTexture does.
int32_t PropertySheet::AddTextureProperty(ShaderPropertyId id, const TextureDefaultDescription* description)
{
    uint32_t offset = 0;
    if (!EnsureOwned() || InsertEntry(id, PropertyKind::Texture, sizeof(PropertyTextureEntry), 0, 0, &offset) < 0)
        return -1;
    PropertyTextureEntry fresh;
    if (description != nullptr) {
        // A described property starts with nothing bound: it records the expected dimension and
        // the id of its default texture's name.
        fresh.dimension = -1;
        fresh.expectedDimension = description->dimension;
        fresh.bindingWord = uint32_t(-1);
        fresh.defaultBuiltin = ShaderPropertyNameToID(description->textureName);
    }
    // Must come before the StoreAuxiliary calls, which read the entry's links and then update them
    // in place.
    std::memcpy(values.Data() + offset, &fresh, sizeof(fresh));
    StoreAuxiliary(int32_t(offset), TextureAuxiliary::ScaleOffset, DefaultScaleOffset);
    StoreAuxiliary(int32_t(offset), TextureAuxiliary::Size, UnitSize);
    StoreAuxiliary(int32_t(offset), TextureAuxiliary::Decode, PlainDecode);
    return int32_t(offset);
}

// Returns a byte offset into values, not a position, or -1 on failure. An existing entry is
// returned as found, even if some of its auxiliary vectors have not been created.
int32_t PropertySheet::FindOrAddTexture(ShaderPropertyId id)
{
    if (!EnsureOwned())
        return -1;
    const int32_t position = Find(PropertyKind::Texture, id);
    if (position >= 0)
        return int32_t(descriptors[uint32_t(position)] & OffsetMask);
    return AddTextureProperty(id, nullptr);
}

// Binds a texture object, or unbinds when it is null, then refreshes the Size and Decode vectors.
// ScaleOffset is left to the caller. With currentId the unscaled id and the data dimensions are
// used; without it, the plain id and the GL dimensions.
void PropertySheet::BindTextureObjectAt(int32_t entryOffset, ShaderPropertyId id, const Texture* texture,
                                        bool currentId)
{
    float size[4] = {Unit, Unit, Unit, Unit};
    PropertyTextureEntry* entry = TextureAtOffset(entryOffset);
    if (texture != nullptr) {
        const uint32_t textureId = currentId ? texture->GetUnscaledTextureId() : texture->GetTextureId();
        TextureBinding::Set(*entry, textureId, static_cast<int32_t>(texture->GetDimension()), 0, id);
        // Size holds texel width and height first, then width and height. SetTextureById uses the
        // same order.
        size[0] = texture->GetTexelWidth();
        size[1] = texture->GetTexelHeight();
        size[2] = float(currentId ? texture->GetDataWidth() : texture->GetGLWidth());
        size[3] = float(currentId ? texture->GetDataHeight() : texture->GetGLHeight());
    } else {
        TextureBinding::Set(*entry, 0, 0, 0, id);
    }
    // The entry pointer is not used from here on, since storing an auxiliary vector can move
    // values.
    StoreAuxiliary(entryOffset, TextureAuxiliary::Size, size);
    StoreAuxiliary(entryOffset, TextureAuxiliary::Decode, PlainDecode);
}

void PropertySheet::StoreScaleOffset(int32_t entryOffset, ShaderPropertyId, float scaleX, float scaleY, float offsetX,
                                     float offsetY)
{
    // Scale snaps to Unit only when both axes are within tolerance, and offset to 0 by the same
    // rule. A scale near Unit on x but 2 on y is stored exactly as given.
    if (std::fabs(scaleX - Unit) <= SnapTolerance && std::fabs(scaleY - Unit) <= SnapTolerance)
        scaleX = scaleY = Unit;
    if (std::fabs(offsetX) <= SnapTolerance && std::fabs(offsetY) <= SnapTolerance)
        offsetX = offsetY = 0;
    const float value[4] = {scaleX, scaleY, offsetX, offsetY};
    StoreAuxiliary(entryOffset, TextureAuxiliary::ScaleOffset, value);
}

void PropertySheet::SetTexture(ShaderPropertyId id, const Texture* texture)
{
    const int32_t offset = FindOrAddTexture(id);
    if (offset >= 0)
        BindTextureObjectAt(offset, id, texture, false);
}

void PropertySheet::SetTextureWithScaleOffset(ShaderPropertyId id, const Texture* texture, float scaleX, float scaleY,
                                              float offsetX, float offsetY)
{
    const int32_t offset = FindOrAddTexture(id);
    if (offset < 0)
        return;
    BindTextureObjectAt(offset, id, texture, false);
    StoreScaleOffset(offset, id, scaleX, scaleY, offsetX, offsetY);
}

void PropertySheet::SetTextureDataWithScaleOffset(ShaderPropertyId id, const Texture* texture, float scaleX,
                                                  float scaleY, float offsetX, float offsetY)
{
    const int32_t offset = FindOrAddTexture(id);
    if (offset < 0)
        return;
    BindTextureObjectAt(offset, id, texture, true);
    StoreScaleOffset(offset, id, scaleX, scaleY, offsetX, offsetY);
}

// Does its own lookup because FindOrAddTexture would give a new entry a ScaleOffset vector. Here
// only Size and Decode are created, and a ScaleOffset that already exists keeps its value.
void PropertySheet::SetTextureWithoutScaleOffset(ShaderPropertyId id, const Texture* texture)
{
    if (!EnsureOwned())
        return;
    int32_t position = Find(PropertyKind::Texture, id);
    if (position < 0) {
        position = InsertEntry(id, PropertyKind::Texture, sizeof(PropertyTextureEntry), 0, 0);
        if (position < 0)
            return;
        const PropertyTextureEntry fresh;
        std::memcpy(ValueAt(position), &fresh, sizeof(fresh));
    }
    BindTextureObjectAt(int32_t(descriptors[uint32_t(position)] & OffsetMask), id, texture, false);
}

void PropertySheet::SetTextureScaleOffset(ShaderPropertyId id, const float (&scaleOffset)[4])
{
    const int32_t offset = FindOrAddTexture(id);
    if (offset >= 0)
        StoreScaleOffset(offset, id, scaleOffset[0], scaleOffset[1], scaleOffset[2], scaleOffset[3]);
}

// Reads the current vector, replaces one component and stores all four again. With (2, 2, 0.5,
// 0.25) stored, setting component 2 to 3 passes on (2, 2, 3, 0.25). The result still goes through
// snapping. A component outside 0 to 3 is ignored before any entry is added.
void PropertySheet::SetTextureScaleOffsetComponent(ShaderPropertyId id, int32_t component, float value)
{
    if (component < 0 || component > 3)
        return;
    const int32_t offset = FindOrAddTexture(id);
    if (offset < 0)
        return;
    // These defaults apply when the entry has no linked ScaleOffset vector yet.
    float current[4] = {Unit, Unit, 0, 0};
    const int32_t index = TextureAtOffset(offset)->auxiliary[TextureAuxiliary::ScaleOffset];
    if (index >= 0 && bounds[PropertyKind::Vector] + index < bounds[PropertyKind::Vector + 1])
        std::memcpy(current, ValueAt(bounds[PropertyKind::Vector] + index), sizeof(current));
    current[component] = value;
    StoreScaleOffset(offset, id, current[0], current[1], current[2], current[3]);
}

// Binds a bare id, treated as a 2D texture. The texel sizes are taken from the caller and not
// derived from width and height. Id 0 unbinds and resets Size to all Unit.
void PropertySheet::SetTextureById(ShaderPropertyId id, uint32_t textureId, int32_t width, int32_t height,
                                   float texelWidth, float texelHeight)
{
    const int32_t offset = FindOrAddTexture(id);
    if (offset < 0)
        return;
    if (textureId != 0) {
        TextureBinding::Set(*TextureAtOffset(offset), textureId, static_cast<int32_t>(TextureDimension::Tex2D), 0, id);
        const float size[4] = {texelWidth, texelHeight, float(width), float(height)};
        StoreAuxiliary(offset, TextureAuxiliary::Size, size);
    } else {
        TextureBinding::Set(*TextureAtOffset(offset), 0, 0, 0, id);
        StoreAuxiliary(offset, TextureAuxiliary::Size, UnitSize);
    }
    StoreAuxiliary(offset, TextureAuxiliary::Decode, PlainDecode);
}

// Takes size and decode values from the record as they are. A null record or one with id 0 unbinds
// and restores the default vectors. ScaleOffset of an existing entry is not changed.
void PropertySheet::SetTextureFromBinding(ShaderPropertyId id, const TextureBindingRecord* record)
{
    const int32_t offset = FindOrAddTexture(id);
    if (offset < 0)
        return;
    if (record != nullptr && record->textureId != 0) {
        TextureBinding::Set(*TextureAtOffset(offset), record->textureId, record->dimension, record->bindingWord, id);
        StoreAuxiliary(offset, TextureAuxiliary::Size, record->size);
        StoreAuxiliary(offset, TextureAuxiliary::Decode, record->decode);
    } else {
        TextureBinding::Set(*TextureAtOffset(offset), 0, 0, 0, id);
        StoreAuxiliary(offset, TextureAuxiliary::Size, UnitSize);
        StoreAuxiliary(offset, TextureAuxiliary::Decode, PlainDecode);
    }
}

// Replaces the whole entry, auxiliary links included. Those links are indexes into this sheet's
// own Vector range, so an entry taken from another sheet needs CopyTextureFrom instead.
void PropertySheet::SetTextureEntry(ShaderPropertyId id, const PropertyTextureEntry& entry)
{
    const int32_t offset = FindOrAddTexture(id);
    if (offset >= 0)
        std::memcpy(values.Data() + offset, &entry, sizeof(entry));
}

// Copies the binding and the linked auxiliary vectors from another sheet. If the other sheet lacks
// the texture, this one is left unchanged.
void PropertySheet::CopyTextureFrom(ShaderPropertyId id, const PropertySheet& other)
{
    const int32_t source = other.Find(PropertyKind::Texture, id);
    if (source < 0)
        return;
    const PropertyTextureEntry copied = other.GetTextureAt(source);
    const int32_t offset = FindOrAddTexture(id);
    if (offset < 0)
        return;
    PropertyTextureEntry* entry = TextureAtOffset(offset);
    // Only the leading binding bytes are copied.
    std::memcpy(static_cast<void*>(entry), &copied, TextureBindingBytes);
    // The copied links would index the other sheet's Vector range, so they are cleared.
    // StoreAuxiliary finds the vectors again by name and links them when it next writes them.
    entry->auxiliary[0] = entry->auxiliary[1] = entry->auxiliary[2] = -1;
    const int32_t otherVectors = other.bounds[PropertyKind::Vector];
    // Each link is turned into a position in the other sheet by adding the start of its Vector
    // range. Unlinked slots and indexes past the range are skipped.
    for (const int32_t index : copied.auxiliary)
        if (index != -1 && otherVectors + index < other.bounds[PropertyKind::Vector + 1])
            CopyVectorFrom(other, otherVectors + index);
}
