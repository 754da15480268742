/*
 * Draws one texture as a nine-slice rectangle placed by the entity's transform plus a pixel inset.
 * The texture and its scale sit in a property sheet, which UpdateMaterial rebuilds when the
 * texture or colour is set, after loading, and when Draw sees that the texture's size or mip limit
 * differs from the cached values. Draw then sets a pixel projection and hands the computed
 * rectangle to DrawGeometry, which builds the geometry once and draws it for each shader pass. The
 * shader comes from the default texture material, which the class cleanup lets go.
 */
#include "render/screen/textured_screen_element.h"

#include "graphics/device_matrix_scope.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture.h"
#include "graphics/vertex_format.h"
#include "math/matrix4x4.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/screen/immediate_texture_drawing.h"

namespace {

// Half the element's scale on each side of its position (the pixel snapping's offset).
constexpr double HalfExtent = 0.5;
// The depth range of the element's orthographic projection.
constexpr float OrthoNear = -1.0f;
constexpr float OrthoFar = 100.0f;

int32_t MipLimitFor(const Texture* texture)
{
    // A texture without mip maps counts as limit 0, so a change of the global limit doesn't make
    // Draw rebuild its sheet. A null texture gets the global limit, the value the constructor also
    // starts from.
    return texture != nullptr && !texture->HasMipMap() ? 0 : Texture::GetGlobalMipLimit();
}

}  // namespace

void TexturedScreenElement::RegisterClass()
{
    RegisterNativeClass<TexturedScreenElement, ScreenElement>("TexturedScreenElement",
                                                              {.cleanup = &TexturedScreenElement::CleanupClass});
}

void TexturedScreenElement::CleanupClass() { ReleaseDefaultTextureMaterial(); }

TexturedScreenElement::TexturedScreenElement(MemoryLabel label, CreateMode mode)
    : ScreenElement(label, mode), cachedMipLimit(Texture::GetGlobalMipLimit())
{
}

TexturedScreenElement::~TexturedScreenElement() { ReleasePropertySheet(); }

void TexturedScreenElement::ReleasePropertySheet()
{
    if (propertySheet != nullptr)
        propertySheet->Release();
    // Clearing the pointer lets the next call, from UpdateMaterial or the destructor, find nothing
    // to release a second time.
    propertySheet = nullptr;
}

void TexturedScreenElement::Reset()
{
    ScreenElement::Reset();
    leftBorder = rightBorder = topBorder = bottomBorder = 0;
    texture = ObjectRef{};
    color = ColorRGBAf{DefaultColorChannel, DefaultColorChannel, DefaultColorChannel, DefaultColorChannel};
    pixelInset = Rectf();
}

void TexturedScreenElement::OnLoaded(LoadMode mode)
{
    ScreenElement::OnLoaded(mode);
    // The sizes cached so far are used here; if the loaded texture's differ, the first Draw
    // notices and rebuilds the sheet.
    UpdateMaterial();
}

Texture* TexturedScreenElement::GetTexture() const
{
    // The id is resolved on each call, so a texture that has since been destroyed reads as null
    // instead of leaving a stale pointer.
    NativeObject* object = texture.Dereference();
    return object != nullptr && object->IsDerivedFrom(Texture::typeRecord) ? static_cast<Texture*>(object) : nullptr;
}

void TexturedScreenElement::SetTexture(Texture* value)
{
    texture.instanceId = NativeObject::InstanceIdOrZero(value);
    if (value != nullptr) {
        cachedWidth = value->GetDataWidth();
        cachedHeight = value->GetDataHeight();
    }
    // The cached sizes and limit must be set before UpdateMaterial, which reads the sizes, and
    // they spare the next Draw a second rebuild.
    cachedMipLimit = MipLimitFor(value);
    UpdateMaterial();
}

void TexturedScreenElement::SetColor(const ColorRGBAf& value)
{
    color = value;
    UpdateMaterial();
}

void TexturedScreenElement::UpdateMaterial()
{
    Shader* shader = GetDefaultTextureShader();
    Texture* current = GetTexture();
    // Without a texture the old sheet stays as it is; Draw and DrawGeometry both stop on a null
    // texture before they would use it.
    if (current == nullptr)
        return;
    // Releasing before the shader check means that a missing shader leaves no sheet at all, not
    // one that describes the previous texture.
    ReleasePropertySheet();
    if (shader == nullptr)
        return;
    // A shader made in code has no runtime and so no defaults: its sheet starts empty.
    propertySheet = shader->CreatePropertySheet(GetMemoryLabel());
    if (propertySheet == nullptr)
        propertySheet = PropertySheet::Construct(GetMemoryLabel());
    if (propertySheet == nullptr)
        return;
    // The power-of-two test reads the sizes cached at the last change; the scale the current ones.
    propertySheet->SetTexture(ShaderPropertyNameToID("_MainTex"), current);
    const Vector2f scale = MainTextureScale(*current, cachedWidth, cachedHeight);
    const float scaleOffset[4] = {scale.x, scale.y, 0.0f, 0.0f};
    propertySheet->SetTextureScaleOffset(ShaderPropertyNameToID("_MainTex"), scaleOffset);
}

Rectf TexturedScreenElement::GetScreenRect()
{
    const ScreenManager* screen = ScreenManager::Get();
    if (screen == nullptr)
        return Rectf();
    return GetScreenRectForCamera(Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight())));
}

Rectf TexturedScreenElement::GetScreenRectForCamera(const Rectf& cameraRect)
{
    Rectf out;
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    if (transform == nullptr)
        return out;
    const Vector3f p = transform->GetPosition();
    const Vector3f s = transform->GetWorldScaleDiagonal();
    const float hx = static_cast<float>(double(s.x) * HalfExtent);
    // Position and scale are fractions of the camera rectangle, the inset is in pixels. With
    // position 0.5, scale 0.25, camera width 800 and an inset of x 10 and width 20, hx is 0.125,
    // the left edge 0.375 * 800 + 10 = 310 and the right edge 0.625 * 800 + 30 = 530, so the width
    // is 220. A scale of 0 leaves a width of just the inset's 20 pixels. The camera rectangle's
    // own x and y play no part.
    const float x = static_cast<float>((double(p.x) - hx) * cameraRect.width + pixelInset.x);
    const float xe = static_cast<float>((double(p.x) + hx) * cameraRect.width + (double(pixelInset.x) + pixelInset.width));
    const float hy = static_cast<float>(double(s.y) * HalfExtent);
    const float y = static_cast<float>((double(p.y) - hy) * cameraRect.height + pixelInset.y);
    const float ye =
        static_cast<float>((double(p.y) + hy) * cameraRect.height + (double(pixelInset.y) + pixelInset.height));
    out.x = x;
    out.width = xe - x;
    out.y = y;
    out.height = ye - y;
    return out;
}

void TexturedScreenElement::Draw(const Rectf& cameraRect, GlobalShaderProperties& globals)
{
    Texture* current = GetTexture();
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (current == nullptr || device == nullptr)
        return;
    const int32_t width = current->GetDataWidth();
    const int32_t height = current->GetDataHeight();
    const int32_t mipLimit = MipLimitFor(current);
    // The texture can change size, or the global mip limit can move, without a call to SetTexture,
    // so the values behind the sheet's scale are compared on each draw.
    if (width != cachedWidth || height != cachedHeight || mipLimit != cachedMipLimit) {
        cachedWidth = width;
        cachedHeight = height;
        cachedMipLimit = mipLimit;
        UpdateMaterial();
    }
    // The projection, view and world matrices set below replace the caller's, so the scope is
    // opened before the first of them and restored once the geometry is drawn.
    DeviceMatrixScope saved(*device);
    Matrix4x4f projection;
    // One unit equals one pixel with the origin at the lower left, so the screen rectangle serves
    // directly as vertex positions. The vertices' z of 0 lies inside the depth range of -1 to 100.
    projection.SetOrtho(0.0f, cameraRect.width, 0.0f, cameraRect.height, OrthoNear, OrthoFar);
    const Matrix4x4f identity;
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(identity);
    device->SetWorldMatrix(identity);
    DrawGeometry(GetScreenRectForCamera(cameraRect), globals);
    saved.Restore();
}

void TexturedScreenElement::DrawGeometry(const Rectf& screenRect, GlobalShaderProperties& globals)
{
    Shader* shader = GetDefaultTextureShader();
    Texture* current = GetTexture();
    GraphicsDevice* device = GetThreadGraphicsDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (shader == nullptr || current == nullptr || buffer == nullptr)
        return;
    // The colour travels in the vertices and not in the property sheet, so it is packed again for
    // each draw.
    const ColorRGBA32 bytes = DeviceVertexColor(PackColor(color));
    const TextureBorders borders{leftBorder, rightBorder, topBorder, bottomBorder};
    ChunkHandle chunk;
    // The source rectangle spans the whole texture, and the borders are cut from it. A refused
    // chunk skips the element for this draw.
    if (!BuildNineSliceGeometry(*buffer, Rectf(0.0f, 0.0f, ImmediateTextureUnit, ImmediateTextureUnit), *current,
                                screenRect, borders, bytes, chunk))
        return;
    VertexFormat& format = ImmediateTextureVertexFormat();
    ShaderParameterState state;
    const uint32_t passCount = GetShaderDrawPassCount(*shader);
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        ShaderPassBoundState bound;
        // A pass that yields no bound state is skipped, and the later ones still draw.
        const ShaderPassBoundState* applied =
            ShaderParameters::BindDrawPass(*device, *shader, pass, state, propertySheet, &globals, nullptr, bound);
        if (applied == nullptr)
            continue;
        // The same chunk serves each pass, but the vertex declaration is picked anew, because the
        // channels in use come from the state that was just bound.
        buffer->DrawChunk(chunk, applied->channelMask, format.GetChannelMask(),
                          format.GetDeclaration(applied->channelMask), nullptr, 0);
    }
}
