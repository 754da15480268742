#pragma once
// DynamicFont: what a Font holds besides its references: the glyph table and its sorted lookup,
// the kerning pairs, the embedded font file, the family names and fallback fonts, the faces
// opened for them, and the atlas that dynamic fonts rasterise their glyphs into.
//
// A font is static (its glyphs were built offline and are read with it) or dynamic (case mode
// -2: glyphs are rasterised from font faces on request, RequestCharacters). Queries take a
// character code, a pixel size (0: the font's size; above 500: 500), style bits (bit 0 bold,
// bit 1 italic) and a scale. A static font has one size and one style: asking for another
// size finds nothing and sets flag bit 0, another style is answered with style 0 and sets flag
// bit 1 (the flags argument may be null).
//
// Faces: FindFaceForCharacter searches the font's names, then each name without its style
// suffix, then the default family names; FindFace looks in the font's own faces, its fallback
// fonts' faces, then the system's font files. A face that failed to open stays cached as null.
//
// Atlas: one 8-bit texture cut into square blocks filled one at a time (GlyphAtlasPacker).
// When it is full it grows (the shorter side doubles), is cleared and refilled with the glyphs
// used this frame, and every text is refreshed. The recorded size never leaves the texture's
// real size: a growth refused beyond the largest texture keeps the old size, so the uv of the
// glyphs present stay right.
//
// Main thread, or one thread at a time: the faces, the font library and the atlas are unguarded.

#include <cstdint>
#include <map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "modules/text/font_key.h"
#include "modules/text/glyph_atlas_packer.h"
#include "modules/text/glyph_record.h"
#include "modules/text/rich_text.h"
#include "objects/load_mode.h"
#include "objects/object_ref.h"

class Font;
class Texture2D;

// Open faces by key; a null face is a key that was tried and failed. Owned by one font, which
// closes every face when it goes.
using FaceMap = std::map<FontKey, FT_Face, std::less<FontKey>, StlAllocator<std::pair<const FontKey, FT_Face>, Label34>>;
using FontNameList = std::vector<CoreString, StlAllocator<CoreString, Label34>>;

namespace FontCaseMode {
constexpr int32_t Upper = 1;
constexpr int32_t Lower = 2;
constexpr int32_t Dynamic = -2;
}  // namespace FontCaseMode

namespace GlyphQueryFlag {
constexpr uint32_t SizeIgnored = 1u << 0;
constexpr uint32_t StyleIgnored = 1u << 1;
}  // namespace GlyphQueryFlag

namespace FontStyle {
constexpr uint32_t Bold = 1u << 0;
constexpr uint32_t Italic = 1u << 1;
}  // namespace FontStyle

constexpr int32_t MaximumFontSize = 500;

class DynamicFont {
public:
    static constexpr float DefaultPixelScale = 0.1f;
    static constexpr uint32_t LargestAtlasSide = 4096;

    DynamicFont(Font& owner, MemoryLabel label);
    ~DynamicFont();
    DynamicFont(const DynamicFont&) = delete;
    DynamicFont& operator=(const DynamicFont&) = delete;

    // Advance scale 1, first character 0, case mode 0.
    void Reset();
    bool IsDynamic() const { return caseMode == FontCaseMode::Dynamic; }
    Font& Owner() const { return owner; }

    // ---- Glyph queries ----------------------------------------------------------------------
    // The record's rectangles and flag; zeros and false when absent.
    bool GetCharacterInfo(uint32_t character, int32_t size, uint32_t style, float scale, Rectf& uv, Rectf& vert,
                          bool& flipped, uint32_t* flags) const;
    // True when present; the glyph then counts as used in the current frame.
    bool IsCharacterCached(uint32_t character, int32_t size, uint32_t style, float scale, uint32_t* flags);
    bool HasCharacter(uint32_t character, int32_t size, uint32_t style);
    float GetCharacterAdvance(uint32_t character, int32_t size, uint32_t style, float scale, uint32_t* flags) const;
    static bool IsCharacterAllowed(uint32_t code) { return code >= 32; }
    // The frame count of the time manager (0 without one): when a glyph was last used.
    static int32_t CurrentFrame();
    // The key a query looks the character up with, after case conversion and the static
    // font's size and style rules.
    GlyphKey LookupKey(uint32_t character, int32_t size, uint32_t style, float scale, uint32_t* flags) const;
    void RebuildCharacterLookup();
    const GlyphRecord* FindRecord(const GlyphKey& key) const;
    // A static font reports one error and keeps its names.
    void SetFontNames(const FontNameList& names);

    // After a read or creation: legacy data converted, the lookup built, a dynamic font's faces
    // found and its atlas reset.
    void OnLoaded(LoadMode mode);
    // The legacy grid of a version 3 font as records (columns x rows cells).
    void AppendLegacyGrid(int32_t columns, int32_t rows, const std::vector<std::pair<int32_t, float>>& widths);

    // ---- Faces --------------------------------------------------------------------------------
    FT_Face FindFaceForCharacter(uint32_t style, uint32_t character);
    FT_Face FindFace(const FontKey& key);
    FT_Face FindFaceWithGlyph(const FontKey& key, uint32_t character);
    FT_Face OpenSystemFace(const FontKey& key);
    void SetupFaces();
    bool ComputeMetricsFromNames(const FontNameList& names, int32_t pixelSize, float& outAscent,
                                 float& outLineSpacing);
    const FaceMap& Faces() const { return faceMap; }

    // ---- Rasterising --------------------------------------------------------------------------
    // The 8-bit coverage rows of the character (valid until the next glyph), or null; the
    // outputs are set whenever a face has the glyph.
    const uint8_t* RenderGlyph(int32_t& width, int32_t& rows, int32_t& pitch, Rectf& vert, float& advance,
                               uint32_t character, int32_t size, float scale, uint32_t style);

    // ---- Atlas --------------------------------------------------------------------------------
    bool RequestCharacters(const char16_t* text, int32_t length, int32_t size, float scale, uint32_t style,
                           const RichTextTagList* tags);
    bool AddCharacter(uint32_t character, int32_t size, float scale, uint32_t style);
    bool ResetTexture();
    void GrowTexture(uint32_t glyphPixelSize);
    void AppendCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, uint32_t character, bool flipped,
                             int32_t size, uint32_t style, float scale);
    int32_t CountCharactersThatFit(const char16_t* text, int32_t length, float width, int32_t size, uint32_t style);
    const GlyphAtlasPacker& Packer() const { return packer; }
    // Tests: the atlas size a fresh atlas starts from.
    void SetAtlasSize(uint32_t width, uint32_t height) { packer.SetTextureSize(width, height); }
    // Every live font's atlas reset, then every text refreshed.
    static void RebuildAllFonts();
    // Asks for every text to be generated again: at once, or, while a request runs on this
    // thread, when the outermost request ends (a rebuild inside a nested request must not
    // free the generators its callers still hold).
    static void RefreshTextObjects();
    // What refreshing the texts runs: the text generators' owner installs it; none by default.
    static void SetTextRefreshHook(void (*hook)());

    // Held by every caller that uses a text generator after asking for it: a refresh that a
    // glyph request inside the scope asks for waits until the outermost scope (or request) on
    // this thread ends, so the generator stays valid while it is read.
    class RefreshDeferral {
    public:
        RefreshDeferral();
        ~RefreshDeferral();
        RefreshDeferral(const RefreshDeferral&) = delete;
        RefreshDeferral& operator=(const RefreshDeferral&) = delete;
    };

    // ---- Fields (the Font's stored list reads and writes them) ----------------------------
    std::vector<KerningPair, StlAllocator<KerningPair, Label34>> kerningPairs;
    float advanceScale = 1.0f;
    int32_t characterSpacing = 0;
    int32_t characterPadding = 1;
    int32_t firstCharacter = 0;
    int32_t caseMode = 0;
    float pixelScale = DefaultPixelScale;
    DynamicArray<GlyphRecord> characters;
    DynamicArray<uint8_t> fontData;
    FontNameList fontNames;
    DynamicArray<ObjectRef> fallbackFonts;
    uint32_t defaultStyle = 0;
    float ascent = 0.0f;
    float descent = 0.0f;
    int32_t renderingMode = 0;

private:
    // The texture the atlas draws into, or null.
    Texture2D* AtlasTexture() const;
    void ClearFaces();
    void UploadGlyph(Texture2D& texture, const uint8_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y);

    Font& owner;
    std::vector<GlyphRecord, StlAllocator<GlyphRecord, Label34>> lookup;
    FaceMap faceMap;
    // The bytes the embedded faces were opened from, for as long as they are open.
    DynamicArray<uint8_t> faceBytes{Label34};
    GlyphAtlasPacker packer;
    // The atlas size and block size of the last reset that reached the texture.
    uint32_t appliedWidth = 256;
    uint32_t appliedHeight = 256;
    uint32_t appliedBlockSize = 1;
    std::vector<uint8_t, StlAllocator<uint8_t, Label34>> transposed;
};

// The ten default family names searched after a font's own; the first is also the name of a
// dynamic font read without names.
constexpr const char* DefaultFontFamilyNames[10] = {
    "DejaVu Sans", "Liberation Sans", "Arial",       "Helvetica",  "FreeSans",
    "Noto Sans",   "DejaVu Serif",    "Liberation Serif", "Noto Serif", "DejaVu Sans Mono",
};
