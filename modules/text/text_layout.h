#pragma once
// TextLayout: one text with one set of settings turned into glyph quads. Every UTF-16 code unit
// gets four UIMeshVertex records (corners top left, top right, bottom right, bottom left), so
// character n's first vertex is always 4n; a visible glyph or inline image adds the six indices
// 4n+1, 4n+2, 4n, 4n+2, 4n+3, 4n to the index list of its material (0 to 7). Each code unit also
// gets a cursor position, an advance and the style size in effect, and each line a record.
//
// Layout space: x to the right, y downward, the origin at the top of the first line and at each
// line's alignment point (its left edge, middle or right edge at x = 0). Tags stay in the text
// as zero-width quads; a word that crosses the wrap width moves to the next line, and a word
// wider than the line is broken before the character that crosses it.
//
// A driver calls Construct, Prepare, Run, then reads the results, then Destruct (or lets the
// object go). The glyph requests in Prepare may rasterise into and grow the font's atlas: main
// thread only.

#include <cstdint>
#include <string_view>

#include "core/containers/dynamic_array.h"
#include "graphics/ui_mesh_vertex.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "modules/text/rich_text.h"
#include "modules/text/rich_text_style_stack.h"

class DynamicFont;
class Font;
class Mesh;

struct TextLineRecord {
    int32_t firstCharacter = 0;
    int32_t height = 0;  // the line spacing of the line's largest size, truncated
    float top = 0.0f;    // y of the line's top edge
};
static_assert(sizeof(TextLineRecord) == 12, "scripts read line records directly");

namespace TextAlignment {
constexpr int32_t Left = 0;
constexpr int32_t Centre = 1;
constexpr int32_t Right = 2;
}  // namespace TextAlignment

struct TextLayoutSettings {
    ColorRGBA32 colour{255, 255, 255, 255};
    int32_t fontSize = 0;  // 0: the font's own size
    float tagSizeScale = 1.0f;
    Vector2f extents;  // wrap width (0 or less: no wrapping) and height limit
    bool richText = false;
    uint32_t fontStyle = 0;
    float lineSpacing = 1.0f;  // factor on the baseline distance after the first line
    int32_t alignment = TextAlignment::Left;
    int32_t tabSize = 4;  // in spaces
    bool pixelCorrect = false;
    float pixelScale = 1.0f;  // pixels per layout unit, for snapping and glyph queries
    float sizeScale = 1.0f;
    bool deviceColourOrder = false;
    bool verticalOverflow = false;
    bool alignByGeometry = false;
};

class TextLayout {
public:
    static constexpr int32_t MaterialListCount = 8;
    // 4 x 16382 + 4 vertices are the most one 16-bit indexed mesh takes.
    static constexpr int32_t MaximumCharacters = 16382;

    TextLayout() = default;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // vertices: sized by the caller to 4 x length + 4 (fewer lay out fewer characters).
    void Construct(std::u16string_view text, Font& font, const TextLayoutSettings& settings,
                   DynamicArray<UIMeshVertex>& vertices);
    // Parses the tags, requests the glyphs and sizes the per-character arrays.
    bool Prepare();
    // One pass over the text; answers whether everything fit. flags receives the glyph query
    // flags (bit 0 size override ignored, bit 1 style override ignored).
    bool Run(uint32_t& flags);
    void Destruct();
    // Room for count indices in a material's list before the run, so the common case grows none.
    void ReserveIndices(int32_t material, uint32_t count) { indexLists[material].Reserve(count); }
    // The cached path's mesh: made on first use (label 50, a fresh instance id), else cleared;
    // position, colour and uv0 of the vertices, one submesh per material, bounds from rect.
    // The cursor positions are copied into cursorsOut.
    void BuildMesh(Mesh*& mesh, const Rectf& rect, DynamicArray<Vector2f>& cursorsOut) const;

    Rectf GetExtents() const;
    int32_t GetVertexCount() const { return vertexWrite; }
    int32_t GetMaterialCount() const { return materialCount; }
    int32_t GetCharacterLimit() const { return characterLimit; }
    const DynamicArray<uint16_t>& GetIndices(int32_t material) const { return indexLists[material]; }
    const DynamicArray<Vector2f>& GetCursorPositions() const { return cursorPositions; }
    const DynamicArray<float>& GetAdvances() const { return advances; }
    const DynamicArray<float>& GetSizes() const { return sizes; }
    const DynamicArray<TextLineRecord>& GetLines() const { return lines; }
    const RichTextTagList& GetTags() const { return tags; }
    bool Fits() const { return fits; }

    float Snap(float value) const;
    // A style size over the font's own size (1 when either is 0).
    float GetSizeScale(float size) const;
    // The same for ascent, descent and line spacing, the size capped at 500.
    float GetMetricScale(float size) const;

private:
    bool ApplyTags();
    bool AddCharacter(uint32_t character, uint32_t& flags);
    void AddSpace();
    bool AddTab();
    bool NewLine();
    bool WrapLine();
    void AlignLine(int32_t first, int32_t last, int32_t moveUntil);
    bool BuildLine(int32_t start, int32_t end, float& shift);
    // After a pending run of spaces, the character starts the next word; then the wrap test.
    bool StartWordAndTestWrap(float advance);
    void MoveCharacters(int32_t first, int32_t last, float dx, float dy);
    void PlaceEmptyQuad();
    void WriteIndices(int32_t material);
    ColorRGBA32 VertexColour(uint32_t packed) const;
    UIMeshVertex* CharacterVertices(int32_t character) { return vertices->Data() + 4 * character; }
    const UIMeshVertex* CharacterVertices(int32_t character) const { return vertices->Data() + 4 * character; }

    RichTextTagList tags{Label68};
    DynamicArray<uint16_t> indexLists[MaterialListCount] = {
        DynamicArray<uint16_t>(Label68), DynamicArray<uint16_t>(Label68), DynamicArray<uint16_t>(Label68),
        DynamicArray<uint16_t>(Label68), DynamicArray<uint16_t>(Label68), DynamicArray<uint16_t>(Label68),
        DynamicArray<uint16_t>(Label68), DynamicArray<uint16_t>(Label68)};
    DynamicArray<UIMeshVertex>* vertices = nullptr;
    Font* font = nullptr;
    DynamicFont* fontData = nullptr;
    int32_t effectiveSize = 0;
    DynamicArray<char16_t> text{Label69};
    TextLayoutSettings settings;
    float tabWidth = 0.0f;  // in layout units once prepared
    int32_t nextTag = 0;
    int32_t current = 0;
    int32_t previousCharacter = -1;
    int32_t wordStart = 0;
    int32_t lineStart = 0;
    int32_t lastWordEnd = 0;
    int32_t characterLimit = 0;
    int32_t materialCount = 1;
    float minimumY = 0.0f;
    float maximumY = 0.0f;
    float previousDescent = 0.0f;
    float lineWidth = 0.0f;
    float wordWidth = 0.0f;
    float wordStartX = 0.0f;
    int32_t pendingSpaces = 0;
    float maximumLineWidth = 0.0f;
    Vector3f pen;
    RichTextStyleStack styleStack{0, 0, 0};
    bool fits = true;
    DynamicArray<Vector2f> cursorPositions{Label68};
    DynamicArray<float> advances{Label68};
    DynamicArray<float> sizes{Label68};
    DynamicArray<TextLineRecord> lines{Label68};
    int32_t vertexWrite = 0;  // vertices written from the array's start
};
