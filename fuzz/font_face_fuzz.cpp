// Fuzz target of a font asset's embedded font file: the bytes become the file of a dynamic font,
// whose faces are opened from memory and whose atlas is asked for 64 code points at sizes 12
// and 48, regular and bold italic. The system font folders hold nothing, so every face comes
// from the input. Every glyph recorded must lie inside the atlas.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "fuzz/font_classes_startup.h"
#include "graphics/texture/texture2d.h"
#include "modules/text/font.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

// The system font folders hold nothing: every face comes from the input.
void StartOnce()
{
    static const std::string empty = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("font-face-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return std::string(folder.c_str());
    }();
    FontClassesStartup::StartOnce(empty.c_str());
}

void CheckGlyphsInsideTheAtlas(const DynamicFont& font)
{
    for (const GlyphRecord& record : font.characters) {
        const float right = record.uv.x + record.uv.width;
        const float top = record.uv.y + record.uv.height;
        if (record.uv.x < 0.0f || right > 1.0f || top < 0.0f || record.uv.y > 1.0f)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > MaximumInputSize)
        return 0;
    StartOnce();
    Font* font = static_cast<Font*>(ProduceObject(&Font::typeRecord, 0, Label50, CreateMode::Normal));
    Texture2D* texture = static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, Label50, CreateMode::Normal));
    if (font == nullptr || texture == nullptr)
        __builtin_trap();
    font->Reset();
    font->SetFontSize(16);
    font->SetTextureReference(texture->GetInstanceId());
    DynamicFont& dynamic = font->Data();
    dynamic.caseMode = FontCaseMode::Dynamic;
    if (!dynamic.fontData.Resize(uint32_t(size)))
        __builtin_trap();
    if (size != 0)
        std::memcpy(dynamic.fontData.Data(), data, size);
    font->OnLoaded(LoadMode::AfterRead);

    // Printable ASCII, then code points taken from the input's first bytes.
    char16_t text[64];
    for (uint32_t i = 0; i < 48; ++i)
        text[i] = char16_t(0x21 + i);
    for (uint32_t i = 0; i < 16; ++i)
        text[48 + i] = size >= 2 * (i + 1) ? char16_t(data[2 * i] | (data[2 * i + 1] << 8)) : char16_t(0x41 + i);
    for (const int32_t pixelSize : {12, 48}) {
        for (const uint32_t style : {0u, FontStyle::Bold | FontStyle::Italic})
            dynamic.RequestCharacters(text, 64, pixelSize, 1.0f, style, nullptr);
    }
    CheckGlyphsInsideTheAtlas(dynamic);
    NativeObject::Destroy(font);
    NativeObject::Destroy(texture);
    return 0;
}
