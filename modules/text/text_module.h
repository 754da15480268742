#pragma once
// The text module's object in the engine's text-module slot: each operation forwards to the
// cached text generator or to the font's glyph atlas.

#include "core/services/text_module_interface.h"

class TextModule final : public TextModuleInterface {
public:
    TextGenerator* Populate(std::u16string_view text, Font* font, int32_t anchor, int32_t alignment, float wrapWidth,
                            float tabSize, float lineSpacing, bool richText, bool pixelCorrect,
                            const ColorRGBA32& colour, float pixelScale, int32_t fontSize, int32_t fontStyle) override;
    Vector2f* GetCursorPosition(Vector2f* out, const TextGenerator& generator, const Rectf& rectangle,
                                int32_t character) override;
    int32_t GetCursorIndexAtPosition(const TextGenerator& generator, const Rectf& rectangle,
                                     const Vector2f& point) override;
    // Clears the text generator cache, whose meshes must go before the objects do.
    void ReleaseTextResources() override;
    int32_t CountCharactersThatFit(Font& font, std::u16string_view text, float width, int32_t fontSize,
                                   int32_t fontStyle) override;
    Font* ResolveFont(int32_t instanceId) override;
    TextFontMetrics GetFontMetrics(const Font& font) override;
    Vector2f GetTextSize(const TextGenerator& generator) override;
    Vector2f GetTextOrigin(const TextGenerator& generator, const Rectf& rectangle) override;
    Mesh* GetTextMesh(const TextGenerator& generator) override;
};
