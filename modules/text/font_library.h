#pragma once
// The font library instance (FreeType) that every face of the process is opened through. It
// allocates through the engine's memory manager under the fonts' label, 16-byte aligned, with
// the library's default modules. Create and Destroy pair up with the text module's start and
// stop; Get is null outside them.

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

namespace FontLibrary {
// False, with no library, when the library cannot be made.
bool Create();
void Destroy();
FT_Library Get();
// The one 8-bit bitmap that glyphs of other pixel modes are converted into; its pixels stay
// valid until the next conversion. Released by Destroy.
FT_Bitmap& ConversionBitmap();
// The bitmap itself when it is 8-bit grey, else its conversion (rows aligned to 4) with its grey
// levels stretched to 0..255; null when the conversion fails.
const FT_Bitmap* GreyBitmap(const FT_Bitmap& source);

// The glyph load flags of a font's rendering mode: 0 no hinting, 1 the library's default
// hinting, 2 its light target, 3 the light target unless the preference below holds its
// default text (or nothing), which picks the default hinting. Any other mode reports one error
// and takes no hinting. The light target is the library's own FT_LOAD_TARGET_LIGHT; the word
// 0x20000 would ask this library for monochrome hinting instead.
FT_Int32 LoadFlagsForMode(int32_t mode);
// Read once per process, for mode 3.
constexpr const char* HintingPreferenceKey = "text/font-hinting";
constexpr const char* HintingPreferenceDefault = "full";
}  // namespace FontLibrary
