/*
 * Lays out a script's UTF-8 text and leaves vertices, characters and lines in arrays that scripts
 * read back. Populate runs a TextLayout once, or several times while best fit narrows the size,
 * then shifts the last run's results by the offset from GetTextOffset and turns the layout's
 * downward y upward. The arrays belong to the generator and are refilled by the next Populate, so
 * a reference taken from a getter shows the new contents afterwards. IsValid holds only when the
 * latest Populate reached its end.
 */
#include "modules/text/script_text_generator.h"

#include <algorithm>
#include <cmath>

#include "core/text/utf8_converter.h"
#include "modules/text/dynamic_font.h"
#include "modules/text/font.h"
#include "modules/text/saturated_int.h"

namespace {

// Added to each scaled extent, so a text exactly as wide as its box still fits.
constexpr float ExtentsEpsilon = 0.0001f;
// The extent of a direction that overflows: larger than any layout coordinate.
constexpr float Unbounded = 1e30f;

const UIMeshVertex DefaultVertex{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f),
                                 ColorRGBA32{255, 255, 255, 255}, Vector2f(), Vector2f(),
                                 Vector4f(1.0f, 0.0f, 0.0f, -1.0f)};

// Picks the column of the 3 by 3 anchor grid: 7, the middle of the bottom row, gives Centre.
// Values outside 0..8 fall to Left.
int32_t AnchorAlignment(int32_t anchor)
{
    if (anchor == 1 || anchor == 4 || anchor == 7)
        return TextAlignment::Centre;
    if (anchor == 2 || anchor == 5 || anchor == 8)
        return TextAlignment::Right;
    return TextAlignment::Left;
}

// Rounds down before the cap: 15 at a scale of 1.5 is 22.5 and gives 22. The wanted size and both
// best-fit limits pass through here, so they compare in the same scaled units.
int32_t ScaledSize(int32_t size, float scale)
{
    return std::min(SaturatedInt<int32_t>(std::floor(float(size) * scale)), MaximumFontSize);
}

// Grows to count with the default vertex in every new place; earlier vertices keep theirs.
void ResizeWithDefaults(DynamicArray<UIMeshVertex>& vertices, uint32_t count)
{
    const uint32_t previous = vertices.Size();
    vertices.Resize(count);
    for (uint32_t index = previous; index < count; ++index)
        vertices[index] = DefaultVertex;
}

}  // namespace

// Works in the layout's y-down space; Populate negates y afterwards. With a 200 x 100 box, a text
// 20 high starting at y 0, anchor 4 and pivot (0.5, 0.5), x is 100 - 100 = 0 and y is 40 - 50 =
// -10, so the text's top ends at +10 above the pivot. The rectangle's x and width are not used, as
// the layout aligns the lines itself.
Vector3f ScriptTextGenerator::GetTextOffset(const Vector2f& box, const Rectf& textRect, int32_t anchor,
                                            const Vector2f& pivot, bool rounding)
{
    float x = 0.0f;
    float y = 0.0f;
    switch (anchor) {
    case 1: case 4: case 7:
        x = box.x / 2.0f;
        break;
    case 2: case 5: case 8:
        x = box.x;
        break;
    default:
        break;
    }
    switch (anchor) {
    case 0: case 1: case 2:
        y = -textRect.y;
        break;
    case 3: case 4: case 5:
        y = (box.y - textRect.height) / 2.0f - textRect.y;
        break;
    case 6: case 7: case 8:
        y = box.y - (textRect.height + textRect.y);
        break;
    default:
        break;
    }
    x -= box.x * pivot.x;
    y -= (1.0f - pivot.y) * box.y;
    // Halves go up for both signs: 2.5 gives 3 and -2.5 gives -2.
    if (rounding) {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector3f(x, y, 0.0f);
}

uint32_t ScriptTextGenerator::Populate(std::string_view utf8Text, DynamicFont* font, const ScriptTextSettings& request)
{
    // Cleared first, so a null font leaves the generator invalid while the arrays still hold the
    // previous result.
    valid = false;
    if (font == nullptr)
        return NoFontFlag;
    uint32_t flags = 0;
    const int32_t alignment = AnchorAlignment(request.anchor);
    int32_t minimumSize = request.minimumSize;
    int32_t maximumSize = std::max(request.maximumSize, minimumSize);

    const Vector2f scaledExtents(request.extents.x * request.scaleFactor + ExtentsEpsilon,
                                 request.extents.y * request.scaleFactor + ExtentsEpsilon);
    const bool unboundedDown = request.verticalOverflow == OverflowMode;
    const bool unboundedAcross = request.horizontalOverflow == OverflowMode;
    const Vector2f layoutExtents(unboundedAcross ? Unbounded : scaledExtents.x,
                                 unboundedDown ? Unbounded : scaledExtents.y);
    // With both directions unbounded there is no box to fit, so the requested size is used as it
    // is.
    const bool bestFit = request.bestFit && !(unboundedDown && unboundedAcross);

    Font& owner = font->Owner();
    const int32_t ownSize = font->IsDynamic() && request.fontSize == 0 ? owner.GetFontSize() : request.fontSize;
    int32_t requested = ScaledSize(ownSize, request.scaleFactor);
    minimumSize = ScaledSize(minimumSize, request.scaleFactor);
    // Keeps the limits in order, which std::clamp below requires.
    maximumSize = std::max(ScaledSize(maximumSize, request.scaleFactor), minimumSize);
    if (bestFit)
        requested = std::clamp(requested, minimumSize, maximumSize);

    DynamicArray<char16_t> text(Label69);
    Utf8ToUtf16Array(utf8Text.data(), uint32_t(utf8Text.size()), text);
    const std::u16string_view units(text.Data(), text.Size());

    int32_t low = minimumSize;
    int32_t high = maximumSize;
    int32_t size = requested;
    TextLayout layout;
    for (;;) {
        // UTF-8 never has fewer bytes than UTF-16 has units, so four vertices per byte cover every
        // unit, with one quad to spare: "abc" gets 16.
        ResizeWithDefaults(vertices, uint32_t(4 * utf8Text.size() + 4));
        TextLayoutSettings settings;
        settings.colour = request.colour;
        settings.fontSize = requested;
        settings.tagSizeScale = request.scaleFactor;
        settings.extents = layoutExtents;
        settings.richText = request.richText;
        settings.fontStyle = request.fontStyle;
        settings.lineSpacing = request.lineSpacing;
        settings.alignment = alignment;
        settings.tabSize = 4;
        settings.pixelCorrect = true;
        settings.pixelScale = 1.0f;
        // Best fit varies only this factor; fontSize stays at the requested size. A requested size
        // of 0 would divide by zero, hence the 1.
        settings.sizeScale = requested != 0 ? float(size) / float(requested) : 1.0f;
        settings.deviceColourOrder = request.deviceColourOrder;
        settings.verticalOverflow = request.verticalOverflowAllowed;
        settings.alignByGeometry = request.alignByGeometry;
        layout.Construct(units, owner, settings, vertices);
        flags = 0;
        const bool fits = layout.Prepare() && layout.Run(flags);
        // Tested after the layout ran, so the results read below always belong to the final size.
        if (!bestFit || low >= high)
            break;
        if (fits)
            low = size;
        else
            high = size - 1;
        // Rounds up so that the range shrinks: with low 25 and high 26, rounding down would try 25
        // forever. If even a minimum of 10 fails, high becomes 9 and size is (10 + 9 + 1) / 2 =
        // 10, so the last pass lays out at the minimum.
        size = (low + high + 1) / 2;
        layout.Destruct();
    }
    fontSizeUsed = size;
    const Rectf rect = layout.GetExtents();
    // The real box, not layoutExtents: anchoring inside an unbounded extent would push the text
    // out to about 1e30.
    extents = scaledExtents;
    const Vector3f offset = GetTextOffset(extents, rect, request.anchor, request.pivot, true);

    vertexCount = layout.GetVertexCount();
    for (int32_t index = 0; index < vertexCount; ++index) {
        Vector3f& position = vertices[uint32_t(index)].position;
        position.x += offset.x;
        position.y = -(position.y + offset.y);
        position.z += offset.z;
    }
    const DynamicArray<Vector2f>& cursors = layout.GetCursorPositions();
    const DynamicArray<float>& advances = layout.GetAdvances();
    characters.Resize(cursors.Size());
    for (uint32_t index = 0; index < cursors.Size(); ++index)
        characters[index] = TextCharacterRecord{cursors[index].x + offset.x, -(cursors[index].y + offset.y),
                                                index < advances.Size() ? advances[index] : 0.0f};
    const DynamicArray<TextLineRecord>& laidLines = layout.GetLines();
    lines.Resize(laidLines.Size());
    for (uint32_t index = 0; index < laidLines.Size(); ++index)
        lines[index] = TextLineRecord{laidLines[index].firstCharacter, laidLines[index].height,
                                      -(laidLines[index].top + offset.y)};
    vertices.Resize(uint32_t(vertexCount));
    valid = true;
    layout.Destruct();
    return flags;
}
