#pragma once
// TextGenerator: the cached text-to-quads service behind the text mesh, the screen text and the
// immediate-mode GUI. Populate lays a text out once per distinct set of thirteen settings into a
// mesh of glyph quads with the text's rectangle and one cursor position per character; the same
// settings in a later frame answer the same generator. The TextGeneratorCache owns every
// generator and frees one that nobody asked for during more than 5 frames, or all of them when
// the font atlases are rebuilt: a caller uses a generator at once and never frees it.
//
// Layout space: y grows downward, the origin at the first line's top and at the alignment point.
// Anchors 0 to 8 run row by row from the upper left; 9 in a request matches any anchor.
// Main thread only; the cache has no lock.

#include <cstdint>
#include <string_view>

#include "core/containers/dynamic_array.h"
#include "math/color.h"
#include "math/rect.h"
#include "math/vector2.h"

class DynamicFont;
class Mesh;

// The tab size, in spaces, of every text that does not set one.
constexpr float DefaultTextTabSize = 4.0f;

struct TextGeneratorSettings {
    std::u16string_view text;
    DynamicFont* font = nullptr;  // null: the built-in default font
    int32_t anchor = 0;           // 0..8, or 9 for any
    int32_t alignment = 0;        // 0 left, 1 centre, 2 right, 3 the anchor's own
    float wrapWidth = 0.0f;
    float tabSize = DefaultTextTabSize;
    float lineSpacing = 1.0f;
    bool richText = false;
    bool pixelCorrect = false;
    ColorRGBA32 colour{255, 255, 255, 255};
    float pixelScale = 1.0f;
    int32_t fontSize = 0;   // 0: the font's own size
    int32_t fontStyle = 0;  // 1 bold, 2 italic
};

class TextGenerator {
public:
    static constexpr int32_t AnyAnchor = 9;
    static constexpr int32_t AnchorAlignment = 3;
    // A generator not asked for during more frames than this is freed.
    static constexpr int32_t FramesKept = 5;

    // The cached generator of the settings, made on a miss; null when no font can be had. An atlas
    // rebuild during the layout clears the cache before the new generator joins it. A caller that
    // goes on asking for glyphs (or laying other text out) while it reads a generator holds a
    // DynamicFont::RefreshDeferral around both: the rebuild's clearing then waits until it is done.
    static TextGenerator* Populate(const TextGeneratorSettings& settings);

    // The layout-space origin of the text inside a caller rectangle for the generator's anchor.
    Vector2f GetTextOrigin(const Rectf& rectangle) const;
    Vector2f GetCursorPosition(const Rectf& rectangle, int32_t character) const;
    int32_t GetCursorIndexAtPosition(const Rectf& rectangle, const Vector2f& point) const;
    float SnapCoordinate(float value) const;

    Mesh* GetMesh() const { return mesh; }
    int32_t GetFontInstanceId() const { return fontInstanceId; }
    const Rectf& GetRect() const { return rect; }
    int32_t GetAnchor() const { return anchor; }
    int32_t GetAlignment() const { return alignment; }
    int32_t GetFontSize() const { return fontSize; }
    int32_t GetFontStyle() const { return fontStyle; }
    int32_t GetLastUsedFrame() const { return lastUsedFrame; }
    const DynamicArray<Vector2f>& GetCursorPositions() const { return cursorPositions; }
    std::u16string_view GetText() const { return {text.Data(), text.Size()}; }

    // The cache's own: made on a miss, freed by its ageing or clearing.
    TextGenerator() = default;
    ~TextGenerator();
    TextGenerator(const TextGenerator&) = delete;
    TextGenerator& operator=(const TextGenerator&) = delete;

private:
    friend struct TextGeneratorAccess;

    bool Matches(const TextGeneratorSettings& request, int32_t requestFontId) const;
    void Generate();

    Mesh* mesh = nullptr;
    int32_t fontInstanceId = 0;
    Rectf rect;
    int32_t anchor = 0;
    bool pixelCorrect = false;
    float wrapWidth = 0.0f;
    int32_t alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = DefaultTextTabSize;
    bool richText = false;
    int32_t fontSize = 0;
    float pixelScale = 1.0f;
    int32_t fontStyle = 0;
    ColorRGBA32 colour;
    DynamicArray<char16_t> text{Label69};
    DynamicArray<Vector2f> cursorPositions{Label68};
    int32_t lastUsedFrame = 0;
};

namespace TextGeneratorCache {
// Frees every generator last asked for more than 5 frames ago, keeping the others' order.
void Age();
// Frees every generator.
void Clear();
uint32_t Count();
// In creation order.
TextGenerator* At(uint32_t index);
}  // namespace TextGeneratorCache
