#pragma once
// TextModuleInterface: what the text module offers the engine's object teardown and the
// immediate-mode GUI, through the text-module slot of core/services/module_interface_slots.h.
// The font module's initialise publishes its object; an empty slot means no text module.
// Generators belong to the module's cache: a caller uses one at once and keeps no pointer to
// it across frames. Main thread.

#include <cstdint>
#include <string_view>

class Font;
class Mesh;
class TextGenerator;
struct ColorRGBA32;
struct Rectf;
struct Vector2f;

// The values of a font that text is sized and drawn with.
struct TextFontMetrics {
    float lineSpacing = 0.0f;
    int32_t fontSize = 0;        // 0: the font has no size of its own
    int32_t textureInstanceId = 0;  // the texture its glyphs are drawn from; 0 = none
};

class TextModuleInterface {
public:
    virtual ~TextModuleInterface() = default;

    // The cached generator of the text with these settings (a null font: the built-in
    // default font); null when no font can be had.
    virtual TextGenerator* Populate(std::u16string_view text, Font* font, int32_t anchor, int32_t alignment,
                                    float wrapWidth, float tabSize, float lineSpacing, bool richText,
                                    bool pixelCorrect, const ColorRGBA32& colour, float pixelScale, int32_t fontSize,
                                    int32_t fontStyle) = 0;
    // The position of the cursor before the character, inside the caller's rectangle; answers
    // out.
    virtual Vector2f* GetCursorPosition(Vector2f* out, const TextGenerator& generator, const Rectf& rectangle,
                                        int32_t character) = 0;
    virtual int32_t GetCursorIndexAtPosition(const TextGenerator& generator, const Rectf& rectangle,
                                             const Vector2f& point) = 0;
    // Called before the objects are destroyed at teardown: the text resources go first.
    virtual void ReleaseTextResources() = 0;
    virtual int32_t CountCharactersThatFit(Font& font, std::u16string_view text, float width, int32_t fontSize,
                                           int32_t fontStyle) = 0;

    // The font of the instance id when it is a live font; else null.
    virtual Font* ResolveFont(int32_t instanceId) = 0;
    virtual TextFontMetrics GetFontMetrics(const Font& font) = 0;
    // The width and height of the generator's laid-out text.
    virtual Vector2f GetTextSize(const TextGenerator& generator) = 0;
    // Where the generator's layout-space origin lies inside the caller's rectangle.
    virtual Vector2f GetTextOrigin(const TextGenerator& generator, const Rectf& rectangle) = 0;
    // The glyph quads; null before a layout made any.
    virtual Mesh* GetTextMesh(const TextGenerator& generator) = 0;
};
