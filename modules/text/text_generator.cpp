/*
 * Answers a text request with a laid-out mesh, reusing an earlier result when the settings agree.
 * A request is normalised, hashed, looked up in a process-wide cache and compared in full where
 * the hash matches; a miss copies the settings into a new generator, lays the text out and appends
 * it. Placement and cursor queries then work from the stored rectangle and cursor positions,
 * shifted by an origin taken from the caller's rectangle, so one generator serves the same text at
 * many places. Lookups stamp the current frame, and ageing frees by that stamp.
 */
#include "modules/text/text_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/hash/hash_functions.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "graphics/mesh/mesh.h"
#include "modules/text/default_font.h"
#include "modules/text/dynamic_font.h"
#include "modules/text/font.h"
#include "modules/text/saturated_int.h"
#include "modules/text/text_layout.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"

namespace {

// The alignment that belongs to each anchor: its column's.
constexpr int32_t AnchorAlignments[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
// The cursor search's stand-ins for a neighbour on another line.
constexpr float BeyondAnyPosition = 1e30f;
// The layout's height limit: no cached text stops at one.
constexpr float UnboundedHeight = 1e30f;

// The cache in creation order, with each generator's match key beside it in one packed array:
// a lookup scans the keys and compares settings only where a key matches, so a miss among many
// live generators touches no generator at all.
struct CacheEntries {
    // Index i here and index i in keys describe the same generator. The index is their one link,
    // so additions, removals and moves have to be made to both arrays alike.
    DynamicArray<TextGenerator*> generators{LabelNewDelete};
    DynamicArray<uint64_t> keys{LabelNewDelete};
};

// Never destroyed: a cache left filled at process exit must not free into a memory manager
// that is already gone.
CacheEntries& Cache()
{
    static CacheEntries* const entries = new CacheEntries();
    return *entries;
}

// Over the settings every match needs equal (the anchor and alignment are left out: a request
// for any anchor matches whatever an entry has).
uint64_t MatchKey(int32_t fontId, std::u16string_view text, int32_t fontSize, int32_t fontStyle)
{
    // The style takes the low byte and the size the bits above it: size 20 with style 1 gives 20 *
    // 256 + 1 = 5121. Bits lost in the packing cost at most an extra comparison, since Matches
    // checks the full values.
    const uint32_t sizeAndStyle = uint32_t(fontSize) << 8 | uint32_t(fontStyle & 0xFF);
    const uint64_t seed = uint64_t(uint32_t(fontId)) << 32 | sizeAndStyle;
    return MurmurHash64A(text.data(), text.size() * sizeof(char16_t), seed);
}

}  // namespace

// ---- Populate --------------------------------------------------------------------------------

bool TextGenerator::Matches(const TextGeneratorSettings& request, int32_t requestFontId) const
{
    // The scalar settings are tested before the text, so most of the cheap differences end the
    // comparison before memcmp runs. Floats must be exactly equal; a wrap width that differs by
    // rounding gets its own generator.
    if (fontInstanceId != requestFontId)
        return false;
    // A request for any anchor skips the alignment too, so it can receive a generator with another
    // alignment than the one it carries.
    if (request.anchor != AnyAnchor && (anchor != request.anchor || alignment != request.alignment))
        return false;
    if (wrapWidth != request.wrapWidth || tabSize != request.tabSize || lineSpacing != request.lineSpacing)
        return false;
    // Equal lengths are established first, which keeps memcmp inside both buffers. Two empty texts
    // match without touching their data pointers.
    if (text.Size() != request.text.size() ||
        (text.Size() != 0 && std::memcmp(text.Data(), request.text.data(), text.Size() * sizeof(char16_t)) != 0))
        return false;
    return fontSize == request.fontSize && pixelScale == request.pixelScale && fontStyle == request.fontStyle &&
           richText == request.richText && pixelCorrect == request.pixelCorrect && colour == request.colour;
}

TextGenerator* TextGenerator::Populate(const TextGeneratorSettings& settings)
{
    // A working copy, because the steps below rewrite settings into one normal form. Requests that
    // mean the same then get the same key and share a generator.
    TextGeneratorSettings request = settings;
    Font* font = request.font != nullptr ? &request.font->Owner() : FindDefaultFont();
    if (font == nullptr)
        return nullptr;
    bool overridesIgnored = false;
    // A font that is not dynamic ignores size and style, so both become 0: requests for size 12
    // and size 30 end up on one entry. What was asked for is remembered for the warning.
    if (!font->Data().IsDynamic()) {
        overridesIgnored = request.fontSize != 0 || request.fontStyle != 0;
        request.fontSize = 0;
        request.fontStyle = 0;
    } else {
        request.fontSize = std::min(request.fontSize, MaximumFontSize);
    }
    // Anchor 5 with alignment 3 becomes alignment 2, the same as asking for right alignment
    // outright. The range test keeps the lookup inside the nine-entry table; anchor 9 falls
    // outside it.
    if (request.alignment == AnchorAlignment && request.anchor >= 0 && request.anchor <= 8)
        request.alignment = AnchorAlignments[request.anchor];

    const int32_t fontId = font->GetInstanceId();
    // Has to follow the normalising above: a key over the raw request would miss entries stored
    // under the normal form.
    const uint64_t key = MatchKey(fontId, request.text, request.fontSize, request.fontStyle);
    CacheEntries& cache = Cache();
    const uint64_t* keys = cache.keys.Data();
    for (uint32_t index = 0; index < cache.keys.Size(); ++index) {
        if (keys[index] != key)
            continue;
        TextGenerator* generator = cache.generators[index];
        // An equal key is not yet a match. Wrap width, colour and other settings are not hashed,
        // so several generators can share a key and the scan goes on past those that differ.
        if (generator->Matches(request, fontId)) {
            generator->lastUsedFrame = DynamicFont::CurrentFrame();
            return generator;
        }
    }

    // Reached on a miss alone, so a text drawn from the cache frame after frame does not repeat
    // the warning.
    if (overridesIgnored)
        ReportAt("Font size and style overrides are only supported for dynamic fonts", ReportMode::Warning,
                 fontId);
    TextGenerator* generator = NewLabelled<TextGenerator>(LabelNewDelete);
    // The request's text is a view of the caller's memory. The generator outlives the call and
    // compares against later requests, so it keeps its own copy.
    generator->text.Resize(uint32_t(request.text.size()));
    if (!request.text.empty())
        std::memcpy(generator->text.Data(), request.text.data(), request.text.size() * sizeof(char16_t));
    generator->fontInstanceId = fontId;
    // 9 is a wildcard for requests and no place GetTextOrigin could compute, so the generator is
    // stored as anchor 0.
    generator->anchor = request.anchor == AnyAnchor ? 0 : request.anchor;
    generator->pixelCorrect = request.pixelCorrect;
    generator->wrapWidth = request.wrapWidth;
    generator->alignment = request.alignment;
    generator->lineSpacing = request.lineSpacing;
    generator->tabSize = request.tabSize;
    generator->richText = request.richText;
    generator->fontSize = request.fontSize;
    generator->pixelScale = request.pixelScale;
    generator->fontStyle = request.fontStyle;
    generator->colour = request.colour;
    // Generate reads the fields set above and takes no arguments, so it comes after them. The
    // layout can clear the cache, and this generator survives that because it is not in the arrays
    // yet.
    generator->Generate();
    generator->lastUsedFrame = DynamicFont::CurrentFrame();
    cache.generators.PushBack(generator);
    cache.keys.PushBack(key);
    return generator;
}

void TextGenerator::Generate()
{
    // The font is held by instance id and looked up again here. If it is gone the generator keeps
    // a null mesh and no cursor positions, and Populate still caches and returns it.
    NativeObject* object = ObjectRef::Dereference(fontInstanceId);
    if (object == nullptr || !object->IsDerivedFrom(Font::typeRecord))
        return;
    Font& font = *static_cast<Font*>(object);
    DynamicArray<UIMeshVertex> vertices(LabelTempThread);
    // Four vertices for each character's quad and one quad more: 10 characters give 44.
    vertices.ResizeZeroFilled(4 * text.Size() + 4, LabelTempThread);

    TextLayoutSettings settings;
    settings.colour = colour;
    settings.fontSize = fontSize;
    settings.richText = richText;
    settings.fontStyle = uint32_t(fontStyle);
    settings.lineSpacing = lineSpacing;
    settings.alignment = alignment;
    settings.pixelCorrect = pixelCorrect;
    settings.pixelScale = pixelScale;
    settings.extents = Vector2f(wrapWidth, UnboundedHeight);
    settings.tabSize = SaturatedInt<int32_t>(tabSize);
    settings.deviceColourOrder = true;

    TextLayout layout;
    layout.Construct(GetText(), font, settings, vertices);
    layout.Prepare();
    // Two triangles of three indices for each quad, so a limit of 10 characters reserves 60.
    layout.ReserveIndices(0, uint32_t(6 * layout.GetCharacterLimit()));
    uint32_t flags = 0;
    layout.Run(flags);
    // The extents are read after Run has laid the text out, and BuildMesh needs them. Destruct
    // comes last, once the mesh and cursor positions have been taken from the layout.
    rect = layout.GetExtents();
    layout.BuildMesh(mesh, rect, cursorPositions);
    layout.Destruct();
}

// The generator owns its mesh, which is still null when Generate returned early.
TextGenerator::~TextGenerator()
{
    if (mesh != nullptr)
        NativeObject::Destroy(mesh);
}

// ---- Placing -----------------------------------------------------------------------------------

float TextGenerator::SnapCoordinate(float value) const { return pixelCorrect ? std::floor(value + 0.5f) : value; }

// The column of the anchor picks x and its row picks y. The text's height matters for the middle
// and lower rows: in a rectangle at y 10, 100 high, a text 20 high starts at 50 or at 90. The
// text's width plays no part, because positions are relative to the alignment point.
Vector2f TextGenerator::GetTextOrigin(const Rectf& rectangle) const
{
    const float textHeight = rect.height;
    float x = 0.0f;
    float y = 0.0f;
    switch (anchor) {
    case 0: case 3: case 6:
        x = rectangle.x;
        break;
    case 1: case 4:
        x = rectangle.x + rectangle.width / 2.0f;
        break;
    case 7:
        x = (rectangle.x + rectangle.width + rectangle.x) / 2.0f;
        break;
    case 2: case 5: case 8:
        x = rectangle.x + rectangle.width;
        break;
    default:
        return Vector2f();
    }
    if (anchor <= 2)
        y = rectangle.y;
    else if (anchor <= 5)
        y = (rectangle.y + rectangle.height + rectangle.y - textHeight) / 2.0f;
    else
        y = rectangle.y + rectangle.height - textHeight;
    return Vector2f(SnapCoordinate(x), SnapCoordinate(y));
}

Vector2f TextGenerator::GetCursorPosition(const Rectf& rectangle, int32_t character) const
{
    // An index equal to the text's length is allowed and means the cursor after the last
    // character.
    int32_t index = std::clamp(character, 0, int32_t(text.Size()));
    // A quad whose vertex count would pass 16 bits falls back to the layout's limit. The first
    // such index is 16383, since 4 * 16383 + 4 = 65536.
    if (4 * int64_t(index) + 4 > 65535)
        index = TextLayout::MaximumCharacters;
    // A generation cut short (a dropped font) leaves fewer positions than characters.
    if (cursorPositions.Empty())
        return GetTextOrigin(rectangle);
    index = std::min(index, int32_t(cursorPositions.Size()) - 1);
    const Vector2f origin = GetTextOrigin(rectangle);
    const Vector2f& position = cursorPositions[uint32_t(index)];
    return Vector2f(position.x + origin.x, position.y + origin.y);
}

// Binary search over positions ordered by line, then by x. The point's line is found first, then
// the position whose half-way marks to its neighbours enclose x: with 0, 10 and 20 on a line, x 12
// lies between 5 and 15 and gives index 1.
int32_t TextGenerator::GetCursorIndexAtPosition(const Rectf& rectangle, const Vector2f& point) const
{
    const Vector2f origin = GetTextOrigin(rectangle);
    const Vector2f local(point.x - origin.x, point.y - origin.y);
    float lineHeight = 0.0f;
    if (NativeObject* object = ObjectRef::Dereference(fontInstanceId); object != nullptr &&
                                                                        object->IsDerivedFrom(Font::typeRecord)) {
        const Font& font = *static_cast<Font*>(object);
        lineHeight = font.GetLineSpacing();
        // The font's spacing belongs to its own size and is scaled to the requested one: 20 at
        // size 16 becomes 40 at size 32.
        if (fontSize != 0 && font.GetFontSize() != 0)
            lineHeight *= float(std::min(fontSize, MaximumFontSize)) / float(font.GetFontSize());
        if (pixelCorrect)
            lineHeight = std::floor(lineHeight + 0.5f);
    }
    const int32_t count = int32_t(cursorPositions.Size());
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) >> 1;
        const Vector2f& at = cursorPositions[uint32_t(mid)];
        if (local.y - lineHeight >= at.y) {
            lo = mid + 1;
        } else if (at.y > local.y) {
            hi = mid - 1;
        } else {
            // The last position is its own neighbour, so a point to its right moves lo past the
            // end and the loop leaves hi on it. A neighbour on another line counts as infinitely
            // far, which keeps the search on this line.
            const int32_t next = mid + 1 < count ? mid + 1 : mid;
            const float nextX = cursorPositions[uint32_t(next)].y == at.y
                                    ? cursorPositions[uint32_t(next)].x
                                    : BeyondAnyPosition;
            if (local.x > (at.x + nextX) / 2.0f) {
                lo = mid + 1;
                continue;
            }
            const int32_t previous = mid > 0 ? mid - 1 : 0;
            const float previousX = cursorPositions[uint32_t(previous)].y == at.y
                                        ? cursorPositions[uint32_t(previous)].x
                                        : -BeyondAnyPosition;
            if ((previousX + at.x) / 2.0f > local.x)
                hi = mid - 1;
            else
                return mid;
        }
    }
    // With no positions hi starts at -1, and a point before the first position also leaves it
    // there; both answer 0.
    return std::max(hi, 0);
}

// ---- The cache ---------------------------------------------------------------------------------

void TextGeneratorCache::Age()
{
    CacheEntries& cache = Cache();
    const int32_t frame = DynamicFont::CurrentFrame();
    uint32_t kept = 0;
    for (uint32_t index = 0; index < cache.generators.Size(); ++index) {
        TextGenerator* generator = cache.generators[index];
        // Last used in frame 10, a generator stays through frame 15 and goes in frame 16.
        if (frame - generator->GetLastUsedFrame() > TextGenerator::FramesKept) {
            DeleteLabelled(generator, LabelNewDelete);
        } else {
            // Survivors slide down in place. kept never exceeds index, so no unread entry is
            // overwritten, and the key moves with its generator.
            cache.keys[kept] = cache.keys[index];
            cache.generators[kept++] = generator;
        }
    }
    cache.generators.Resize(kept);
    cache.keys.Resize(kept);
}

void TextGeneratorCache::Clear()
{
    CacheEntries& cache = Cache();
    for (TextGenerator* generator : cache.generators)
        DeleteLabelled(generator, LabelNewDelete);
    cache.generators.ClearAndFree();
    cache.keys.ClearAndFree();
}

uint32_t TextGeneratorCache::Count() { return Cache().generators.Size(); }

TextGenerator* TextGeneratorCache::At(uint32_t index)
{
    const DynamicArray<TextGenerator*>& generators = Cache().generators;
    return index < generators.Size() ? generators[index] : nullptr;
}
