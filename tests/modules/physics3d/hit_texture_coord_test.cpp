// The texture coordinate under a query hit: weighted from a mesh triangle's corners, from the
// set the caller asks for when the mesh has it, and the default where nothing maps.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "math/half_float.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/hit_texture_coord.h"
#include "tests/modules/physics3d/physics3d_render_fixture.h"

namespace {

// Builds small meshes in memory and hands them to the texture coordinate lookup directly, so no
// scene query runs and each barycentric pair and triangle index is chosen by hand.
class HitTextureCoordTest : public Physics3DRenderFixture {
protected:
    // Two triangles (0, 1, 2) and (2, 1, 3) over a unit quad, with the texture sets given
    // (four coordinate pairs each; an empty set is left out).
    Mesh* MakeQuad(const std::vector<float>& set0, const std::vector<float>& set1)
    {
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        // The checks in here are EXPECT, since gtest's ASSERT macros return without a value and so
        // cannot stand in a function that returns the mesh.
        EXPECT_TRUE(mesh->SetVertices(positions, 4));
        if (!set0.empty()) {
            // Two floats for each of four vertices, so a set that is not empty must hold eight
            // floats.
            EXPECT_TRUE(mesh->SetUVs(0, set0.data(), 2, 4));
        }
        if (!set1.empty()) {
            EXPECT_TRUE(mesh->SetUVs(1, set1.data(), 2, 4));
        }
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        EXPECT_TRUE(mesh->AddSubMesh(int32_t(MeshTopology::Triangles), indices, 6));
        return mesh;
    }
};

// Equal to the x and y of the quad's corners, so in this set the expected coordinate of a point is
// its own position.
const std::vector<float> First{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
// Each value is 0.5 plus a quarter of the one in First, so no point of the quad reads the same
// from both sets.
const std::vector<float> Second{0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.75f, 0.75f, 0.75f};

void ExpectCoord(const Vector2f& actual, const Vector2f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
}

}  // namespace

// The barycentric pair weights a triangle's second and third corners, and the first takes what is
// left of 1. For (0.5, 0.25) in triangle 1 the corners 2, 1 and 3 weigh 0.25, 0.5 and 0.25: (0,
// 1), (1, 0) and (1, 1) add up to (0.75, 0.5).
TEST_F(HitTextureCoordTest, CornersAreWeightedByTheBarycentricCoordinatesOfTheChosenSet)
{
    Mesh* both = MakeQuad(First, Second);
    Mesh* firstOnly = MakeQuad(First, {});
    Mesh* secondOnly = MakeQuad({}, Second);
    struct Case {
        const char* name;
        Mesh* mesh;
        Vector2f barycentric;
        int32_t triangle;
        int32_t channel;
        Vector2f expected;
    };
    // The fallback goes one way only: a missing second set gives the first, but a missing first
    // set gives the default even when a second exists. The mesh has two triangles, so index 2 is
    // the first one out of range.
    const Case cases[] = {
        {"corner 0 of triangle 0", both, {0, 0}, 0, 0, {0, 0}},
        {"corner 1 of triangle 0", both, {1, 0}, 0, 0, {1, 0}},
        {"inside triangle 0", both, {0.25f, 0.5f}, 0, 0, {0.25f, 0.5f}},
        // Triangle 1 is (2, 1, 3): its corner weights follow its own index order.
        {"inside triangle 1", both, {0.5f, 0.25f}, 1, 0, {0.75f, 0.5f}},
        {"second set asked for", both, {0.25f, 0.5f}, 0, 1, {0.5625f, 0.625f}},
        {"second set missing: the first", firstOnly, {0.25f, 0.5f}, 0, 1, {0.25f, 0.5f}},
        {"channel other than 1: the first", both, {0.25f, 0.5f}, 0, 2, {0.25f, 0.5f}},
        {"only a second set, first asked for: the default", secondOnly, {0.25f, 0.5f}, 0, 0, {0, 0}},
        {"only a second set, second asked for", secondOnly, {1, 0}, 0, 1, {0.75f, 0.5f}},
        {"triangle past the last", both, {0.25f, 0.5f}, 2, 0, {0, 0}},
        {"negative triangle", both, {0.25f, 0.5f}, -1, 0, {0, 0}},
    };
    for (const Case& c : cases)
        ExpectCoord(ComputeMeshHitTextureCoord(*c.mesh, c.barycentric, c.triangle, c.channel), c.expected, c.name);
}

TEST_F(HitTextureCoordTest, AHalfFloatSetIsConverted)
{
    // Twelve bytes of position, then two 16-bit halves: this is where the offset 12 of the texture
    // channel below comes from.
    struct Vertex {
        float position[3];
        uint16_t uv[2];
    };
    const Vertex vertices[3] = {{{0, 0, 0}, {FloatToHalf(0.0f), FloatToHalf(0.0f)}},
                                {{1, 0, 0}, {FloatToHalf(1.0f), FloatToHalf(0.0f)}},
                                {{0, 1, 0}, {FloatToHalf(0.0f), FloatToHalf(0.5f)}}};
    ChannelInfo layout[VertexChannel::Count];
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::TexCoord0] = {0, 12, VertexChannelFormat::Float16, 2};
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
    ASSERT_TRUE(mesh->SetVertexData(layout, vertices, 3));
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->AddSubMesh(int32_t(MeshTopology::Triangles), indices, 3));
    // Proves that the set cannot be read as plain floats, so the result below has to come through
    // the conversion.
    ASSERT_FALSE(mesh->GetTexCoordView(0).IsValid());
    // The first corner weighs 0, the others a half each: (1, 0) and (0, 0.5) give (0.5, 0.25).
    // These values are exact as half floats, so the tight tolerance holds.
    ExpectCoord(ComputeMeshHitTextureCoord(*mesh, {0.5f, 0.5f}, 0, 0), {0.5f, 0.25f}, "half floats");
}

TEST_F(HitTextureCoordTest, PrimitiveAndMissingCollidersGiveTheDefault)
{
    Entity* entity = MakeEntity("Box", {3, 4, 5}, {"BoxCollider"});
    const Collider* box = Get<BoxShapeCollider>(entity);
    // A box has no mesh triangles to weight, so the triangle index 0 must not be looked up.
    ExpectCoord(Collider::ComputeHitTextureCoord(box, {0.25f, 0.5f}, {3, 4, 5}, 0, 0), DefaultHitTextureCoord, "box");
    ExpectCoord(Collider::ComputeHitTextureCoord(nullptr, {0.25f, 0.5f}, {3, 4, 5}, 0, 1), DefaultHitTextureCoord,
                "no collider");
}
