// Fuzz target of the text layout, which lays out texts and rich-text markup from content and
// scripts. The first eight bytes choose the settings (size, wrap width, alignment, tab size,
// switches, height limit, line spacing, vertex room); the rest is UTF-16 units (little-endian
// pairs), laid out with DejaVu Sans as a dynamic font on the null device. Checked: no index
// names a vertex past the array, the written vertices and per-character arrays stay within
// their sizes, and every line starts inside the text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/text_fixture_font.h"
#include "modules/text/text_layout.h"

namespace {
constexpr size_t SettingsBytes = 8;
constexpr size_t MaximumInput = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < SettingsBytes || size > MaximumInput)
        return 0;
    Font& font = TextFixtureFont();
    TextLayoutSettings settings;
    settings.fontSize = data[0] % 48;
    settings.extents = Vector2f(float(data[1]) * 4.0f, data[5] == 0 ? 1e6f : float(data[5]) * 4.0f);
    settings.alignment = data[2] % 4;
    settings.tabSize = data[3] % 9;
    settings.richText = (data[4] & 1) != 0;
    settings.verticalOverflow = (data[4] & 2) != 0;
    settings.pixelCorrect = (data[4] & 4) != 0;
    settings.alignByGeometry = (data[4] & 8) != 0;
    settings.deviceColourOrder = (data[4] & 16) != 0;
    settings.fontStyle = (data[4] >> 5) & 3;
    settings.lineSpacing = float(data[6]) / 64.0f;
    std::u16string text((size - SettingsBytes) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(data[SettingsBytes + 2 * i] | (data[SettingsBytes + 2 * i + 1] << 8));

    // Bit 0 of the last settings byte leaves room for only half the characters.
    const uint32_t room = (data[7] & 1) != 0 ? uint32_t(2 * text.size() + 4) : uint32_t(4 * text.size() + 4);
    DynamicArray<UIMeshVertex> vertices(Label68);
    vertices.ResizeZeroFilled(room, Label68);
    TextLayout layout;
    layout.Construct(text, font, settings, vertices);
    layout.Prepare();
    uint32_t flags = 0;
    layout.Run(flags);

    const int32_t limit = layout.GetCharacterLimit();
    if (layout.GetVertexCount() > int32_t(vertices.Size()) || limit > int32_t(text.size()))
        __builtin_trap();
    for (int32_t material = 0; material < TextLayout::MaterialListCount; ++material)
        for (const uint16_t index : layout.GetIndices(material))
            if (index >= vertices.Size() || index >= uint32_t(4 * limit + 4))
                __builtin_trap();
    if (layout.GetCursorPositions().Size() > uint32_t(limit + 1) || layout.GetAdvances().Size() > uint32_t(limit + 1))
        __builtin_trap();
    for (const TextLineRecord& line : layout.GetLines())
        if (line.firstCharacter < 0 || line.firstCharacter > limit + 1)
            __builtin_trap();
    layout.Destruct();
    return 0;
}
