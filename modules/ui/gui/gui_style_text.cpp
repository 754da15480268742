/*
 * Measures a style's text and image and maps between character indices and points. Text sizes and
 * cursor places take one path: GenerateWrapped picks font and colour and has the text module
 * populate a generator, which is then asked for the answer. A null generator stands for no text to
 * show, no font or no text module, and becomes a zero size, index 0 or the padded rect's corner.
 * How image and text sizes combine depends on the style's image position.
 */
#include "modules/ui/gui/gui_style_text.h"

#include <algorithm>

#include "core/services/text_module_interface.h"
#include "graphics/texture/texture.h"
#include "modules/ui/gui/gui_colour.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_style_layout.h"
#include "modules/ui/gui/gui_style_resources.h"

namespace GUIStyleText {

namespace {

using GUIStyleLayout::ImageLeft;
using GUIStyleLayout::ImageOnly;
using GUIStyleLayout::TextOnly;

// The width lines wrap at: none without word wrap; else the padded width less an image beside
// the text.
float WrapWidth(const GUIControlStyle& style, const Rectf& padded, const GUIControlContent& content)
{
    if (style.wordWrap == 0)
        return 0.0f;
    float width = padded.width;
    if (style.imagePosition != ImageLeft)
        return width;
    const Texture* image = GUIStyleResources::TextureOf(content.image);
    if (image == nullptr)
        return width;
    if (GUIStyleResources::HasIconSize())
        return width - GUIStyleResources::GetIconSize().x;
    const float imageWidth = float(image->GetDataWidth());
    const float imageHeight = float(image->GetDataHeight());
    // The text's width cannot enter this scale, since it depends on the wrap width being worked
    // out. Padded 200 x 20 with a 64 x 64 image: min(20/64, 200/64) = 0.3125 makes the image 20
    // wide, and lines wrap at 180.
    const float scale = std::clamp(std::min(padded.height / imageHeight, padded.width / imageWidth), 0.0f, 1.0f);
    return width - GUIStyleLayout::Round(scale * imageWidth);
}

TextGenerator* GenerateWrapped(const GUIState& state, const GUIControlStyle& style, const GUIControlContent& content,
                               float wrapWidth, const ColorRGBA32* colour)
{
    if (content.text.empty() || style.imagePosition == ImageOnly)
        return nullptr;
    TextModuleInterface* text = GUIStyleResources::Text();
    Font* font = GUIStyleResources::ChooseFont(style);
    if (text == nullptr || font == nullptr)
        return nullptr;
    // A passed colour is used untouched; otherwise the normal state's text colour is tinted by the
    // content colour and the GUI colour, then adjusted for the enabled flag.
    const ColorRGBA32 packed =
        colour != nullptr ? *colour
                          : PackColor(GUIForEnabled(GUITint(GUITint(style.normal.textColor, state.contentColor), state.color),
                                                    state.enabled != 0));
    return text->Populate(std::u16string_view(content.text.data(), content.text.size()), font, style.alignment,
                          3, wrapWidth, TabSize, 1.0f, style.richText != 0, true, packed, state.scale, style.fontSize,
                          style.fontStyle);
}

}  // namespace

TextGenerator* Generate(const GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                        const GUIControlContent& content, const ColorRGBA32* colour)
{
    const Rectf padded = GUIStyleLayout::Padded(style, rect);
    return GenerateWrapped(state, style, content, WrapWidth(style, padded, content), colour);
}

Vector2f TextSize(const TextGenerator* generator)
{
    TextModuleInterface* text = GUIStyleResources::Text();
    return generator != nullptr && text != nullptr ? text->GetTextSize(*generator) : Vector2f();
}

Vector2f ImageSize(const GUIControlStyle& style, const GUIControlContent& content)
{
    // The texture's full size, unscaled; a text-only style reports zero even when the content has
    // an image.
    const Texture* image = style.imagePosition != TextOnly ? GUIStyleResources::TextureOf(content.image) : nullptr;
    return image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f();
}

float GetLineHeight(const GUIControlStyle& style)
{
    Font* font = GUIStyleResources::ChooseFont(style);
    if (font == nullptr)
        return 0.0f;
    // The module needs no null test here: ChooseFont gives a font only when the text module was
    // there.
    const TextFontMetrics metrics = GUIStyleResources::Text()->GetFontMetrics(*font);
    return GUIStyleLayout::LineHeight(style, metrics.lineSpacing, metrics.fontSize);
}

Vector2f CalcSizeWithConstraints(const GUIState& state, const GUIControlStyle& style,
                                 const GUIControlContent& content, float maxWidth, float maxHeight)
{
    // Tested here as well as in the layout function, which spares generating text whose size would
    // not matter.
    if (style.fixedWidth != 0.0f && style.fixedHeight != 0.0f)
        return Vector2f(style.fixedWidth, style.fixedHeight);
    const Vector2f textSize = TextSize(Generate(state, style, Rectf(), content));
    return GUIStyleLayout::CalcSizeWithConstraints(style, textSize, ImageSize(style, content), maxWidth, maxHeight,
                                                   GUIStyleResources::GetIconSize(), GetLineHeight(style));
}

Vector2f CalcSize(const GUIState& state, const GUIControlStyle& style, const GUIControlContent& content)
{
    return CalcSizeWithConstraints(state, style, content, 0.0f, 0.0f);
}

WidthRange CalcMinMaxWidth(const GUIState& state, const GUIControlStyle& style, const GUIControlContent& content)
{
    if (style.fixedWidth != 0.0f)
        return WidthRange{style.fixedWidth, style.fixedWidth};
    const ColorRGBA32 white{255, 255, 255, 255};
    // Wrap width 0 measures the lines unbroken. Colour has no effect on a width, so a constant one
    // skips the tinting.
    const float textWidth = TextSize(GenerateWrapped(state, style, content, 0.0f, &white)).x;
    // Wrapping text may shrink to MinimumWrapWidth, while shorter text keeps its own width as the
    // minimum; without word wrap both ends are equal.
    WidthRange range{style.wordWrap != 0 ? std::min(textWidth, MinimumWrapWidth) : textWidth, textWidth};
    const float imageWidth = ImageSize(style, content).x;
    if (imageWidth > 0.0f) {
        switch (style.imagePosition) {
        case ImageLeft:
            // An image beside the text widens both ends: unwrapped text of 120, an image of 16 and
            // padding of 4 + 4 give 144 for each.
            range.minimum += imageWidth;
            range.maximum += imageWidth;
            break;
        case GUIStyleLayout::ImageAbove:
            // Stacked parts share the width, so the wider one decides.
            range.minimum = std::max(range.minimum, imageWidth);
            range.maximum = std::max(range.maximum, imageWidth);
            break;
        case ImageOnly:
            range = WidthRange{imageWidth, imageWidth};
            break;
        default:
            break;
        }
    }
    const float padding = float(style.padding.left + style.padding.right);
    range.minimum += padding;
    range.maximum += padding;
    return range;
}

float CalcHeight(const GUIState& state, const GUIControlStyle& style, const GUIControlContent& content, float width)
{
    if (style.fixedHeight != 0.0f)
        return style.fixedHeight;
    const float imageHeight = ImageSize(style, content).y;
    // The height is what is being sought, so LargeHeight stands in for it. It matters only in
    // WrapWidth, in the ratio that scales an image beside the text.
    const float textHeight = TextSize(Generate(state, style, Rectf(0.0f, 0.0f, width, LargeHeight), content)).y;
    float height = 0.0f;
    switch (style.imagePosition) {
    case ImageLeft:
        height = std::max(imageHeight, textHeight);
        break;
    case GUIStyleLayout::ImageAbove:
        height = imageHeight + textHeight;
        break;
    case ImageOnly:
        height = imageHeight;
        break;
    case TextOnly:
        height = textHeight;
        break;
    default:
        break;
    }
    return height + float(style.padding.top + style.padding.bottom);
}

int32_t CountCharactersThatFit(const GUIControlStyle& style, std::u16string_view text, float width)
{
    Font* font = GUIStyleResources::ChooseFont(style);
    if (font == nullptr)
        return 0;
    // The width is that of the whole control, so the padding comes off first: 100 with 4 on each
    // side leaves 92 for characters.
    return GUIStyleResources::Text()->CountCharactersThatFit(
        *font, text, width - float(style.padding.left) - float(style.padding.right), style.fontSize, style.fontStyle);
}

Vector2f GetCursorPixelPosition(const GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                                const GUIControlContent& content, int32_t index)
{
    const Rectf padded = GUIStyleLayout::Padded(style, rect);
    const Vector2f offset = style.contentOffset + style.clipOffset;
    TextGenerator* generator = Generate(state, style, rect, content);
    // Without text the cursor still needs a place: the padded rect's top left corner, moved by the
    // same offset.
    if (generator == nullptr)
        return Vector2f(padded.x, padded.y) + offset;
    Vector2f position;
    GUIStyleResources::Text()->GetCursorPosition(&position, *generator, padded, index);
    return position + offset;
}

int32_t GetCursorStringIndex(const GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                             const GUIControlContent& content, Vector2f point)
{
    TextGenerator* generator = Generate(state, style, rect, content);
    if (generator == nullptr)
        return 0;
    // Undoes the shift that GetCursorPixelPosition adds: with an offset of 5 across, a point at x
    // 25 is looked up at 20. The two must use the same offset, or clicks and the drawn cursor
    // would disagree.
    const Vector2f offset = style.contentOffset + style.clipOffset;
    return GUIStyleResources::Text()->GetCursorIndexAtPosition(*generator, GUIStyleLayout::Padded(style, rect),
                                                               point - offset);
}

}  // namespace GUIStyleText
