#pragma once
// TexturedScreenElement (persistent id 131, base ScreenElement): a texture shown in a camera's
// screen space. Its rectangle follows its transform's world position and lossy scale, read as
// fractions of the camera's rectangle, widened by a pixel inset; its four borders keep their
// pixel size while the middle stretches (nine-slice, drawn as 16 vertices whatever the borders).
// It draws the default texture material's shader with a property sheet of its own (main texture
// and scale), rebuilt when the texture, the colour, the texture's size or the global mip limit
// changes.
//
// Stored form, after the ScreenElement fields: texture (object reference), colour (four
// floats), pixelInset (Rectf), leftBorder, rightBorder, topBorder, bottomBorder (32-bit). The
// inset and borders are written directly, without a material update. Main thread; Draw on the
// rendering thread.

#include <cstdint>

#include "math/color.h"
#include "math/rect.h"
#include "objects/object_ref.h"
#include "render/screen/screen_element.h"

class PropertySheet;
class Texture;

class TexturedScreenElement : public ScreenElement {
public:
    static constexpr int32_t PersistentId = 131;
    // Reset's value of all four colour channels: a mid grey that shows the texture at its own
    // brightness under shaders that double the vertex colour.
    static constexpr float DefaultColorChannel = 0.5f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TexturedScreenElement(MemoryLabel label, CreateMode mode);
    ~TexturedScreenElement() override;

    void Reset() override;
    void OnLoaded(LoadMode mode) override;

    void SetTexture(Texture* texture);
    Texture* GetTexture() const;
    void SetColor(const ColorRGBAf& value);
    const ColorRGBAf& GetColor() const { return color; }
    // Rebuilds the property sheet from the texture; without a texture the old sheet stays.
    void UpdateMaterial();
    const PropertySheet* GetPropertySheet() const { return propertySheet; }

    Rectf GetScreenRect() override;
    Rectf GetScreenRectForCamera(const Rectf& cameraRect) override;
    void Draw(const Rectf& cameraRect, GlobalShaderProperties& globals) override;
    // Builds and draws the nine-slice chunk into the screen rectangle.
    void DrawGeometry(const Rectf& screenRect, GlobalShaderProperties& globals);

    int32_t leftBorder = 0;
    int32_t rightBorder = 0;
    int32_t topBorder = 0;
    int32_t bottomBorder = 0;
    Rectf pixelInset;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ScreenElement::Fields(visitor);
        visitor.Ref("texture", "PPtr<Texture>", texture);
        visitor.Record("color", color);
        visitor.Record("pixelInset", pixelInset);
        visitor.Int32("leftBorder", leftBorder);
        visitor.Int32("rightBorder", rightBorder);
        visitor.Int32("topBorder", topBorder);
        visitor.Int32("bottomBorder", bottomBorder);
    }

private:
    static void CleanupClass();
    void ReleasePropertySheet();

    ObjectRef texture;
    ColorRGBAf color{DefaultColorChannel, DefaultColorChannel, DefaultColorChannel, DefaultColorChannel};
    PropertySheet* propertySheet = nullptr;
    int32_t cachedWidth = 0;
    int32_t cachedHeight = 0;
    int32_t cachedMipLimit = 0;
};
