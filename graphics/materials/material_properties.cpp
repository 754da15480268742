// The property setters and getters of Material, and its state digest.
//
// A setter updates the saved entry only when the id has one (setters never add saved entries),
// and the sheet always. The defaults are applied before the saved entry is touched: on a
// material whose defaults are not yet in place, a declared property's entry is added with the
// shader's default first and then takes the new value, so a value set before the first draw
// is kept by the next rebuild and stored.

#include "core/hash/crc32.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/texture.h"
#include "math/matrix4x4.h"

namespace {

// GetMatrix returns a pointer into this object when the sheet has no matrix under the id, so it
// needs static storage: the pointer must outlive the call.
const Matrix4x4f IdentityMatrix{};

// Looks up with find, because operator[] would add an entry for an id that has none. The pointer
// leads into the map itself, so writing through it updates the saved value; null means the id is
// not saved.
template <class Map>
auto* SavedEntry(Map& map, ShaderPropertyId id)
{
    auto found = map.find(id);
    return found != map.end() ? &found->second : nullptr;
}

}  // namespace

// Every setter reaches the sheet through this gate. The block is made unique before anything in it
// is touched, so a holder of the former block keeps its sheet and cached states. Null means there
// is no block to write to, and the setters then skip the sheet.
PropertySheet* Material::BeginSheetChange()
{
    MakeSharedDataUnique();
    if (sharedData == nullptr)
        return nullptr;
    // The cached device states were captured with the old sheet values, and a hit after the change
    // would put those back.
    sharedData->ClearPassCache();
    return &sharedData->sheet;
}

// The setters below follow this pattern. An id without a saved entry changes the sheet alone, so
// its value is missing from the stored properties and from ComputeStateDigest.
void Material::SetFloat(ShaderPropertyId id, float value)
{
    EnsureDefaults();
    if (float* saved = SavedEntry(savedProperties.floats, id))
        *saved = value;
    if (PropertySheet* sheet = BeginSheetChange())
        sheet->SetFloat(id, value);
    MarkDirtyIfStateProperty(id);
}

void Material::SetVector(ShaderPropertyId id, const float (&value)[4])
{
    EnsureDefaults();
    if (ColorRGBAf* saved = SavedEntry(savedProperties.colours, id))
        *saved = ColorRGBAf(value[0], value[1], value[2], value[3]);
    if (PropertySheet* sheet = BeginSheetChange())
        sheet->SetVector(id, value);
    MarkDirtyIfStateProperty(id);
}

// A colour and a vector set under the same id land in the same saved entry and the same sheet
// vector, with r, g, b, a as components 0 to 3.
void Material::SetColor(ShaderPropertyId id, const ColorRGBAf& value)
{
    const float vector[4] = {value.r, value.g, value.b, value.a};
    SetVector(id, vector);
}

void Material::SetVectorComponent(ShaderPropertyId id, int32_t component, float value)
{
    // A component outside 0 to 3 is dropped before the defaults are applied or the block is made
    // unique, so such a call changes nothing.
    if (component < 0 || component > 3)
        return;
    EnsureDefaults();
    // Indexing from r relies on the colour being four consecutive floats in the order r, g, b, a:
    // component 2 writes b.
    if (ColorRGBAf* saved = SavedEntry(savedProperties.colours, id))
        (&saved->r)[component] = value;
    if (PropertySheet* sheet = BeginSheetChange()) {
        const float defaults[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        sheet->SetVectorComponent(id, component, value, defaults);
    }
    MarkDirtyIfStateProperty(id);
}

// The saved properties have maps for textures, floats and colours only, so a matrix lives in the
// sheet alone. The same holds for the arrays and buffers set below.
void Material::SetMatrix(ShaderPropertyId id, const float (&value)[16])
{
    EnsureDefaults();
    if (PropertySheet* sheet = BeginSheetChange())
        sheet->SetMatrix(id, value);
    MarkDirtyIfStateProperty(id);
}

void Material::SetFloatArray(ShaderPropertyId id, const float* values, uint32_t count)
{
    EnsureDefaults();
    // The number before count is the size of one element in bytes: 4 for a float, 16 for a vector,
    // 64 for a matrix. The count is in elements, so two vectors are eight floats.
    if (PropertySheet* sheet = BeginSheetChange())
        sheet->InsertArray(id, PropertyKind::Float, values, 4, count);
    MarkDirtyIfStateProperty(id);
}

void Material::SetVectorArray(ShaderPropertyId id, const float* values, uint32_t count)
{
    EnsureDefaults();
    if (PropertySheet* sheet = BeginSheetChange())
        sheet->InsertArray(id, PropertyKind::Vector, values, 16, count);
    MarkDirtyIfStateProperty(id);
}

void Material::SetMatrixArray(ShaderPropertyId id, const float* values, uint32_t count)
{
    EnsureDefaults();
    if (PropertySheet* sheet = BeginSheetChange())
        sheet->InsertArray(id, PropertyKind::Matrix, values, 64, count);
    MarkDirtyIfStateProperty(id);
}

void Material::SetBuffer(ShaderPropertyId id, uint32_t buffer)
{
    EnsureDefaults();
    if (PropertySheet* sheet = BeginSheetChange())
        sheet->SetBuffer(id, buffer);
    MarkDirtyIfStateProperty(id);
}

void Material::SetTexture(ShaderPropertyId id, Texture* texture)
{
    // Without a shader that has a runtime, the defaults and the sheet are left alone and only an
    // existing saved entry takes the texture. ApplyToSheet can resolve that reference later.
    const Shader* resolved = ResolveShader();
    const bool reachesSheet = resolved != nullptr && resolved->GetRuntime() != nullptr;
    if (reachesSheet)
        EnsureDefaults();
    // Only the reference is replaced, so the entry's scale and offset survive a change of texture.
    // A null texture is saved as instance id 0.
    if (SavedTexture* saved = SavedEntry(savedProperties.textures, id))
        saved->texture = ObjectRef{NativeObject::InstanceIdOrZero(texture)};
    if (reachesSheet)
        if (PropertySheet* sheet = BeginSheetChange())
            sheet->SetTexture(id, texture);
    MarkDirtyIfStateProperty(id);
}

void Material::SetTextureScaleAndOffset(ShaderPropertyId id, const Vector2f& scale, const Vector2f& offset)
{
    EnsureDefaults();
    if (SavedTexture* saved = SavedEntry(savedProperties.textures, id)) {
        saved->scale = scale;
        saved->offset = offset;
    }
    if (PropertySheet* sheet = BeginSheetChange()) {
        // Packed as scale, then offset, the order GetTextureScaleAndOffset unpacks: scale (2, 3)
        // with offset (0.5, 0) becomes {2, 3, 0.5, 0}.
        const float scaleOffset[4] = {scale.x, scale.y, offset.x, offset.y};
        sheet->SetTextureScaleOffset(id, scaleOffset);
    }
    MarkDirtyIfStateProperty(id);
}

void Material::SetTextureScaleOffsetComponent(ShaderPropertyId id, int32_t component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsureDefaults();
    if (SavedTexture* saved = SavedEntry(savedProperties.textures, id)) {
        // Maps the component to the same packed order, so component 1 is scale.y and component 2
        // is offset.x.
        float* components[4] = {&saved->scale.x, &saved->scale.y, &saved->offset.x, &saved->offset.y};
        *components[component] = value;
    }
    if (PropertySheet* sheet = BeginSheetChange())
        sheet->SetTextureScaleOffsetComponent(id, component, value);
    MarkDirtyIfStateProperty(id);
}

// ======== Getters ========

float Material::GetFloat(ShaderPropertyId id)
{
    // A getter may change the material: the defaults go in first, so a read before the first draw
    // sees the shader's default and not 0.
    EnsureDefaults();
    if (sharedData == nullptr)
        return 0.0f;
    const int32_t position = sharedData->sheet.Find(PropertyKind::Float, id);
    return position >= 0 ? sharedData->sheet.GetFloatAt(position) : 0.0f;
}

void Material::GetVector(ShaderPropertyId id, float (&out)[4])
{
    EnsureDefaults();
    // Cleared before the first return, so the caller gets zeros when the block or the property is
    // absent.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (sharedData == nullptr)
        return;
    const int32_t position = sharedData->sheet.Find(PropertyKind::Vector, id);
    if (position >= 0)
        sharedData->sheet.GetVectorAt(position, out);
}

const float* Material::GetMatrix(ShaderPropertyId id)
{
    EnsureDefaults();
    if (sharedData != nullptr) {
        uint32_t count = 0;
        // The result points into the sheet and is not a copy, so use it before the next change to
        // the material.
        if (const void* values = sharedData->sheet.GetArrayValues(PropertyKind::Matrix, id, &count))
            return static_cast<const float*>(values);
    }
    return IdentityMatrix.data;
}

bool Material::HasProperty(ShaderPropertyId id)
{
    EnsureDefaults();
    return sharedData != nullptr && sharedData->sheet.HasProperty(id);
}

Texture* Material::GetTexture(ShaderPropertyId id)
{
    EnsureDefaults();
    // Read from the saved entry, which keeps the instance id, and not from the sheet. A texture
    // set under an id without a saved entry therefore reads back as null.
    const SavedTexture* saved = SavedEntry(savedProperties.textures, id);
    if (saved == nullptr || saved->texture.instanceId == 0)
        return nullptr;
    NativeObject* object = ObjectRef::FindOrLoad(saved->texture.instanceId);
    // The id may name an object of another type; the type check is what makes the cast valid, and
    // a mismatch gives null.
    return object != nullptr && object->IsDerivedFrom(Texture::typeRecord) ? static_cast<Texture*>(object) : nullptr;
}

void Material::GetTextureScaleAndOffset(ShaderPropertyId id, Vector2f& scale, Vector2f& offset)
{
    EnsureDefaults();
    scale = Vector2f{1.0f, 1.0f};
    offset = Vector2f{0.0f, 0.0f};
    if (sharedData != nullptr) {
        const PropertySheet& sheet = sharedData->sheet;
        const int32_t position = sheet.Find(PropertyKind::Texture, id);
        if (position >= 0) {
            const int32_t scaleOffset = sheet.GetTextureAt(position).auxiliary[0];
            if (scaleOffset >= 0) {
                float stored[4];
                // The index is relative to the first vector of the sheet: if the vectors begin at
                // position 5 and the index is 2, the value is at position 7. A negative index
                // means there is no such vector, and scale 1 with offset 0 stands.
                sheet.GetVectorAt(sheet.KindBegin(PropertyKind::Vector) + scaleOffset, stored);
                scale = Vector2f{stored[0], stored[1]};
                offset = Vector2f{stored[2], stored[3]};
            }
            // A texture found in the sheet settles the answer; the saved entry is asked only when
            // the sheet does not have the texture.
            return;
        }
    }
    if (const SavedTexture* saved = SavedEntry(savedProperties.textures, id)) {
        scale = saved->scale;
        offset = saved->offset;
    }
}

// ======== Digest ========

uint32_t Material::ComputeStateDigest() const
{
    // The maps are walked in id order, so equal contents give an equal digest whatever order they
    // were set in. Changing the order of the feeds changes every digest.
    uint32_t crc = Crc32::Start;
    auto feed = [&crc](const void* data, size_t size) { crc = Crc32::Update(crc, data, size); };
    feed(&shader.instanceId, 4);
    // A material without a block digests like one whose keyword set is empty.
    const ShaderKeywordSet keywords = sharedData != nullptr ? sharedData->keywords : ShaderKeywordSet{};
    feed(keywords.words, sizeof(keywords.words));
    for (const auto& [id, value] : savedProperties.textures) {
        feed(&id, 4);
        // Fed field by field, so the digest does not depend on the layout of SavedTexture.
        feed(&value.scale.x, 4);
        feed(&value.scale.y, 4);
        feed(&value.offset.x, 4);
        feed(&value.offset.y, 4);
        feed(&value.texture.instanceId, 4);
    }
    for (const auto& [id, value] : savedProperties.floats) {
        feed(&id, 4);
        feed(&value, 4);
    }
    for (const auto& [id, value] : savedProperties.colours) {
        feed(&id, 4);
        feed(&value.r, 16);
    }
    return Crc32::Finish(crc);
}
