/*
 * Lays out one text in a single pass, writing quads to the caller's vertex array and indices to
 * one list per material. Construct copies the text, Prepare scales the tags, requests glyphs and
 * fixes the character limit, and Run sends each code unit to a tag, tab, space, line end or glyph
 * step. These steps share the pen and the word and line markers. An open line lies on the previous
 * line's baseline, starting at x = 0; when NewLine or WrapLine closes it, AlignLine moves it
 * sideways and BuildLine moves it down. A step returning false has shortened the arrays, so the
 * pass must stop there.
 */
#include "modules/text/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "graphics/graphics_caps.h"
#include "graphics/texture/texture.h"
#include "modules/text/dynamic_font.h"
#include "modules/text/font.h"
#include "modules/text/saturated_int.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"

namespace {

constexpr char16_t Tab = 9;
constexpr char16_t LineEnd = 10;
constexpr char16_t Space = 32;
// The callback guard bit that marks glyph requests of a layout in progress.
constexpr uint32_t CallbackGuardTextLayout = 2;
// Tab stops fall every this many layout units per tab size when the space has no advance.
constexpr float FallbackSpaceAdvance = 10.0f;
// Larger than any coordinate the layout makes.
constexpr float UnsetMinimumY = 1e30f;

// A RichTextName value serves as a bit position in tagBits, so one mask can test for several names
// at once.
constexpr uint32_t SizeTagBit = 1u << uint32_t(RichTextName::Size);
constexpr uint32_t MaterialTagBit = 1u << uint32_t(RichTextName::Material);
constexpr uint32_t ImageTagBit = 1u << uint32_t(RichTextName::Image);

void SetQuad(UIMeshVertex* quad, float x, float y, float z)
{
    for (int32_t corner = 0; corner < 4; ++corner)
        quad[corner].position = Vector3f(x, y, z);
}

}  // namespace

// ---- Settings and metrics --------------------------------------------------------------------

float TextLayout::Snap(float value) const
{
    // Rounds to the nearest whole pixel, halves upward, and returns to layout units: at a
    // pixelScale of 2, 1.3 becomes 2.6, then 3, then 1.5. The scale must not be 0.
    if (!settings.pixelCorrect)
        return value;
    return std::floor(value * settings.pixelScale + 0.5f) / settings.pixelScale;
}

float TextLayout::GetSizeScale(float size) const
{
    const int32_t own = font->GetFontSize();
    return size != 0.0f && own != 0 ? size / float(own) : 1.0f;
}

// With an own size of 50, a size of 600 gives 500 / 50 = 10 here, while GetSizeScale gives 12.
float TextLayout::GetMetricScale(float size) const
{
    const int32_t own = font->GetFontSize();
    return size != 0.0f && own != 0 ? std::min(size, float(MaximumFontSize)) / float(own) : 1.0f;
}

ColorRGBA32 TextLayout::VertexColour(uint32_t packed) const
{
    // The style keeps the colour as the word of its four bytes in memory order.
    ColorRGBA32 colour = ColorRGBA32::FromWord(packed);
    if (settings.deviceColourOrder && GetGraphicsCaps().needsSwappedVertexColors != 0)
        std::swap(colour.r, colour.b);
    return colour;
}

// ---- Driver steps ----------------------------------------------------------------------------

void TextLayout::Construct(std::u16string_view source, Font& textFont, const TextLayoutSettings& layoutSettings,
                           DynamicArray<UIMeshVertex>& vertexArray)
{
    settings = layoutSettings;
    font = &textFont;
    fontData = &textFont.Data();
    // The font and the vertex array are borrowed and must outlive the layout's use of them; the
    // text is copied, so the source may go once Construct returns.
    vertices = &vertexArray;
    text.Resize(uint32_t(source.size()));
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!source.empty())
        std::memcpy(text.Data(), source.data(), source.size() * sizeof(char16_t));
    const int32_t size = settings.fontSize != 0 ? settings.fontSize : textFont.GetFontSize();
    // Rounded to the nearest whole size: 15 at a sizeScale of 1.5 is 22.5 and becomes 23.
    effectiveSize = SaturatedInt<int32_t>(std::floor(float(size) * settings.sizeScale + 0.5f));
    styleStack = RichTextStyleStack(settings.colour.Word(), effectiveSize, settings.fontStyle);
    // A layout object may run again after Destruct: every counter starts over.
    tabWidth = 0.0f;
    nextTag = current = wordStart = lineStart = lastWordEnd = characterLimit = pendingSpaces = vertexWrite = 0;
    // -1 means that no glyph came before, which turns the kerning lookup off for the first one.
    previousCharacter = -1;
    materialCount = 1;
    minimumY = maximumY = previousDescent = lineWidth = wordWidth = wordStartX = maximumLineWidth = 0.0f;
    pen = Vector3f();
    fits = true;
    tags.Resize(0);
    for (DynamicArray<uint16_t>& list : indexLists)
        list.Resize(0);
    cursorPositions.Resize(0);
    advances.Resize(0);
    sizes.Resize(0);
    lines.Resize(0);
}

bool TextLayout::Prepare()
{
    const std::u16string_view view(text.Data(), text.Size());
    if (settings.richText)
        RichText::ParseTags(view, tags);

    materialCount = 1;
    for (RichTextTag& tag : tags) {
        // A size given in the tag still needs both factors: 20 with a tagSizeScale of 1 and a
        // sizeScale of 1.5 gives 30. Without one, effectiveSize stands in and already contains
        // sizeScale, so multiplying by it again would count it twice.
        if ((tag.tagBits & SizeTagBit) != 0)
            tag.size = tag.size != 0 ? SaturatedInt<int32_t>(float(tag.size) * settings.tagSizeScale * settings.sizeScale)
                                     : SaturatedInt<int32_t>(float(effectiveSize) * settings.tagSizeScale);
        // WriteIndices uses the material as an array index without a check, so it has to be
        // brought into range here, before the style stack sees the tag.
        if ((tag.tagBits & (MaterialTagBit | ImageTagBit)) != 0) {
            if (tag.material < 0 || tag.material >= MaterialListCount) {
                ReportAt("Rich text material index out of range: the limit is 8, material 0 is used",
                         ReportMode::Warning, font->GetInstanceId());
                tag.material = 0;
            }
            // The count is the highest index used plus one: a lone tag with material 3 gives 4,
            // and the lists between may stay empty.
            materialCount = std::max(materialCount, tag.material + 1);
        }
    }

    // The earlier flags are kept and put back after both requests, so the layout bit is set only
    // while glyphs are being requested.
    const uint32_t guard = SetCallbackGuardFlags(GetCallbackGuardFlags() | CallbackGuardTextLayout);
    const char16_t space = Space;
    // The space is requested by itself because the tab width below needs its advance even when the
    // text contains no space.
    fontData->RequestCharacters(&space, 1, effectiveSize, settings.pixelScale, settings.fontStyle, nullptr);
    fontData->RequestCharacters(text.Data(), int32_t(text.Size()), effectiveSize, settings.pixelScale,
                                settings.fontStyle, &tags);
    SetCallbackGuardFlags(guard);

    float spaceAdvance =
        fontData->GetCharacterAdvance(Space, effectiveSize, settings.fontStyle, settings.pixelScale, nullptr);
    if (spaceAdvance == 0.0f)
        spaceAdvance = FallbackSpaceAdvance;
    // Converted to a whole number of units, which AddTab relies on for its integer arithmetic: 4
    // spaces of 5.6 give 22, not 22.4.
    tabWidth = float(SaturatedInt<int32_t>(float(settings.tabSize) * spaceAdvance));

    // Starts so high that the first line closed replaces it.
    minimumY = UnsetMinimumY;
    maximumY = previousDescent = wordStartX = 0.0f;
    pen = Vector3f();

    // One quad is set aside for the closing line end: 44 vertices leave room for 10 characters. An
    // array with fewer than 4 counts as 4, giving a limit of 0, and is grown below to hold that
    // one quad.
    const int32_t capacity = int32_t(std::max<uint32_t>(vertices->Size(), 4u));
    characterLimit = std::min(int32_t(text.Size()), (capacity - 4) / 4);
    // 16382 characters need 65532 vertices and pass; 16383 would need 65536, more than 16-bit
    // indices can address.
    if (4 * int64_t(characterLimit) + 4 > 65535) {
        ReportAt("Too many characters for one text mesh: the text is cut", ReportMode::Error, font->GetInstanceId());
        characterLimit = MaximumCharacters;
    }
    // Every character, the line end included, writes four vertices.
    if (vertices->Size() < uint32_t(4 * characterLimit + 4))
        vertices->ResizeZeroFilled(uint32_t(4 * characterLimit + 4), vertices->Label());
    // The extra entry belongs to the line end that Run adds at characterLimit.
    cursorPositions.Resize(uint32_t(characterLimit + 1));
    advances.Resize(uint32_t(characterLimit + 1));
    sizes.Resize(uint32_t(characterLimit + 1));
    vertexWrite = 0;
    fits = true;
    return true;
}

bool TextLayout::Run(uint32_t& flags)
{
    // The loop includes characterLimit, where a line end is supplied to close the last line. An
    // empty text therefore still makes one line, and a text ending in a line end makes a further
    // empty one.
    for (current = 0; current <= characterLimit; ++current) {
        // This must come before the character is read, since it moves current past any tag text
        // and may bring it to characterLimit.
        if (!ApplyTags())
            return false;
        const char16_t c = current == characterLimit ? LineEnd : text[uint32_t(current)];
        const float ascent = Snap(fontData->ascent * GetMetricScale(float(styleStack.Top().size)));
        // The cursor is stored at the top of the character, one ascent above the pen's baseline.
        // Later line moves carry it along with the quad.
        cursorPositions[uint32_t(current)] = Vector2f(pen.x, pen.y - ascent);
        bool done = true;
        if (c == Tab)
            done = AddTab();
        else if (c == LineEnd)
            done = NewLine();
        else if (c == Space)
            AddSpace();
        else
            done = AddCharacter(c, flags);
        if (!done)
            return false;
    }
    return fits;
}

// Frees the results too, so they must be read first. The vertex array is the caller's and keeps
// its contents.
void TextLayout::Destruct()
{
    tags.ClearAndFree();
    for (DynamicArray<uint16_t>& list : indexLists)
        list.ClearAndFree();
    text.ClearAndFree();
    cursorPositions.ClearAndFree();
    advances.ClearAndFree();
    sizes.ClearAndFree();
    lines.ClearAndFree();
    styleStack = RichTextStyleStack(0, 0, 0);
}

Rectf TextLayout::GetExtents() const
{
    Rectf extents;
    extents.y = Snap(minimumY);
    extents.height = Snap(maximumY) - extents.y;
    const float width = Snap(maximumLineWidth);
    // The box follows the line origin at x = 0: a width of 30 spans 0 to 30 on the left, -15 to 15
    // when centred and -30 to 0 on the right.
    switch (settings.alignment) {
    case TextAlignment::Left:
        extents.width = width;
        break;
    case TextAlignment::Centre:
        extents.x = -Snap(maximumLineWidth / 2.0f);
        extents.width = width;
        break;
    case TextAlignment::Right:
        extents.x = -width;
        extents.width = width;
        break;
    default:
        break;
    }
    return extents;
}

// ---- Characters ------------------------------------------------------------------------------

void TextLayout::PlaceEmptyQuad()
{
    // All four corners share one point, so nothing shows, but the slot stays filled and character
    // n keeps its vertices at 4n. Texture coordinates and colours are left as they were.
    SetQuad(CharacterVertices(current), pen.x, pen.y, pen.z);
    vertexWrite = 4 * (current + 1);
}

void TextLayout::WriteIndices(int32_t material)
{
    // The cast cannot lose bits: the highest character with indices is 16381, whose last vertex is
    // 65527. Character 2 adds 9, 10, 8, 10, 11, 8.
    const uint16_t base = uint16_t(4 * current);
    DynamicArray<uint16_t>& list = indexLists[material];
    for (const uint16_t corner : {uint16_t(1), uint16_t(2), uint16_t(0), uint16_t(2), uint16_t(3), uint16_t(0)})
        list.PushBack(uint16_t(base + corner));
}

// Call this once the quad, cursor and advance of the current character are stored but before the
// pen moves past it: a wrap moves that quad with its word, and the caller then adds the advance to
// the corrected pen.
bool TextLayout::StartWordAndTestWrap(float advance)
{
    if (pendingSpaces > 0) {
        wordStartX = pen.x;
        pendingSpaces = 0;
        wordStart = current;
    }
    // Ending exactly at the edge still fits: with a width of 100 and the pen at 95, an advance of
    // 5 stays and 6 wraps.
    if (settings.extents.x > 0.0f && pen.x + advance > settings.extents.x)
        return WrapLine();
    return true;
}

bool TextLayout::ApplyTags()
{
    // A loop, because tags can follow one another directly: when one ends at 3 and the next starts
    // at 3, both are handled before a character is laid out. Only the next tag is looked at, so
    // the list must be in order of start.
    while (nextTag < int32_t(tags.Size()) && tags[uint32_t(nextTag)].start <= current) {
        const RichTextTag& tag = tags[uint32_t(nextTag)];
        const int32_t tagEnd = current + tag.length;
        styleStack.ApplyTag(tag);
        // An opening image tag draws its picture in the quad of the tag's first code unit; the
        // rest of the tag becomes empty quads below.
        if ((tag.tagBits & ImageTagBit) != 0 && (tag.tagBits & RichTextClosingBit) == 0 && current < characterLimit) {
            const RichTextStyle& style = styleStack.Top();
            float m = Snap(float(style.size));
            if (m == 0.0f)
                m = Snap(font->GetFontSize() != 0 ? float(font->GetFontSize()) : fontData->ascent);
            const float* rect = tag.imageRect;
            // The width keeps the proportions of the rectangle: 0.5 by 0.25 at a height of 20
            // gives 40. A rectangle without height gives width 0 instead of a division by zero.
            const float w = rect[3] != 0.0f ? Snap(rect[2] / rect[3] * m) : 0.0f;
            UIMeshVertex* quad = CharacterVertices(current);
            quad[0].position = Vector3f(pen.x, pen.y - m, pen.z);
            quad[1].position = Vector3f(pen.x + w, pen.y - m, pen.z);
            quad[2].position = Vector3f(pen.x + w, pen.y, pen.z);
            quad[3].position = Vector3f(pen.x, pen.y, pen.z);
            quad[0].uv0 = Vector2f(rect[0], rect[1] + rect[3]);
            quad[1].uv0 = Vector2f(rect[0] + rect[2], rect[1] + rect[3]);
            quad[2].uv0 = Vector2f(rect[0] + rect[2], rect[1]);
            quad[3].uv0 = Vector2f(rect[0], rect[1]);
            const ColorRGBA32 colour = VertexColour(style.colour);
            for (int32_t corner = 0; corner < 4; ++corner)
                quad[corner].colour = colour;
            WriteIndices(style.material);
            vertexWrite = 4 * (current + 1);
            cursorPositions[uint32_t(current)] = Vector2f(pen.x, pen.y);
            advances[uint32_t(current)] = w;
            sizes[uint32_t(current)] = m;
            if (!StartWordAndTestWrap(w))
                return false;
            wordWidth += w;
            pen.x += w;
            lineWidth += w;
            ++current;
            // The next glyph is then looked up as following character 0, not the letter before the
            // image.
            previousCharacter = 0;
        }
        for (; current < tagEnd && current < characterLimit; ++current) {
            PlaceEmptyQuad();
            cursorPositions[uint32_t(current)] = Vector2f(pen.x, pen.y);
            advances[uint32_t(current)] = 0.0f;
            // Size 0 keeps the tag's own text from raising the line height, which BuildLine takes
            // from the largest size.
            sizes[uint32_t(current)] = 0.0f;
        }
        ++nextTag;
    }
    // Runs for the closing line end as well, so even an empty line has a size to take its height
    // from.
    sizes[uint32_t(current)] = float(styleStack.Top().size);
    return true;
}

bool TextLayout::AddCharacter(uint32_t character, uint32_t& flags)
{
    const RichTextStyle& style = styleStack.Top();
    Rectf uv;
    Rectf vert;
    bool flipped = false;
    fontData->GetCharacterInfo(character, style.size, style.styleBits, settings.pixelScale, uv, vert, flipped, &flags);
    const float advance =
        Snap(fontData->GetCharacterAdvance(character, style.size, style.styleBits, settings.pixelScale, &flags));
    advances[uint32_t(current)] = advance;
    // A glyph without width takes its advance as width, so alignment by geometry still finds a
    // left and a right edge.
    if (vert.width == 0.0f) {
        vert.width = advance;
        vert.height = 0.0f;
    }
    float left = Snap(vert.x);
    float right = Snap(vert.x + vert.width);
    // Glyph rectangles have y upward and the layout has it downward, hence the signs: a y of 10
    // with a height of -12 gives top -10 and bottom 2, below the baseline.
    float top = Snap(-vert.y);
    float bottom = Snap(-(vert.y + vert.height));

    const auto& kerning = fontData->kerningPairs;
    if (!kerning.empty() && previousCharacter != -1) {
        const uint16_t first = uint16_t(previousCharacter);
        const uint16_t second = uint16_t(character);
        // The binary search needs the pairs sorted by first character, then by second.
        const auto found = std::lower_bound(kerning.begin(), kerning.end(), std::make_pair(first, second),
                                            [](const KerningPair& pair, const std::pair<uint16_t, uint16_t>& key) {
                                                return pair.first != key.first ? pair.first < key.first
                                                                               : pair.second < key.second;
                                            });
        if (found != kerning.end() && found->first == first && found->second == second) {
            float amount = found->amount;
            if (effectiveSize != 0)
                amount *= GetSizeScale(float(style.size));
            amount = Snap(amount);
            // The pen moves before the quad is placed, so the kerning shifts this glyph as well as
            // those after it.
            pen.x += amount;
            lineWidth += amount;
            wordWidth += amount;
        }
    }

    // Without padding in the atlas, half a texel around the glyph keeps its edge from being cut.
    if (fontData->characterPadding == 0) {
        const NativeObject* object = ObjectRef::Dereference(font->GetTexture());
        // The cast is valid only for a texture; with any other object, or none, the glyph keeps
        // its exact rectangle.
        if (object != nullptr && Texture::typeRecord.HasClassIndex() && object->IsDerivedFrom(Texture::typeRecord)) {
            const Texture* texture = static_cast<const Texture*>(object);
            const float inset = 0.5f / settings.pixelScale;
            left -= inset;
            top -= inset;
            right += inset;
            bottom += inset;
            // One texel in the direction the rectangle runs: 1/256 for a width of 256, negative if
            // the rectangle is mirrored. Moving the start back by half and widening by the whole
            // extends both ends by half a texel.
            const float su = (uv.width >= 0.0f ? 1.0f : -1.0f) / float(std::max(texture->GetDataWidth(), 1));
            const float sv = (uv.height >= 0.0f ? 1.0f : -1.0f) / float(std::max(texture->GetDataHeight(), 1));
            uv.x -= su / 2.0f;
            uv.width += su;
            uv.y -= sv / 2.0f;
            uv.height += sv;
        }
    }

    UIMeshVertex* quad = CharacterVertices(current);
    quad[0].position = Vector3f(pen.x + left, pen.y + top, pen.z);
    quad[1].position = Vector3f(pen.x + right, pen.y + top, pen.z);
    quad[2].position = Vector3f(pen.x + right, pen.y + bottom, pen.z);
    quad[3].position = Vector3f(pen.x + left, pen.y + bottom, pen.z);
    const float uLeft = uv.x;
    const float uRight = uv.x + uv.width;
    const float vLow = uv.y;
    const float vHigh = uv.y + uv.height;
    quad[1].uv0 = Vector2f(uRight, vHigh);
    quad[3].uv0 = Vector2f(uLeft, vLow);
    // For a flipped glyph corners 0 and 2 exchange coordinates while 1 and 3 keep theirs, so v
    // runs across the quad and u runs down it.
    quad[0].uv0 = flipped ? Vector2f(uRight, vLow) : Vector2f(uLeft, vHigh);
    quad[2].uv0 = flipped ? Vector2f(uLeft, vHigh) : Vector2f(uRight, vLow);
    const ColorRGBA32 colour = VertexColour(style.colour);
    for (int32_t corner = 0; corner < 4; ++corner)
        quad[corner].colour = colour;
    WriteIndices(style.material);
    vertexWrite = 4 * (current + 1);

    // On false the arrays have been cut to the start of the dropped line, so current may no longer
    // have an entry.
    if (!StartWordAndTestWrap(advance))
        return false;
    wordWidth += advance;
    pen.x += advance;
    lineWidth += advance;
    previousCharacter = int32_t(character);
    return true;
}

// A space gets a quad without height and no indices. It makes no wrap test, so spaces may run past
// the edge and the next word does the wrapping.
void TextLayout::AddSpace()
{
    const RichTextStyle& style = styleStack.Top();
    const float advance =
        Snap(fontData->GetCharacterAdvance(Space, style.size, style.styleBits, settings.pixelScale, nullptr));
    UIMeshVertex* quad = CharacterVertices(current);
    quad[0].position = quad[3].position = Vector3f(pen.x, pen.y, pen.z);
    quad[1].position = quad[2].position = Vector3f(pen.x + advance, pen.y, pen.z);
    vertexWrite = 4 * (current + 1);
    advances[uint32_t(current)] = advance;
    // Only the first space of a run marks the word's end, which keeps the whole run out of the
    // width that a wrapped line is aligned by.
    if (pendingSpaces++ == 0)
        lastWordEnd = current - 1;
    lineWidth += advance;
    wordWidth = 0.0f;
    pen.x += advance;
}

bool TextLayout::AddTab()
{
    if (pendingSpaces++ == 0)
        lastWordEnd = current;
    wordWidth = 0.0f;
    // A tab size of 0 has no stops: such a tab moves nothing.
    if (tabWidth <= 0.0f) {
        advances[uint32_t(current)] = 0.0f;
        PlaceEmptyQuad();
        return true;
    }
    const int64_t width = int64_t(tabWidth);
    // Finds the next stop strictly after the pen: with stops every 22, a pen at 50 goes to 66, and
    // so does one already at 44. The clamp keeps the product below within 64 bits.
    const int64_t stops = std::clamp<int64_t>(SaturatedInt<int64_t>(std::floor(pen.x / tabWidth)), -(int64_t(1) << 31),
                                              int64_t(1) << 31);
    const int64_t stopProduct = width * (stops + 1);
    const float stop = Snap(float(stopProduct));
    // Must be taken before the pen moves, as it is the distance from the old position to the stop.
    advances[uint32_t(current)] = stop - pen.x;
    pen.x = lineWidth = stop;
    PlaceEmptyQuad();
    if (settings.extents.x > 0.0f && float(stopProduct) > settings.extents.x)
        return WrapLine();
    return true;
}

bool TextLayout::NewLine()
{
    PlaceEmptyQuad();
    advances[uint32_t(current)] = 0.0f;
    // The line end itself is not measured but moves with its line.
    AlignLine(lineStart, current - 1, current);
    maximumLineWidth = std::max(maximumLineWidth, lineWidth);
    float shift = 0.0f;
    // The end is exclusive, so the line end's own size counts towards the height.
    if (!BuildLine(lineStart, current + 1, shift))
        return false;
    lineStart = lastWordEnd = wordStart = current + 1;
    pen.x = 0.0f;
    lineWidth = 0.0f;
    pendingSpaces = 0;
    return true;
}

// ---- Lines -----------------------------------------------------------------------------------

bool TextLayout::WrapLine()
{
    // The line so far holds a single word, so the break goes before the current character. With a
    // width of 30 and advances of 10, "abcdef" breaks at d: wordStart becomes 3, wordStartX 30,
    // and fits turns false.
    if (wordStart == lineStart) {
        // Nothing stands before the first character of a line: there is nowhere to break.
        if (current == lineStart)
            return true;
        wordStartX = pen.x;
        wordStart = current;
        wordWidth = 0.0f;
        lastWordEnd = current - 1;
        fits = false;
    }
    // Measures up to the last word but also moves the spaces behind it, so their cursors stay
    // beside the text.
    AlignLine(lineStart, lastWordEnd, wordStart - 1);
    maximumLineWidth = std::max(maximumLineWidth, wordStartX);
    float shift = 0.0f;
    if (!BuildLine(lineStart, wordStart, shift))
        return false;
    // Brings the carried word back to x = 0 and down to the baseline of the line just closed,
    // where an open line is expected to lie. The shift is known only after BuildLine.
    MoveCharacters(wordStart, current, -wordStartX, shift);
    pen.x -= wordStartX;
    // The carried word is now the whole line. Its width does not yet include the current
    // character, which the caller adds.
    lineWidth = wordWidth;
    lineStart = lastWordEnd = wordStart;
    wordStartX = 0.0f;
    return true;
}

// Both ends are inclusive, and a first beyond last moves nothing. The pen is not touched; callers
// adjust it themselves.
void TextLayout::MoveCharacters(int32_t first, int32_t last, float dx, float dy)
{
    for (int32_t character = first; character <= last; ++character) {
        UIMeshVertex* quad = CharacterVertices(character);
        for (int32_t corner = 0; corner < 4; ++corner) {
            quad[corner].position.x += dx;
            quad[corner].position.y += dy;
        }
        Vector2f& cursor = cursorPositions[uint32_t(character)];
        cursor.x += dx;
        cursor.y += dy;
    }
}

void TextLayout::AlignLine(int32_t first, int32_t last, int32_t moveUntil)
{
    // An empty line has nothing to measure.
    if (last < first)
        return;
    // Measures either the drawn quads or the cursor and advance. On the left, the first removes
    // the gap before the first glyph's edge, while the second usually finds 0 already.
    const float left = settings.alignByGeometry ? CharacterVertices(first)[0].position.x : cursorPositions[uint32_t(first)].x;
    const float right = settings.alignByGeometry ? CharacterVertices(last)[1].position.x
                                                 : cursorPositions[uint32_t(last)].x + advances[uint32_t(last)];
    float offset = 0.0f;
    switch (settings.alignment) {
    case TextAlignment::Left:
        offset = left;
        break;
    case TextAlignment::Centre:
        // A line from 0 to 30 has its middle at 15 and moves by -15, so it is centred on x = 0.
        offset = (left + right) / 2.0f;
        break;
    case TextAlignment::Right:
        offset = right;
        break;
    default:
        return;
    }
    MoveCharacters(first, moveUntil, -Snap(offset), 0.0f);
}

bool TextLayout::BuildLine(int32_t start, int32_t end, float& shift)
{
    float largest = 0.0f;
    for (int32_t character = start; character < end; ++character)
        largest = std::max(largest, sizes[uint32_t(character)]);
    const float size = float(SaturatedInt<int32_t>(largest));
    const float scale = GetMetricScale(size);
    const float ascent = Snap(fontData->ascent * scale);
    const float descent = Snap(fontData->descent * scale);
    const float lineHeight = Snap(font->GetLineSpacing() * scale);
    const float gap = lineHeight - (ascent - descent);
    // The first line goes down by its ascent alone. With ascent 12, descent -3 and line height 18
    // the gap is 3, so a second line of the same size moves 12 + 3 + 3 = 18, times lineSpacing.
    shift = lines.Empty() ? ascent : Snap((ascent - previousDescent + gap) * settings.lineSpacing);
    MoveCharacters(start, end - 1, 0.0f, shift);
    pen.y += shift;

    // Descent is negative below the baseline, so this compares the line's bottom edge with the
    // height limit.
    if (pen.y - descent > settings.extents.y) {
        fits = false;
        if (!settings.verticalOverflow) {
            // The line and everything after it are dropped, their indices with them.
            vertexWrite = 4 * start;
            // Characters are added in ascending order, so the indices to drop all stand at the end
            // of each list. For a line starting at character 5, everything from vertex 20 on goes.
            for (DynamicArray<uint16_t>& list : indexLists)
                while (!list.Empty() && list[list.Size() - 1] >= uint32_t(vertexWrite))
                    list.Resize(list.Size() - 1);
            cursorPositions.Resize(uint32_t(start));
            advances.Resize(uint32_t(start));
            sizes.Resize(uint32_t(start));
            return false;
        }
    }

    if (settings.alignByGeometry) {
        for (int32_t character = start; character < end; ++character) {
            const UIMeshVertex* quad = CharacterVertices(character);
            for (int32_t corner = 0; corner < 4; ++corner) {
                minimumY = std::min(minimumY, quad[corner].position.y);
                maximumY = std::max(maximumY, quad[corner].position.y);
            }
        }
    } else {
        minimumY = std::min(minimumY, pen.y - shift);
        maximumY = std::max(maximumY, pen.y - descent);
    }
    previousDescent = descent;
    // Added last, because an empty list is what marks the first line above. A dropped line gets no
    // record.
    lines.PushBack(TextLineRecord{start, SaturatedInt<int32_t>(font->GetLineSpacing() * scale), pen.y - shift});
    return true;
}
