#pragma once
// ScriptTextGenerator: the native side of a script's own text generator. It lays a text out
// without any cache and with more control than the cached path: a scale factor, best-fit sizing
// between a minimum and a maximum size, overflow modes per direction, a pivot, and output
// arrays of vertices, characters and lines that scripts read back as value records. The output
// lies in a y-up space whose origin is the pivot point of the caller's box.
//
// Made and freed with its script object. Main thread (the layout may grow the font's atlas).

#include <cstdint>
#include <string_view>

#include "core/containers/dynamic_array.h"
#include "graphics/ui_mesh_vertex.h"
#include "math/color.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "modules/text/text_layout.h"

class DynamicFont;

struct TextCharacterRecord {
    float cursorX = 0.0f;
    float cursorY = 0.0f;
    float advance = 0.0f;
};
static_assert(sizeof(TextCharacterRecord) == 12, "scripts read character records as 12 bytes");

struct ScriptTextSettings {
    ColorRGBA32 colour{255, 255, 255, 255};
    int32_t fontSize = 0;  // 0: a dynamic font's own size
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    uint32_t fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    int32_t minimumSize = 0;
    int32_t maximumSize = 0;
    int32_t verticalOverflow = 0;    // 1: unbounded in that direction; anything else limited
    int32_t horizontalOverflow = 0;  // the same across
    bool updateBounds = false;
    int32_t anchor = 0;  // 0..8, row by row from the upper left
    Vector2f extents;
    Vector2f pivot{0.5f, 0.5f};
    bool deviceColourOrder = false;
    bool verticalOverflowAllowed = false;
    bool alignByGeometry = false;
};

class ScriptTextGenerator {
public:
    static constexpr uint32_t NoFontFlag = 4;
    static constexpr int32_t OverflowMode = 1;

    // Answers the error flags: 0, NoFontFlag (nothing else done), or the glyph query flags of
    // the last layout run.
    uint32_t Populate(std::string_view utf8Text, DynamicFont* font, const ScriptTextSettings& settings);

    // Where the text rectangle goes inside a box of the extents for the anchor and pivot.
    static Vector3f GetTextOffset(const Vector2f& extents, const Rectf& textRect, int32_t anchor, const Vector2f& pivot,
                                  bool rounding);

    bool IsValid() const { return valid; }
    const DynamicArray<UIMeshVertex>& GetVertices() const { return vertices; }
    const DynamicArray<TextCharacterRecord>& GetCharacters() const { return characters; }
    const DynamicArray<TextLineRecord>& GetLines() const { return lines; }
    const Vector2f& GetExtents() const { return extents; }
    int32_t GetVertexCount() const { return vertexCount; }
    int32_t GetFontSizeUsed() const { return fontSizeUsed; }

private:
    DynamicArray<UIMeshVertex> vertices{Label68};
    DynamicArray<TextCharacterRecord> characters{Label68};
    DynamicArray<TextLineRecord> lines{Label68};
    bool valid = false;
    Vector2f extents;
    int32_t vertexCount = 0;
    int32_t fontSizeUsed = 0;
};
