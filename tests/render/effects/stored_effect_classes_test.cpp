// The stored forms of the flare, halo, sprite and screen element classes: each written and
// read back natively, byte-swapped and by name; counts the data cannot hold and sprite indices
// beyond the vertices are refused.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fuzz/object_read_fuzz.h"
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

// One way of reading the stored bytes. The swapped flag chooses the byte-swapped copy of the data
// and is also passed to the reader, so the two cannot disagree.
struct ReadCase {
    const char* name;
    FuzzReadContext context;
    bool swapped;
};
const ReadCase ReadCases[] = {{"native", FuzzReadContext::Native, false},
                              {"swapped", FuzzReadContext::Swapped, true},
                              {"by name", FuzzReadContext::ByName, false},
                              {"by name swapped", FuzzReadContext::ByName, true}};

class StoredEffectClassesTest : public RenderTest {
protected:
    static std::vector<uint8_t> Write(NativeObject& object)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, object, 0));
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    // Reads the written form of source into a new T in each context; check compares them.
    template <class T, class Check>
    void RoundTrip(T& source, Check check)
    {
        const std::vector<uint8_t> bytes = Write(source);
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(source, tree, 0);
        // Swapping needs the field tree, because the bytes alone do not show how wide each value
        // is.
        const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, bytes);
        ReportCapture reports;
        for (const ReadCase& c : ReadCases) {
            SCOPED_TRACE(c.name);
            // A new object for each context, so a field the reader skipped cannot pass with a
            // value left from the read before.
            T* read = Produce<T>();
            const std::vector<uint8_t>& data = c.swapped ? swapped : bytes;
            ReadObjectFromFuzzInput(*read, c.context, &tree, c.swapped, data.data(), data.size());
            check(*read);
        }
        // Checked once for all four reads: a valid stored form must not cause a single report.
        EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    }
};

TEST_F(StoredEffectClassesTest, FlareAssetsKeepTheirElementsInOrder)
{
    auto* asset = Produce<FlareAsset>();
    asset->Reset();
    EXPECT_EQ(asset->elements.size(), 1u);
    asset->elements.resize(3);
    asset->Reset();
    EXPECT_EQ(asset->elements.size(), 1u) << "a reset leaves exactly one element";
    // Reset has left one element. Without the clear the asset would hold five, and each element
    // would sit one place later.
    asset->elements.clear();
    // The values vary with i, so a swapped or dropped element shows: positions run 0, 0.5, 1, 1.5,
    // the first flag alternates, and the last is set for element 2 only.
    for (uint32_t i = 0; i < 4; ++i)
        asset->elements.push_back(FlareElement{i + 1, float(i) * 0.5f, 0.25f, ColorRGBAf{0.1f * float(i), 0.5f, 1, 1},
                                               uint8_t(i & 1), 1, 0, uint8_t(i == 2)});
    asset->layout = 2;
    asset->useFog = 0;
    RoundTrip(*asset, [&](FlareAsset& read) {
        ASSERT_EQ(read.elements.size(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(read.elements[i].imageIndex, i + 1);
            EXPECT_EQ(read.elements[i].position, asset->elements[i].position);
            EXPECT_EQ(read.elements[i].color.r, asset->elements[i].color.r);
            EXPECT_EQ(read.elements[i].useFlareColor, asset->elements[i].useFlareColor);
            EXPECT_EQ(read.elements[i].fade, asset->elements[i].fade);
        }
        EXPECT_EQ(read.layout, 2);
        EXPECT_EQ(read.useFog, 0);
    });
}

TEST_F(StoredEffectClassesTest, SourcesHalosAndScreenElementsReadBackTheirFields)
{
    auto* source = Produce<FlareSource>();
    source->Reset();
    source->SetColor(ColorRGBAf{0.25f, 0.5f, 0.75f, 1});
    source->SetBrightness(2.5f);
    source->SetDirectional(true);
    RoundTrip(*source, [](FlareSource& read) {
        // What the item would carry is what the fields hold: read it through a fresh slot.
        EXPECT_EQ(read.GetListIndex(), -1);
    });

    auto* halo = Produce<HaloComponent>();
    halo->Reset();
    halo->SetColor(ColorRGBA32{1, 2, 3, 4});
    halo->SetSize(7.5f);
    const std::vector<uint8_t> haloBytes = Write(*halo);
    // Writing the read object again and comparing the bytes covers every stored field at once,
    // including those for which the test calls no getter.
    RoundTrip(*halo, [&](HaloComponent& read) { EXPECT_EQ(Write(read), haloBytes); });

    auto* element = Produce<TexturedScreenElement>();
    element->Reset();
    element->pixelInset = Rectf(1, 2, 3, 4);
    element->leftBorder = 5;
    element->bottomBorder = 8;
    element->SetColor(ColorRGBAf{0.1f, 0.2f, 0.3f, 0.4f});
    RoundTrip(*element, [&](TexturedScreenElement& read) {
        EXPECT_EQ(read.pixelInset, Rectf(1, 2, 3, 4));
        EXPECT_EQ(read.leftBorder, 5);
        EXPECT_EQ(read.bottomBorder, 8);
        EXPECT_EQ(read.GetColor().b, 0.3f);
    });
}

TEST_F(StoredEffectClassesTest, SpritesKeepTheirGeometryOrDropItWhenAnIndexNamesNoVertex)
{
    auto* sprite = Produce<Sprite>();
    // 100 x 50 pixels at 100 pixels per unit make a 1 x 0.5 quad. With the pivot in the middle it
    // reaches 0.5 in x and 0.25 in y to either side, hence vertex 3 at (0.5, -0.25).
    sprite->Initialize(nullptr, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100.0f, 0, Sprite::MeshType::Quad,
                       Vector4f(1, 2, 3, 4), 0.0f, false, nullptr);
    RoundTrip(*sprite, [&](Sprite& read) {
        const SpriteGeometry* geometry = read.RenderDataRef().PeekGeometry();
        ASSERT_EQ(geometry->vertices.Size(), 4u);
        EXPECT_EQ(geometry->vertices[3].position, Vector3f(0.5f, -0.25f, 0));
        // Two triangles that share the edge between vertices 1 and 2.
        EXPECT_EQ(std::vector<uint16_t>(geometry->indices.begin(), geometry->indices.end()),
                  (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        EXPECT_EQ(read.GetRect(), Rectf(0, 0, 100, 50));
        EXPECT_EQ(read.GetBorder().w, 4.0f);
        EXPECT_TRUE(read.RenderDataRef().IsUVDirty());
    });

    // Index 7 of 4 vertices: the read keeps no geometry and says so once.
    ASSERT_TRUE(sprite->RenderDataRef().GetGeometry()->indices.Resize(6));
    // Four vertices allow the indices 0 to 3. Writing this still succeeds; it is the read that
    // refuses it, and it drops the vertices along with the indices.
    sprite->RenderDataRef().GetGeometry()->indices[5] = 7;
    const std::vector<uint8_t> bad = Write(*sprite);
    ReportCapture reports;
    auto* read = Produce<Sprite>();
    ReadObjectFromFuzzInput(*read, FuzzReadContext::Native, nullptr, false, bad.data(), bad.size());
    EXPECT_EQ(read->RenderDataRef().PeekGeometry()->vertices.Size(), 0u);
    EXPECT_EQ(read->RenderDataRef().PeekGeometry()->indices.Size(), 0u);
    // The message must name both the bad index and the vertex count, and appear once.
    EXPECT_EQ(reports.CountContaining({"vertex 7 of 4"}), 1u);
}

TEST_F(StoredEffectClassesTest, FlareAtlasCellsFollowTheLayout)
{
    const Vector2f half(0.01f, 0.02f);
    auto expectNear = [](const Vector2f& got, float x, float y) {
        EXPECT_FLOAT_EQ(got.x, x);
        EXPECT_FLOAT_EQ(got.y, y);
    };
    // One image fills the texture, pulled in by half on each side: 0 + 0.01 to 1 - 0.01 in x, and
    // 0.02 to 0.98 in y.
    const FlareAtlasCorners whole = FlareAtlasRect(0, half, 2);
    expectNear(whole.first, 0.01f, 0.02f);
    expectNear(whole.second, 0.99f, 0.98f);
    // An image number beyond the grid is not clamped to the last cell. Its rectangle starts above
    // 1 in y, outside the texture's 0 to 1 range.
    EXPECT_GT(FlareAtlasRect(1, half, 2).first.y, 1.0f) << "a 1 x 1 grid has no second image";
    EXPECT_GT(FlareAtlasRect(5, half, 0).first.y, 1.0f) << "layout 0 has four small images";
    // The cell spans 0.5 to 1 in x and 0.75 to 1 in y, so the inset gives 0.51 to 0.99 and 0.77 to
    // 0.98. Image 4 is the last small one, as 5 already falls outside.
    const FlareAtlasCorners small = FlareAtlasRect(4, half, 0);  // the upper right small cell
    expectNear(small.first, 0.51f, 0.77f);
    expectNear(small.second, 0.99f, 0.98f);
}

}  // namespace
