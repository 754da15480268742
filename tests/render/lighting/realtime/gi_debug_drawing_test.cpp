// The realtime lighting debug drawing on the recording device: where the texture and its
// background land on the 1280 x 720 screen, that every viewport and matrix is put back, that a
// missing overlay material leaves the texture drawn, the layout overlay in wireframe with the
// object's atlas scale and offset, the texture view's switches by kind and colour space, and the
// wire box's twelve edges under the identity world matrix.

#include "render/lighting/realtime/gi_debug_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics/builtin_property_tables.h"
#include "graphics/immediate_state.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture2d.h"
#include "math/aabb.h"
#include "math/color_space.h"
#include "render/lighting/lighting_settings.h"
#include "render/pipeline/builtin_property_numbers.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/render/sky/sky_test_support.h"
#include "tools/builtin_shader_writer.h"

namespace {

// Adds a shader name registry and lighting settings, both as global managers, to the sky fixture.
// The tests then compare what the recording device has logged in calls, draws and bufferDraws.
class GIDebugDrawingTest : public SkyTest {
protected:
    void SetUp() override
    {
        SkyTest::SetUp();
        names = Produce<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        lighting = Produce<LightingSettings>();
        lighting->Reset();
        SetGlobalManager(LightingSettings::Slot, lighting);
        // The active colour space is shared by the whole process and one test changes it. TearDown
        // puts this value back even when an ASSERT ends that test early.
        savedColorSpace = ColorSpace::GetActive();
    }
    void TearDown() override
    {
        ColorSpace::SetActive(savedColorSpace);
        // The slots are emptied before the base fixture tears down, so nothing can reach this
        // test's managers through them afterwards.
        SetGlobalManager(LightingSettings::Slot, nullptr);
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        SkyTest::TearDown();
    }

    // The drawing finds its shaders by name, so a test makes a shader present by calling this and
    // missing by leaving the call out.
    void AddShader(const char* name) { names->Add(MakeShader(1, name)->GetInstanceId(), name); }

    // A shader of one described pass (without programs) declaring the texture view's
    // properties, so that its materials keep their values.
    void AddTextureViewShaderWithProperties()
    {
        ShaderDescription description = BuiltinShaderDescription(GIDebugShader::TextureView, false);
        const std::pair<const char*, int32_t> declared[] = {{GIDebugProperty::Texture, ShaderPropertyType::Texture},
                                                            {GIDebugProperty::StaticSwitch, ShaderPropertyType::Float},
                                                            {GIDebugProperty::Display, ShaderPropertyType::Vector},
                                                            {GIDebugProperty::GammaSwitch, ShaderPropertyType::Float}};
        for (const auto& [name, type] : declared) {
            ShaderPropertyDeclaration property;
            property.name = name;
            property.type = type;
            description.propertyBlock.properties.push_back(property);
        }
        Shader* shader = Produce<Shader>();
        shader->SetName(GIDebugShader::TextureView);
        shader->EditDescription() = description;
        // The description is complete before the shader is loaded, and the name is registered
        // last, so a lookup by name finds a shader that already has its properties.
        shader->OnLoaded(LoadMode::AfterRead);
        names->Add(shader->GetInstanceId(), GIDebugShader::TextureView);
    }

    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        auto* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, 4, 0, 1, 1));
        return texture;
    }

    // A mesh renderer of a one-triangle mesh, in the atlas with the scale and offset.
    MeshRenderer* MakeRendererInAtlas(const float (&scaleOffset)[4])
    {
        auto* mesh = Produce<Mesh>();
        const float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const uint16_t indices[] = {0, 1, 2};
        ChannelInfo layout[VertexChannel::Count] = {};
        // The only channel is a position of three packed floats, which matches the nine numbers
        // above read as three vertices.
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        EXPECT_TRUE(mesh->SetVertexData(layout, vertices, 3));
        EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, indices, 3));
        Entity* entity = Produce<Entity>();
        auto* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        entity->SetActive(true);
        auto* holder = Produce<MeshHolder>();
        entity->AddComponentInternal(holder);
        auto* renderer = Produce<MeshRenderer>();
        renderer->Reset();
        entity->AddComponentInternal(renderer);
        holder->SetMeshObject(mesh);
        Renderer::ProcessPendingUpdates(true);
        LightmapAtlasData& atlas = lighting->GetAtlasData();
        AtlasObjectRecord record;
        // The record refers to the renderer by instance id. This is how the drawing gets from the
        // object it is given to the scale and offset for its overlay.
        record.object.instanceId = renderer->GetInstanceId();
        std::copy(scaleOffset, scaleOffset + 4, record.scaleOffset);
        atlas.objects.PushBack(record);
        // The index is made from the object list, so it has to be rebuilt after the push for the
        // new record to be found.
        atlas.RebuildObjectIndex();
        return renderer;
    }

    // Gives the argument part of each SetViewport call logged from the given call index on:
    // "SetViewport({1 2 300 200})" becomes "({1 2 300 200})", the form used in the case table.
    std::vector<std::string> Viewports(size_t from) const
    {
        std::vector<std::string> out;
        for (const std::string& call : CallsNamed("SetViewport", from))
            out.push_back(call.substr(call.find('(')));
        return out;
    }

    // Sets a viewport and matrices that the drawing must put back; checks them afterwards.
    struct ViewGuard {
        // Building the guard only sets the state. Its destructor checks nothing, so a test has to
        // call ExpectRestored itself after the drawing.
        explicit ViewGuard(GraphicsDevice& on) : device(on)
        {
            world.SetTranslate(Vector3f(1, 2, 3));
            view.SetTranslate(Vector3f(-4, 0, 0));
            projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
            // The view setter resets the world matrix: the world goes last.
            device.SetViewport(viewport);
            device.SetViewMatrix(view);
            device.SetWorldMatrix(world);
            device.SetProjectionMatrix(projection);
        }
        void ExpectRestored() const
        {
            RectInt now{};
            device.GetViewport(&now);
            EXPECT_EQ((std::vector<int32_t>{now.x, now.y, now.width, now.height}),
                      (std::vector<int32_t>{viewport.x, viewport.y, viewport.width, viewport.height}));
            // The matrices are compared byte for byte: the saved ones must come back, and one
            // recomputed to nearly the same values fails.
            EXPECT_EQ(std::memcmp(&device.GetWorldMatrix(), &world, sizeof(world)), 0) << "world";
            EXPECT_EQ(std::memcmp(&device.GetViewMatrix(), &view, sizeof(view)), 0) << "view";
            EXPECT_EQ(std::memcmp(&device.GetProjectionMatrix(), &projection, sizeof(projection)), 0) << "projection";
        }
        GraphicsDevice& device;
        RectInt viewport{1, 2, 300, 200};
        Matrix4x4f world;
        Matrix4x4f view;
        Matrix4x4f projection;
    };

    ShaderNameRegistry* names = nullptr;
    LightingSettings* lighting = nullptr;
    int32_t savedColorSpace = 0;
};

// Two parts share one fixture: the texture view alone while its shader is missing, then the whole
// debug drawing over a table of sizes, objects and shaders.
TEST_F(GIDebugDrawingTest, TheTextureLandsInItsRectangleOverItsBackgroundAndTheViewIsPutBack)
{
    // Without the texture view's shader only the background draws.
    AddShader(GIDebugShader::Colour);
    // The false result says that the texture was not drawn, although the one recorded quad shows
    // that the background was.
    EXPECT_FALSE(DrawTextureView(*device, *MakeTexture(16, 16), 0.0f, GIDebugPlainBackground, 3));
    EXPECT_EQ(device->draws.size(), 1u);

    AddShader(GIDebugShader::TextureView);
    const float scaleOffset[4] = {0.5f, 0.25f, 0.125f, 0.75f};
    MeshRenderer* renderer = MakeRendererInAtlas(scaleOffset);
    struct Case {
        const char* name;
        bool overlayShader;
        float scale;
        int32_t width;
        int32_t height;
        bool withObject;
        // For 256 x 128 at scale 0.5 on 1280 x 720, the height is the smaller of int(710.5 x 0.5)
        // = 355 and int(int(1270.5 x 0.5) x 0.5) = 317. The width is 317 / 0.5 = 634, and the
        // background's border makes it 636 x 319. The last entry is the guard's own viewport.
        std::vector<std::string> viewports;  // background, texture, restored
        bool overlay;
    };
    // The case without the overlay's shader comes first: once made, a material is kept while
    // its shader lives.
    const Case cases[] = {
        {"scaled, overlay material missing", false, 0.5f, 256, 128, true,
         {"({4 4 636 319})", "({5 5 634 317})", "({1 2 300 200})"}, false},
        {"own size: no overlay", true, 0.0f, 16, 8, true, {"({4 4 18 10})", "({5 5 16 8})", "({1 2 300 200})"}, false},
        {"scaled with an object", true, 0.5f, 256, 128, true,
         {"({4 4 636 319})", "({5 5 634 317})", "({1 2 300 200})"}, true},
        {"scaled without an object", true, 0.5f, 256, 128, false,
         {"({4 4 636 319})", "({5 5 634 317})", "({1 2 300 200})"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A shader once added stays for the cases that follow, so it is registered only if the
        // lookup does not find it yet.
        if (c.overlayShader && FindShaderByName(GIDebugShader::LayoutOverlay) == nullptr)
            AddShader(GIDebugShader::LayoutOverlay);
        Texture2D* texture = MakeTexture(c.width, c.height);
        const ViewGuard guard(*device);
        // The marks are taken after the guard is built; otherwise its own SetViewport would be a
        // fourth entry in the list of viewports.
        const size_t from = device->calls.size();
        const size_t quads = device->draws.size();
        const size_t meshes = device->bufferDraws.size();

        DrawGIDebugTexture(texture, GILayoutMode::Realtime, c.withObject ? renderer : nullptr, 3, c.scale);

        EXPECT_EQ(Viewports(from), c.viewports);
        // The device keeps the draws of earlier cases, so only the growth since the mark counts.
        // Quads are logged in draws, the renderer's mesh in bufferDraws.
        ASSERT_EQ(device->draws.size() - quads, 2u) << "the background's and the texture's quads";
        EXPECT_EQ(device->draws.back().bytes.size() / device->draws.back().stride, 4u);
        // The switch back to false matters as much as the first call: without it whatever is drawn
        // next would stay in wireframe.
        EXPECT_EQ(CallsNamed("SetWireframe", from),
                  c.overlay ? (std::vector<std::string>{"SetWireframe(true)", "SetWireframe(false)"})
                            : std::vector<std::string>{});
        EXPECT_EQ(device->bufferDraws.size() - meshes, c.overlay ? 1u : 0u) << "the renderer's one submesh\n" << device->Trace(from);
        const float* atlas = device->GetBuiltinValues().vectors[BuiltinVectorNumber::RealtimeLightmapScaleOffset];
        // Scale comes first, then offset, so 1, 1, 0, 0 maps without change. The last case follows
        // the one with an overlay and therefore also shows that the earlier record's values do not
        // linger.
        const std::vector<float> expected =
            c.overlay ? std::vector<float>(scaleOffset, scaleOffset + 4) : std::vector<float>{1, 1, 0, 0};
        EXPECT_EQ(std::vector<float>(atlas, atlas + 4), expected) << "the overlay maps by the atlas record";
        guard.ExpectRestored();
    }

}

// Calls the pass selection directly, without drawing, and reads the chosen values back from the
// material and from the device's builtin values.
TEST_F(GIDebugDrawingTest, TheTextureViewsSwitchesFollowTheKindAndTheColourSpace)
{
    AddTextureViewShaderWithProperties();
    Texture2D* texture = MakeTexture(4, 4);
    struct Case {
        int32_t kind;
        int32_t space;
        float staticSwitch;
        float range;
        float gammaSwitch;
    };
    // The static switch is on for kinds 5 and 6. The gamma switch is on for kinds 2 and 3, and
    // only in gamma space, which is why these two appear once for each space. A range of -1 stands
    // for a kind without one.
    const Case cases[] = {
        {1, ColorSpace::Gamma, 0, -1, 0},
        {2, ColorSpace::Gamma, 0, GIDebugEmissionRange, 1},
        {2, ColorSpace::Linear, 0, GIDebugEmissionRange, 0},
        {3, ColorSpace::Gamma, 0, GIDebugOutputRange, 1},
        {3, ColorSpace::Linear, 0, GIDebugOutputRange, 0},
        {4, ColorSpace::Gamma, 0, -1, 0},
        {5, ColorSpace::Gamma, 1, GIDebugOutputRange, 0},
        {6, ColorSpace::Gamma, 1, -1, 0},
        {7, ColorSpace::Gamma, 0, -1, 0},
    };
    // Four different numbers, so that a swap of scale and offset or of x and y would show.
    const float scaleOffset[4] = {2, 3, 4, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", space " << c.space);
        ColorSpace::SetActive(c.space);
        // A material is kept while its shader lives, so each selection has to write every value
        // anew. Over the four cases of kinds 2 and 3 the gamma switch goes 1, 0, 1, 0.
        Material* material = SelectTextureViewPass(*texture, c.kind, scaleOffset);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetTexture(ShaderPropertyNameToID(GIDebugProperty::Texture)), texture);
        EXPECT_EQ(material->GetFloat(ShaderPropertyNameToID(GIDebugProperty::StaticSwitch)), c.staticSwitch);
        EXPECT_EQ(material->GetFloat(ShaderPropertyNameToID(GIDebugProperty::GammaSwitch)), c.gammaSwitch);
        float display[4] = {};
        material->GetVector(ShaderPropertyNameToID(GIDebugProperty::Display), display);
        // The last component tells whether the range applies: kind 1 has the range -1 and expects
        // -1, 1, 0, 0, while a positive range expects 1 at the end.
        EXPECT_EQ(std::vector<float>(display, display + 4),
                  (std::vector<float>{c.range, 1.0f, 0.0f, c.range > 0 ? 1.0f : 0.0f}));
        // This is the plain lightmap entry. The overlay test above reads the separate realtime
        // one.
        const float* atlas = device->GetBuiltinValues().vectors[BuiltinVectorNumber::LightmapScaleOffset];
        EXPECT_EQ(std::vector<float>(atlas, atlas + 4), std::vector<float>(scaleOffset, scaleOffset + 4));
    }
    EXPECT_EQ(LayoutOverlayPass(GIDebugWireColour, scaleOffset, GILayoutMode::None), nullptr);
}

TEST_F(GIDebugDrawingTest, ABoundsBoxIsTwelveEdgesOfTheEnlargedBoxUnderTheIdentityWorld)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(10, 20, 30));
    const ViewGuard guard(*device);
    DrawBoundsBox(box);
    // The early way out is held to the same rule as the full drawing: no draw, and the view as it
    // was.
    EXPECT_TRUE(device->draws.empty()) << "nothing without the colour material";
    guard.ExpectRestored();

    AddShader(GIDebugShader::Colour);
    const size_t from = device->calls.size();
    DrawBoundsBox(box);
    guard.ExpectRestored();
    ASSERT_EQ(device->draws.size(), 1u);
    const RecordingGraphicsDevice::Draw& draw = device->draws.back();
    EXPECT_EQ(draw.topology, GeometryTopology::Lines);
    // Lines take two vertices each, so twelve edges need 24.
    ASSERT_EQ(draw.bytes.size() / draw.stride, 24u);
    const std::vector<std::string> worlds = CallsNamed("SetWorldMatrix", from);
    // One call sets the identity and the other puts the guard's matrix back, whose value
    // ExpectRestored has already compared.
    ASSERT_EQ(worlds.size(), 2u);
    EXPECT_EQ(worlds[0], "SetWorldMatrix([1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1])") << "the box is drawn in the world";

    // The enlargement scales the extents and leaves the centre in place, so the x side runs from 1
    // - 10 x f to 1 + 10 x f.
    const float f = 1.0f + GIDebugBoxEnlargement;
    const float lo[3] = {1 - 10 * f, 2 - 20 * f, 3 - 30 * f};
    const float hi[3] = {1 + 10 * f, 2 + 20 * f, 3 + 30 * f};
    // Sets drop duplicates. In a box each corner ends three edges, so the 24 vertices must shrink
    // to 24 / 3 = 8 corners.
    std::set<std::vector<float>> corners;
    std::set<std::pair<std::vector<float>, std::vector<float>>> edges;
    for (size_t i = 0; i < 24; i += 2) {
        std::vector<float> ends[2];
        for (size_t e = 0; e < 2; ++e) {
            ImmediateVertexData vertex{};
            std::memcpy(&vertex, draw.bytes.data() + (i + e) * draw.stride, sizeof(vertex));
            for (int32_t axis = 0; axis < 3; ++axis) {
                const float p = vertex.position[axis];
                // The comparison is exact, so the drawing has to reach the same floats as lo and
                // hi above; a tolerance would hide a vertex that is slightly off.
                EXPECT_TRUE(p == lo[axis] || p == hi[axis]) << "axis " << axis << " at " << p;
            }
            ends[e].assign(vertex.position, vertex.position + 3);
            corners.insert(ends[e]);
        }
        int32_t differing = 0;
        for (int32_t axis = 0; axis < 3; ++axis)
            differing += ends[0][size_t(axis)] != ends[1][size_t(axis)] ? 1 : 0;
        EXPECT_EQ(differing, 1) << "an edge runs along one axis";
        // Ordering the two ends makes an edge count as the same one whichever way round it is
        // drawn. The pair refers to ends, and the set copies it before ends goes away.
        edges.insert(std::minmax(ends[0], ends[1]));
    }
    EXPECT_EQ(corners.size(), 8u);
    // Twelve different edges, each along one axis between corners of the box, are all the edges a
    // box has, so none is missing or doubled.
    EXPECT_EQ(edges.size(), 12u);
}

}  // namespace
