// The seeds of the flares and sprites fuzz target: an options byte (class x 3 + read) and a
// stored object made by the class's own write, in this machine's byte order and swapped. The
// test reads each seed as the target does and checks the read kept what was written; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/flares_sprites_corpus) it also writes them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/sprite_version1_tree.h"
#include "render/effects/flare_asset.h"
#include "render/effects/flare_source.h"
#include "render/effects/halo_component.h"
#include "render/renderers/sprite.h"
#include "render/screen/textured_screen_element.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

// Without the environment variable this does nothing, so a normal run leaves no files. The folder
// has to exist, because opening a stream does not create one.
void WriteSeed(const std::string& name, uint8_t options, const std::vector<uint8_t>& bytes)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    // Binary mode keeps a byte equal to a line feed from being expanded on platforms that
    // translate line ends.
    std::ofstream file(std::string(folder) + "/" + name, std::ios::binary);
    // The options byte comes first and the object's bytes follow without a length, so the object
    // takes up the rest of the file.
    file.put(char(options));
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class FlaresSpritesFuzzSeedsTest : public RenderTest {
protected:
    static std::vector<uint8_t> Write(NativeObject& object)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, object, 0));
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    // The native, swapped and by-name seeds of the object, class index c of the target; each
    // read back must write the same native bytes.
    void Seeds(const char* name, int32_t c, NativeObject& object)
    {
        // These bytes are both the native seed and the yardstick for all three reads below.
        const std::vector<uint8_t> native = Write(object);
        FieldTree tree(LabelTempThread);
        // The tree describes the stored fields. It tells the swap how wide each value is and the
        // by-name read where each field lies.
        FieldTree::BuildForObject(object, tree, 0);
        // The bytes have to be reversed value by value, which takes the field widths from the
        // tree; reversing the buffer as a whole would also reverse the order of the fields.
        const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, native);
        struct Form {
            const char* suffix;
            uint8_t read;
            const std::vector<uint8_t>* bytes;
        };
        // The by-name form uses the native bytes again; it differs in the options byte, which
        // selects another way of reading them.
        for (const Form& form : {Form{"native", 0, &native}, Form{"swapped", 1, &swapped}, Form{"by_name", 2, &native}}) {
            SCOPED_TRACE(form.suffix);
            // For class index 1 the three forms give 3, 4 and 5, so class and read can be told
            // apart again by dividing by 3.
            const uint8_t options = uint8_t(c * 3 + form.read);
            NativeObject* read = ProduceObject(object.GetTypeRecord(), 0, LabelCoreRecords, CreateMode::Normal);
            ReadObjectFromFuzzInput(*read, FuzzReadContextOf(options), &tree, false, form.bytes->data(),
                                    form.bytes->size());
            // Writing the object again and comparing bytes covers every stored field of any class,
            // without a comparison per type. A swapped read that left one value unswapped would
            // show up here.
            EXPECT_EQ(Write(*read), native);
            NativeObject::Destroy(read);
            WriteSeed(std::string(name) + "_" + form.suffix, options, *form.bytes);
        }
    }
};

TEST_F(FlaresSpritesFuzzSeedsTest, EveryClassReadsBackInEachContext)
{
    auto* asset = Produce<FlareAsset>();
    asset->Reset();
    // The values are mostly not zero and differ from each other, so a field that is lost or
    // exchanged with another changes the bytes.
    asset->elements.push_back(FlareElement{3, 1.5f, 0.2f, ColorRGBAf{1, 0.5f, 0, 1}, 0, 1, 1, 0});
    asset->layout = 3;
    Seeds("flare_asset", 0, *asset);
    auto* halo = Produce<HaloComponent>();
    halo->Reset();
    halo->SetSize(2.0f);
    Seeds("halo", 1, *halo);
    auto* source = Produce<FlareSource>();
    source->Reset();
    source->SetBrightness(0.5f);
    Seeds("flare_source", 2, *source);
    Seeds("flare_layer", 3, *Produce<FlareLayer>());
    Seeds("halo_layer", 4, *Produce<HaloLayer>());
    auto* element = Produce<TexturedScreenElement>();
    element->Reset();
    element->pixelInset = Rectf(-8, -8, 16, 16);
    element->topBorder = 3;
    Seeds("screen_element", 5, *element);
    auto* sprite = Produce<Sprite>();
    // A null texture is enough: the sprite still gets its quad geometry, which is what the stored
    // form is tested with.
    sprite->Initialize(nullptr, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, 0, Sprite::MeshType::Quad,
                       Vector4f(), 0.0f, false, nullptr);
    Seeds("sprite", 6, *sprite);
}

TEST_F(FlaresSpritesFuzzSeedsTest, ASpriteIndexBeyondItsVerticesKeepsNoGeometry)
{
    auto* sprite = Produce<Sprite>();
    sprite->Initialize(nullptr, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, 0, Sprite::MeshType::Quad,
                       Vector4f(), 0.0f, false, nullptr);
    DynamicArray<uint16_t>& indices = sprite->RenderDataRef().GetGeometry()->indices;
    // The quad has two triangles, six indices; the resize adds room for a third one. With 4
    // vertices the valid indices are 0 to 3, so the 7 lies outside.
    ASSERT_TRUE(indices.Resize(9));
    indices[6] = 0;
    indices[7] = 7;  // of 4 vertices
    indices[8] = 1;
    const std::vector<uint8_t> bytes = Write(*sprite);
    // Starts after the write, so just the reports made by the read are counted.
    ReportCapture reports;
    auto* read = Produce<Sprite>();
    ReadObjectFromFuzzInput(*read, FuzzReadContext::Native, nullptr, false, bytes.data(), bytes.size());
    // One bad index drops the whole index list, the six good ones included, and one report is
    // made. Keeping the list would let later code read past the vertices.
    EXPECT_TRUE(read->RenderDataRef().PeekGeometry()->indices.Empty());
    EXPECT_EQ(reports.Count(), 1u);
    WriteSeed("sprite_index_beyond_vertices_native", 6 * 3, bytes);
}

TEST_F(FlaresSpritesFuzzSeedsTest, AVersion1VertexReadByNameKeepsItsStoredCoordinate)
{
    auto* sprite = Produce<Sprite>();
    sprite->Initialize(nullptr, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, 0, Sprite::MeshType::Quad,
                       Vector4f(), 0.0f, false, nullptr);
    // Kept as the base of the older stream built below and as the expected result when the sprite
    // is written again.
    const std::vector<uint8_t> current = Write(*sprite);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*sprite, tree, 0);
    FieldTree version1(LabelTempThread);
    // Derived from the current tree, so the two layouts differ just where version 1 does.
    SpriteVersion1Tree::Build(tree, version1);

    // The same stream with a coordinate (0.25 + k, 0.75) after each vertex k's position.
    std::vector<uint32_t> vertexEnds;
    // The z component is the last part of a position, so the end of that leaf is where the extra
    // coordinate has to go. The offsets refer to the current stream and come in rising order.
    ASSERT_TRUE(StoredFormWalk::ForEachLeaf(tree, current, [&](const StoredFormWalk::Leaf& leaf) {
        if (leaf.path.find("vertices") != std::string::npos && leaf.path.ends_with(".pos.z"))
            vertexEnds.push_back(leaf.offset + leaf.size);
    }));
    ASSERT_EQ(vertexEnds.size(), 4u);
    std::vector<uint8_t> stored;
    uint32_t copied = 0;
    // Each round copies the current stream up to the end of vertex k's position and adds 8 bytes
    // of coordinate. Four vertices make the stored stream 32 bytes longer than the current one.
    for (uint32_t k = 0; k < vertexEnds.size(); ++k) {
        stored.insert(stored.end(), current.begin() + copied, current.begin() + vertexEnds[k]);
        copied = vertexEnds[k];
        // Each vertex gets its own first value, 0.25, 1.25, 2.25 and 3.25, so coordinates given to
        // the wrong vertex would be noticed.
        const float uv[2] = {0.25f + float(k), 0.75f};
        const auto* bytes = reinterpret_cast<const uint8_t*>(uv);
        stored.insert(stored.end(), bytes, bytes + sizeof(uv));
    }
    // The fields after the last position follow unchanged; without them the stream would end
    // early.
    stored.insert(stored.end(), current.begin() + copied, current.end());

    auto* read = Produce<Sprite>();
    // The tree has to describe the stored bytes and not the current class, so the version 1 tree
    // is passed; the current tree would take the coordinates for the fields that come next.
    ReadObjectFromFuzzInput(*read, FuzzReadContext::ByName, &version1, false, stored.data(), stored.size());
    const SpriteGeometry* geometry = read->RenderDataRef().PeekGeometry();
    ASSERT_EQ(geometry->vertices.Size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        // Positions after the first would be shifted if the read skipped the added coordinate
        // wrongly, so they are checked along with the coordinates.
        EXPECT_EQ(geometry->vertices[k].position, sprite->RenderDataRef().PeekGeometry()->vertices[k].position);
        EXPECT_EQ(geometry->vertices[k].uv, Vector2f(0.25f + float(k), 0.75f)) << k;
    }
    // Written again, the sprite keeps the current layout: positions only.
    EXPECT_EQ(Write(*read), current);
    // Index 7 comes after the seven classes 0 to 6, which gives options byte 23, where the by-name
    // seed of the current sprite has 20.
    WriteSeed("sprite_version1_vertex_by_name", 7 * 3 + 2, stored);
}

}  // namespace
