/*
 * Ties a font asset to the DynamicFont that it owns for its whole life and that does the glyph and
 * face work. Construction creates that part, and reset and load are passed on to it, while the
 * font itself keeps the line spacing, the size and the references to material and texture. A font
 * made from names gets a new atlas texture and material, and its names and size are in place
 * before the faces are set up, because the metrics depend on both.
 */
#include "modules/text/font.h"

#include <algorithm>
#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture2d.h"
#include "modules/text/font_module.h"
#include "objects/native_class_registration.h"
#include "runtime/builtin_resources.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void Font::RegisterClass()
{
    RegisterNativeClass<Font, NamedObject>("Font", {.initialise = &FontModule::InitializeClass,
                                                    .cleanup = &FontModule::CleanupClass});
}

void Font::RegisterTransfers() { ClassTransferTable::Register(Font::typeRecord, ClassTransferRoutines<Font>::routines); }

Font::Font(MemoryLabel label, CreateMode mode) : NamedObject(label, mode)
{
    // Storage and construction are separate steps so that the memory is charged to the font's own
    // label. The destructor has to mirror both.
    void* storage = MemAlloc(sizeof(DynamicFont), alignof(DynamicFont), label, 0);
    data = new (storage) DynamicFont(*this, label);
}

Font::~Font()
{
    const MemoryLabel label = GetMemoryLabel();
    // MemFree releases raw memory and runs no destructor, so the DynamicFont is ended explicitly
    // first.
    data->~DynamicFont();
    MemFree(data, label);
}

void Font::Reset()
{
    NamedObject::Reset();
    data->Reset();
    lineSpacing = DefaultLineSpacing;
}

// Turns the stored float size into the integer one: 12.7 becomes 12, while 3e9 and NaN become 0.
// The upper bound is exclusive because 2147483648 is already one past the largest int32_t.
void Font::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    // A stored size beyond what an integer holds (or not a number) reads as 0: the font's
    // size is what the queries fall back on.
    fontSize = storedFontSize >= -2147483648.0f && storedFontSize < 2147483648.0f ? int32_t(storedFontSize) : 0;
}

void Font::OnLoaded(LoadMode mode) { data->OnLoaded(mode); }

// Returns an instance id, with 0 for no texture. A reference whose object is gone counts as unset,
// and the material's main texture answers instead.
int32_t Font::GetTexture() const
{
    if (ObjectRef::Dereference(texture.instanceId) != nullptr)
        return texture.instanceId;
    Material* material = Material::FromInstanceId(defaultMaterial.instanceId);
    if (material == nullptr)
        return 0;
    const Texture* held = material->GetTexture(ShaderPropertyNameToID(MainTexturePropertyName));
    return held != nullptr ? held->GetInstanceId() : 0;
}

Font* Font::CreateDynamicFontFromNames(const FontNameList& names, int32_t size)
{
    NativeObject* fontObject = ProduceObject(&Font::typeRecord, 0, Label50, CreateMode::Normal);
    NativeObject* textureObject = ProduceObject(&Texture2D::typeRecord, 0, Label50, CreateMode::Normal);
    NativeObject* materialObject = ProduceObject(&Material::typeRecord, 0, Label50, CreateMode::Normal);
    // The three objects are needed together, so if one is missing the others are destroyed and
    // nothing is left behind.
    if (fontObject == nullptr || textureObject == nullptr || materialObject == nullptr) {
        NativeObject::Destroy(fontObject);
        NativeObject::Destroy(textureObject);
        NativeObject::Destroy(materialObject);
        return nullptr;
    }
    NativeObject::ResetAndAwake(fontObject);
    NativeObject::ResetAndAwake(textureObject);
    NativeObject::ResetAndAwake(materialObject);
    Font* font = static_cast<Font*>(fontObject);
    Texture2D* atlas = static_cast<Texture2D*>(textureObject);
    Material* material = static_cast<Material*>(materialObject);
    if (!names.empty()) {
        font->SetName(names[0].c_str());
        atlas->SetName(names[0].c_str());
        material->SetName(names[0].c_str());
    }
    font->texture.instanceId = atlas->GetInstanceId();
    font->defaultMaterial.instanceId = material->GetInstanceId();
    // Caps the size from above only: 800 becomes 500, while 0 or a negative size is kept and
    // ComputeMetricsFromNames treats it as 1 pixel. SetupFaces reads this value, so it is set
    // first.
    font->fontSize = std::min(size, MaximumFontSize);
    DynamicFont& dynamic = font->Data();
    dynamic.caseMode = FontCaseMode::Dynamic;
    if (names != dynamic.fontNames) {
        dynamic.fontNames = names;
        dynamic.ResetTexture();
    }
    dynamic.SetupFaces();
    dynamic.ResetTexture();
    if (const BuiltinResources* resources = GetBuiltinResourceManager()) {
        NativeObject* shader = ObjectRef::Dereference(resources->FindInstanceId(&Shader::typeRecord, BuiltinFontShaderName));
        // Without the built-in shader the material keeps the shader it has, and the font is still
        // returned.
        if (shader != nullptr && shader->IsDerivedFrom(Shader::typeRecord))
            material->SetShader(static_cast<Shader*>(shader));
    }
    // The atlas is a saved value of the material, so that it reaches the sheet of whatever
    // shader the material draws with.
    const ShaderPropertyId mainTexture = ShaderPropertyNameToID(MainTexturePropertyName);
    material->EditSavedProperties().textures.emplace(mainTexture, SavedTexture{});
    material->SetTexture(mainTexture, atlas);
    return font;
}
