/*
 * Draws textures through Graphics::DrawTexture and Graphics::DrawTextureWithBorders on a recording
 * device and checks what reached it. The device keeps each draw's vertex bytes, indices and
 * channels, and LastVertices turns the last draw's bytes back into vertices, so geometry is
 * checked without any pixels. Draws pile up in device->draws within a test, which is why some
 * tests clear the list between steps and others count the running total. Passes, the texture scale
 * and the texture a material keeps are checked on the same fixture.
 */
#include "render/screen/immediate_texture_drawing.h"

#include <gtest/gtest.h>

#include "graphics/materials/material.h"
#include "graphics/shaders/shader_property_id.h"
#include "tests/render/screen/screen_test_support.h"
#include "tests/support/report_capture.h"

namespace {

const ColorRGBA32 Opaque{10, 20, 30, 255};

class ImmediateTextureDrawingTest : public ScreenTest {
protected:
    std::vector<float> Xs(const std::vector<ImmediateTextureVertex>& vertices) const
    {
        std::vector<float> out;
        for (const ImmediateTextureVertex& vertex : vertices)
            out.push_back(vertex.x);
        return out;
    }
};

// A plain quad is 4 vertices and two triangles, 6 indices. The grid is 4 x 4 vertices around 3 x 3
// cells, 9 x 6 = 54 indices, and one non-zero border on any side is enough to choose it.
TEST_F(ImmediateTextureDrawingTest, BordersChooseTheQuadOrTheNineSliceGrid)
{
    Texture2D* texture = MakeTexture(32, 32);
    struct Case {
        const char* what;
        // In the order left, right, top, bottom.
        TextureBorders borders;
        size_t vertices, indices;
    };
    const Case cases[] = {
        {"no border", {0, 0, 0, 0}, 4, 6},
        {"left only", {1, 0, 0, 0}, 16, 54},
        {"bottom only", {0, 0, 0, 3}, 16, 54},
        {"all four", {4, 4, 4, 4}, 16, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->draws.clear();
        Graphics::DrawTextureWithBorders(Rectf(10, 20, 100, 60), texture, c.borders, Opaque, nullptr, -1);
        ASSERT_EQ(device->draws.size(), 1u);
        EXPECT_EQ(device->draws[0].bytes.size(), c.vertices * sizeof(ImmediateTextureVertex));
        EXPECT_EQ(device->draws[0].indices.size(), c.indices);
        EXPECT_EQ(device->draws[0].stride, sizeof(ImmediateTextureVertex));
        // An index equal to the vertex count would already read past the draw's own vertices.
        for (uint16_t index : device->draws[0].indices)
            EXPECT_LT(index, c.vertices);
    }
}

TEST_F(ImmediateTextureDrawingTest, CornersKeepTheirPixelsAndEdgesSnapToWholePixels)
{
    Texture2D* texture = MakeTexture(32, 32);
    const TextureBorders borders{4, 6, 3, 5};
    // One narrow and one wide rect: only the middle column may stretch, so the border columns have
    // to come out equally wide in both.
    for (const float width : {40.0f, 200.0f}) {
        SCOPED_TRACE(width);
        Graphics::DrawTextureWithBorders(Rectf(10.3f, 20.6f, width, 50.2f), texture, borders, Opaque, nullptr, -1);
        const std::vector<ImmediateTextureVertex> grid = LastVertices();
        ASSERT_EQ(grid.size(), 16u);
        // x: 10.3 -> 10, far edge 10.3 + width -> nearest; y: 20.6 -> 21, 70.8 -> 71.
        const float x1 = std::floor(10.3f + width + 0.5f);
        // Width 40 ends at 50.3, so the columns are 10, 14, 44, 50; width 200 ends at 210.3 and
        // gives 10, 14, 204, 210. The edges are snapped first and the borders measured inwards
        // from them, which keeps the inner lines on whole pixels too.
        EXPECT_EQ((std::vector<float>{grid[0].x, grid[1].x, grid[2].x, grid[3].x}),
                  (std::vector<float>{10, 14, x1 - 6, x1}));
        // Row 0 lies on the far y edge: 71, then 71 - 5 = 66 for the bottom border, 21 + 3 = 24
        // for the top border, and 21.
        EXPECT_EQ((std::vector<float>{grid[0].y, grid[4].y, grid[8].y, grid[12].y}),
                  (std::vector<float>{71, 66, 24, 21}));
        // The corner cells' texture extent is the border in texels.
        EXPECT_FLOAT_EQ(grid[1].u - grid[0].u, 4.0f / 32.0f);
        EXPECT_FLOAT_EQ(grid[3].u - grid[2].u, 6.0f / 32.0f);
        EXPECT_FLOAT_EQ(grid[4].v - grid[0].v, 5.0f / 32.0f);
        EXPECT_FLOAT_EQ(grid[12].v - grid[8].v, 3.0f / 32.0f);
        EXPECT_FLOAT_EQ(grid[12].v, 1.0f);  // the rect's y edge shows the image's far edge
    }
    // Snapping is the floor of the value plus a half, not a cast towards zero. For -0.6 the floor
    // of -0.1 is -1 and for -2.2 the floor of -1.7 is -2, where a cast would give 0 and -1. A half
    // goes up: 2.5 becomes 3.
    EXPECT_EQ(SnapEdgeToPixel(-0.4), 0);
    EXPECT_EQ(SnapEdgeToPixel(-0.6), -1);
    EXPECT_EQ(SnapEdgeToPixel(-2.2), -2);
    EXPECT_EQ(SnapEdgeToPixel(2.5), 3);
}

TEST_F(ImmediateTextureDrawingTest, ColoursKeepTheirByteOrderUnlessTheDeviceSwapsRedAndBlue)
{
    Texture2D* texture = MakeTexture(8, 8);
    Graphics::DrawTexture(Rectf(0, 0, 8, 8), texture, Opaque, nullptr, -1);
    EXPECT_EQ(LastVertices()[0].color, Opaque);
    // With this cap set, the first and third bytes change places in the vertex while green and
    // alpha stay: 10, 20, 30 becomes 30, 20, 10.
    GetGraphicsCaps().needsSwappedVertexColors = 1;
    Graphics::DrawTexture(Rectf(0, 0, 8, 8), texture, Opaque, nullptr, -1);
    EXPECT_EQ(LastVertices()[0].color, (ColorRGBA32{30, 20, 10, 255}));
}

TEST_F(ImmediateTextureDrawingTest, PassesAreDrawnOrRefusedWithAReport)
{
    Texture2D* texture = MakeTexture(8, 8);
    Material* material = MakeMaterial(3);
    ReportCapture reports;
    Graphics::DrawTexture(Rectf(0, 0, 8, 8), nullptr, Opaque, material, -1);
    EXPECT_TRUE(device->draws.empty());
    EXPECT_EQ(reports.CountContaining({"texture is null"}), 1u);

    // The material's passes are 0 to 2, so 3 is the first number out of range. It is refused with
    // a report and without a draw, not clamped to the last pass.
    Graphics::DrawTexture(Rectf(0, 0, 8, 8), texture, Opaque, material, 3);
    EXPECT_TRUE(device->draws.empty());
    EXPECT_EQ(reports.CountContaining({"pass 3", "has 3"}), 1u);

    Graphics::DrawTexture(Rectf(0, 0, 8, 8), texture, Opaque, material, 1);
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].availableChannels, 1u << 1);  // pass 1's channels
    device->draws.clear();
    // Pass -1 draws each of the three passes, one draw apiece.
    Graphics::DrawTexture(Rectf(0, 0, 8, 8), texture, Opaque, material, -1);
    EXPECT_EQ(device->draws.size(), 3u);
}

TEST_F(ImmediateTextureDrawingTest, ImagesInLargerStorageGetAMainTextureScaleBelowOne)
{
    GetGraphicsCaps().npotLevel = 0;  // non-power-of-two images are kept in power-of-two storage
    Texture2D* padded = MakeTexture(48, 20);
    // Each side goes up to the next power of two on its own, 48 to 64 and 20 to 32. The image
    // fills 0.75 by 0.625 of the storage, and the scale keeps texture coordinates of 0 to 1 inside
    // that part.
    ASSERT_EQ(padded->GetGLWidth(), 64);
    const Vector2f scale = MainTextureScale(*padded, padded->GetDataWidth(), padded->GetDataHeight());
    EXPECT_FLOAT_EQ(scale.x, 48.0f / 64.0f);
    EXPECT_FLOAT_EQ(scale.y, 20.0f / 32.0f);
    Texture2D* square = MakeTexture(32, 32);
    const Vector2f unit = MainTextureScale(*square, 32, 32);
    EXPECT_EQ(unit.x, 1.0f);
    EXPECT_EQ(unit.y, 1.0f);
}

TEST_F(ImmediateTextureDrawingTest, TheMaterialKeepsTheLastTextureDrawnWithIt)
{
    // The plain-pass shaders here have no runtime: the texture reaches only the saved entry.
    Texture2D* first = MakeTexture(8, 8);
    Texture2D* second = MakeTexture(16, 16);
    Material* material = MakeMaterial(1);
    const ShaderPropertyId mainTexture = ShaderPropertyNameToID("_MainTex");
    // The entry has to exist beforehand, since drawing updates a saved texture but does not add
    // one; the bare material below shows the other case.
    material->EditSavedProperties().textures[mainTexture].texture = ObjectRef{first->GetInstanceId()};
    // The order covers the entry's own texture, a change, a repeat and a change back, so an update
    // skipped by mistake would show up in one of them.
    for (Texture2D* drawn : {first, second, second, first}) {
        Graphics::DrawTexture(Rectf(0, 0, 8, 8), drawn, Opaque, material, -1);
        EXPECT_EQ(material->GetTexture(mainTexture), drawn);
    }
    EXPECT_EQ(device->draws.size(), 4u);
    // Without a saved entry there is nothing to keep, and every draw still happens.
    Material* bare = MakeMaterial(1);
    Graphics::DrawTexture(Rectf(0, 0, 8, 8), first, Opaque, bare, -1);
    Graphics::DrawTexture(Rectf(0, 0, 8, 8), second, Opaque, bare, -1);
    EXPECT_EQ(bare->GetTexture(mainTexture), nullptr);
    // The four draws from the loop plus these two.
    EXPECT_EQ(device->draws.size(), 6u);
}

}  // namespace
