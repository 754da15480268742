#pragma once
// The font library instance (FreeType) that every face of the process is opened through. It
// allocates through the engine's memory manager under the fonts' label, 16-byte aligned, with
// the library's default modules. Create and Destroy pair up with the text module's start and
// stop; Get is null outside them.

#include <ft2build.h>
#include FT_FREETYPE_H

namespace FontLibrary {
// False, with no library, when the library cannot be made.
bool Create();
void Destroy();
FT_Library Get();
}  // namespace FontLibrary
