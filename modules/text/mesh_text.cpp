/*
 * Turns a string and its layout settings into a mesh in the entity's local space. Setters go
 * through StoreAndApply, which stores a changed value and calls ApplyToMesh; that lays the text
 * out with TextGenerator and copies the result, scaled and flipped, into a mesh this object owns.
 * Apart from that, SetupRenderer fills an empty first material slot of the entity's renderer with
 * the font's material, both on load and when the component-added message arrives.
 */
#include "modules/text/mesh_text.h"

#include <cstring>

#include "core/containers/dynamic_array.h"
#include "core/text/utf8_converter.h"
#include "graphics/mesh/mesh.h"
#include "math/aabb_transform.h"
#include "math/matrix4x4.h"
#include "modules/text/default_font.h"
#include "modules/text/font.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/type_registry.h"
#include "render/renderers/renderer.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

void ComponentAddedHandler(NativeObject* receiver, int32_t, MessageData*)
{
    // Trying again on this message covers a renderer that was not there when the text loaded; once
    // slot 0 holds a material the call changes nothing.
    static_cast<MeshText*>(receiver)->SetupRenderer();
}

void InitialiseClass()
{
    MessageTable::Get().RegisterHandler(MeshText::typeRecord, ComponentAddedMessage, &ComponentAddedHandler, nullptr);
}

bool SameValue(const std::string& stored, const std::string& value)
{
    // Sizes are compared first, so memcmp never reads beyond the shorter string.
    return stored.size() == value.size() && std::memcmp(stored.data(), value.data(), value.size()) == 0;
}
bool SameValue(ColorRGBA32 stored, ColorRGBA32 value) { return stored == value; }
// For floats this is plain ==, so a NaN never equals itself and setting it regenerates the mesh on
// every call, while -0 and 0 count as the same.
template <class T>
bool SameValue(T stored, T value)
{
    return stored == value;
}

}  // namespace

void MeshText::RegisterClass()
{
    RegisterNativeClass<MeshText, Component>("MeshText", {.initialise = &InitialiseClass});
}

void MeshText::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<MeshText>::routines);
}

MeshText::MeshText(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

MeshText::~MeshText()
{
    // The mesh is created by GetMesh for this object alone, so it has to go with it; it stays null
    // if nothing ever asked for it.
    if (mesh != nullptr)
        NativeObject::Destroy(mesh);
}

void MeshText::Reset()
{
    // Restores the same values as the field initialisers in the class. The mesh is neither
    // released nor regenerated here, so it keeps its old geometry until the next ApplyToMesh.
    Component::Reset();
    text.clear();
    font = ObjectRef{};
    offsetZ = 0.0f;
    alignment = 0;
    anchor = 0;
    characterSize = 1.0f;
    lineSpacing = 1.0f;
    tabSize = DefaultTextTabSize;
    fontSize = 0;
    fontStyle = 0;
    colour = ColorRGBA32{255, 255, 255, 255};
    richText = 1;
}

void MeshText::OnLoaded(LoadMode mode)
{
    Component::OnLoaded(mode);
    Entity* entity = GetEntity();
    // Only loading depends on an active entity: ApplyToMesh does not look at the entity, so a
    // setter still fills the mesh while it is inactive.
    if (entity == nullptr || !entity->IsActive())
        return;
    SetupRenderer();
    ApplyToMesh();
}

// ---- Properties ---------------------------------------------------------------------------------

template <class T>
void MeshText::StoreAndApply(T& field, const T& value)
{
    if (SameValue(field, value))
        return;
    // The field must be written before ApplyToMesh, which takes its settings from the members and
    // not from an argument.
    field = value;
    ApplyToMesh();
}

void MeshText::SetText(const std::string& value) { StoreAndApply(text, value); }
void MeshText::SetFont(int32_t instanceId) { StoreAndApply(font.instanceId, instanceId); }
void MeshText::SetFontSize(int32_t value) { StoreAndApply(fontSize, value); }
void MeshText::SetFontStyle(int32_t value) { StoreAndApply(fontStyle, value); }
void MeshText::SetAlignment(int16_t value) { StoreAndApply(alignment, value); }
void MeshText::SetAnchor(int16_t value) { StoreAndApply(anchor, value); }
void MeshText::SetOffsetZ(float value) { StoreAndApply(offsetZ, value); }
void MeshText::SetCharacterSize(float value) { StoreAndApply(characterSize, value); }
void MeshText::SetLineSpacing(float value) { StoreAndApply(lineSpacing, value); }
void MeshText::SetTabSize(float value) { StoreAndApply(tabSize, value); }
void MeshText::SetColor(ColorRGBA32 value) { StoreAndApply(colour, value); }
void MeshText::SetRichText(bool value)
{
    // Converted to the field's own type first, because StoreAndApply deduces T from both arguments
    // and a bool would not match uint8_t.
    const uint8_t stored = value ? 1 : 0;
    StoreAndApply(richText, stored);
}

Font* MeshText::GetFont() const
{
    NativeObject* object = font.Dereference();
    // An id that resolves to some other kind of object is treated like an unset one, which makes
    // the cast below valid.
    if (object != nullptr && object->IsDerivedFrom(Font::typeRecord))
        return static_cast<Font*>(object);
    return FindDefaultFont();
}

// ---- The mesh ------------------------------------------------------------------------------------

Mesh* MeshText::GetMesh()
{
    if (mesh == nullptr) {
        mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label50, CreateMode::Normal));
        if (mesh == nullptr)
            return nullptr;
        // An object made by code gets its defaults and its load step here, before the pointer is
        // handed out for the first time.
        mesh->Reset();
        mesh->OnLoaded(LoadMode::MadeByCode);
    }
    return mesh;
}

Renderer* MeshText::FindMeshRenderer() const
{
    Entity* entity = GetEntity();
    const TypeRecord* type = TypeRegistry::FindByPersistentID(MeshRendererPersistentId);
    if (entity == nullptr || type == nullptr)
        return nullptr;
    Component* component = entity->QueryComponentByTypeRange(*type);
    // The lookup goes by a numeric id, so the result is checked against Renderer before the cast.
    if (component == nullptr || !component->IsDerivedFrom(Renderer::typeRecord))
        return nullptr;
    return static_cast<Renderer*>(component);
}

void MeshText::ApplyToMesh()
{
    Mesh* target = GetMesh();
    Font* textFont = GetFont();
    // Leaving here, or at the generator check below, keeps the mesh as the last successful layout
    // left it.
    if (target == nullptr || textFont == nullptr)
        return;
    // settings.text is only a view into this array, so the array has to outlive the Populate call.
    DynamicArray<char16_t> utf16(Label69);
    Utf8ToUtf16Array(text.data(), uint32_t(text.size()), utf16);

    // An atlas rebuild caused by this layout regenerates the texts once the copy below is done.
    const DynamicFont::RefreshDeferral deferral;
    TextGeneratorSettings settings;
    settings.text = std::u16string_view(utf16.Data(), utf16.Size());
    settings.font = &textFont->Data();
    settings.anchor = anchor;
    settings.alignment = alignment;
    settings.wrapWidth = 0.0f;
    settings.tabSize = tabSize;
    settings.lineSpacing = lineSpacing;
    settings.richText = richText != 0;
    settings.pixelCorrect = false;
    settings.colour = colour;
    settings.pixelScale = 1.0f;
    settings.fontSize = fontSize;
    settings.fontStyle = fontStyle;
    TextGenerator* generator = TextGenerator::Populate(settings);
    if (generator == nullptr || generator->GetMesh() == nullptr)
        return;

    // The anchor's corner of the text box at the origin: the lines stand relative to their
    // alignment point, which lies width / 2 or width further right for centred and right text.
    const float width = generator->GetRect().width;
    const float height = generator->GetRect().height;
    const Vector2f origin = generator->GetTextOrigin(Rectf(0.0f, 0.0f, -width, 2.0f * height));
    // Moves from the alignment point back to the box: with a width of 80, centred text adds 40 to
    // origin.x and right-aligned text adds 80.
    float u = origin.x;
    if (alignment == 1)
        u += width / 2.0f;
    else if (alignment == 2)
        u += width;
    // One factor for all axes: a pixel scale of 0.1 and a character size of 2 give 0.2 local units
    // per layout unit.
    const float s = textFont->Data().pixelScale * characterSize;
    Matrix4x4f placement;
    // The offset is already multiplied by s because the scale acts on the vertices first; offsetZ
    // is in local units and is not scaled.
    placement.SetTranslate(Vector3f(s * u, s * origin.y, offsetZ));
    // The negative y turns the layout's direction round to the entity's y up.
    placement.Scale(Vector3f(s, -s, s));

    target->CopyTransformedFrom(*generator->GetMesh(), placement);
    // The bounds go through the same matrix as the vertices, so both must change together.
    target->StoreBounds(TransformAABB(generator->GetMesh()->GetBounds(), placement));
}

void MeshText::SetupRenderer()
{
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return;
    Renderer* renderer = FindMeshRenderer();
    if (renderer == nullptr || GetMesh() == nullptr)
        return;
    if (renderer->GetMaterialCount() == 0)
        return;
    // A material that resolves is kept, so one chosen for the renderer is not overwritten; a
    // reference that resolves to nothing counts as an empty slot.
    if (renderer->GetMaterialRefAt(0).Dereference() != nullptr)
        return;
    if (Font* textFont = GetFont())
        renderer->SetMaterialRefAt(textFont->GetMaterial(), 0);
}
