// Filling a fresh glyph atlas beside the font library's own loop: RequestCharacters of 2000
// distinct code points of DejaVu Sans at size 32 (the rasterising, the transposing of wide
// glyphs, the packing, the uploads to the null device, the growth and rebuild from the first
// 256 x 256 atlas), beside FT_Load_Glyph and FT_Render_Glyph of the same glyphs with the same
// flags on the same face. Target: within 1.1 times the library's loop. Making the font and
// opening its face are outside the timing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "fuzz/font_classes_startup.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/texture2d.h"
#include "modules/text/font.h"
#include "modules/text/font_library.h"

namespace {

constexpr const char* FacePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t FontSize = 32;
constexpr size_t CodePointCount = 2000;

void StartOnce()
{
    FontClassesStartup::StartOnce("/usr/share/fonts/truetype/dejavu");
    static GraphicsDevice* const device = [] {
        GraphicsDevice* made = CreateNullGraphicsDevice();
        SetRealGraphicsDevice(made);
        return made;
    }();
    (void)device;
}

// The first 2000 code points of the face's character map from the space on.
const std::u16string& CodePoints(FT_Face face)
{
    static const std::u16string points = [face] {
        std::u16string made;
        FT_UInt index = 0;
        for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0 && made.size() < CodePointCount;
             code = FT_Get_Next_Char(face, code, &index)) {
            if (code > 32 && code < 0xD800)
                made.push_back(char16_t(code));
        }
        return made;
    }();
    return points;
}

void AtlasFill_RequestCharacters(benchmark::State& state)
{
    StartOnce();
    FT_Face face = nullptr;
    FT_New_Face(FontLibrary::Get(), FacePath, 0, &face);
    const std::u16string& text = CodePoints(face);
    FT_Done_Face(face);
    for (auto _ : state) {
        state.PauseTiming();
        Font* font = static_cast<Font*>(ProduceObject(&Font::typeRecord, 0, Label50, CreateMode::Normal));
        Texture2D* texture =
            static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, Label50, CreateMode::Normal));
        font->Reset();
        font->SetFontSize(FontSize);
        font->SetTextureReference(texture->GetInstanceId());
        font->Data().caseMode = FontCaseMode::Dynamic;
        font->Data().fontNames = {"DejaVu Sans"};
        font->OnLoaded(LoadMode::AfterRead);
        font->Data().FindFaceForCharacter(0, 'A');
        state.ResumeTiming();
        benchmark::DoNotOptimize(font->Data().RequestCharacters(text.data(), int32_t(text.size()), FontSize, 1.0f, 0,
                                                                nullptr));
        state.PauseTiming();
        state.counters["atlas_pixels"] =
            double(font->Data().Packer().TextureWidth()) * double(font->Data().Packer().TextureHeight());
        state.counters["glyphs"] = double(font->Data().characters.Size());
        NativeObject::Destroy(font);
        NativeObject::Destroy(texture);
        state.ResumeTiming();
    }
}
BENCHMARK(AtlasFill_RequestCharacters)->Unit(benchmark::kMillisecond);

void Baseline_FreeTypeLoadAndRender(benchmark::State& state)
{
    StartOnce();
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, FacePath, 0, &face);
    const std::u16string& text = CodePoints(face);
    for (auto _ : state) {
        FT_Set_Char_Size(face, 0, FontSize * 64, 72, 72);
        for (const char16_t code : text) {
            if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_HINTING) == 0)
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(Baseline_FreeTypeLoadAndRender)->Unit(benchmark::kMillisecond);

}  // namespace
