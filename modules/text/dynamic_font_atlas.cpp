// The dynamic glyph atlas: requests, placement, uploads, growth and rebuilds.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture2d.h"
#include "modules/text/dynamic_font.h"
#include "modules/text/font.h"
#include "modules/text/rich_text_style_stack.h"
#include "objects/instance_id_map.h"

namespace {

// The atlas grows to this much more than the glyphs in use appear to need.
constexpr double GrowthHeadroom = 1.25;
// Clears below this many bytes use a stack buffer, larger ones a temporary block: 32 x 32 = 1024
// fits, 64 x 64 = 4096 does not.
constexpr uint32_t StackClearLimit = 2000;
// One byte per pixel: the byte counts below are plain width times height and rely on it.
constexpr TextureFormatCode AtlasFormat = 1;  // 8-bit alpha
// Refreshes of the texts after a rebuild, at most, before a request gives up refreshing.
constexpr int32_t MostRefreshRounds = 4;

// Requests that are running on this thread, and whether one of them rebuilt an atlas: the texts
// are refreshed once the outermost one ends, never under a caller that still holds generators.
uint32_t requestDepth = 0;
bool refreshPending = false;
// While this is null a pending refresh is simply dropped.
void (*textRefreshHook)() = nullptr;

// Halves go up, also below zero: 12.5 gives 13 and -12.5 gives -12.
int32_t RoundToInt(float value) { return int32_t(std::floor(value + 0.5f)); }

void RunPendingRefresh()
{
    // The flag is cleared before the hook runs, so a rebuild caused by the hook sets it again and
    // earns another round. The raised depth keeps requests made inside the hook from entering this
    // function recursively.
    for (int32_t round = 0; round < MostRefreshRounds && refreshPending; ++round) {
        refreshPending = false;
        ++requestDepth;
        if (textRefreshHook != nullptr)
            textRefreshHook();
        --requestDepth;
    }
    // A refresh still pending after the last round is given up, so texts that rebuild an atlas in
    // every round cannot loop forever.
    refreshPending = false;
}

}  // namespace

// Counts a request or a reader of generators while it runs; the last one out refreshes the texts.
DynamicFont::RefreshDeferral::RefreshDeferral() { ++requestDepth; }

DynamicFont::RefreshDeferral::~RefreshDeferral()
{
    if (--requestDepth == 0)
        RunPendingRefresh();
}

void DynamicFont::SetTextRefreshHook(void (*hook)()) { textRefreshHook = hook; }

void DynamicFont::RefreshTextObjects()
{
    refreshPending = true;
    if (requestDepth == 0)
        RunPendingRefresh();
}

Texture2D* DynamicFont::AtlasTexture() const
{
    NativeObject* object = ObjectRef::Dereference(owner.GetTexture());
    return object != nullptr && object->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(object)
                                                                                : nullptr;
}

void DynamicFont::UploadGlyph(Texture2D& texture, const uint8_t* pixels, int32_t width, int32_t height, int32_t x,
                              int32_t y)
{
    // Both paths expect rows packed without gaps, exactly width bytes each, which AddCharacter
    // arranges. The CPU path only changes the image in memory, and RequestCharacters uploads it
    // once after the last glyph; the device path sends each glyph at once.
    if (GetGraphicsCaps().editsTexturesOnCpu != 0) {
        ImageReference image;
        if (!texture.GetWritableImage(image, 0, 0))
            return;
        // The rectangle lies inside the block, which lies inside the texture; the check keeps a
        // texture resized behind the atlas's back from being written past its end.
        if (x < 0 || y < 0 || x + width > image.width || y + height > image.height)
            return;
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(image.data + size_t(y + row) * size_t(image.rowBytes) + size_t(x),
                        pixels + size_t(row) * size_t(width), size_t(width));
        return;
    }
    GraphicsDevice* device = GetRealGraphicsDevice();
    if (device == nullptr)
        return;
    device->UploadTextureRegion(texture.GetTextureId(), pixels, uint32_t(width) * uint32_t(height), 0, x, y, width,
                                height, uint32_t(AtlasFormat), uint32_t(texture.GetDeviceSRGB()));
}

// ===== Placement ==================================================================================

bool DynamicFont::AddCharacter(uint32_t character, int32_t size, float scale, uint32_t style)
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    // The font's default style shapes the drawing only. The record is stored under the requested
    // style, because that is the key later queries look for.
    const uint8_t* pixels = RenderGlyph(width, height, pitch, vert, advance, character, size, scale, style | defaultStyle);
    // A glyph with an area but no pixels is stored as empty with no advance, so it counts as
    // cached and is not tried again on each request. A blank with zero area, such as a space,
    // keeps its advance.
    if (pixels == nullptr && width * height != 0) {
        width = height = 0;
        advance = 0.0f;
    }
    bool flipped = false;
    if (pixels != nullptr) {
        // Wide glyphs lie on their side, so that blocks fill by height.
        if (width > height) {
            // Turns the glyph by half a turn and a transpose: target row r, column c takes source
            // row height - 1 - c, column width - 1 - r. For a 3 x 2 glyph, the target's first
            // pixel is the source's last one (row 1, column 2), and the target is 2 wide and 3
            // high.
            transposed.resize(size_t(width) * size_t(height));
            for (int32_t row = 0; row < width; ++row)
                for (int32_t column = 0; column < height; ++column)
                    transposed[size_t(row) * size_t(height) + size_t(column)] =
                        pixels[size_t(height - 1 - column) * size_t(pitch) + size_t(width - 1 - row)];
            // Swapped only after the copy, whose loops need the source's own width and height.
            std::swap(width, height);
            pixels = transposed.data();
            flipped = true;
        } else if (pitch > width) {
            // Removes the padding at the end of each source row, since UploadGlyph steps through
            // the pixels by width.
            transposed.resize(size_t(width) * size_t(height));
            for (int32_t row = 0; row < height; ++row)
                std::memcpy(transposed.data() + size_t(row) * size_t(width), pixels + size_t(row) * size_t(pitch),
                            size_t(width));
            pixels = transposed.data();
        }
    }
    const int32_t padding = characterPadding;
    // Padding is counted in atlas pixels while the vertex rectangle is unscaled, hence the
    // division: 1 pixel at scale 2 is 0.5 units. The rectangle's height runs downward as a
    // negative number, so y = 10, height = -12 with one unit of padding becomes 11 and -14, one
    // unit more on each side.
    const float paddingUnits = float(padding) / scale;
    vert.x -= paddingUnits;
    vert.y += paddingUnits;
    vert.width += 2.0f * paddingUnits;
    vert.height -= 2.0f * paddingUnits;

    AtlasCorner at;
    // Spacing takes up room in the block but stays out of the uv: a glyph 10 wide with padding 1
    // and spacing 2 reserves 14 and shows 12. On failure nothing has been recorded yet, so the
    // caller can grow the atlas and ask again.
    if (!packer.Place(width + 2 * padding + characterSpacing, height + 2 * padding + characterSpacing, at))
        return false;
    if (pixels != nullptr) {
        if (Texture2D* texture = AtlasTexture())
            UploadGlyph(*texture, pixels, width, height, at.x + padding, at.y + padding);
    }
    const float textureWidth = float(packer.TextureWidth());
    const float textureHeight = float(packer.TextureHeight());
    // The uv starts at the far edge in y and has a negative height. For a 10 x 14 glyph with
    // padding 1 placed at (0, 0) in a 256 x 256 atlas, y is 16 / 256 = 0.0625, the width 12 / 256
    // and the height -0.0625.
    const Rectf uv(float(at.x) / textureWidth, float(at.y + height + 2 * padding) / textureHeight,
                   float(width + 2 * padding) / textureWidth, -float(height + 2 * padding) / textureHeight);
    AppendCharacterInfo(uv, vert, advance, character, flipped, size, style, scale);
    return true;
}

// Changes the packer's size only. The texture follows in ResetTexture, which has to come next
// before any glyph is placed.
void DynamicFont::GrowTexture(uint32_t glyphPixelSize) { packer.Grow(glyphPixelSize); }

bool DynamicFont::ResetTexture()
{
    if (!IsDynamic())
        return true;
    const int32_t deviceLargest = GetGraphicsCaps().maxTextureSize;
    // A device that reports no positive limit leaves the built-in one of 4096 in force.
    const uint32_t largest =
        deviceLargest > 0 ? std::min(LargestAtlasSide, uint32_t(deviceLargest)) : LargestAtlasSide;
    // Tested before the table is emptied, so a refused growth leaves the glyphs already present
    // usable.
    if (packer.TextureWidth() > largest || packer.TextureHeight() > largest) {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Font \"%s\": the glyph atlas would need more than %u x %u pixels; characters are left out",
                      owner.GetName(), largest, largest);
        ReportAt(message, ReportMode::Error, owner.GetInstanceId());
        // The texture keeps the size it has: so does the atlas, so that every stored uv stays
        // right (recording the largest size here would misplace every glyph already present).
        packer.RestoreSize(appliedWidth, appliedHeight, appliedBlockSize);
        return false;
    }
    characters.Resize(0);
    lookup.clear();
    Texture2D* texture = AtlasTexture();
    if (texture == nullptr)
        return false;
    const bool onCpu = GetGraphicsCaps().editsTexturesOnCpu != 0;
    texture->SetReadable(onCpu);
    const int32_t width = int32_t(packer.TextureWidth());
    const int32_t height = int32_t(packer.TextureHeight());
    const GraphicsDevice* device = GetRealGraphicsDevice();
    const bool sharedBackend = device != nullptr && device->GetDeviceType() == GraphicsDeviceType::Type16;
    // A texture that already has the right size and is uploaded is reused and only cleared below,
    // except on this one device type, where it is set up again on every reset.
    if (texture->GetDataWidth() != width || texture->GetDataHeight() != height || !texture->IsUploaded() ||
        sharedBackend) {
        if (!texture->InitTexture(width, height, AtlasFormat, 0, 1, 1))
            return false;
        texture->UploadTexture();
    }
    // With sides of at most 4096 this is at most 16777216, well within 32 bits.
    const uint32_t bytes = uint32_t(width) * uint32_t(height);
    if (onCpu) {
        ImageReference image;
        // Clearing matters because UploadGlyph writes the glyph without its padding: old pixels
        // would otherwise show in the border that the uv includes.
        if (texture->GetWritableImage(image, 0, 0)) {
            for (int32_t row = 0; row < image.height; ++row)
                std::memset(image.data + size_t(row) * size_t(image.rowBytes), 0, size_t(image.width));
            texture->UploadTexture();
        }
    } else if (GraphicsDevice* target = GetRealGraphicsDevice()) {
        uint8_t small[StackClearLimit];
        uint8_t* zeros = small;
        // This allocation may return null, hence the test before the block is filled.
        if (bytes >= StackClearLimit)
            zeros = static_cast<uint8_t*>(MemAlloc(bytes, 16, LabelTempThread, AllocOptionAllowFailure));
        if (zeros != nullptr) {
            std::memset(zeros, 0, bytes);
            target->UploadTextureRegion(texture->GetTextureId(), zeros, bytes, 0, 0, 0, width, height,
                                        uint32_t(AtlasFormat), uint32_t(texture->GetDeviceSRGB()));
            if (zeros != small)
                MemFree(zeros, LabelTempThread);
        }
    }
    packer.Restart(uint32_t(std::max(owner.GetFontSize(), 0)));
    // Recorded only once the texture really has this size, as this is what RestoreSize goes back
    // to when a later growth is refused.
    appliedWidth = packer.TextureWidth();
    appliedHeight = packer.TextureHeight();
    appliedBlockSize = packer.BlockSize();
    return true;
}

// ===== Requests ===================================================================================

bool DynamicFont::RequestCharacters(const char16_t* text, int32_t length, int32_t size, float scale, uint32_t style,
                                    const RichTextTagList* tags)
{
    if (!IsDynamic())
        return true;
    // Holds back every refresh until this function returns, so the caller's generators outlive the
    // rebuilds below.
    RefreshDeferral scope;
    if (AtlasTexture() == nullptr && !ResetTexture())
        return false;
    std::set<GlyphKey, std::less<GlyphKey>, StlAllocator<GlyphKey, Label34>> requests;
    RichTextStyleStack styles(0xFFFFFFFFu, size, style);
    double sumSquares = 0.0;
    int32_t maxSize = 0;
    // Each key counts once, however often the text repeats it. The sum of squared sizes stands for
    // the area the glyphs need, and the largest size steers the growth.
    const auto addRequest = [&](const GlyphKey& key) {
        if (requests.insert(key).second) {
            sumSquares += double(key.size) * double(key.size);
            maxSize = std::max(maxSize, key.size);
        }
    };
    uint32_t nextTag = 0;
    const uint32_t tagCount = tags != nullptr ? tags->Size() : 0;
    for (int32_t i = 0; i < length; ++i) {
        // Tags must be sorted by start. Each one is skipped and applied before the next visible
        // character is read: a tag at 0 of length 3 moves i to 3, and character 3 already has the
        // new style. Adjacent tags are taken in the same pass, which may run past the end of the
        // text.
        while (nextTag < tagCount && (*tags)[nextTag].start <= i) {
            i += (*tags)[nextTag].length;
            styles.ApplyTag((*tags)[nextTag]);
            ++nextTag;
        }
        if (i >= length)
            break;
        const RichTextStyle& top = styles.Top();
        GlyphKey key = LookupKey(uint32_t(text[i]), top.size, top.styleBits, scale, nullptr);
        addRequest(key);
    }

    bool rebuilt = false;
    bool changed = false;
    const int32_t frame = CurrentFrame();
    for (auto request = requests.begin(); request != requests.end();) {
        // Undoes the subtraction in LookupKey, including its wrap: 0xFFFFFFFE + 32 gives 30 again.
        // The text is made of 16-bit units, so the cast loses nothing from it.
        const uint32_t character = uint16_t(request->index + uint32_t(firstCharacter));
        // Codes below 32 get no glyph. The cache test also stamps a found glyph with this frame,
        // which keeps it among those restored by a rebuild.
        if (!IsCharacterAllowed(character) ||
            IsCharacterCached(character, request->size, request->style, request->scale, nullptr)) {
            ++request;
            continue;
        }
        if (AddCharacter(character, request->size, request->scale, request->style)) {
            changed = true;
            ++request;
            continue;
        }
        const uint32_t glyphPixels = uint32_t(std::max(RoundToInt(float(maxSize) * scale), 0));
        // The first failure estimates a new size from what the atlas holds; if that proves too
        // small, each later failure grows it by one step. Growth past the limit makes ResetTexture
        // refuse, which ends the loop.
        if (rebuilt) {
            GrowTexture(glyphPixels);
        } else {
            // What the frame still draws comes back after the rebuild.
            double sumAll = 0.0;
            // Has to happen before ResetTexture, which empties the lookup.
            for (const GlyphRecord& record : lookup) {
                sumAll += double(record.size) * double(record.size);
                if (record.lastUsedFrame == frame)
                    addRequest(GlyphKey::Of(record));
            }
            const double area = double(packer.TextureWidth()) * double(packer.TextureHeight());
            // The ratio tells how much glyph area the atlas held per pixel. If 65536 pixels held
            // 32768, it is 0.5, and requests summing to 65536 need 65536 / 0.5 x 1.25 = 163840
            // pixels, so 256 x 256 grows to 512 x 512. When the estimate is below the present area
            // nothing grows, and the rebuild just drops glyphs this frame does not use.
            const double ratio = sumAll > 0.0 ? sumAll / area : 2.0;
            const double needed = std::floor(sumSquares / ratio * GrowthHeadroom + 0.5);
            // Growth stops once past the largest side; the reset below then refuses.
            while (double(packer.TextureWidth()) * double(packer.TextureHeight()) < needed &&
                   packer.TextureWidth() <= LargestAtlasSide && packer.TextureHeight() <= LargestAtlasSide)
                GrowTexture(glyphPixels);
        }
        if (!ResetTexture())
            return false;
        rebuilt = true;
        // The reset removed every glyph, including those added earlier in this loop, so all
        // requests are placed again from the start.
        request = requests.begin();
    }
    if (changed && GetGraphicsCaps().editsTexturesOnCpu != 0) {
        if (Texture2D* texture = AtlasTexture())
            texture->UploadTexture();
    }
    // Texts built earlier hold uv of the old layout. Setting the flag is enough, because the scope
    // opened above runs the refresh as it closes.
    if (rebuilt)
        refreshPending = true;
    return true;
}

int32_t DynamicFont::CountCharactersThatFit(const char16_t* text, int32_t length, float width, int32_t size,
                                            uint32_t style)
{
    // The result is not needed: a character left without a glyph shows up below as an advance of 0
    // and gives -1.
    RequestCharacters(text, length, size, 1.0f, style, nullptr);
    float sum = 0.0f;
    for (int32_t i = 0; i < length; ++i) {
        const float advance = GetCharacterAdvance(uint32_t(text[i]), size, style, 1.0f, nullptr);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        // The index of the first character that overflows is also the number that fit: with
        // advances of 10 and a width of 25, the sum passes the width at 30 and 2 is returned.
        if (sum > width)
            return i;
    }
    return length;
}

void DynamicFont::RebuildAllFonts()
{
    DynamicArray<NativeObject*> fonts(LabelTempThread);
    InstanceIdMap::FindObjectsOfType(Font::typeRecord, fonts, false);
    // Static fonts return from the reset at once and keep their glyphs. The texts are refreshed
    // once after the loop, when every atlas has been reset, not once per font.
    for (NativeObject* object : fonts)
        static_cast<Font*>(object)->Data().ResetTexture();
    RefreshTextObjects();
}
