/*
 * Checks how a sprite turns a rectangle of a texture into vertices, indices and texture
 * coordinates, and how the outline code traces opaque pixels for tight meshes. The fixture paints
 * a texture, builds a quad sprite over it and copies positions back out of the sprite's render
 * data, where the sprite tests look for their results. Two sprites can share that geometry, so
 * reads here go through PeekGeometry and writes through GetGeometry or OverrideGeometry. The
 * remaining tests call the coordinate, pixel-rectangle and outline functions directly, without a
 * sprite.
 */
#include "render/renderers/sprite.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/texture/texture2d.h"
#include "render/renderers/sprite_outline_mesh.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t Rgba32Format = 4;

class SpriteTest : public RenderTest {
protected:
    // A size x size texture whose pixels inside [x0, x1) x [y0, y1) are opaque.
    Texture2D* MakeTexture(int32_t size, int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = 0, int32_t y1 = 0)
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(size, size, Rgba32Format, 0, 1, 1));
        // Every pixel starts with alpha 0. With the default arguments the painted range is empty,
        // both loops run zero times and the texture stays fully transparent.
        std::vector<ColorRGBA32> pixels(size_t(size) * size_t(size), ColorRGBA32{0, 0, 0, 0});
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                pixels[size_t(y) * size_t(size) + size_t(x)] = ColorRGBA32{255, 255, 255, 255};
        texture->SetPixels32(0, pixels.data(), int32_t(pixels.size()));
        return texture;
    }
    Sprite* MakeQuadSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float ppu)
    {
        Sprite* sprite = Produce<Sprite>();
        // A quad takes its shape from the rect and not from the pixels, so even a fully
        // transparent texture gives four vertices.
        sprite->Initialize(texture, rect, pivot, ppu, 0, Sprite::MeshType::Quad, Vector4f(), 0.0f, false, nullptr);
        return sprite;
    }
    static std::vector<Vector3f> Positions(const Sprite& sprite)
    {
        std::vector<Vector3f> out;
        // The positions are copied by value, so a result taken before an override can still be
        // compared after the geometry has been replaced.
        for (const SpriteVertex& vertex : sprite.RenderDataRef().PeekGeometry()->vertices)
            out.push_back(vertex.position);
        return out;
    }
};

TEST_F(SpriteTest, AQuadSurroundsThePivotInLocalUnits)
{
    Sprite* sprite = MakeQuadSprite(MakeTexture(128), Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100.0f);
    // 100 x 50 pixels at 100 pixels per unit make 1 x 0.5 units, and a pivot of 0.5 puts half on
    // each side: x runs from -0.5 to 0.5, y from -0.25 to 0.25. The order is top left, top right,
    // bottom left, bottom right; the expected indices depend on it.
    EXPECT_EQ(Positions(*sprite), (std::vector<Vector3f>{{-0.5f, 0.25f, 0}, {0.5f, 0.25f, 0}, {-0.5f, -0.25f, 0},
                                                         {0.5f, -0.25f, 0}}));
    const DynamicArray<uint16_t>& indices = sprite->RenderDataRef().PeekGeometry()->indices;
    // Both triangles turn clockwise and share the diagonal between vertices 1 and 2.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_FALSE(sprite->IsTightMesh());
    // The texture rect is the rect: no margins.
    const Vector4f margins = sprite->GetMargins();
    EXPECT_EQ(std::vector<float>({margins.x, margins.y, margins.z, margins.w}), std::vector<float>(4, 0.0f));
}

TEST_F(SpriteTest, WithoutATextureTheTextureRectsAreTheUnitSquare)
{
    Sprite* sprite = MakeQuadSprite(nullptr, Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f), 100.0f);
    // Initialized a second time, now with a border of 1 on each side. With a texture the border
    // would set the inner rectangle apart from the outer one; without one there is no size to
    // divide by, and both must fall back to 0..1.
    sprite->Initialize(nullptr, Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f), 100.0f, 0, Sprite::MeshType::Quad,
                       Vector4f(1, 1, 1, 1), 0.0f, false, nullptr);
    for (const Vector4f uv : {sprite->GetOuterUV(), sprite->GetInnerUV()})
        EXPECT_EQ(std::vector<float>({uv.x, uv.y, uv.z, uv.w}), (std::vector<float>{0, 0, 1, 1}));
}

TEST_F(SpriteTest, OverrideGeometryRefusesWhatItCannotDrawAndKeepsTheOldGeometry)
{
    Sprite* sprite = MakeQuadSprite(MakeTexture(128), Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100.0f);
    // Taken once, before the loop, and compared after each refusal.
    const std::vector<Vector3f> before = Positions(*sprite);
    struct Case {
        const char* what;
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
        const char* report;  // null: accepted
    };
    // The refused cases must come before the accepted ones: an accepted override replaces the
    // geometry, and a later refusal would no longer find the positions saved above. Vertices are
    // given in pixels of the rect, 0..100 by 0..50 with both ends included, so (100, 50) passes
    // and 100.5 does not. An empty index list counts as whole triangles.
    const Case cases[] = {
        {"65,536 vertices", std::vector<Vector2f>(65536), {}, "65535"},
        {"an index count not a multiple of 3", {{0, 0}, {1, 0}, {0, 1}}, {0, 1}, "whole triangles"},
        {"an index not below the vertex count", {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 3}, "vertex count 3"},
        {"a vertex beyond the rect", {{0, 0}, {100.5f, 0}, {0, 1}}, {0, 1, 2}, "100 x 50"},
        {"a vertex below zero", {{0, -0.01f}, {1, 0}, {0, 1}}, {0, 1, 2}, "100 x 50"},
        {"a vertex at the far corner", {{0, 0}, {100, 50}, {0, 50}}, {0, 1, 2}, nullptr},
        {"65,535 vertices pass the first check", std::vector<Vector2f>(65535), {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so the counts below cover this one call.
        ReportCapture reports;
        const bool accepted = sprite->OverrideGeometry(c.vertices.data(), uint32_t(c.vertices.size()),
                                                       c.indices.data(), uint32_t(c.indices.size()));
        EXPECT_EQ(accepted, c.report == nullptr);
        if (c.report != nullptr) {
            // A refusal reports exactly once and names the sprite as context, so the message can
            // be traced to its object.
            EXPECT_EQ(reports.CountContaining({c.report}), 1u);
            EXPECT_EQ(reports.Reports().at(0).context, sprite->GetInstanceId());
            EXPECT_EQ(Positions(*sprite), before);
        } else {
            EXPECT_EQ(reports.Count(), 0u);
            EXPECT_EQ(sprite->RenderDataRef().PeekGeometry()->vertices.Size(), c.vertices.size());
        }
    }
}

TEST_F(SpriteTest, AWriteToASharedGeometryLeavesTheOtherSpritesVertices)
{
    Texture2D* texture = MakeTexture(128);
    Sprite* first = MakeQuadSprite(texture, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f), 100.0f);
    Sprite* second = Produce<Sprite>();
    // The second sprite is never initialized; its geometry comes from the first one alone. The
    // pointer comparison that follows proves the sharing, without which the rest of the test would
    // show nothing.
    second->RenderDataRef().ShareGeometry(first->RenderDataRef());
    ASSERT_EQ(second->RenderDataRef().PeekGeometry(), first->RenderDataRef().PeekGeometry());
    const std::vector<Vector3f> shared = Positions(*first);
    const Vector2f corner[3] = {{0, 0}, {10, 0}, {0, 10}};
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(first->OverrideGeometry(corner, 3, triangle, 3));
    // The write gave the first sprite a geometry of its own. Had it changed the shared one in
    // place, the second sprite would now have three vertices instead of its four.
    EXPECT_NE(second->RenderDataRef().PeekGeometry(), first->RenderDataRef().PeekGeometry());
    EXPECT_EQ(Positions(*second), shared);
    EXPECT_EQ(Positions(*first).size(), 3u);
}

TEST_F(SpriteTest, PackingRotationsMirrorOrSwapTheTextureCoordinates)
{
    // A 100 x 100 texture, the sprite's texture rect (20, 30, 40, 20), one local unit per pixel,
    // the transform putting local (0, 0) at pixel (40, 40).
    const Rectf rect(20, 30, 40, 20);
    // Laid out as x scale, x offset, y scale, y offset. Local (5, -2) lands on pixel (45, 38),
    // which in a 100 x 100 texture is (0.45, 0.38).
    const Vector4f transform(1, 40, 1, 40);
    auto uvOf = [&](SpritePackingRotation rotation, float x, float y) {
        SpriteVertex vertex{Vector3f(x, y, 0), Vector2f()};
        ComputeSpriteUVs(&vertex, 1, 100, 100, Vector2f(0.5f, 0.5f), rect, transform, rect, Vector2f(), rotation);
        return vertex.uv;
    };
    // L = 40 - 40 x 0.5 + 40 = 60 and M = 40 - 20 x 0.5 + 20 = 50: uMin + uMax = 0.2 + 0.6 and
    // vMin + vMax = 0.3 + 0.5.
    const Vector2f plain = uvOf(SpritePackingRotation::None, 5, -2);
    EXPECT_EQ(plain, Vector2f(0.45f, 0.38f));
    const Vector2f flippedX = uvOf(SpritePackingRotation::FlipHorizontal, 5, -2);
    // A flip mirrors within the texture rect, not within the whole texture: u becomes uMin + uMax
    // - u, here 0.8 - 0.45 = 0.35. The subtraction rounds, hence the comparison with a tolerance
    // of a few float steps.
    EXPECT_FLOAT_EQ(flippedX.x, 0.8f - 0.45f);
    EXPECT_FLOAT_EQ(flippedX.y, 0.38f);
    const Vector2f flippedY = uvOf(SpritePackingRotation::FlipVertical, 5, -2);
    EXPECT_FLOAT_EQ(flippedY.x, 0.45f);
    EXPECT_FLOAT_EQ(flippedY.y, 0.8f - 0.38f);
    const Vector2f turned = uvOf(SpritePackingRotation::Rotate180, 5, -2);
    EXPECT_FLOAT_EQ(turned.x, 0.8f - 0.45f);
    EXPECT_FLOAT_EQ(turned.y, 0.8f - 0.38f);
    // A quarter turn swaps the two coordinates and mirrors neither.
    EXPECT_EQ(uvOf(SpritePackingRotation::Rotate90, 5, -2), Vector2f(0.38f, 0.45f));
}

TEST_F(SpriteTest, ReadUVsStayUntilTheNextRefresh)
{
    Texture2D* texture = MakeTexture(64);
    Sprite* sprite = MakeQuadSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 64.0f);
    sprite->RefreshUVsIfDirty();
    EXPECT_FALSE(sprite->RenderDataRef().IsUVDirty());
    // Vertex 3 is the bottom right corner, and the rect covers the whole texture. Its coordinate
    // (1, 0) shows that v grows upwards.
    EXPECT_EQ(sprite->RenderDataRef().PeekGeometry()->vertices[3].uv, Vector2f(1, 0));
    // A static call without a sprite argument: it reaches this sprite although nothing passes it
    // in. It only marks; the coordinates are recomputed by the next RefreshUVsIfDirty.
    Sprite::MarkAllUVsDirty();
    EXPECT_TRUE(sprite->RenderDataRef().IsUVDirty());
    // A coordinate written meanwhile (a version-1 stored vertex) stays until the refresh.
    sprite->RenderDataRef().GetGeometry()->vertices[3].uv = Vector2f(0.25f, 0.75f);
    EXPECT_EQ(sprite->RenderDataRef().PeekGeometry()->vertices[3].uv, Vector2f(0.25f, 0.75f));
    // The refresh computes the coordinates afresh from the texture and the rect, so the value
    // written by hand is lost.
    sprite->RefreshUVsIfDirty();
    EXPECT_EQ(sprite->RenderDataRef().PeekGeometry()->vertices[3].uv, Vector2f(1, 0));
}

TEST_F(SpriteTest, TightMeshesFollowTheOpaquePixels)
{
    // Opaque in the lower left 32 x 16 of a 64 x 64 texture.
    Texture2D* texture = MakeTexture(64, 0, 0, 32, 16);
    Sprite* sprite = Produce<Sprite>();
    sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0, 0), 1.0f, 0, Sprite::MeshType::Tight, Vector4f(),
                       0.0f, false, nullptr);
    ASSERT_TRUE(sprite->IsTightMesh());
    const std::vector<Vector3f> positions = Positions(*sprite);
    // Without this check an empty mesh would pass, as the loop below would have nothing to
    // compare.
    ASSERT_GE(positions.size(), 3u);
    // Pivot (0, 0) at one pixel per unit: positions are pixels, the outline grown by the
    // extrusion (1) and the tracing's offset (1).
    for (const Vector3f& p : positions) {
        EXPECT_GE(p.x, -2.0f);
        EXPECT_LE(p.x, 34.0f);
        EXPECT_GE(p.y, -2.0f);
        EXPECT_LE(p.y, 18.0f);
    }
    const Rectf& used = sprite->RenderDataRef().textureRect;
    // The widest outline allowed above runs from -2 to 34 and from -2 to 18, which gives 36 x 20.
    // The stored texture rect has to shrink along with the mesh.
    EXPECT_LE(used.width, 36.0f);
    EXPECT_LE(used.height, 20.0f);
    EXPECT_LT(used.width, 64.0f) << "tighter than the rect";
}

TEST_F(SpriteTest, TriangulatedIndicesAreStoredReversed)
{
    Texture2D* texture = MakeTexture(32, 0, 0, 32, 32);
    SpriteOutlineRequest request;
    request.texture = texture;
    request.pixelsPerUnit = 1.0f;
    request.rect = Rectf(0, 0, 32, 32);
    request.detectHoles = true;
    DynamicArray<SpriteVertex> vertices(Label68);
    DynamicArray<uint16_t> indices(Label68);
    // The request only points at the arrays, so they must outlive the call that fills them.
    request.vertices = &vertices;
    request.indices = &indices;
    ASSERT_TRUE(GenerateSpriteOutline(request));
    // A filled square needs at least two triangles, and fewer would leave the winding loop with
    // little or nothing to check.
    ASSERT_GE(indices.Size(), 6u);
    // Every triangle turns clockwise: the triangulation's counter-clockwise order reversed.
    for (uint32_t t = 0; t + 2 < indices.Size(); t += 3) {
        const Vector3f& a = vertices[indices[t]].position;
        const Vector3f& b = vertices[indices[t + 1]].position;
        const Vector3f& c = vertices[indices[t + 2]].position;
        // Twice the signed area, negative for a clockwise triangle. For (0, 0), (0, 1), (1, 0) it
        // is 0 x 0 - 1 x 1 = -1.
        EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f) << "triangle " << t / 3;
    }
}

TEST_F(SpriteTest, OutlineRequestsOutsideTheTextureOrWithoutPixelsChangeNothing)
{
    SpritePixelRect pixels;
    // 10 + 55 = 65 is one pixel past the 64 wide texture: accepted, and the end is cut back to 64.
    // With a width of 56 the end is 66, and the rect is refused. On the low side not even one
    // pixel is tolerated.
    ASSERT_TRUE(GetSpritePixelRect(64, 64, Rectf(10, 0, 55, 64), pixels)) << "one pixel beyond is accepted";
    EXPECT_EQ(pixels.x1, 64);
    EXPECT_FALSE(GetSpritePixelRect(64, 64, Rectf(10, 0, 56, 64), pixels));
    EXPECT_FALSE(GetSpritePixelRect(64, 64, Rectf(-1, 0, 8, 8), pixels));
    // The extrusion is held within 1..32, so a request for none still grows the outline by one
    // pixel.
    EXPECT_EQ(ClampSpriteExtrude(0), 1u);
    EXPECT_EQ(ClampSpriteExtrude(40), 32u);
    EXPECT_EQ(ClampSpriteExtrude(7), 7u);

    Texture2D* texture = MakeTexture(64, 0, 0, 64, 64);
    DynamicArray<SpriteVertex> vertices(Label68);
    DynamicArray<uint16_t> indices(Label68);
    // One vertex put in beforehand makes a change visible: a refused request may neither clear the
    // array nor add to it.
    ASSERT_TRUE(vertices.Resize(1));
    SpriteOutlineRequest request;
    request.texture = texture;
    request.rect = Rectf(10, 0, 56, 64);
    request.vertices = &vertices;
    request.indices = &indices;
    ReportCapture reports;
    EXPECT_FALSE(GenerateSpriteOutline(request));
    // A rect outside the texture is refused silently, while missing pixels are reported below.
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(vertices.Size(), 1u);

    texture->Apply(false, true);  // the pixels go: nothing left to trace
    // The rect is valid again, so only the missing pixels can be the reason for this refusal.
    request.rect = Rectf(0, 0, 64, 64);
    EXPECT_FALSE(GenerateSpriteOutline(request));
    EXPECT_EQ(reports.CountContaining({"no readable pixels"}), 1u);
    EXPECT_EQ(vertices.Size(), 1u);
}

TEST_F(SpriteTest, TwoTrianglesSharingAnEdgeOutlineFourPoints)
{
    const SpriteVertex vertices[4] = {
        {{0, 0, 0}, {}}, {{1, 0, 0}, {}}, {{0, 1, 0}, {}}, {{1, 1, 0}, {}}};
    // Edge 1-2 belongs to both triangles and is therefore inside. The edges 0-1, 1-3, 3-2 and 2-0
    // occur once each and form the outline.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    DynamicArray<Vector2f> outline(Label68);
    OutlineFromMesh(indices, 6, vertices, 4, outline);
    ASSERT_EQ(outline.Size(), 4u);
    // Chained: each point is followed by a neighbour along the square's sides.
    for (uint32_t i = 0; i < 4; ++i) {
        const Vector2f& a = outline[i];
        const Vector2f& b = outline[(i + 1) % 4];
        // The sum of both distances is 1 along a side and 2 across the diagonal, so a wrongly
        // chained pair fails. The index wraps, which checks the closing side from the last point
        // to the first as well.
        EXPECT_FLOAT_EQ(std::abs(a.x - b.x) + std::abs(a.y - b.y), 1.0f) << i;
    }
}

}  // namespace
