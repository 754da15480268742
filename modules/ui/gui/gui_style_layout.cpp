/*
 * Settles what a style must know before it draws or measures: the state to show, the rects of
 * image and text, the size to ask for and the line height. Nothing is kept between calls; apart
 * from the texture lookup behind IsUsable, results follow from the arguments alone. PlaceContent
 * fits parts into a rect that is already known and applies no padding itself, so it expects one
 * that has been through Padded. CalcSizeWithConstraints works the other way, from the content
 * outwards, and adds the padding near its end.
 */
#include "modules/ui/gui/gui_style_layout.h"

#include <algorithm>
#include <cmath>

#include "graphics/texture/texture.h"
#include "objects/object_ref.h"

namespace GUIStyleLayout {

namespace {

bool IconSet(Vector2f icon) { return icon.x != 0.0f && icon.y != 0.0f; }

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

Vector2f Scaled(Vector2f size, float scale) { return Vector2f(Round(scale * size.x), Round(scale * size.y)); }

}  // namespace

bool IsUsable(const GUIControlStyleState& state)
{
    const NativeObject* object = ObjectRef::Dereference(state.background.instanceId);
    return object != nullptr && object->IsDerivedFrom(Texture::typeRecord);
}

// Later checks override earlier ones: hover, then focus, then active. The result refers into
// style, so it must not outlive it.
const GUIControlStyleState& ChooseState(const GUIControlStyle& style, bool hover, bool active, bool on, bool focus,
                                        bool guiEnabled)
{
    const GUIControlStyleState& hoverState = on ? style.onHover : style.hover;
    const GUIControlStyleState& focusState = on ? style.onFocused : style.focused;
    const GUIControlStyleState& activeState = on ? style.onActive : style.active;
    const GUIControlStyleState* chosen = nullptr;
    if (hover && IsUsable(hoverState))
        chosen = &hoverState;
    // Focus without a usable focused state borrows the hover state, even when hover is false.
    if (focus) {
        if (IsUsable(focusState))
            chosen = &focusState;
        else if (IsUsable(hoverState))
            chosen = &hoverState;
    }
    // Active needs hover as well: without it the choice made by hover and focus stands.
    if (active && hover && IsUsable(activeState))
        chosen = &activeState;
    if (!guiEnabled)
        chosen = nullptr;
    if (chosen != nullptr && IsUsable(*chosen))
        return *chosen;
    if (on && IsUsable(style.onNormal))
        return style.onNormal;
    // Returned untested, so its background may resolve to no texture; callers have to cope with
    // that.
    return style.normal;
}

Rectf Padded(const GUIControlStyle& style, const Rectf& rect)
{
    const EdgeInsets& p = style.padding;
    return Rectf(rect.x + float(p.left), rect.y + float(p.top), rect.width - float(p.left) - float(p.right),
                 rect.height - float(p.top) - float(p.bottom));
}

Placement PlaceContent(const GUIControlStyle& style, const Rectf& padded, Vector2f image, Vector2f text,
                       Vector2f iconSize)
{
    Placement placed;
    Vector2f& content = placed.contentSize;
    switch (style.imagePosition) {
    case ImageLeft:
        // The image gets the room the text leaves and is not enlarged. Padded 100 x 20, image 40 x
        // 40 and text 70 wide: min(20/40, 30/40) = 0.5 gives 20 x 20. A set icon size is taken as
        // it is, without fitting.
        if (image.x > 0.0f)
            image = IconSet(iconSize) ? iconSize
                                      : Scaled(image, Clamp01(std::min(padded.height / image.y,
                                                                       (padded.width - text.x) / image.x)));
        content = Vector2f(text.x + image.x, std::max(text.y, image.y));
        break;
    case ImageAbove:
        if (image.x > 0.0f)
            image = IconSet(iconSize) ? iconSize
                                      : Scaled(image, Clamp01(std::min(padded.width / image.x,
                                                                       (padded.height - text.y) / image.y)));
        content = Vector2f(std::max(text.x, image.x), text.y + image.y);
        break;
    case ImageOnly:
        if (image.x > 0.0f)
            image = IconSet(iconSize) ? iconSize
                                      : Scaled(image, std::min({padded.height / image.y, padded.width / image.x, 1.0f}));
        content = image;
        break;
    case TextOnly:
        content = text;
        break;
    default:
        content = Vector2f();
        break;
    }

    float fx = 0.0f, fy = 0.0f;
    // Alignments 0 to 8 form a grid of three columns and three rows: 5 gives column 2 (factor 1,
    // right) and row 1 (factor 0.5, middle). Other values keep both factors at 0, the top left.
    if (style.alignment >= 0 && style.alignment <= 8) {
        const float factors[3] = {0.0f, MiddleFactor, 1.0f};
        fx = factors[style.alignment % 3];
        fy = factors[style.alignment / 3];
    }
    // The factor shares out the free space: x 10, width 100, content 40 and factor 0.5 give 40
    // before the offset. Content wider than the rect makes the free space negative, so centred
    // content sticks out on both sides.
    const float x0 = Round(padded.x + (padded.width - content.x) * fx + style.contentOffset.x);
    const float y0 = Round(padded.y + (padded.height - content.y) * fy + style.contentOffset.y);

    switch (style.imagePosition) {
    case ImageLeft:
        // Tested after scaling: an image shrunk to width 0 gets no rect, and hasImage stays false.
        if (image.x > 0.0f) {
            placed.imageRect = Rectf(x0, y0 + (content.y - image.y) * 0.5f, image.x, image.y);
            placed.hasImage = true;
        }
        if (text.x > 0.0f) {
            placed.textRect = Rectf(x0 + (image.x > 0.0f ? image.x + ImageTextGap : 0.0f),
                                    y0 + (content.y - text.y) * 0.5f, text.x, text.y);
            placed.hasText = true;
        }
        break;
    case ImageAbove:
        if (image.x > 0.0f) {
            placed.imageRect = Rectf(Round(x0 + (content.x - image.x) * 0.5f), y0, image.x, image.y);
            placed.hasImage = true;
        }
        if (text.x > 0.0f) {
            placed.textRect = Rectf(Round(x0 + (content.x - text.x) * 0.5f), y0 + image.y, text.x, text.y);
            placed.hasText = true;
        }
        break;
    case ImageOnly:
        if (image.x > 0.0f) {
            placed.imageRect = Rectf(Round(x0 + (content.x - image.x) * 0.5f), y0, image.x, image.y);
            placed.hasImage = true;
        }
        break;
    case TextOnly:
        if (text.x > 0.0f) {
            placed.textRect = Rectf(x0, y0, text.x, text.y);
            placed.hasText = true;
        }
        break;
    default:
        break;
    }
    return placed;
}

Vector2f CalcSizeWithConstraints(const GUIControlStyle& style, Vector2f text, Vector2f image, float maxWidth,
                                 float maxHeight, Vector2f iconSize, float emptyLineHeight)
{
    if (style.fixedWidth != 0.0f && style.fixedHeight != 0.0f)
        return Vector2f(style.fixedWidth, style.fixedHeight);
    // Taken before the image position drops a part, so a text-only style given just an image does
    // not count as empty and gets no empty line height.
    const bool hadContent = text.x > 0.0f || text.y > 0.0f || image.x > 0.0f || image.y > 0.0f;
    if (style.imagePosition == ImageOnly)
        text = Vector2f();
    if (style.imagePosition == TextOnly)
        image = Vector2f();

    // Both limits exceeded: the tighter one decides.
    auto Choose = [&](bool heightOver, bool widthOver, float byWidthRatio, float byHeightRatio) {
        // For a 100 x 100 image and limits of 50 x 20, 0.5 > 0.2 picks 'h', and the image becomes
        // 20 x 20, which meets both limits.
        if (heightOver && widthOver)
            return byWidthRatio > byHeightRatio ? 'h' : 'w';
        return heightOver ? 'h' : (widthOver ? 'w' : ' ');
    };
    Vector2f size;
    switch (style.imagePosition) {
    case ImageLeft: {
        if (image.x > 0.0f) {
            if (IconSet(iconSize))
                image = iconSize;
            const bool hOver = maxHeight > 0.0f && image.y > maxHeight;
            const bool wOver = maxWidth > 0.0f && text.x + image.x > maxWidth;
            const char by = Choose(hOver, wOver, maxWidth / image.x, maxHeight / image.y);
            if (by == 'h') {
                image = Vector2f(image.x * maxHeight / image.y, maxHeight);
            } else if (by == 'w') {
                // The text keeps its width and the image takes the rest in proportion: maxWidth
                // 100, text 40 and an 80 x 40 image give 60 x 30.
                const float width = maxWidth - text.x;
                image = Vector2f(width, image.y * width / image.x);
            }
        }
        size = Vector2f(text.x + image.x, std::max(image.y, text.y));
        break;
    }
    case ImageAbove: {
        if (image.y > 0.0f) {
            const bool hOver = maxHeight > 0.0f && text.y + image.y > maxHeight;
            const bool wOver = maxWidth > 0.0f && image.x > maxWidth;
            const char by = Choose(hOver, wOver, maxWidth / image.x, maxHeight / image.y);
            if (by == 'h') {
                const float height = maxHeight - text.y;
                image = Vector2f(image.x * height / image.y, height);
            } else if (by == 'w') {
                image = Vector2f(maxWidth, image.y * maxWidth / image.x);
            }
        }
        size = Vector2f(std::max(image.x, text.x), text.y + image.y);
        break;
    }
    case ImageOnly:
        size = image;
        break;
    case TextOnly:
        size = text;
        break;
    default:
        break;
    }
    if (!hadContent && style.imagePosition != ImageOnly)
        size.y = emptyLineHeight;
    // Padding goes on after the limits have been applied, so maxWidth 100 with 4 on each side can
    // yield 108.
    size.x += float(style.padding.left + style.padding.right);
    size.y += float(style.padding.top + style.padding.bottom);
    if (style.fixedWidth != 0.0f)
        size.x = style.fixedWidth;
    if (style.fixedHeight != 0.0f)
        size.y = style.fixedHeight;
    return size;
}

float LineHeight(const GUIControlStyle& style, float fontLineSpacing, int32_t fontFontSize)
{
    // Spacing scales with the font size: 18 at size 16 becomes 36 for a style size of 32. A size
    // of 0 on either side means no scaling, which also keeps the division defined.
    if (style.fontSize != 0 && fontFontSize != 0)
        return fontLineSpacing * float(std::min(style.fontSize, LargestFontSize)) / float(fontFontSize);
    return fontLineSpacing;
}

}  // namespace GUIStyleLayout
