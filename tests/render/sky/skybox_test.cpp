// The sky's transforms and lighting values on the recording device, its two meshes, and the
// buffers made again after the device lost them.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/lighting/light_shader_setup.h"
#include "render/sky/skybox_meshes.h"
#include "tests/render/sky/sky_test_support.h"

namespace {

// Drives the sky code on the recording device and reads back what it left there: world and
// projection matrices, builtin lighting values and mesh buffers. The transform and lighting tests
// make a camera and run one sky function on it before they look at the device. The geometry tests
// take the vertex lists directly and check winding and shape triangle by triangle. The last test
// follows the cached buffers through loss and release.
class SkyboxTest : public SkyTest {};

Vector3f ToVector(const float (&p)[3]) { return Vector3f(p[0], p[1], p[2]); }

// Clip-space z / w of a view-space point.
float ClipDepth(const Matrix4x4f& projection, const Vector3f& view)
{
    float clip[4];
    for (int row = 0; row < 4; ++row)
        clip[row] = projection.Get(row, 0) * view.x + projection.Get(row, 1) * view.y +
                    projection.Get(row, 2) * view.z + projection.Get(row, 3);
    return clip[2] / clip[3];
}

}  // namespace

TEST_F(SkyboxTest, ThePerspectiveSkyIsNeverClippedByTheFarPlaneNorDrawnPastIt)
{
    Camera* camera = MakeEntityCamera();
    camera->GetEntity()->GetTransform()->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    SetupSkyboxTransforms(*camera);
    const Matrix4x4f& world = device->GetWorldMatrix();
    // The cube's faces lie one unit from its centre, so the scale on the diagonal is their
    // distance from the camera. It has to stay below the far plane.
    EXPECT_FLOAT_EQ(world.Get(0, 0), camera->GetFarClipPlane() * Skybox::FarScale);
    EXPECT_LT(world.Get(0, 0), camera->GetFarClipPlane());
    EXPECT_EQ(world.Get(0, 3), 4.0f);
    EXPECT_EQ(world.Get(1, 3), 5.0f);
    EXPECT_EQ(world.Get(2, 3), 6.0f);
    // Any distance in front of the camera, however far, stays inside the depth range.
    const Matrix4x4f& projection = device->GetProjectionMatrix();
    for (const float distance : {1.0f, 1000.0f, 1.0e6f, 1.0e9f}) {
        // View space looks down minus z, hence the negated distance. With an ordinary far plane
        // the larger distances would end above 1 and be clipped.
        const float depth = ClipDepth(projection, Vector3f(0.0f, 0.0f, -distance));
        EXPECT_LT(depth, 1.0f) << distance;
        EXPECT_GT(depth, -1.0f) << distance;
    }
}

TEST_F(SkyboxTest, AnOrthographicCameraDrawsTheSkyWithTheIdentityProjection)
{
    Camera* camera = MakeEntityCamera();
    camera->SetOrthographic(true);
    SetupSkyboxTransforms(*camera);
    const Matrix4x4f identity;
    EXPECT_EQ(std::memcmp(&device->GetProjectionMatrix(), &identity, sizeof(Matrix4x4f)), 0);
}

TEST_F(SkyboxTest, WithoutASunTheSkyLooksDownMinusZInBlack)
{
    BuiltinValueBlock& block = device->GetBuiltinValues();
    // Stale sevens make sure that the values read below were written by the call and were not zero
    // beforehand.
    std::fill(block.vectors[LightBuiltins::LightPosition], block.vectors[LightBuiltins::LightPosition] + 4, 7.0f);
    std::fill(block.vectors[LightBuiltins::LightColor], block.vectors[LightBuiltins::LightColor] + 4, 7.0f);
    Camera* camera = MakeEntityCamera();
    SetSkyboxLightingValues(*camera, *device);
    const float* position = block.vectors[LightBuiltins::LightPosition];
    const float* color = block.vectors[LightBuiltins::LightColor];
    // Two pointers in braces cannot convert to float, so the iterator-range constructor is chosen
    // and each vector holds four floats.
    EXPECT_EQ((std::vector<float>{position, position + 4}), (std::vector<float>{0.0f, 0.0f, -1.0f, 0.0f}));
    EXPECT_EQ((std::vector<float>{color, color + 4}), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(SkyboxTest, TheCubeFacesTurnInwardAndCoverTheirAxis)
{
    const SkyboxCubeVertex* vertices = GetSkyboxCubeVertices();
    // Outward axes in the order of the faces in the vertex list; a reordered list needs the same
    // change here.
    const Vector3f normals[Skybox::FaceCount] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int32_t face = 0; face < Skybox::FaceCount; ++face) {
        for (int32_t triangle = 0; triangle < 2; ++triangle) {
            // Six vertices make a face: face 2, triangle 1 starts at 2 * 6 + 3 = 15.
            const SkyboxCubeVertex* v = vertices + face * 6 + triangle * 3;
            const Vector3f a = ToVector(v[0].position), b = ToVector(v[1].position), c = ToVector(v[2].position);
            // Counter-clockwise seen from the centre: the winding normal points at the camera.
            EXPECT_LT(Dot(Cross(b - a, c - a), normals[face]), 0.0f) << face;
            for (int32_t k = 0; k < 3; ++k) {
                EXPECT_EQ(Dot(ToVector(v[k].position), normals[face]), 1.0f) << face;
                EXPECT_EQ(v[k].color, SkyboxVertexColor);
            }
        }
    }
}

TEST_F(SkyboxTest, TheSphereIsUnitTurnsInwardAndIsDensestNearTheHorizon)
{
    const std::vector<SkyboxSphereVertex> vertices = BuildSkyboxSphereVertices();
    ASSERT_EQ(vertices.size() % 3, 0u);
    // Eight faces split in four three times give 8 * 64 = 512 triangles, or 1536 vertices; more
    // than that shows that the horizon was refined.
    ASSERT_GT(vertices.size(), size_t(8 * 64 * 3)) << "three splits in four, then the horizon refinements";
    double horizonArea = 0.0, polarArea = 0.0;
    int32_t horizonCount = 0, polarCount = 0;
    for (size_t i = 0; i < vertices.size(); i += 3) {
        const Vector3f a = ToVector(vertices[i].position), b = ToVector(vertices[i + 1].position),
                       c = ToVector(vertices[i + 2].position);
        for (const SkyboxSphereVertex* v : {&vertices[i], &vertices[i + 1], &vertices[i + 2]}) {
            EXPECT_NEAR(Magnitude(ToVector(v->position)), 1.0f, 1.0e-5f);
            EXPECT_EQ(std::memcmp(v->position, v->direction, sizeof(v->position)), 0);
        }
        const Vector3f normal = Cross(b - a, c - a);
        // The corner sum points outward from the centre, so a negative product means the triangle
        // faces inward.
        EXPECT_LT(Dot(normal, a + b + c), 0.0f) << "triangle " << i / 3;
        // A triangle counts for the horizon only when all its corners lie within 0.25 of it, and
        // for the poles when at least one corner passes 0.75. Those between are left out.
        const float height = std::max({std::fabs(a.y), std::fabs(b.y), std::fabs(c.y)});
        const double area = 0.5 * Magnitude(normal);
        if (height <= 0.25f) {
            horizonArea += area;
            ++horizonCount;
        } else if (height > 0.75f) {
            polarArea += area;
            ++polarCount;
        }
    }
    ASSERT_GT(horizonCount, 0);
    ASSERT_GT(polarCount, 0);
    EXPECT_LT(horizonArea / horizonCount, 0.5 * (polarArea / polarCount));
}

TEST_F(SkyboxTest, MeshesAreMadeOnceAndAgainAfterTheDeviceLostThem)
{
    GraphicsBuffer* cube = GetSkyboxCubeMesh();
    GraphicsBuffer* sphere = GetSkyboxSphereMesh();
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(GetSkyboxSphereVertexCount(), uint32_t(BuildSkyboxSphereVertices().size()));
    EXPECT_EQ(GetSkyboxCubeMesh(), cube);
    EXPECT_EQ(GetSkyboxSphereMesh(), sphere);
    EXPECT_EQ(cube->byteSize, Skybox::CubeVertexCount * Skybox::CubeVertexStride);
    // The old pointers are not used again from here; the getters must now return buffers that are
    // not lost.
    device->MarkAllBuffersLost();
    GraphicsBuffer* cubeAgain = GetSkyboxCubeMesh();
    ASSERT_NE(cubeAgain, nullptr);
    EXPECT_FALSE(cubeAgain->IsLost());
    EXPECT_FALSE(GetSkyboxSphereMesh()->IsLost());
    // TearDown releases the meshes once more, so a second release has to be harmless.
    ReleaseSkyboxMeshes();
    EXPECT_EQ(GetSkyboxSphereVertexCount(), 0u);
}
