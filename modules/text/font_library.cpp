/*
 * Holds the process's one FreeType instance and one scratch bitmap in file variables, and sends
 * the library's memory requests to the engine's manager. Glyph bitmaps pass through GreyBitmap,
 * which hands grey ones back untouched and converts the others into the shared scratch. Conversion
 * needs a successful Create first, and Destroy returns both variables to their starting state so
 * that Create can run again.
 */
#include "modules/text/font_library.h"

#include FT_MODULE_H

#include <cstdio>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/services/preferences.h"

namespace {

FT_Library library = nullptr;

// FreeType frees and reallocates without the size it asked for; the manager knows its blocks.
// A face file can ask for any size: a failure answers null, which the library reports as an
// error of the face, and the process goes on.
void* Allocate(FT_Memory, long size) { return MemAlloc(size_t(size), 16, Label34, AllocOptionAllowFailure); }
void Free(FT_Memory, void* block) { MemFree(block, Label34); }
void* Reallocate(FT_Memory, long, long newSize, void* block)
{
    return MemRealloc(block, size_t(newSize), 16, Label34, AllocOptionAllowFailure);
}

// FreeType keeps this address for as long as the library lives, so the record has static storage.
// The leading null is the user pointer, which the callbacks ignore.
FT_MemoryRec_ memory{nullptr, &Allocate, &Free, &Reallocate};

FT_Bitmap conversion;
bool conversionInitialised = false;

}  // namespace

bool FontLibrary::Create()
{
    // Calls are not counted: a second Create changes nothing, and one Destroy ends the library
    // however often Create ran.
    if (library != nullptr)
        return true;
    if (FT_New_Library(&memory, &library) != 0) {
        library = nullptr;
        return false;
    }
    FT_Add_Default_Modules(library);
    return true;
}

void FontLibrary::Destroy()
{
    if (library == nullptr)
        return;
    // The scratch pixels were allocated through the library, so they must go back while it still
    // exists.
    if (conversionInitialised)
        FT_Bitmap_Done(library, &conversion);
    conversionInitialised = false;
    FT_Done_Library(library);
    library = nullptr;
}

FT_Library FontLibrary::Get() { return library; }

FT_Bitmap& FontLibrary::ConversionBitmap()
{
    if (!conversionInitialised) {
        FT_Bitmap_Init(&conversion);
        conversionInitialised = true;
    }
    return conversion;
}

const FT_Bitmap* FontLibrary::GreyBitmap(const FT_Bitmap& source)
{
    if (source.pixel_mode == FT_PIXEL_MODE_GRAY)
        return &source;
    FT_Bitmap& converted = ConversionBitmap();
    if (library == nullptr || FT_Bitmap_Convert(library, &source, &converted, 4) != 0)
        return nullptr;
    // Converted pixels hold level numbers, not coverage. With 4 grey levels the divisor is 3, so
    // level 2 becomes 2 * 255 / 3 = 170 and level 3 becomes 255. Requiring more than one level
    // keeps the divisor above zero.
    if (converted.num_grays > 1 && converted.num_grays != 256) {
        const uint32_t levels = uint32_t(converted.num_grays) - 1;
        const size_t bytes = size_t(converted.rows) * size_t(converted.pitch < 0 ? -converted.pitch : converted.pitch);
        for (size_t i = 0; i < bytes; ++i)
            converted.buffer[i] = uint8_t(uint32_t(converted.buffer[i]) * 255u / levels);
    }
    return &converted;
}

FT_Int32 FontLibrary::LoadFlagsForMode(int32_t mode)
{
    switch (mode) {
    case 0:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_LIGHT;
    case 3: {
        static const bool defaultHinting =
            Preferences::GetText(HintingPreferenceKey, HintingPreferenceDefault) == HintingPreferenceDefault;
        return defaultHinting ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_LIGHT;
    }
    default: {
        char message[128];
        std::snprintf(message, sizeof(message), "Font rendering mode %d is unknown: glyphs are loaded without hinting",
                      mode);
        ReportAt(message, ReportMode::Error);
        return FT_LOAD_NO_HINTING;
    }
    }
}
