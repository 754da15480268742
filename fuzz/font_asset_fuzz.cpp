// Fuzz target of the font asset's readers: class 128 read by the native or the byte-swapped
// stream read, or by name against a stored tree of the current form (versions 5 and 4) or of
// the older form with a legacy glyph grid (versions 3 and 1), then loaded as a load loads it
// and asked for glyphs.
//
// Input: one byte of options, then the object's data, read over exactly its range from a buffer
// of exactly its size. Options & 3 picks the context (native, swapped, by name, by name in the
// older form); bit 0x4 picks the older version of the form (4, or 1); bit 0x80 takes by-name
// data as stored in the other byte order.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/containers/common_string_block.h"
#include "fuzz/font_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/text/font.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stored_type_conversion.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

// The stored form of fonts of version 3 and before, as far as the reader still reads it.
struct LegacyFontForm {
    CoreString name;
    float lineSpacing = 0.0f;
    float fontSize = 0.0f;
    int32_t firstCharacter = 0;
    int32_t caseMode = 0;
    std::vector<GlyphRecord> characters;
    float ascent = 0.0f;
    uint8_t gridFont = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    struct Width {
        static constexpr const char* TypeName = "pair";
        static constexpr uint32_t MinimumStreamSize = 8;
        int32_t code = 0;
        float width = 0.0f;
        template <class Visitor>
        void Fields(Visitor& visitor)
        {
            visitor.Int32("first", code);
            visitor.Float("second", width);
        }
    };
    std::vector<Width> widths;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", name);
        visitor.Float("lineSpacing", lineSpacing);
        visitor.Float("fontSize", fontSize);
        visitor.Int32("firstCharacter", firstCharacter);
        visitor.Int32("caseMode", caseMode);
        visitor.Sequence("characters", characters, 0, "characters");
        visitor.Float("ascent", ascent);
        visitor.Bool("gridFont", gridFont);
        visitor.Align();
        visitor.Int32("columns", columns);
        visitor.Int32("rows", rows);
        visitor.RecordArray("perCharacterWidths", widths, "widths");
    }
};

FieldTree* currentTrees[2] = {};
FieldTree* legacyTrees[2] = {};

void StartOnce()
{
    static const bool started = [] {
        const std::filesystem::path empty =
            std::filesystem::temp_directory_path() / ("font-asset-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(empty);
        FontClassesStartup::StartOnce(empty.c_str());
        StoredTypeConversions::RegisterAll();

        Font* font = static_cast<Font*>(ProduceObject(&Font::typeRecord, 0, Label50, CreateMode::Normal));
        const int32_t currentVersions[2] = {Font::ClassVersion, Font::LastVersionWithoutDescent};
        const int32_t legacyVersions[2] = {Font::LastVersionWithLegacyGrid, Font::LastVersionWithTighterLines};
        for (int32_t i = 0; i < 2; ++i) {
            currentTrees[i] = new FieldTree(LabelTempThread);
            FieldTree::BuildForObject(*font, *currentTrees[i], 0);
            currentTrees[i]->Root().Node().version = uint16_t(currentVersions[i]);
            legacyTrees[i] = new FieldTree(LabelTempThread);
            LegacyFontForm form;
            FieldTreeBuilder builder(*legacyTrees[i], 0, nullptr, 0);
            builder.BeginField(CommonString::Root, "Font", nullptr, 0);
            builder.SetVersion(legacyVersions[i]);
            FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, form, builder);
            builder.EndField();
        }
        NativeObject::Destroy(font);
        return true;
    }();
    (void)started;
}

void Read(Font& font, uint8_t options, const uint8_t* data, size_t size)
{
    const uint32_t context = options & 3u;
    if (context >= 2) {
        const uint32_t older = (options & 4u) != 0 ? 1 : 0;
        FieldTree* tree = context == 2 ? currentTrees[older] : legacyTrees[older];
        ReadObjectFromFuzzInput(font, FuzzReadContext::ByName, tree, (options & 0x80) != 0, data, size);
        return;
    }
    ReadObjectFromFuzzInput(font, context == 1 ? FuzzReadContext::Swapped : FuzzReadContext::Native, nullptr, false,
                            data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    Font* font = static_cast<Font*>(ProduceObject(&Font::typeRecord, 0, Label50, CreateMode::Normal));
    if (font == nullptr)
        __builtin_trap();
    font->Reset();
    Read(*font, data[0], data + 1, size - 1);
    font->AfterRead();
    font->OnLoaded(LoadMode::AfterRead);
    DynamicFont& glyphs = font->Data();
    const char16_t text[] = u"Hamburgefonstiv 0123";
    glyphs.RequestCharacters(text, 20, 0, 1.0f, 1, nullptr);
    for (uint32_t code = 0; code < 300; code += 7) {
        Rectf uv, vert;
        bool flipped = false;
        uint32_t flags = 0;
        glyphs.GetCharacterInfo(code, 0, 0, 1.0f, uv, vert, flipped, &flags);
        glyphs.GetCharacterAdvance(code, 700, 3, 1.0f, &flags);
        glyphs.HasCharacter(code, 0, 0);
    }
    NativeObject::Destroy(font);
    return 0;
}
