/*
 * Checks how a TexturedScreenElement turns its transform, pixel inset and texture into a rect, a
 * draw and a property sheet. The rect is worked out anew from the camera rect passed in, so one
 * element gives different pixels for different cameras. The sheet is kept between draws and
 * rebuilt when a draw finds that the texture's size has changed, so sheet pointers are compared to
 * tell a kept one from a rebuilt one.
 */
#include "render/screen/textured_screen_element.h"

#include <gtest/gtest.h>

#include "tests/render/screen/screen_test_support.h"

namespace {

class TexturedScreenElementTest : public ScreenTest {};

// No border is set, yet the draw has all 16 vertices and 54 indices, where
// Graphics::DrawTextureWithBorders would fall back to a quad.
TEST_F(TexturedScreenElementTest, DrawsTheNineSliceGridWhateverItsBorders)
{
    TexturedScreenElement* element = MakeElement(0.5f, 0.5f, 0, 0.5f, 0.25f);
    element->SetTexture(MakeTexture(16, 16));
    element->Draw(Rectf(0, 0, 200, 100), *globals);
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].bytes.size(), 16 * sizeof(ImmediateTextureVertex));
    EXPECT_EQ(device->draws[0].indices.size(), 54u);
    // Half the camera's width and a quarter of its height, centred: x 50..150, y 37.5..62.5
    // snapped to 38..63; y up, so row 0 is the rect's y edge.
    const std::vector<ImmediateTextureVertex> grid = LastVertices();
    EXPECT_EQ(grid[0].x, 50.0f);
    EXPECT_EQ(grid[3].x, 150.0f);
    EXPECT_EQ(grid[0].y, 38.0f);
    EXPECT_EQ(grid[15].y, 63.0f);
    // Row 0 is the lower edge and takes v = 0, the reverse of Graphics::DrawTextureWithBorders,
    // whose rect's y edge takes v = 1. This keeps the image upright when y points up.
    EXPECT_EQ(grid[0].v, 0.0f);
}

TEST_F(TexturedScreenElementTest, PositionsAndScalesAreFractionsOfEachCamerasRect)
{
    TexturedScreenElement* element = MakeElement(0.25f, 0.5f, 0, 0.5f, 0.5f);
    element->pixelInset = Rectf(2, -1, 4, 2);
    const Rectf small = element->GetScreenRectForCamera(Rectf(0, 0, 100, 100));
    const Rectf large = element->GetScreenRectForCamera(Rectf(30, 40, 400, 200));
    // For 100 x 100 the scaled part is 50 x 50 centred on (25, 50), so it starts at (0, 25). The
    // inset's corner moves that to (2, 24) and its size is added, giving 54 x 52. For 400 x 200
    // the same steps lead from (0, 50) and 200 x 100 to (2, 49) and 204 x 102.
    EXPECT_EQ(small, Rectf(2, 24, 54, 52));
    EXPECT_EQ(large, Rectf(2, 49, 204, 102));  // the camera's corner takes no part
}

TEST_F(TexturedScreenElementTest, ThePropertySheetFollowsTheTextureAndStaysWithoutOne)
{
    TexturedScreenElement* element = MakeElement(0.5f, 0.5f, 0, 0.5f, 0.5f);
    element->SetColor(ColorRGBAf{1, 1, 1, 1});
    // Setting a colour does not make a sheet; the first texture does.
    EXPECT_EQ(element->GetPropertySheet(), nullptr);
    element->Draw(Rectf(0, 0, 100, 100), *globals);
    EXPECT_TRUE(device->draws.empty()) << "no texture, nothing drawn";

    Texture2D* texture = MakeTexture(16, 16);
    element->SetTexture(texture);
    const PropertySheet* first = element->GetPropertySheet();
    ASSERT_NE(first, nullptr);
    element->Draw(Rectf(0, 0, 100, 100), *globals);
    EXPECT_EQ(element->GetPropertySheet(), first) << "same size and mip limit: no rebuild";

    // Held so that its memory cannot be reused: a rebuilt sheet then has a new address.
    const_cast<PropertySheet*>(first)->AddRef();
    // The same texture object gets a new size without the element being told, so it is the next
    // draw that has to notice.
    ASSERT_TRUE(texture->InitTexture(32, 16, Rgba32Format, 0, 1, -1));
    element->Draw(Rectf(0, 0, 100, 100), *globals);
    EXPECT_NE(element->GetPropertySheet(), nullptr);
    EXPECT_NE(element->GetPropertySheet(), first) << "a changed size rebuilds the sheet";
    // Gives back the reference taken above, now that the addresses have been compared.
    const_cast<PropertySheet*>(first)->Release();

    const PropertySheet* kept = element->GetPropertySheet();
    element->SetTexture(nullptr);
    EXPECT_EQ(element->GetPropertySheet(), kept) << "without a texture the old sheet stays";
}

}  // namespace
