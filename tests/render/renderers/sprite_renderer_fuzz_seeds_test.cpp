// The stored sprite renderer and the seeds of its fuzz target: an options byte (the read) and a
// renderer written by the class's own write, in this machine's byte order and swapped. Each seed
// is read as the target reads it and must write the same bytes again; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/sprite_renderer_corpus) the seeds are written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "render/renderers/sprite_renderer.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

void WriteSeed(const std::string& name, uint8_t options, const std::vector<uint8_t>& bytes)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    std::ofstream file(std::string(folder) + "/" + name, std::ios::binary);
    file.put(char(options));
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Write(NativeObject& object)
{
    DynamicArray<uint8_t> buffer(LabelTempThread);
    EXPECT_TRUE(WriteObjectToBuffer(buffer, object, 0));
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

class SpriteRendererStoredTest : public RenderTest {};

TEST_F(SpriteRendererStoredTest, TheFieldsFollowTheRendererAndReadBackInEveryContext)
{
    auto* renderer = Produce<SpriteRenderer>();
    renderer->Reset();
    renderer->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    renderer->SetFlipY(true);
    renderer->SetSortingOrder(7);

    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*renderer, tree, 0);
    std::vector<std::string> names;
    for (FieldTreeIterator field = tree.Root().FirstChild(); !field.IsEnd(); field = field.NextSibling())
        names.push_back(field.FieldName());
    const std::vector<std::string> tail(names.end() - 4, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"sprite", "color", "flipX", "flipY"}));

    const std::vector<uint8_t> native = Write(*renderer);
    const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, native);
    struct Form {
        const char* suffix;
        uint8_t read;
        const std::vector<uint8_t>* bytes;
    };
    for (const Form& form : {Form{"native", 0, &native}, Form{"swapped", 1, &swapped}, Form{"by_name", 2, &native}}) {
        SCOPED_TRACE(form.suffix);
        auto* read = Produce<SpriteRenderer>();
        ReadObjectFromFuzzInput(*read, FuzzReadContextOf(form.read), &tree, false, form.bytes->data(),
                                form.bytes->size());
        EXPECT_EQ(read->GetColor().b, 0.75f);
        EXPECT_TRUE(read->GetFlipY());
        EXPECT_FALSE(read->GetFlipX());
        EXPECT_EQ(Write(*read), native);
        NativeObject::Destroy(read);
        WriteSeed(std::string("sprite_renderer_") + form.suffix, form.read, *form.bytes);
    }
}

}  // namespace
