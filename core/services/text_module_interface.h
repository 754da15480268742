#pragma once
// TextModuleInterface: what the text module offers the engine's object teardown and the
// immediate-mode GUI, through the text-module slot of core/services/module_interface_slots.h.
// The font module's initialise publishes its object; an empty slot means no text module.
// Generators belong to the module's cache: a caller uses one at once and keeps no pointer to
// it across frames. Main thread.

#include <cstdint>
#include <string_view>

class Font;
class TextGenerator;
struct ColorRGBA32;
struct Rectf;
struct Vector2f;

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
};
