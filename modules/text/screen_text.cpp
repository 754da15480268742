/*
 * Draws a text straight onto the screen and reports the rectangle it covers. Draw and
 * GetScreenRect both choose a font through GetFontAndMaterial, lay the text out through Place and
 * then position it in one of two modes selected by pixelCorrect: viewport units scaled by the
 * transform, or whole pixels. The two methods repeat the same position arithmetic, so a change to
 * one needs the same change in the other. Both hold a refresh deferral while they use the
 * generator's result.
 */
#include "modules/text/screen_text.h"

#include <cmath>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/text/utf8_converter.h"
#include "graphics/device_matrix_scope.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture.h"
#include "math/matrix4x4.h"
#include "modules/text/default_font.h"
#include "modules/text/font.h"
#include "modules/text/text_mesh_drawing.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

constexpr const char* NoDefaultFontMessage = "The screen text has no font, and there is no built-in default font";
constexpr const char* NoDefaultMaterialMessage = "The screen text's built-in default font has no material";

template <class T>
T* Resolve(const ObjectRef& reference)
{
    NativeObject* object = reference.Dereference();
    // A reference to an object of another type is treated as missing, so callers can move on to
    // their fallback.
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(object) : nullptr;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
float RoundToNearest(float value) { return std::floor(value + 0.5f); }

}  // namespace

void ScreenText::RegisterClass()
{
    RegisterNativeClass<ScreenText, ScreenElement>("ScreenText");
}

void ScreenText::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ScreenText>::routines);
}

ScreenText::ScreenText(MemoryLabel label, CreateMode mode) : ScreenElement(label, mode) {}

ScreenText::~ScreenText() = default;

void ScreenText::Reset()
{
    // The base class resets its own fields first; the text's defaults follow. Nothing is laid out
    // here, since Place reads the fields afresh on each call.
    ScreenElement::Reset();
    text.clear();
    alignment = 0;
    anchor = 0;
    lineSpacing = 1.0f;
    tabSize = DefaultTextTabSize;
    pixelCorrect = 1;
    richText = 1;
    pixelOffset = Vector2f();
    fontSize = 0;
    fontStyle = 0;
    colour = ColorRGBA32{255, 255, 255, 255};
    font = ObjectRef{};
    material = ObjectRef{};
}

// Only the instance id is kept, with 0 for none, and it is resolved again at each use.
void ScreenText::SetMaterial(Material* value) { material.instanceId = value != nullptr ? value->GetInstanceId() : 0; }

Font* ScreenText::GetFont() const
{
    if (Font* own = Resolve<Font>(font))
        return own;
    return FindDefaultFont();
}

std::pair<Font*, Material*> ScreenText::GetFontAndMaterial()
{
    Font* ownFont = Resolve<Font>(font);
    Material* ownMaterial = Resolve<Material>(material);
    if (ownFont != nullptr) {
        Material* drawn = ownMaterial != nullptr ? ownMaterial : Resolve<Material>(ObjectRef{ownFont->GetMaterial()});
        // With a font of its own, the component's material comes first and the font's second; the
        // default font is not needed if either resolves.
        if (drawn != nullptr)
            return {ownFont, drawn};
    }
    Font* fallback = FindDefaultFont();
    if (fallback == nullptr) {
        ReportOnce(NoDefaultFontMessage, ReportMode::Log, GetInstanceId());
        return {nullptr, nullptr};
    }
    // This material is required even when the component has one of its own, so a default font
    // without a material draws nothing.
    Material* fallbackMaterial = Resolve<Material>(ObjectRef{fallback->GetMaterial()});
    if (fallbackMaterial == nullptr) {
        ReportOnce(NoDefaultMaterialMessage, ReportMode::Log, GetInstanceId());
        return {nullptr, nullptr};
    }
    // An own font gets this far only if neither material resolved, so it is paired with the
    // default font's material. Without an own font, the default font is used with the component's
    // material if there is one. The result is both pointers or neither.
    return {ownFont != nullptr ? ownFont : fallback, ownMaterial != nullptr ? ownMaterial : fallbackMaterial};
}

ScreenText::Placement ScreenText::Place(Font& textFont)
{
    // The settings hold only a view of this array, which lives until Place returns.
    DynamicArray<char16_t> utf16(Label69);
    Utf8ToUtf16Array(text.data(), uint32_t(text.size()), utf16);
    TextGeneratorSettings settings;
    settings.text = std::u16string_view(utf16.Data(), utf16.Size());
    settings.font = &textFont.Data();
    settings.anchor = anchor;
    settings.alignment = alignment;
    settings.wrapWidth = 0.0f;
    settings.tabSize = tabSize;
    settings.lineSpacing = lineSpacing;
    settings.richText = richText != 0;
    settings.pixelCorrect = pixelCorrect != 0;
    settings.colour = colour;
    settings.pixelScale = 1.0f;
    settings.fontSize = fontSize;
    settings.fontStyle = fontStyle;
    Placement placement;
    placement.generator = TextGenerator::Populate(settings);
    // origin and pixelScale are not filled in on this path, so callers must test generator before
    // using them.
    if (placement.generator == nullptr)
        return placement;
    const float width = placement.generator->GetRect().width;
    const float height = placement.generator->GetRect().height;
    placement.origin = placement.generator->GetTextOrigin(Rectf(0.0f, 0.0f, -width, 2.0f * height));
    if (alignment == 1)
        placement.origin.x += pixelCorrect != 0 ? RoundToNearest(width / 2.0f) : width / 2.0f;
    else if (alignment == 2)
        placement.origin.x += width;
    placement.pixelScale = textFont.Data().pixelScale;
    return placement;
}

void ScreenText::Draw(const Rectf& screenRect, GlobalShaderProperties& globals)
{
    // Checked first, so an empty text with no usable font does not lead to a report.
    if (text.empty())
        return;
    const auto [textFont, textMaterial] = GetFontAndMaterial();
    GraphicsDevice* device = GetThreadGraphicsDevice();
    Transform* transform = GetEntity() != nullptr ? GetEntity()->GetTransform() : nullptr;
    if (textFont == nullptr || textMaterial == nullptr || device == nullptr || transform == nullptr)
        return;
    // The generator is read until the draw ends: an atlas rebuild waits for it.
    const DynamicFont::RefreshDeferral deferral;
    const Placement placement = Place(*textFont);
    const Mesh* mesh = placement.generator != nullptr ? placement.generator->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetVertexCount() == 0)
        return;

    // Created before the three matrices are replaced below.
    DeviceMatrixScope saved(*device);
    const Vector3f position = transform->GetPosition();
    const Vector2f& origin = placement.origin;
    Matrix4x4f projection;
    Matrix4x4f world;
    // In this mode positions are fractions of the viewport, 0 to 1, and the transform's scale
    // sizes the text; pixelOffset has no effect.
    if (pixelCorrect == 0) {
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, ViewportFarPlane);
        const Vector3f scale = transform->GetWorldScaleDiagonal();
        const float sx = placement.pixelScale * ViewportUnitsX * scale.x;
        const float sy = placement.pixelScale * ViewportUnitsY * scale.y;
        world.SetTranslate(Vector3f(sx * origin.x + position.x, position.y - sy * origin.y, 0.0f));
        world.Scale(Vector3f(sx, sy, 1.0f));
    } else {
        projection.SetOrtho(0.0f, screenRect.width, 0.0f, screenRect.height, -1.0f, ViewportFarPlane);
        // Rounding the sum keeps the text on whole pixels: a width of 800, a position of 0.5 and
        // an offset of 10.3 give 410.3, drawn at 410. The transform's scale is not used in this
        // mode.
        world.SetTranslate(Vector3f(RoundToNearest(screenRect.width * position.x + pixelOffset.x),
                                    RoundToNearest(screenRect.height * position.y + pixelOffset.y), 0.0f));
        world.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        // Applied inside the flip above, so the negated origin.y comes out positive: a vertex at
        // layout height v lands at the rounded position plus origin.y - v.
        world.Translate(Vector3f(origin.x, -origin.y, 0.0f));
    }
    device->SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity);
    device->SetWorldMatrix(world);

    // The font's texture is the main texture whatever material draws the text.
    PropertySheet fontTexture(Label50);
    // If the font's texture does not resolve, the sheet stays empty and the draw still goes ahead.
    if (const Texture* texture = Resolve<Texture>(ObjectRef{textFont->GetTexture()}))
        fontTexture.SetTexture(ShaderPropertyNameToID(Font::MainTexturePropertyName), texture);
    DrawTextMeshPasses(*device, *textMaterial, globals, fontTexture, *mesh);
}

Rectf ScreenText::GetScreenRect()
{
    // Uses the pair lookup instead of GetFont, so the rectangle is measured with the font Draw
    // would use and is empty when no material can be found.
    Font* textFont = text.empty() ? nullptr : GetFontAndMaterial().first;
    Transform* transform = GetEntity() != nullptr ? GetEntity()->GetTransform() : nullptr;
    if (textFont == nullptr || transform == nullptr)
        return Rectf();
    // Needed until the return, because the extent below is a reference into the generator.
    const DynamicFont::RefreshDeferral deferral;
    const Placement placement = Place(*textFont);
    if (placement.generator == nullptr)
        return Rectf();
    const ScreenManager* screen = ScreenManager::Get();
    // Without a screen manager the size counts as 0: the viewport mode then yields an empty
    // rectangle, and the pixel mode keeps only the offset and the text's own extent.
    const float screenWidth = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float screenHeight = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    const Vector3f position = transform->GetPosition();
    const Vector2f& origin = placement.origin;
    const Rectf& extent = placement.generator->GetRect();
    Rectf covered;
    if (pixelCorrect == 0) {
        const Vector3f scale = transform->GetWorldScaleDiagonal();
        const float sx = placement.pixelScale * ViewportUnitsX * scale.x;
        const float sy = placement.pixelScale * ViewportUnitsY * scale.y;
        // The same position and scale as in Draw, multiplied by the screen size to turn viewport
        // fractions into pixels.
        covered = Rectf(screenWidth * (sx * origin.x + position.x), screenHeight * (position.y - sy * origin.y),
                        screenWidth * sx * extent.width, screenHeight * sy * extent.height);
    } else {
        // The height is negative because Draw flips y, so the box extends downwards from the
        // origin.
        covered = Rectf(origin.x + RoundToNearest(screenWidth * position.x + pixelOffset.x),
                        origin.y + RoundToNearest(screenHeight * position.y + pixelOffset.y), extent.width,
                        -extent.height);
    }
    // Gives callers a height that is not negative over the same area: y 100 with height -20
    // becomes y 80 with height 20.
    if (covered.height < 0.0f) {
        covered.y += covered.height;
        covered.height = -covered.height;
    }
    return covered;
}
