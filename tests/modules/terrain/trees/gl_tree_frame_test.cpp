// Terrain trees as a user sees them, on the OpenGL device: a flat terrain with two mesh-tree
// prototypes (a green cone on a brown trunk, and a taller one) drawn with the project's tree
// and billboard shaders, 40 trees within the cross-fade drawn as meshes and 200 beyond it as
// billboards from the atlas. The 160 x 120 frame equals its golden image; a near tree's pixel
// holds its mesh's green, a far billboard's pixel its atlas strip's colours, and the atlas read
// back holds the prototypes' pictures in their strips and the background grey elsewhere. The
// test skips only when no OpenGL context can be made. The player draws the same frame from the
// sample writer's tree scene (tests/player/tree_scene_frame_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/texture/render_texture.h"
#include "modules/terrain/trees/tree_billboard_atlas.h"
#include "modules/terrain/trees/tree_renderer.h"
#include "tests/modules/terrain/drawing/gl_terrain_frame_fixture.h"
#include "tools/tree_scene.h"
#include "tools/tree_shaders.h"

namespace {

using TreeScene::Leaves;

class GLTreeFrameTest : public GLTerrainFrameTest {
protected:
    static int32_t ToByte(float value) { return int32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }
    Mesh* MakeTreeMesh(float height)
    {
        auto* mesh = Make<Mesh>();
        EXPECT_TRUE(TreeScene::FillTreeMesh(*mesh, height));
        return mesh;
    }
    // An inactive template entity drawing mesh with one tree material.
    Entity* MakeTemplate(Mesh* mesh, Shader* shader)
    {
        Entity* entity = MakeEntity(TreeScene::TemplatePosition, Quaternionf::Identity());
        entity->SetActive(false);
        auto* holder = static_cast<MeshHolder*>(
            ProduceObject(&MeshHolder::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->AddComponentInternal(holder);
        auto* renderer = static_cast<MeshRenderer*>(
            ProduceObject(&MeshRenderer::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        renderer->Reset();
        Material* material = Material::CreateWithShader(shader);
        made.push_back(material);
        const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        material->SetVector(StaticShaderPropertyId(TreeMeshTreeProperties::InstanceScale), one);
        material->SetVector(StaticShaderPropertyId(TreeMeshTreeProperties::InstanceColor), one);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
        entity->AddComponentInternal(renderer);
        holder->SetMeshObject(mesh);
        return entity;
    }
};

TEST_F(GLTreeFrameTest, NearMeshTreesAndFarBillboardsMatchTheirGoldenFrame)
{
    MakeGLShader(TreeShaders::BillboardDescription(), TreeShaders::BillboardProgramData());
    Shader* treeShader = MakeGLShader(TreeShaders::MeshTreeDescription(), TreeShaders::MeshTreeProgramData());
    Terrain* terrain = MakeSceneTerrain();
    TerrainData* data = terrain->GetTerrainData();
    const std::vector<float> flat(size_t(Samples) * Samples, 0.0f);
    data->heightmap.SetHeights(0, 0, Samples, Samples, flat.data(), false);
    terrain->drawFlags = Terrain::DrawHeightmap | Terrain::DrawTrees;
    terrain->treeDrawDistance = TreeScene::TreeDistance;
    terrain->billboardDistance = TreeScene::BillboardDistance;
    terrain->crossFadeLength = TreeScene::CrossFadeLength;
    TreeSpecies species[2];
    for (int32_t k = 0; k < 2; ++k)
        species[k].templateObject = Ref(MakeTemplate(MakeTreeMesh(TreeScene::Heights[k]), treeShader));
    data->treeDatabase.SetPrototypes(species, 2);
    for (const TreePlacement& tree : TreeScene::Placements())
        ASSERT_TRUE(terrain->AddTreeInstance(tree));
    Camera* camera = MakeSceneCamera();
    // Three frames, as the player plays the scene's folder: the atlas renders in the first and
    // the later ones draw the same picture.
    RenderFrame();
    RenderFrame();
    const GoldenFrame frame = RenderFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    ASSERT_EQ(frame.pixels.size(), size_t(FrameWidth) * FrameHeight * 4);
    TerrainRendererSet* set = terrain->GetRendererSet(*camera, false);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->treeRenderer, nullptr);
    EXPECT_EQ(set->treeRenderer->GetMeshList().Size(), uint32_t(TreeScene::NearTrees));
    TreeBillboardAtlas* atlas = set->treeRenderer->GetAtlas();
    ASSERT_NE(atlas, nullptr);
    RenderTexture::SetActive(atlas->GetTexture(), 0, 0, 0, 0);
    GoldenFrame strips;
    ASSERT_TRUE(ReadGoldenFrame(*gl, atlas->GetWidth(), TreeBillboardAtlas::StripHeight, strips));
    RenderTexture::SetActive(nullptr, 0, 0, 0, 0);
    auto texel = [&](int32_t x, int32_t y) {
        return &strips.pixels[(size_t(y) * size_t(strips.width) + size_t(x)) * 4];
    };
    // The atlas keeps only ambient light: the leaves' picture is their colour times it.
    const int32_t leaves[3] = {ToByte(Leaves.r / 255.0f * Ambient.r), ToByte(Leaves.g / 255.0f * Ambient.g),
                               ToByte(Leaves.b / 255.0f * Ambient.b)};
    for (const TreeBillboards::AtlasRect& rect : atlas->GetRects()) {
        const int32_t centre = int32_t((rect.x + rect.width / 2.0f) * float(strips.width));
        const uint8_t* picture = texel(centre, TreeBillboardAtlas::StripHeight / 2);
        for (int32_t channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(int32_t(picture[channel]), leaves[channel], 1) << "strip at " << rect.x;
        EXPECT_EQ(picture[3], 255);
    }
    // Outside the strips' pictures, the background grey with no alpha.
    const int32_t between = int32_t(atlas->GetRects()[1].x * float(strips.width)) - 1;
    for (int32_t x : {0, between, strips.width - 1}) {
        for (int32_t y = 0; y < TreeBillboardAtlas::StripHeight; y += 5) {
            const uint8_t* background = texel(x, y);
            EXPECT_EQ(int32_t(background[0]), 128) << x << ", " << y;
            EXPECT_EQ(int32_t(background[1]), 128) << x << ", " << y;
            EXPECT_EQ(int32_t(background[2]), 128) << x << ", " << y;
            EXPECT_EQ(int32_t(background[3]), 0) << x << ", " << y;
        }
    }

    // A near tree's leaves are its mesh's, lit: (ambient + light x facing) for one facing.
    auto pixelAt = [&](const Vector3f& world) -> const uint8_t* {
        bool ok = false;
        const Vector3f screen = camera->WorldToScreenPoint(world, &ok);
        const int32_t column = int32_t(std::floor(screen.x)), row = FrameHeight - 1 - int32_t(std::floor(screen.y));
        if (!ok || column < 0 || row < 0 || column >= FrameWidth || row >= FrameHeight)
            return nullptr;
        return &frame.pixels[(size_t(row) * FrameWidth + size_t(column)) * 4];
    };
    const uint8_t* nearLeaves = pixelAt(Vector3f(22.0f, 1.8f, 13.0f - 0.6f));
    ASSERT_NE(nearLeaves, nullptr);
    const float facing = float(nearLeaves[1]) / float(Leaves.g) - Ambient.g;
    EXPECT_GT(facing, 0.05f) << "a lit face, not the atlas's ambient picture";
    EXPECT_NEAR(float(nearLeaves[0]), float(Leaves.r) * (Ambient.r + facing), 1.5f);
    EXPECT_NEAR(float(nearLeaves[2]), float(Leaves.b) * (Ambient.b + facing), 1.5f);
    // Above the near trees' tops only billboards stand: some of their pixels are exactly the
    // atlas's leaves.
    const Vector3f tallestTop(22.0f, 6.5f, 13.0f);
    bool ok = false;
    const int32_t topRow = FrameHeight - 1 - int32_t(std::floor(camera->WorldToScreenPoint(tallestTop, &ok).y));
    ASSERT_TRUE(ok);
    int32_t farLeaves = 0;
    for (int32_t row = 0; row < topRow - 1; ++row) {
        for (int32_t column = 0; column < FrameWidth; ++column) {
            const uint8_t* p = &frame.pixels[(size_t(row) * FrameWidth + size_t(column)) * 4];
            farLeaves += p[0] == leaves[0] && p[1] == leaves[1] && p[2] == leaves[2] ? 1 : 0;
        }
    }
    EXPECT_GT(farLeaves, 20);

    const std::string mismatch = CompareWithGolden("tree_scene", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
