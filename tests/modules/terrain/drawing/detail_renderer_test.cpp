// The detail renderer: the window of patches around the camera, the per-mode caches and what
// drops or keeps their entries, distance and frustum culling, the unsupported quad shader,
// and the draws it queues for the camera (their sheet of six values and the lightmaps).

#include "modules/terrain/drawing/detail_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_registry.h"
#include "modules/terrain/data/terrain_component_hooks.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/native_class_registration.h"
#include "render/instanced_mesh_renderer.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "tests/modules/terrain/drawing/detail_drawing_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// A 16 x 16 grid of 4-cell patches, each 4 units wide; every patch holds one instance of each
// prototype in its first cell whose threshold places one at full density.
constexpr int32_t PatchCount = 16;
constexpr int32_t PatchCells = 4;
constexpr float PatchWidth = 4.0f;
constexpr int32_t PlacingColumn = 1, PlacingRow = 0;
constexpr int32_t OwnNormalsPrototype = 1;

// Stands in for the terrain component: hands the density changes of its terrain data to the
// renderers it lists, as the component hands them to its renderer sets.
class DetailChangeProbe : public Component {
public:
    static constexpr int32_t PersistentId = 336;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<DetailChangeProbe, Component>("DetailChangeProbe"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    DetailChangeProbe(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    static void HandleDataChange(Component& component, uint32_t mask)
    {
        if ((mask & TerrainChangeFlags::DetailsChanged) != 0)
            for (DetailRenderer* renderer : static_cast<DetailChangeProbe&>(component).renderers)
                renderer->ReleaseDirtyPatches();
    }
    std::vector<DetailRenderer*> renderers;
};

class DetailRendererTest : public DetailDrawingTest {
protected:
    void RegisterTestClasses() override
    {
        DetailDrawingTest::RegisterTestClasses();
        DetailChangeProbe::RegisterClass();
    }
    void SetUp() override
    {
        DetailDrawingTest::SetUp();
        // The engine's start-up starts the property-id registry, which completes the renderer's
        // static ids; a test process starts it with its first conversion.
        InitShaderPropertyIds();
        names = Produce<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        details().SetResolution(PatchCount, PatchCells);
        DetailPrototype prototypes[3] = {DetailDrawingTest::QuadPrototype(),
                                         MeshPrototype(SevenVertexMesh(), DetailRenderMode::MeshOwnNormals),
                                         MeshPrototype(SevenVertexMesh(), DetailRenderMode::MeshTerrainNormals)};
        details().SetPrototypes(prototypes, 3);
        for (int32_t z = 0; z < PatchCount; ++z)
            for (int32_t x = 0; x < PatchCount; ++x)
                for (int32_t prototype = 0; prototype < 3; ++prototype)
                    Fill(prototype, x * PatchCells + PlacingColumn, z * PatchCells + PlacingRow, 1, 1, 1);
        details().ClearDirtyFlags();
        terrainRef.instanceId = data->GetInstanceId();
    }
    void TearDown() override
    {
        SetTerrainComponentHooks({});
        renderers.clear();
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        DetailDrawingTest::TearDown();
    }

    // The detail shaders under their names. Made without programs, they share the default
    // shader's runtime: the device does not support them.
    void AddDetailShaders()
    {
        for (const char* name : {DetailRendererNames::QuadShader, DetailRendererNames::OwnNormalsShader,
                                 DetailRendererNames::TerrainNormalsShader}) {
            Shader* shader = Produce<Shader>();
            shader->SetName(name);
            names->Add(shader->GetInstanceId(), name);
        }
    }
    DetailRenderer& MakeRenderer(const Vector3f& position = Vector3f(0, 0, 0))
    {
        renderers.push_back(std::make_unique<DetailRenderer>(terrainRef, position));
        return *renderers.back();
    }

    // A camera above patch (px, pz) looking down at it (or along +z when level), above the
    // highest point of the slope.
    Camera* CameraOver(int32_t px, int32_t pz, float height = SizeY + 4.0f, bool level = false)
    {
        const Vector3f position((float(px) + 0.5f) * PatchWidth, height, (float(pz) + 0.5f) * PatchWidth);
        return MakeCameraLooking(position, level ? Vector3f(0, 0, 1) : Vector3f(0.01f, -1.0f, 0.5f));
    }

    static size_t Built(const DetailRenderer& renderer, DetailRenderMode mode)
    {
        return renderer.GetPatchMap(mode).size();
    }
    static size_t Visible(const DetailRenderer& renderer, DetailRenderMode mode)
    {
        size_t count = 0;
        for (const auto& [key, entry] : renderer.GetPatchMap(mode))
            count += entry.visible ? 1 : 0;
        return count;
    }
    static InstancedMeshRenderer& Queued(Camera& camera, uint32_t index)
    {
        return static_cast<InstancedMeshRenderer&>(
            camera.GetOneFrameRenderers().GetEntries()[index].node->GetRenderer());
    }
    static const Mesh* MeshOf(const DetailRenderer& renderer, DetailRenderMode mode, int32_t x, int32_t z)
    {
        const auto& map = renderer.GetPatchMap(mode);
        const auto found = map.find(uint32_t(x + z * PatchCount));
        return found != map.end() ? DetailRenderer::GetMesh(found->second) : nullptr;
    }

    ShaderNameRegistry* names = nullptr;
    ObjectRef terrainRef;
    std::vector<std::unique_ptr<DetailRenderer>> renderers;
};

TEST_F(DetailRendererTest, TheWindowSpansTwoPatchesAroundTheCameraAndClampsToTheBorder)
{
    AddDetailShaders();
    struct Case {
        Vector3f position;
        float distance;
        size_t built;
    };
    const Case cases[] = {
        // Below one patch: ceil of a small positive value is 1, plus 1 (five patches a side).
        {{8.5f * PatchWidth, 6.0f, 8.5f * PatchWidth}, 1.0f, 25},
        {{8.5f * PatchWidth, 6.0f, 8.5f * PatchWidth}, PatchWidth, 25},
        // Six patches a side past one patch's width.
        {{8.5f * PatchWidth, 6.0f, 8.5f * PatchWidth}, PatchWidth + 0.5f, 49},
        // Far outside: the window clamps to the corner patch, built and then culled by distance.
        {{-1000.0f, 6.0f, -1000.0f}, 10.0f, 1},
        {{1e30f, 6.0f, 1e30f}, 10.0f, 1},
        // Unbounded along x: the last column, rows 0..5 around z = 5.
        {{std::numeric_limits<float>::infinity(), 6.0f, 5.0f}, 10.0f, 6},
        // The corner inside: a window cut by the border (patches 0..2 each way).
        {{0.5f, 6.0f, 0.5f}, 1.0f, 9},
    };
    for (const Case& c : cases) {
        DetailRenderer& renderer = MakeRenderer();
        Camera* camera = MakeCameraLooking(c.position, Vector3f(0, -1, 0.1f));
        renderer.Render(*camera, c.distance, 0, 1.0f, true);
        EXPECT_EQ(Built(renderer, DetailRenderMode::MeshOwnNormals), c.built) << c.position.x << ", " << c.distance;
        if (c.position.x < 0.0f || c.position.x > 100.0f) {
            EXPECT_EQ(Visible(renderer, DetailRenderMode::MeshOwnNormals), 0u);
        }
    }
}

TEST_F(DetailRendererTest, ADistanceThatIsNegativeOrNotANumberDrawsNothingAndKeepsTheCaches)
{
    AddDetailShaders();
    DetailRenderer& renderer = MakeRenderer();
    Camera* camera = CameraOver(8, 8);
    for (float distance : {-1.0f, -std::numeric_limits<float>::infinity(), std::nanf("")}) {
        renderer.Render(*camera, distance, 0, 1.0f, true);
        EXPECT_EQ(renderer.GetFrameCounter(), 0);
        EXPECT_EQ(Built(renderer, DetailRenderMode::MeshOwnNormals), 0u);
        EXPECT_EQ(camera->GetOneFrameRenderers().Count(), 0u);
    }
}

TEST_F(DetailRendererTest, AnUnsupportedQuadShaderLeavesModeZeroOutAndTheMeshModesStillDraw)
{
    AddDetailShaders();
    DetailRenderer& renderer = MakeRenderer();
    Camera* camera = CameraOver(8, 8);
    renderer.Render(*camera, 10.0f, 0, 1.0f, true);
    EXPECT_EQ(Built(renderer, DetailRenderMode::CameraFacingQuad), 0u);
    EXPECT_GT(Visible(renderer, DetailRenderMode::MeshOwnNormals), 0u);
    EXPECT_EQ(Visible(renderer, DetailRenderMode::MeshOwnNormals), Visible(renderer, DetailRenderMode::MeshTerrainNormals));
    EXPECT_EQ(camera->GetOneFrameRenderers().Count(), 2 * Visible(renderer, DetailRenderMode::MeshOwnNormals));

    // The patches do hold quads: asked for, the entry is built.
    EXPECT_NE(DetailRenderer::GetMesh(renderer.GetRenderPatch(8, 8, DetailRenderMode::CameraFacingQuad, 1.0f)),
              nullptr);
}

TEST_F(DetailRendererTest, MissingShadersFallBackWithOneErrorPerRenderer)
{
    ReportCapture reports;
    DetailRenderer& renderer = MakeRenderer();
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    for (DetailRenderMode mode :
         {DetailRenderMode::CameraFacingQuad, DetailRenderMode::MeshOwnNormals, DetailRenderMode::MeshTerrainNormals})
        EXPECT_NE(renderer.GetMaterial(mode), nullptr);
    reports.Clear();
    AddDetailShaders();
    MakeRenderer();
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(DetailRendererTest, TwoCamerasKeepIndependentCaches)
{
    AddDetailShaders();
    DetailRenderer& first = MakeRenderer();
    DetailRenderer& second = MakeRenderer();
    Camera* nearCorner = CameraOver(1, 1);
    Camera* farCorner = CameraOver(14, 14);
    first.Render(*nearCorner, 10.0f, 0, 1.0f, true);
    second.Render(*farCorner, 10.0f, 0, 1.0f, true);
    EXPECT_NE(MeshOf(first, DetailRenderMode::MeshOwnNormals, 1, 1), nullptr);
    EXPECT_EQ(MeshOf(first, DetailRenderMode::MeshOwnNormals, 14, 14), nullptr);
    EXPECT_NE(MeshOf(second, DetailRenderMode::MeshOwnNormals, 14, 14), nullptr);
    const size_t secondBuilt = Built(second, DetailRenderMode::MeshOwnNormals);
    const Mesh* kept = MeshOf(second, DetailRenderMode::MeshOwnNormals, 14, 14);
    first.ReleaseAllPatches();
    EXPECT_EQ(Built(first, DetailRenderMode::MeshOwnNormals), 0u);
    EXPECT_EQ(Built(second, DetailRenderMode::MeshOwnNormals), secondBuilt);
    second.Render(*farCorner, 10.0f, 0, 1.0f, true);
    EXPECT_EQ(MeshOf(second, DetailRenderMode::MeshOwnNormals, 14, 14), kept);
    EXPECT_GT(farCorner->GetOneFrameRenderers().Count(), 0u);
}

TEST_F(DetailRendererTest, BuiltPatchesKeepTheirFactorAndOnlyDirtyPatchesRebuild)
{
    AddDetailShaders();
    DetailRenderer& renderer = MakeRenderer();
    Camera* camera = CameraOver(8, 8);
    renderer.Render(*camera, 20.0f, 0, 1.0f, false);
    ASSERT_EQ(Built(renderer, DetailRenderMode::MeshOwnNormals), size_t(PatchCount * PatchCount));
    const Mesh* touched = MeshOf(renderer, DetailRenderMode::MeshOwnNormals, 3, 4);
    const Mesh* untouched = MeshOf(renderer, DetailRenderMode::MeshOwnNormals, 9, 9);
    ASSERT_NE(touched, nullptr);
    TerrainComponentHooks hooks;
    hooks.componentType = &DetailChangeProbe::typeRecord;
    hooks.handleDataChange = &DetailChangeProbe::HandleDataChange;
    SetTerrainComponentHooks(hooks);
    Entity* user = MakeEntity(nullptr, false);
    static_cast<DetailChangeProbe*>(Add(user, "DetailChangeProbe"))->renderers = {&renderer};
    data->AddUser(user);
    // A factor of 0 would place nothing: the built meshes stay as they were.
    renderer.Render(*camera, 20.0f, 0, 0.0f, false);
    EXPECT_EQ(MeshOf(renderer, DetailRenderMode::MeshOwnNormals, 9, 9), untouched);
    EXPECT_EQ(untouched->GetVertexCount(), 7u);

    // The change reaches the renderer while the patch is marked dirty.
    Fill(OwnNormalsPrototype, 3 * PatchCells + PlacingColumn, 4 * PatchCells + PlacingRow, 1, 1, 2);
    EXPECT_EQ(Built(renderer, DetailRenderMode::MeshOwnNormals), size_t(PatchCount * PatchCount - 1));
    renderer.Render(*camera, 20.0f, 0, 1.0f, false);
    EXPECT_EQ(MeshOf(renderer, DetailRenderMode::MeshOwnNormals, 9, 9), untouched);
    const Mesh* rebuilt = MeshOf(renderer, DetailRenderMode::MeshOwnNormals, 3, 4);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetVertexCount(), 14u);
}

// The object teardown may destroy the renderer's materials and patch meshes before the renderer:
// a destroyed one is not drawn, not destroyed again when its entry goes, and a destroyed mesh
// is built anew when its entry is looked up again.
TEST_F(DetailRendererTest, MaterialsAndMeshesDestroyedBeforeTheRendererAreNeitherDrawnNorDestroyedAgain)
{
    AddDetailShaders();
    DetailRenderer& renderer = MakeRenderer();
    renderer.Render(*CameraOver(8, 8), 10.0f, 0, 1.0f, true);
    const size_t visible = Visible(renderer, DetailRenderMode::MeshOwnNormals);
    ASSERT_GT(visible, 0u);
    auto destroyMesh = [&](int32_t x, int32_t z) {
        Mesh* mesh = const_cast<Mesh*>(MeshOf(renderer, DetailRenderMode::MeshOwnNormals, x, z));
        ASSERT_NE(mesh, nullptr);
        NativeObject::Destroy(mesh);
        EXPECT_EQ(MeshOf(renderer, DetailRenderMode::MeshOwnNormals, x, z), nullptr);
    };
    destroyMesh(8, 8);
    NativeObject::Destroy(renderer.GetMaterial(DetailRenderMode::MeshTerrainNormals));
    EXPECT_EQ(renderer.GetMaterial(DetailRenderMode::MeshTerrainNormals), nullptr);

    Camera* again = CameraOver(8, 8);
    renderer.Render(*again, 10.0f, 0, 1.0f, true);
    EXPECT_NE(MeshOf(renderer, DetailRenderMode::MeshOwnNormals, 8, 8), nullptr);
    EXPECT_EQ(Visible(renderer, DetailRenderMode::MeshOwnNormals), visible);
    EXPECT_EQ(Built(renderer, DetailRenderMode::MeshTerrainNormals), 0u);
    EXPECT_EQ(again->GetOneFrameRenderers().Count(), visible) << "only the mode with a material draws";

    // An entry whose mesh is gone is dropped all the same when a nearby-only render passes it by.
    destroyMesh(8, 8);
    renderer.Render(*CameraOver(1, 1), 10.0f, 0, 1.0f, true);
    EXPECT_EQ(renderer.GetPatchMap(DetailRenderMode::MeshOwnNormals).count(uint32_t(8 + 8 * PatchCount)), 0u);

    // The renderer goes with a mesh and a material destroyed and the rest alive: it destroys
    // only the live ones.
    destroyMesh(1, 1);
    NativeObject::Destroy(renderer.GetMaterial(DetailRenderMode::CameraFacingQuad));
    const int32_t liveMaterial = NativeObject::InstanceIdOrZero(renderer.GetMaterial(DetailRenderMode::MeshOwnNormals));
    const int32_t liveMesh = NativeObject::InstanceIdOrZero(MeshOf(renderer, DetailRenderMode::MeshOwnNormals, 2, 1));
    ASSERT_NE(liveMaterial, 0);
    ASSERT_NE(liveMesh, 0);
    renderers.clear();
    EXPECT_EQ(InstanceIdMap::Get()->Find(liveMaterial), nullptr);
    EXPECT_EQ(InstanceIdMap::Get()->Find(liveMesh), nullptr);
}

TEST_F(DetailRendererTest, ADensityFactorIsHeldToZeroThroughOne)
{
    AddDetailShaders();
    // A cell whose threshold is 0 places its one instance only at a factor above 1.
    Fill(OwnNormalsPrototype, 8 * PatchCells, 8 * PatchCells, 1, 1, 1);
    struct Case {
        float factor;
        uint32_t vertices;
    };
    for (const Case& c : {Case{5.0f, 7u}, Case{1.0f, 7u}, Case{std::numeric_limits<float>::infinity(), 7u}}) {
        DetailRenderer& renderer = MakeRenderer();
        renderer.Render(*CameraOver(8, 8), 10.0f, 0, c.factor, true);
        const Mesh* mesh = MeshOf(renderer, DetailRenderMode::MeshOwnNormals, 8, 8);
        ASSERT_NE(mesh, nullptr) << c.factor;
        EXPECT_EQ(mesh->GetVertexCount(), c.vertices) << c.factor;
    }
    for (float factor : {0.0f, -2.0f, std::nanf("")}) {
        DetailRenderer& renderer = MakeRenderer();
        renderer.Render(*CameraOver(8, 8), 10.0f, 0, factor, true);
        EXPECT_EQ(MeshOf(renderer, DetailRenderMode::MeshOwnNormals, 8, 8), nullptr) << factor;
        EXPECT_EQ(Visible(renderer, DetailRenderMode::MeshOwnNormals), 0u) << factor;
    }
}

TEST_F(DetailRendererTest, APatchWithinTheDistanceButOutsideTheFrustumStaysCachedAndUndrawn)
{
    AddDetailShaders();
    DetailRenderer& renderer = MakeRenderer();
    // Level at the terrain's near edge, looking away from it.
    Camera* away = MakeCameraLooking(Vector3f(32, 6, -1), Vector3f(0, 0, -1));
    renderer.Render(*away, 12.0f, 0, 1.0f, true);
    EXPECT_GT(Built(renderer, DetailRenderMode::MeshOwnNormals), 0u);
    EXPECT_EQ(Visible(renderer, DetailRenderMode::MeshOwnNormals), 0u);
    EXPECT_EQ(away->GetOneFrameRenderers().Count(), 0u);
    // Turned round, the same patches draw.
    Camera* toward = MakeCameraLooking(Vector3f(32, 6, -1), Vector3f(0, -6, 11));
    renderer.Render(*toward, 12.0f, 0, 1.0f, true);
    EXPECT_GT(Visible(renderer, DetailRenderMode::MeshOwnNormals), 0u);
}

TEST_F(DetailRendererTest, QueuedDrawsCarryTheSixValuesTheLayerAndTheLightmaps)
{
    AddDetailShaders();
    const Vector3f terrainPosition(100, 2, -50);
    DetailRenderer& renderer = MakeRenderer(terrainPosition);
    renderer.lightmapIndices[0] = 3;
    renderer.lightmapScaleOffset = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    details().wavingTint = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    details().wavingStrength = 0.7f;
    details().wavingAmount = 0.9f;
    const Vector3f cameraPosition = terrainPosition + Vector3f(8.5f * PatchWidth, 6.0f, 8.5f * PatchWidth);
    Camera* camera = MakeCameraLooking(cameraPosition, Vector3f(0, -1, 1));
    const float distance = 3.0f;
    renderer.Render(*camera, distance, 5, 1.0f, true);
    const OneFrameRendererList& queued = camera->GetOneFrameRenderers();
    ASSERT_GE(queued.Count(), 2u);

    const Vector3f local = cameraPosition - terrainPosition;
    // Mode 1's draws come first (modes in order, patches in key order).
    const uint32_t lastOwnNormals = uint32_t(Visible(renderer, DetailRenderMode::MeshOwnNormals)) - 1;
    for (uint32_t index : {0u, lastOwnNormals + 1}) {
        const bool ownNormals = index == 0;
        InstancedMeshRenderer& draw = Queued(*camera, index);
        EXPECT_EQ(queued.GetEntries()[index].layer, 5);
        EXPECT_EQ(draw.GetLightmapIndex(0), 3);
        EXPECT_EQ(draw.GetLightmapIndex(1), -1);
        EXPECT_EQ(draw.GetLightmapScaleOffset(0).y, 0.25f);
        EXPECT_EQ(draw.GetLightmapScaleOffset(1).x, 1.0f);
        EXPECT_EQ(draw.GetShadowCastingMode(), 0u);
        const PropertySheet* sheet = draw.GetInstanceSheet();
        ASSERT_NE(sheet, nullptr);
        auto vector = [&](const char* name) {
            float out[4] = {std::nanf(""), 0, 0, 0};
            const ShaderPropertyId id = ShaderPropertyNameToID(name);
            for (uint32_t position = 0; position < sheet->EntryCount(); ++position)
                if (sheet->IdAt(int32_t(position)) == id)
                    sheet->GetVectorAt(int32_t(position), out);
            return Vector4f(out[0], out[1], out[2], out[3]);
        };
        auto scalar = [&](const char* name) {
            const ShaderPropertyId id = ShaderPropertyNameToID(name);
            for (uint32_t position = 0; position < sheet->EntryCount(); ++position)
                if (sheet->IdAt(int32_t(position)) == id)
                    return sheet->GetFloatAt(int32_t(position));
            return std::nanf("");
        };
        EXPECT_FLOAT_EQ(scalar(DetailRendererNames::DistanceSquared), distance * distance);
        const Vector4f cameraValue = vector(DetailRendererNames::CameraPosition);
        EXPECT_FLOAT_EQ(cameraValue.x, local.x);
        EXPECT_FLOAT_EQ(cameraValue.y, local.y);
        EXPECT_FLOAT_EQ(cameraValue.z, local.z);
        EXPECT_FLOAT_EQ(cameraValue.w, 1.0f / (distance * distance));
        const Vector4f wave = vector(DetailRendererNames::WaveAndDistance);
        EXPECT_EQ(wave.x, renderer.GetWavingTime());
        EXPECT_FLOAT_EQ(wave.y, 0.7f * DetailRenderer::WavingStrengthFactor);
        EXPECT_FLOAT_EQ(wave.z, ownNormals ? 0.0f : 0.9f * DetailRenderer::WavingAmountFactor);
        EXPECT_FLOAT_EQ(wave.w, distance * distance);
        const Vector4f tint = vector(DetailRendererNames::WavingTint);
        EXPECT_FLOAT_EQ(tint.x, 0.1f);
        EXPECT_FLOAT_EQ(tint.w, 0.4f);
        // Up is world up without its forward part; right is square to it and to the view.
        const Vector4f right = vector(DetailRendererNames::CameraRight);
        const Vector4f up = vector(DetailRendererNames::CameraUp);
        const Vector3f forward = Normalize(Vector3f(0, -1, 1));
        const Vector3f r(right.x, right.y, right.z), u(up.x, up.y, up.z);
        EXPECT_NEAR(Magnitude(r), 1.0f, 1e-5f);
        EXPECT_NEAR(Magnitude(u), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(u, forward), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(r, forward), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(r, u), 0.0f, 1e-5f);
        EXPECT_GT(u.y, 0.0f);
        EXPECT_EQ(right.w, 0.0f);
        EXPECT_EQ(up.w, 0.0f);
    }
}

}  // namespace
