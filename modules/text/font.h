#pragma once
// Font (persistent id 128, base NamedObject): the asset that everything drawing text draws with: its
// line spacing and size, its default material and texture, and its DynamicFont, which holds the
// glyphs and, for a dynamic font, the faces and the atlas.
//
// Stored form (version 5), after the name: lineSpacing, defaultMaterial, fontSize (a float,
// truncated when read), texture, alignment; firstCharacter, advanceScale, characterSpacing,
// characterPadding, caseMode, characters (GlyphRecord, count 0 for a dynamic font, whose
// stored records are read and dropped), kerningPairs (a map of pairs of 16-bit codes to the
// amount), pixelScale, alignment; fontData (bytes), alignment; ascent, descent, defaultStyle,
// fontNames, fallbackFonts, alignment; renderingMode. Read by name, older versions convert:
// version 1 spaced lines one pixel less, versions up to 4 kept no descent (ascent minus line
// spacing), versions up to 3 may hold a legacy grid of equal cells.
//
// Main thread.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "modules/text/dynamic_font.h"
#include "objects/named_object.h"

class Font : public NamedObject {
public:
    static constexpr int32_t PersistentId = 128;
    static constexpr int32_t ClassVersion = 5;
    static constexpr int32_t LastVersionWithTighterLines = 1;
    static constexpr int32_t LastVersionWithoutDescent = 4;
    static constexpr int32_t LastVersionWithLegacyGrid = 3;
    static constexpr float DefaultLineSpacing = 0.1f;
    // The built-in font searched when a font's own search finds no face.
    static constexpr const char* BuiltinFontName = "DefaultFont";
    static constexpr const char* BuiltinFontShaderName = "Font.shader";
    // The material property that holds the texture a font draws with.
    static constexpr const char* MainTexturePropertyName = "_MainTex";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Font(MemoryLabel label, CreateMode mode);
    ~Font() override;

    void Reset() override;
    void OnLoaded(LoadMode mode) override;

    // A new dynamic font of the names at the size (at most 500), with its own texture and
    // material; null when an object cannot be made.
    static Font* CreateDynamicFontFromNames(const FontNameList& names, int32_t size);

    int32_t GetMaterial() const { return defaultMaterial.instanceId; }
    float GetAscent() const { return data->ascent; }
    // The texture reference when it resolves; else the default material's main texture, or 0.
    int32_t GetTexture() const;
    float GetLineSpacing() const { return lineSpacing; }
    void SetLineSpacing(float value) { lineSpacing = value; }
    int32_t GetFontSize() const { return fontSize; }
    void SetFontSize(int32_t value) { fontSize = value; }
    void SetTextureReference(int32_t instanceId) { texture.instanceId = instanceId; }
    void SetMaterialReference(int32_t instanceId) { defaultMaterial.instanceId = instanceId; }
    DynamicFont& Data() { return *data; }
    const DynamicFont& Data() const { return *data; }

    // ---- Stored form ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor);
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor);
    void BeforeRead() { storedFontSize = float(fontSize); }
    void AfterFieldsRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        storedFontSize = float(fontSize);
    }

private:
    // The legacy grid of a version 3 font: its cells and the widths of some characters.
    struct LegacyWidth {
        static constexpr const char* TypeName = "pair";
        static constexpr uint32_t MinimumStreamSize = 8;
        int32_t code = 0;
        float width = 0.0f;
        template <class Visitor>
        void Fields(Visitor& visitor)
        {
            visitor.Int32("first", code);
            visitor.Float("second", width);
        }
    };

    float lineSpacing = DefaultLineSpacing;
    int32_t fontSize = 0;
    float storedFontSize = 0.0f;
    ObjectRef defaultMaterial;
    ObjectRef texture;
    DynamicFont* data = nullptr;
};

template <class Visitor>
void Font::Fields(Visitor& visitor)
{
    DynamicFont& font = *data;
    visitor.Version(ClassVersion);
    NamedObject::Fields(visitor);
    visitor.Float("lineSpacing", lineSpacing);
    visitor.Ref("defaultMaterial", "PPtr<Material>", defaultMaterial);
    visitor.Float("fontSize", storedFontSize, 1);
    visitor.Ref("texture", "PPtr<Texture>", texture, 1);
    visitor.Align();
    visitor.Int32("firstCharacter", font.firstCharacter);
    visitor.Float("advanceScale", font.advanceScale);
    visitor.Int32("characterSpacing", font.characterSpacing);
    visitor.Int32("characterPadding", font.characterPadding);
    visitor.Int32("caseMode", font.caseMode);
    if (font.IsDynamic()) {
        // Dynamic glyphs belong to this run's atlas: none is written, stored ones are dropped.
        DynamicArray<GlyphRecord> dropped(LabelTempThread);
        visitor.Sequence("characters", dropped, 0, "font characters");
    } else {
        visitor.Sequence("characters", font.characters, 0, "font characters");
    }
    visitor.Sequence("kerningPairs", FieldList::ElementsAs<StoredKerningPair>(font.kerningPairs), 1,
                     "font kerning pairs");
    visitor.Float("pixelScale", font.pixelScale, 1);
    visitor.Align();
    visitor.ByteArray("fontData", font.fontData, "font data");
    visitor.Align();
    visitor.Float("ascent", font.ascent, 1);
    if (!visitor.StoredVersionAtMost(LastVersionWithoutDescent))
        visitor.Float("descent", font.descent, 1);
    visitor.UInt32("defaultStyle", font.defaultStyle, 1);
    visitor.StringSequence("fontNames", font.fontNames, "font names");
    visitor.RefArray("fallbackFonts", font.fallbackFonts, "font fallbacks");
    visitor.Align();
    visitor.Int32("renderingMode", font.renderingMode);
}

template <class Upgrade>
void Font::UpgradeByName(Upgrade& visitor)
{
    DynamicFont& font = *data;
    if (visitor.StoredVersionAtMost(LastVersionWithTighterLines))
        lineSpacing += 1.0f;
    if (visitor.StoredVersionAtMost(LastVersionWithoutDescent))
        font.descent = font.ascent - lineSpacing;
    if (!visitor.StoredVersionAtMost(LastVersionWithLegacyGrid))
        return;
    uint8_t legacyGrid = 0;
    if (!visitor.Bool("gridFont", legacyGrid) || legacyGrid == 0)
        return;
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<LegacyWidth> widths;
    visitor.Int32("columns", columns);
    visitor.Int32("rows", rows);
    visitor.RecordArray("perCharacterWidths", widths, "legacy character widths");
    std::vector<std::pair<int32_t, float>> table;
    table.reserve(widths.size());
    for (const LegacyWidth& entry : widths)
        table.emplace_back(entry.code, entry.width);
    font.AppendLegacyGrid(columns, rows, table);
}
