// Particle renderers as a camera draws them on the OpenGL device: three systems whose stores the
// test fills directly, so the frame does not depend on emission, drawn through the camera's
// culling, the per-kind preparation and the render nodes' draw routines. One unlit material
// (vertex colour times a 2 x 2 texture-sheet texture, alpha blended) draws
//   - eight camera-facing billboards sorted by depth and rotated, two on each sheet frame,
//   - four stretched billboards moving along +x,
//   - four mesh particles of a cube, each turned about its own axis.
// The 160 x 120 frame equals its golden image under tests/modules/particles/golden/; three
// pixels are also checked by value. The test skips only when no OpenGL context can be made.

#include <string>
#include <vector>

#include "graphics/mesh/mesh.h"
#include "modules/particles/modules/texture_sheet_module.h"
#include "tests/modules/particles/gl_unlit_particle_material.h"

namespace {

constexpr int32_t FrameWidth = 160;
constexpr int32_t FrameHeight = 120;
constexpr float CameraDistance = 6.0f;
const ColorRGBAf Background{0.10f, 0.12f, 0.16f, 1.0f};

// The sheet's four frames, in the texture's texel order.
const ColorRGBA32 SheetTexels[4] = {
    ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 140, 140, 255), ColorRGBA32(140, 255, 140, 255),
    ColorRGBA32(140, 140, 255, 255)};

// A cube of side 1 about the origin: 24 vertices of position, outward normal and a texture
// coordinate spanning each face.
struct TexturedCube {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

TexturedCube MakeTexturedCube()
{
    TexturedCube cube;
    for (int32_t axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            float n[3] = {0, 0, 0};
            n[axis] = sign;
            float u[3] = {0, 0, 0};
            float v[3] = {0, 0, 0};
            u[(axis + 1) % 3] = 1.0f;
            v[(axis + 2) % 3] = sign;
            const uint16_t base = uint16_t(cube.vertices.size() / 8);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners) {
                for (int32_t i = 0; i < 3; ++i)
                    cube.vertices.push_back(0.5f * (n[i] + corner[0] * u[i] + corner[1] * v[i]));
                cube.vertices.insert(cube.vertices.end(), {n[0], n[1], n[2]});
                cube.vertices.insert(cube.vertices.end(), {0.5f * (corner[0] + 1.0f), 0.5f * (corner[1] + 1.0f)});
            }
            cube.indices.insert(cube.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                                     uint16_t(base + 2), uint16_t(base + 3)});
        }
    return cube;
}

// A particle that lives 10 seconds and has lived the fraction of them.
ParticleRecord MakeParticle(const Vector3f& position, float size, uint32_t color, float ageFraction)
{
    ParticleRecord record{};
    record.position[0] = position.x;
    record.position[1] = position.y;
    record.position[2] = position.z;
    for (float& s : record.size)
        s = size;
    record.color = color;
    record.startLifetime = 10.0f;
    record.remainingLifetime = 10.0f * (1.0f - ageFraction);
    return record;
}

// Bytes r, g, b, a from the low one.
constexpr uint32_t PackColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

class GLParticleRendererFrameTest : public GLUnlitParticleFrameTest {
protected:
    GLParticleRendererFrameTest() : GLUnlitParticleFrameTest(FrameWidth, FrameHeight) {}

    void SetUp() override
    {
        GLUnlitParticleFrameTest::SetUp();
        if (gl == nullptr || HasFatalFailure())
            return;
        material = MakeUnlitMaterial(SheetTexels);
        ASSERT_NE(material, nullptr);
        MakeSettingsAndCamera(CameraDistance, Background);
        reports.Clear();
    }

    // A system at the origin whose renderer draws in the mode with the material, filled with
    // the particles; not playing, so nothing but the test changes the store.
    ParticleSystem* MakeFilledSystem(const char* name, uint16_t renderMode, const std::vector<ParticleRecord>& particles)
    {
        ParticleSystem* system = MakeSystem(name);
        entities.push_back(system->GetEntity());
        system->emission.enabled = 0;
        ParticleRenderer* renderer = system->GetRenderer();
        EXPECT_NE(renderer, nullptr);
        if (renderer == nullptr)
            return system;
        renderer->settings.renderMode = renderMode;
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
        system->ConfigureStreams();
        EXPECT_EQ(system->SetParticles(particles.data(), uint32_t(particles.size()), uint32_t(particles.size())),
                  uint32_t(particles.size()));
        return system;
    }

    // Eight billboards along a receding row, overlapping pairwise so that the depth order shows,
    // each turned by its own angle; their ages put two on each frame of the 2 x 2 sheet.
    void MakeBillboards()
    {
        std::vector<ParticleRecord> particles;
        for (uint32_t i = 0; i < 8; ++i) {
            const float x = -2.45f + 0.7f * float(i);
            const float z = (i % 2 == 0) ? 0.0f : 1.0f;
            const uint8_t alpha = (i % 2 == 0) ? 200 : 255;
            ParticleRecord record = MakeParticle(Vector3f(x, 1.15f, z), 0.9f, PackColor(255, 220, 160, alpha),
                                                 0.125f + 0.25f * float(i / 2));
            record.rotation[2] = 0.2f * float(i);
            particles.push_back(record);
        }
        ParticleSystem* system = MakeFilledSystem("billboards", ParticleRenderSettings::Billboard, particles);
        system->GetRenderer()->settings.sortMode = ParticleRenderSettings::ByDepth;
        ParticleTextureSheet& sheet = *system->spriteFrame;
        sheet.enabled = 1;
        sheet.tilesX = 2;
        sheet.tilesY = 2;
    }

    // Four particles moving along +x, stretched along their velocity.
    void MakeStretched()
    {
        std::vector<ParticleRecord> particles;
        for (uint32_t i = 0; i < 4; ++i) {
            ParticleRecord record =
                MakeParticle(Vector3f(-2.4f + 1.5f * float(i), 0.0f, 0.0f), 0.3f, PackColor(120, 200, 255, 255), 0.3f);
            record.velocity[0] = 1.0f + float(i);
            particles.push_back(record);
        }
        ParticleSystem* system = MakeFilledSystem("stretched", ParticleRenderSettings::StretchedBillboard, particles);
        ParticleRenderSettings& settings = system->GetRenderer()->settings;
        settings.lengthScale = 1.0f;
        settings.velocityScale = 0.15f;
    }

    // Four cubes, each turned about an axis of its own.
    void MakeMeshParticles()
    {
        auto* mesh = Make<Mesh>();
        const TexturedCube cube = MakeTexturedCube();
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
        layout[VertexChannel::TexCoord0] = {0, 24, VertexChannelFormat::Float32, 2};
        ASSERT_TRUE(mesh->SetVertexData(layout, cube.vertices.data(), uint32_t(cube.vertices.size() / 8)));
        ASSERT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, cube.indices.data(), uint32_t(cube.indices.size())));
        mesh->RecalculateBounds();

        const float axes[4][3] = {{1, 0, 0}, {0, 1, 0}, {0.6f, 0.8f, 0}, {0, 0.6f, 0.8f}};
        const uint32_t colors[4] = {PackColor(255, 255, 255, 255), PackColor(255, 200, 80, 255),
                                    PackColor(120, 255, 160, 255), PackColor(220, 160, 255, 255)};
        std::vector<ParticleRecord> particles;
        for (uint32_t i = 0; i < 4; ++i) {
            ParticleRecord record = MakeParticle(Vector3f(-2.1f + 1.4f * float(i), -1.2f, 0.0f), 0.7f, colors[i], 0.0f);
            for (int32_t axis = 0; axis < 3; ++axis)
                record.rotationAxis[axis] = axes[i][axis];
            record.rotation[2] = 0.5f + 0.3f * float(i);
            particles.push_back(record);
        }
        ParticleSystem* system = MakeFilledSystem("meshes", ParticleRenderSettings::Meshes, particles);
        ParticleRenderer* renderer = system->GetRenderer();
        ASSERT_NE(renderer, nullptr);
        renderer->SetMeshRef(0, ObjectRef{mesh->GetInstanceId()});
        ASSERT_EQ(renderer->GetCachedMesh(0), mesh);
    }

    Material* material = nullptr;
};

uint8_t ToByte(float value) { return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

TEST_F(GLParticleRendererFrameTest, BillboardsStretchedAndMeshParticlesDrawThroughTheCamera)
{
    MakeBillboards();
    MakeStretched();
    MakeMeshParticles();
    ASSERT_FALSE(HasFatalFailure());
    const GoldenFrame frame = RenderFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    ASSERT_FALSE(frame.pixels.empty());

    // A corner that nothing covers shows the clear colour.
    const uint8_t* corner = &frame.pixels[0];
    EXPECT_EQ(corner[0], ToByte(Background.r));
    EXPECT_EQ(corner[1], ToByte(Background.g));
    EXPECT_EQ(corner[2], ToByte(Background.b));
    // The nearer of the first pair, on the sheet's first frame (its top-left tile, texel 2 of
    // the upload, whose rows start at the bottom): tint times texel at alpha 200 over the clear
    // colour, which the farther one of the pair does not reach at the centre.
    const uint8_t* billboard = PixelAt(frame, Vector3f(-2.45f, 1.15f, 0.0f));
    ASSERT_NE(billboard, nullptr);
    const float tint[3] = {255.0f, 220.0f, 160.0f};
    const uint8_t texel[3] = {SheetTexels[2].r, SheetTexels[2].g, SheetTexels[2].b};
    const float background[3] = {Background.r, Background.g, Background.b};
    const float alpha = 200.0f / 255.0f;
    for (int channel = 0; channel < 3; ++channel) {
        const float lit = tint[channel] / 255.0f * float(texel[channel]) / 255.0f;
        const float expected = (lit * alpha + background[channel] * (1.0f - alpha)) * 255.0f;
        EXPECT_NEAR(float(billboard[channel]), expected, 1.0f) << "channel " << channel;
    }
    // The first cube's face towards the camera, opaque: a texel times the white particle.
    const uint8_t* cubeFace = PixelAt(frame, Vector3f(-2.1f, -1.2f, 0.0f));
    ASSERT_NE(cubeFace, nullptr);
    EXPECT_EQ(cubeFace[0], SheetTexels[3].r);
    EXPECT_EQ(cubeFace[1], SheetTexels[3].g);
    EXPECT_EQ(cubeFace[2], SheetTexels[3].b);

    const std::string mismatch = Compare("particle_renderers", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
