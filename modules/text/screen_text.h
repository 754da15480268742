#pragma once
// ScreenText (persistent id 132, base ScreenElement): a text drawn in screen space at the
// viewport position (0..1) of its entity's transform. Scaled with the viewport, a font pixel
// (at the default pixel scale) is one pixel of a 640 x 480 screen, times the transform's world
// scale; pixel correct, the text is laid out in screen pixels, snapped to whole pixels and moved
// by the pixel offset. The text comes from the cached text generator; it is drawn with the set
// material, else the font's, the font's texture bound as the main texture.
//
// Stored form (version 3), after the enabled component's fields: text (aligned), anchor (i16),
// alignment (i16), pixelOffset (two floats), lineSpacing, tabSize, font, material (references),
// fontSize (i32), fontStyle (i32), color (the packed colour record), pixelCorrect and richText
// (one byte each), alignment.
//
// Main thread; Draw on the rendering thread.

#include <cstdint>
#include <string>
#include <utility>

#include "math/color.h"
#include "math/vector2.h"
#include "modules/text/text_generator.h"
#include "objects/object_ref.h"
#include "render/screen/screen_element.h"

class Font;
class Material;

class ScreenText : public ScreenElement {
public:
    static constexpr int32_t PersistentId = 132;
    static constexpr int32_t ClassVersion = 3;
    // Font pixels to viewport units in viewport mode: one pixel of a 640 x 480 screen at the
    // default pixel scale of 0.1; y turns the layout's downward axis upward.
    static constexpr float ViewportUnitsX = 10.0f / 640.0f;
    static constexpr float ViewportUnitsY = -10.0f / 480.0f;
    static constexpr float ViewportFarPlane = 100.0f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ScreenText(MemoryLabel label, CreateMode mode);
    ~ScreenText() override;

    void Reset() override;

    // ---- Properties ---------------------------------------------------------------------------
    const std::string& GetText() const { return text; }
    void SetText(const std::string& value) { text = value; }
    int16_t GetAnchor() const { return anchor; }
    void SetAnchor(int16_t value) { anchor = value; }
    int16_t GetAlignment() const { return alignment; }
    void SetAlignment(int16_t value) { alignment = value; }
    float GetLineSpacing() const { return lineSpacing; }
    void SetLineSpacing(float value) { lineSpacing = value; }
    float GetTabSize() const { return tabSize; }
    void SetTabSize(float value) { tabSize = value; }
    bool GetPixelCorrect() const { return pixelCorrect != 0; }
    void SetPixelCorrect(bool value) { pixelCorrect = value ? 1 : 0; }
    bool GetRichText() const { return richText != 0; }
    void SetRichText(bool value) { richText = value ? 1 : 0; }
    const Vector2f& GetPixelOffset() const { return pixelOffset; }
    void SetPixelOffset(const Vector2f& value) { pixelOffset = value; }
    int32_t GetFontSize() const { return fontSize; }
    void SetFontSize(int32_t value) { fontSize = value; }
    int32_t GetFontStyle() const { return fontStyle; }
    void SetFontStyle(int32_t value) { fontStyle = value; }
    ColorRGBA32 GetColor() const { return colour; }
    void SetColor(ColorRGBA32 value) { colour = value; }
    int32_t GetFontReference() const { return font.instanceId; }
    void SetFont(int32_t instanceId) { font.instanceId = instanceId; }
    int32_t GetMaterialReference() const { return material.instanceId; }
    // The object's instance id, 0 for none.
    void SetMaterial(Material* value);

    // The referenced font, else the built-in default font.
    Font* GetFont() const;
    // The font and the material drawn with: the own ones, falling back on the font's material
    // and on the built-in default font; (null, null) after one report when no default font or
    // no material of it can be had.
    std::pair<Font*, Material*> GetFontAndMaterial();
    Material* GetMaterial() { return GetFontAndMaterial().second; }

    void Draw(const Rectf& screenRect, GlobalShaderProperties& globals) override;
    Rectf GetScreenRect() override;

    // ---- Stored form ------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        ScreenElement::Fields(visitor);
        visitor.String("text", text);
        visitor.Int16("anchor", anchor);
        visitor.Int16("alignment", alignment);
        visitor.Floats("pixelOffset", FieldList::Vector2Type, {&pixelOffset.x, &pixelOffset.y}, FieldList::Vector2Names);
        visitor.Float("lineSpacing", lineSpacing);
        visitor.Float("tabSize", tabSize);
        visitor.Ref("font", "PPtr<Font>", font);
        visitor.Ref("material", "PPtr<Material>", material);
        visitor.Int32("fontSize", fontSize);
        visitor.Int32("fontStyle", fontStyle);
        visitor.Record("color", colour);
        visitor.Bool("pixelCorrect", pixelCorrect);
        visitor.Bool("richText", richText);
        visitor.Align();
    }

private:
    // Where Draw and GetScreenRect place the text: the generator and the origin of its anchor
    // (the alignment's shift included); null generator when there is nothing to place.
    struct Placement {
        TextGenerator* generator = nullptr;
        Vector2f origin;
        float pixelScale = 1.0f;
    };
    Placement Place(Font& textFont);

    std::string text;
    int16_t alignment = 0;
    int16_t anchor = 0;
    float lineSpacing = 1.0f;
    float tabSize = DefaultTextTabSize;
    uint8_t pixelCorrect = 1;
    uint8_t richText = 1;
    Vector2f pixelOffset;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    ColorRGBA32 colour{255, 255, 255, 255};
    ObjectRef font;
    ObjectRef material;
};
