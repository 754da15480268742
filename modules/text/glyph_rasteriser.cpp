// DynamicFont::RenderGlyph: one character as 8-bit coverage through the font library, with
// bold widened and italic slanted when the face found lacks them.

#include <climits>
#include <cmath>

#include "modules/text/dynamic_font.h"
#include "modules/text/font.h"
#include "modules/text/font_library.h"

Font* BuiltinDefaultFont();

namespace {

// FreeType matrix entries are 16.16 fixed point: 0x10000 is 1.0, so bold widens x by 1.25 and
// italic moves x by a quarter of y.
constexpr FT_Fixed Unit = 0x10000;
constexpr FT_Fixed BoldWidening = 0x14000;
constexpr FT_Fixed ItalicShear = 0x4000;

}  // namespace

// The pixels returned belong to the face's glyph slot or to the shared conversion bitmap, so they
// must be copied before another glyph is rendered. Null covers two cases: a failure leaves the
// outputs at zero, while a blank glyph such as a space still fills in its advance.
const uint8_t* DynamicFont::RenderGlyph(int32_t& width, int32_t& rows, int32_t& pitch, Rectf& vert, float& advance,
                                        uint32_t character, int32_t size, float scale, uint32_t style)
{
    width = rows = pitch = 0;
    vert = Rectf{};
    advance = 0.0f;
    // A scale that is not a positive number has no pixel size.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return nullptr;
    if (size == 0)
        size = owner.GetFontSize();
    FT_Face face = FindFaceForCharacter(style, character);
    if (face == nullptr) {
        // The built-in font is the last resort; the owner test avoids searching the same font
        // twice when this is the built-in one.
        Font* builtin = BuiltinDefaultFont();
        if (builtin != nullptr && builtin != &owner)
            face = builtin->Data().FindFaceForCharacter(style, character);
    }
    if (face == nullptr)
        return nullptr;
    uint32_t faceStyle = 0;
    if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0)
        faceStyle |= FontStyle::Bold;
    if ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0)
        faceStyle |= FontStyle::Italic;
    FT_Matrix transform;
    // Only what the face lacks is imitated: bold italic asked of a bold face gives xx 1.0 and xy
    // 0.25.
    transform.xx = (style & FontStyle::Bold) != 0 && (faceStyle & FontStyle::Bold) == 0 ? BoldWidening : Unit;
    transform.xy = (style & FontStyle::Italic) != 0 && (faceStyle & FontStyle::Italic) == 0 ? ItalicShear : 0;
    transform.yx = 0;
    transform.yy = Unit;
    // The transform stays on the face between calls, so it is set even when it is the identity;
    // otherwise an earlier glyph's slant would carry over.
    FT_Set_Transform(face, &transform, nullptr);
    // 26.6 units are 64ths, and at 72 dpi a point is a pixel: size 16 at scale 1.5 gives 1536,
    // which is 24 pixels.
    const double height = double(size) * double(scale) * 64.0;
    // Sizes beyond what 26.6 holds are no glyph.
    if (!(height >= 0.0) || height > double(INT32_MAX))
        return nullptr;
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(height), 72, 72) != 0)
        return nullptr;
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, character);
    // Index 0 is the face's missing-glyph box, which counts as no glyph here.
    if (glyphIndex == 0)
        return nullptr;
    const FT_Int32 loadFlags = FontLibrary::LoadFlagsForMode(renderingMode);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // Load targets carry their render mode in bits 16 to 19, so the light target also renders
    // light. Embedded bitmaps are already pixels and skip this step.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
        return nullptr;
    const FT_Bitmap* bitmap = FontLibrary::GreyBitmap(slot->bitmap);
    if (bitmap == nullptr)
        return nullptr;
    // Rows that run upwards are not what the atlas copies.
    if (bitmap->pitch < 0)
        return nullptr;
    width = int32_t(bitmap->width);
    rows = int32_t(bitmap->rows);
    pitch = bitmap->pitch;
    // The quad goes back to unscaled units: at scale 2, a 20 x 28 bitmap with left 4 and top 30
    // gives (2, 15, 10, -14).
    const float inverse = 1.0f / scale;
    vert = Rectf(float(slot->bitmap_left) * inverse, float(slot->bitmap_top) * inverse, float(width) * inverse,
                 -float(rows) * inverse);
    // Rounded to a whole unit after unscaling: 845 / 64 is about 13.2, which at scale 2 becomes
    // 6.6 and then 7. FreeType's transform leaves these metrics alone, so widened bold keeps the
    // face's own advance.
    advance = std::floor((float(slot->metrics.horiAdvance) / 64.0f) * inverse + 0.5f);
    return width != 0 && rows != 0 ? bitmap->buffer : nullptr;
}
