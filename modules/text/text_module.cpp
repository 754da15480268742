/*
 * Gives the engine's text-module slot its behaviour while holding no fields of its own. Populate
 * packs its arguments into one settings record and returns a generator, which callers pass back
 * for the cursor, size, origin and mesh queries. The font operations work on a Font directly, and
 * ResolveFont turns an instance id into one.
 */
#include "modules/text/text_module.h"

#include "modules/text/font.h"
#include "modules/text/text_generator.h"
#include "objects/object_ref.h"

TextGenerator* TextModule::Populate(std::u16string_view text, Font* font, int32_t anchor, int32_t alignment,
                                    float wrapWidth, float tabSize, float lineSpacing, bool richText,
                                    bool pixelCorrect, const ColorRGBA32& colour, float pixelScale, int32_t fontSize,
                                    int32_t fontStyle)
{
    TextGeneratorSettings settings;
    settings.text = text;
    // A missing font travels on as null data instead of being dereferenced, so
    // TextGenerator::Populate has to deal with that case.
    settings.font = font != nullptr ? &font->Data() : nullptr;
    settings.anchor = anchor;
    settings.alignment = alignment;
    settings.wrapWidth = wrapWidth;
    settings.tabSize = tabSize;
    settings.lineSpacing = lineSpacing;
    settings.richText = richText;
    settings.pixelCorrect = pixelCorrect;
    settings.colour = colour;
    settings.pixelScale = pixelScale;
    settings.fontSize = fontSize;
    settings.fontStyle = fontStyle;
    return TextGenerator::Populate(settings);
}

Vector2f* TextModule::GetCursorPosition(Vector2f* out, const TextGenerator& generator, const Rectf& rectangle,
                                        int32_t character)
{
    *out = generator.GetCursorPosition(rectangle, character);
    // Returns the pointer it was given, so out must point to a real Vector2f that the caller owns.
    return out;
}

int32_t TextModule::GetCursorIndexAtPosition(const TextGenerator& generator, const Rectf& rectangle,
                                             const Vector2f& point)
{
    return generator.GetCursorIndexAtPosition(rectangle, point);
}

void TextModule::ReleaseTextResources() { TextGeneratorCache::Clear(); }

int32_t TextModule::CountCharactersThatFit(Font& font, std::u16string_view text, float width, int32_t fontSize,
                                           int32_t fontStyle)
{
    // Pointer and length go together because a string view need not end in a zero.
    return font.Data().CountCharactersThatFit(text.data(), int32_t(text.size()), width, fontSize, uint32_t(fontStyle));
}

Font* TextModule::ResolveFont(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    // The type test must come before the static_cast, which checks nothing itself. An id that
    // resolves to nothing, or to an object that is not a Font, gives null.
    return object != nullptr && object->IsDerivedFrom(Font::typeRecord) ? static_cast<Font*>(object) : nullptr;
}

TextFontMetrics TextModule::GetFontMetrics(const Font& font)
{
    // The values are matched to the fields by position, so their order must follow the declaration
    // of TextFontMetrics.
    return TextFontMetrics{font.GetLineSpacing(), font.GetFontSize(), font.GetTexture()};
}

Vector2f TextModule::GetTextSize(const TextGenerator& generator)
{
    return Vector2f(generator.GetRect().width, generator.GetRect().height);
}

Vector2f TextModule::GetTextOrigin(const TextGenerator& generator, const Rectf& rectangle)
{
    return generator.GetTextOrigin(rectangle);
}

Mesh* TextModule::GetTextMesh(const TextGenerator& generator) { return generator.GetMesh(); }
