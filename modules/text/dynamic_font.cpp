/*
 * Answers glyph queries from two views of the same records: the table in stored order, and a
 * sorted copy that is searched by binary search. A query first passes through LookupKey, which
 * applies case, size and style rules, and then searches the copy, so a change to the table alone
 * stays invisible until the copy is rebuilt. OnLoaded has to run once the stored fields are in
 * place: it turns legacy grid units into pixels, builds the copy, and for a dynamic font prepares
 * the faces and resets the atlas. Glyphs added later enter both views through AppendCharacterInfo.
 */
#include "modules/text/dynamic_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/log/report.h"
#include "graphics/texture/texture.h"
#include "modules/text/font.h"
#include "runtime/time_manager.h"

namespace {

// Cells of a legacy grid: a stored grid beyond this is refused rather than allocated.
constexpr int64_t LargestLegacyGrid = 65536;

}  // namespace

int32_t DynamicFont::CurrentFrame()
{
    const TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetFrameCount() : 0;
}

DynamicFont::DynamicFont(Font& font, MemoryLabel label)
    : characters(label), fontData(label), fallbackFonts(label), owner(font)
{
}

DynamicFont::~DynamicFont() { ClearFaces(); }

void DynamicFont::ClearFaces()
{
    // A null entry marks a key that failed to open, so there is nothing to close for it.
    for (auto& [key, face] : faceMap) {
        if (face != nullptr)
            FT_Done_Face(face);
    }
    faceMap.clear();
    // The embedded faces read from these bytes while they are open, so the bytes go only after
    // every face is closed.
    faceBytes.ClearAndFree();
}

void DynamicFont::Reset()
{
    advanceScale = 1.0f;
    firstCharacter = 0;
    caseMode = 0;
}

// ===== Lookup =====================================================================================

GlyphKey DynamicFont::LookupKey(uint32_t character, int32_t size, uint32_t style, float scale, uint32_t* flags) const
{
    uint32_t code = character;
    // Upper mode turns 'a' (97) into 'A' (65). A dynamic font has case mode -2, so it skips this
    // step.
    if (caseMode == FontCaseMode::Upper || caseMode == FontCaseMode::Lower) {
        uint8_t low = uint8_t(code);
        if (caseMode == FontCaseMode::Upper && low >= 'a' && low <= 'z')
            low = uint8_t(low - 32);
        else if (caseMode == FontCaseMode::Lower && low >= 'A' && low <= 'Z')
            low = uint8_t(low + 32);
        code = uint32_t(int32_t(int8_t(low)));
    }
    GlyphKey key;
    // The subtraction is unsigned: a code below the first character wraps instead of going
    // negative, so 30 with first character 32 gives 0xFFFFFFFE. Adding the first character back
    // restores the code.
    key.index = code - uint32_t(firstCharacter);
    key.size = size == 0 ? owner.GetFontSize() : size;
    key.size = std::min(key.size, MaximumFontSize);
    key.style = style;
    key.scale = scale;
    // For a static font of size 16, a request for size 0 or 16 keeps key size 16, while 24 becomes
    // key size 0. That matches nothing, because RebuildCharacterLookup replaces stored zeros with
    // the font's size. The flag bits are only added, so the caller starts them at 0.
    if (!IsDynamic()) {
        if (key.size != owner.GetFontSize()) {
            if (flags != nullptr)
                *flags |= GlyphQueryFlag::SizeIgnored;
            key.size = 0;
        }
        if (style != 0) {
            if (flags != nullptr)
                *flags |= GlyphQueryFlag::StyleIgnored;
            key.style = 0;
        }
    }
    return key;
}

const GlyphRecord* DynamicFont::FindRecord(const GlyphKey& key) const
{
    // The search gives the first record not below the key, which may belong to another key, hence
    // the equality test. The returned pointer points into the sorted copy and must not be kept
    // across an append, a rebuild or an atlas reset.
    const auto found = std::lower_bound(lookup.begin(), lookup.end(), key, [](const GlyphRecord& record, const GlyphKey& k) {
        return GlyphKey::Of(record) < k;
    });
    return found != lookup.end() && GlyphKey::Of(*found) == key ? &*found : nullptr;
}

bool DynamicFont::GetCharacterInfo(uint32_t character, int32_t size, uint32_t style, float scale, Rectf& uv,
                                   Rectf& vert, bool& flipped, uint32_t* flags) const
{
    const GlyphRecord* record = FindRecord(LookupKey(character, size, style, scale, flags));
    uv = record != nullptr ? record->uv : Rectf{};
    vert = record != nullptr ? record->vert : Rectf{};
    flipped = record != nullptr && record->flipped != 0;
    return record != nullptr;
}

bool DynamicFont::IsCharacterCached(uint32_t character, int32_t size, uint32_t style, float scale, uint32_t* flags)
{
    const GlyphRecord* record = FindRecord(LookupKey(character, size, style, scale, flags));
    if (record == nullptr)
        return false;
    // The frame is stamped on the sorted copy, not on the table's record; RequestCharacters reads
    // the same copy when it decides which glyphs survive a rebuild.
    const_cast<GlyphRecord*>(record)->lastUsedFrame = CurrentFrame();
    return true;
}

bool DynamicFont::HasCharacter(uint32_t character, int32_t size, uint32_t style)
{
    // A dynamic font answers from the code alone: no face is asked, so true does not promise that
    // a glyph can be drawn.
    if (IsDynamic())
        return IsCharacterAllowed(character);
    return IsCharacterCached(character, size, style, 1.0f, nullptr);
}

float DynamicFont::GetCharacterAdvance(uint32_t character, int32_t size, uint32_t style, float scale,
                                       uint32_t* flags) const
{
    const GlyphRecord* record = FindRecord(LookupKey(character, size, style, scale, flags));
    // The 0 for an absent glyph is what CountCharactersThatFit takes as its sign to give up.
    return record != nullptr ? record->advance * advanceScale : 0.0f;
}

void DynamicFont::RebuildCharacterLookup()
{
    lookup.clear();
    lookup.reserve(characters.Size());
    for (uint32_t position = 0; position < characters.Size(); ++position) {
        GlyphRecord& record = characters[position];
        // The gaps are filled through a reference, so the table changes along with the copy. An
        // index of 0xFFFFFFFF means the record's own position: the third record gets 2.
        if (record.index == 0xFFFFFFFFu)
            record.index = position;
        if (record.size == 0)
            record.size = owner.GetFontSize();
        lookup.push_back(record);
    }
    // The first record of a key wins, as the records' order says.
    std::stable_sort(lookup.begin(), lookup.end(),
                     [](const GlyphRecord& a, const GlyphRecord& b) { return GlyphKey::Of(a) < GlyphKey::Of(b); });
    // Of each run of equal keys std::unique keeps the first, which is the earliest in the table
    // only because the sort is stable.
    lookup.erase(std::unique(lookup.begin(), lookup.end(),
                             [](const GlyphRecord& a, const GlyphRecord& b) { return GlyphKey::Of(a) == GlyphKey::Of(b); }),
                 lookup.end());
}

void DynamicFont::AppendCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, uint32_t character,
                                      bool flipped, int32_t size, uint32_t style, float scale)
{
    GlyphRecord record;
    record.index = character - uint32_t(firstCharacter);
    record.uv = uv;
    record.vert = vert;
    record.advance = advance;
    record.size = size == 0 ? owner.GetFontSize() : size;
    record.style = style;
    record.scale = scale;
    record.lastUsedFrame = CurrentFrame();
    record.flipped = flipped ? 1 : 0;
    // Capacity doubles (1, 2, 4, 8), so adding glyphs one by one does not reallocate on each call.
    if (characters.Size() == characters.Capacity())
        characters.Reserve(characters.Capacity() == 0 ? 1 : characters.Capacity() * 2);
    characters.PushBack(record);
    const GlyphKey key = GlyphKey::Of(record);
    // Inserting at the lower bound keeps the copy sorted without a full rebuild. If the key is
    // already there, the older record remains the one that queries find.
    const auto at = std::lower_bound(lookup.begin(), lookup.end(), key,
                                     [](const GlyphRecord& r, const GlyphKey& k) { return GlyphKey::Of(r) < k; });
    if (at == lookup.end() || !(GlyphKey::Of(*at) == key))
        lookup.insert(at, record);
}

void DynamicFont::SetFontNames(const FontNameList& names)
{
    if (!IsDynamic()) {
        char message[256];
        std::snprintf(message, sizeof(message), "Font \"%s\" is not dynamic: its font names cannot be changed",
                      owner.GetName());
        ReportAt(message, ReportMode::Error, owner.GetInstanceId());
        return;
    }
    // Equal names leave the atlas and its glyphs alone; different ones empty it, since its glyphs
    // were drawn under the old names.
    if (names == fontNames)
        return;
    fontNames = names;
    ResetTexture();
}

// ===== Loading ====================================================================================

void DynamicFont::AppendLegacyGrid(int32_t columns, int32_t rows, const std::vector<std::pair<int32_t, float>>& widths)
{
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (columns <= 0 || rows <= 0 || int64_t(columns) * rows > LargestLegacyGrid) {
        char message[256];
        std::snprintf(message, sizeof(message), "Font \"%s\" holds a glyph grid of %d x %d cells: it is not read",
                      owner.GetName(), columns, rows);
        ReportAt(message, ReportMode::Error, owner.GetInstanceId());
        return;
    }
    // A negative scale marks a grid still to be converted and carries its column count. OnLoaded
    // finishes the work because it needs the texture's width.
    pixelScale = -float(columns);
    const uint32_t count = uint32_t(columns) * uint32_t(rows);
    characters.Reserve(characters.Size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t column = i % uint32_t(columns);
        const uint32_t row = i / uint32_t(columns);
        GlyphRecord record;
        record.index = i;
        // Cells count from the top row while v grows upward. In a 16 x 16 grid, cell 17 is column
        // 1, row 1, so x = 1/16 and y = 1 - 2/16 = 0.875.
        record.uv = Rectf(float(column) / float(columns), 1.0f - float(row + 1) / float(rows), 1.0f / float(columns),
                          1.0f / float(rows));
        record.advance = 1.0f;
        // Widths are listed by character code and measured in cells. A cell without an entry keeps
        // a full cell's advance, and the last of several entries for one code wins.
        for (const auto& [code, width] : widths) {
            if (uint32_t(code) - uint32_t(firstCharacter) == i)
                record.advance = width;
        }
        characters.PushBack(record);
    }
}

void DynamicFont::OnLoaded(LoadMode mode)
{
    if (pixelScale < 0.0f) {
        const NativeObject* texture = ObjectRef::Dereference(owner.GetTexture());
        const Texture* asTexture = texture != nullptr && texture->IsDerivedFrom(Texture::typeRecord)
                                       ? static_cast<const Texture*>(texture)
                                       : nullptr;
        const int32_t width = asTexture != nullptr ? asTexture->GetDataWidth() : 0;
        // With 16 columns on a texture 256 wide the scale is 16 / 256 = 0.0625, so a cell becomes
        // 1 / 0.0625 = 16 pixels and an advance of half a cell becomes 8. The scale is positive
        // afterwards, so a second call does not convert again.
        pixelScale = width > 0 ? -pixelScale / float(width) : 1.0f;
        // A zero grid or a texture without size would divide by zero below.
        if (!(pixelScale > 0.0f) || !std::isfinite(pixelScale))
            pixelScale = 1.0f;
        for (GlyphRecord& record : characters) {
            record.vert = Rectf(0.0f, 0.0f, 1.0f / pixelScale, -1.0f / pixelScale);
            record.advance /= pixelScale;
        }
        owner.SetLineSpacing(owner.GetLineSpacing() / pixelScale);
    }
    RebuildCharacterLookup();
    if (IsDynamic()) {
        if (fontNames.empty()) {
            char message[256];
            std::snprintf(message, sizeof(message), "Font \"%s\" is dynamic but names no font: \"%s\" is used",
                          owner.GetName(), DefaultFontFamilyNames[0]);
            ReportAt(message, ReportMode::Error, owner.GetInstanceId());
            fontNames.emplace_back(DefaultFontFamilyNames[0]);
        }
        SetupFaces();
        ResetTexture();
    }
    // A refresh asked for while a glyph request is running waits until the outermost one ends.
    if (!HasAnyLoadBit(mode, LoadMode::Bit1))
        RefreshTextObjects();
}
