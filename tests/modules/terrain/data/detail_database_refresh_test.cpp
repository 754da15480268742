// The detail database's refresh: the instance meshes of quad and mesh prototypes, the atlas
// that packs their textures, and the prototypes that draw nothing.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/materials/material.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture2d.h"
#include "modules/terrain/data/detail_database.h"
#include "modules/terrain/data/terrain_data.h"
#include "objects/instance_id_map.h"
#include "tests/render/renderers/mesh_renderer_test_support.h"

namespace {

class DetailRefreshTest : public MeshRendererTest {
protected:
    void RegisterTestClasses() override
    {
        MeshRendererTest::RegisterTestClasses();
        TerrainData::RegisterClass();
    }
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        data = Produce<TerrainData>();
    }
    void TearDown() override
    {
        NativeObject::Destroy(data);
        MeshRendererTest::TearDown();
    }
    DetailDatabase& details() { return data->detailDatabase; }

    static Texture2D* MakeTexture(int32_t side)
    {
        Texture2D* texture = Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(side, side, 4, 0, 1, 1));
        return texture;
    }
    static DetailPrototype Quad(Texture2D* texture)
    {
        DetailPrototype prototype;
        prototype.prototypeTexture.instanceId = texture != nullptr ? texture->GetInstanceId() : 0;
        return prototype;
    }
    // A one-triangle mesh with texture coordinates unless told otherwise.
    static Mesh* UvMesh(bool withUvs = true, bool withTriangles = true)
    {
        Mesh* mesh = withTriangles ? MakeTriangleMesh() : Produce<Mesh>();
        if (!withTriangles) {
            const Vector3f corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            EXPECT_TRUE(mesh->SetVertices(corners, 3));
        }
        if (withUvs) {
            const float uvs[6] = {0, 0, 1, 0, 0, 1};
            EXPECT_TRUE(mesh->SetUVs(0, uvs, 2, 3));
        }
        return mesh;
    }
    // An entity drawing mesh with materialCount materials, each with texture as its main one.
    DetailPrototype MeshPrototype(Mesh* mesh, uint32_t materialCount, Texture2D* texture)
    {
        Entity* entity = MakeEntity(mesh);
        MeshRenderer* renderer = AddRenderer(entity);
        renderer->SetMaterialCount(materialCount);
        for (uint32_t i = 0; i < materialCount; ++i) {
            Material* material = Produce<Material>();
            material->Reset();
            // As a material read from a file holds it: a saved texture property.
            if (texture != nullptr)
                material->EditSavedProperties().textures[ShaderPropertyNameToID("_MainTex")].texture.instanceId =
                    texture->GetInstanceId();
            renderer->SetMaterialRefAt(material->GetInstanceId(), i);
        }
        DetailPrototype prototype;
        prototype.prototypeObject.instanceId = entity->GetInstanceId();
        prototype.usePrototypeMesh = 1;
        return prototype;
    }

    TerrainData* data = nullptr;
};

TEST_F(DetailRefreshTest, AQuadPrototypeIsAUnitQuadInItsAtlasPlace)
{
    Texture2D* grass = MakeTexture(8);
    DetailPrototype prototype = Quad(grass);
    details().SetPrototypes(&prototype, 1);
    EXPECT_EQ(details().needsRefresh, 0);
    ASSERT_EQ(details().PrototypeMeshes().size(), 1u);
    const DetailPrototypeMesh& mesh = details().PrototypeMeshes()[0];
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.vertices[0], Vector3f(DetailDatabase::QuadLeft, 0, 0));
    EXPECT_EQ(mesh.vertices[2], Vector3f(DetailDatabase::QuadRight, 1, 0));
    EXPECT_EQ(mesh.colors[0], ColorRGBA32(160, 160, 160, 0));
    EXPECT_EQ(mesh.colors[1], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(mesh.triangles, (std::vector<uint16_t, StlAllocator<uint16_t, Label68>>{0, 1, 2, 2, 3, 0}));
    Texture2D* atlas = details().GetAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetHideFlags(), NativeObject::EngineMadeHideFlags);
    // The only texture fills the atlas: the corners stay where they were.
    EXPECT_FLOAT_EQ(mesh.uvs[2].x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.uvs[2].y, 1.0f);
    EXPECT_FLOAT_EQ(mesh.uvs[0].x, 0.0f);
}

TEST_F(DetailRefreshTest, PrototypesOfOneTextureShareOnePlace)
{
    Texture2D* grass = MakeTexture(8);
    Texture2D* flowers = MakeTexture(16);
    DetailPrototype prototypes[3] = {Quad(grass), Quad(flowers), Quad(grass)};
    details().SetPrototypes(prototypes, 3);
    const auto& meshes = details().PrototypeMeshes();
    ASSERT_EQ(meshes.size(), 3u);
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(meshes[0].uvs[v].x, meshes[2].uvs[v].x);
        EXPECT_EQ(meshes[0].uvs[v].y, meshes[2].uvs[v].y);
    }
    EXPECT_NE(meshes[0].uvs[2].x, meshes[1].uvs[2].x);
    // The atlas is reused by the next refresh.
    Texture2D* atlas = details().GetAtlas();
    details().Refresh();
    EXPECT_EQ(details().GetAtlas(), atlas);
}

TEST_F(DetailRefreshTest, AMeshPrototypeTakesItsMeshAndItsMaterialsTexture)
{
    Texture2D* leaves = MakeTexture(8);
    DetailPrototype prototype = MeshPrototype(UvMesh(), 1, leaves);
    details().SetPrototypes(&prototype, 1);
    const DetailPrototypeMesh& mesh = details().PrototypeMeshes()[0];
    ASSERT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.vertices[1], Vector3f(1, 0, 0));
    // No colour or normal channel: white and straight up.
    EXPECT_EQ(mesh.colors[2], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(mesh.normals[0], Vector3f(0, 1, 0));
    ASSERT_EQ(mesh.triangles.size(), 3u);
    EXPECT_FLOAT_EQ(mesh.uvs[1].x, 1.0f);
}

TEST_F(DetailRefreshTest, AMeshPrototypeWithoutATextureHasEveryCoordinateAtTheOrigin)
{
    DetailPrototype prototype = MeshPrototype(UvMesh(), 1, nullptr);
    details().SetPrototypes(&prototype, 1);
    const DetailPrototypeMesh& mesh = details().PrototypeMeshes()[0];
    ASSERT_EQ(mesh.uvs.size(), 3u);
    for (const Vector2f& uv : mesh.uvs) {
        EXPECT_EQ(uv.x, 0.0f);
        EXPECT_EQ(uv.y, 0.0f);
    }
}

TEST_F(DetailRefreshTest, UnsuitablePrototypesDrawNothing)
{
    Texture2D* leaves = MakeTexture(8);
    struct Case {
        const char* what;
        DetailPrototype prototype;
    };
    DetailPrototype noObject;
    noObject.usePrototypeMesh = 1;
    const Case cases[] = {
        {"two materials", MeshPrototype(UvMesh(), 2, leaves)},
        {"no texture coordinates", MeshPrototype(UvMesh(false), 1, leaves)},
        {"no triangles", MeshPrototype(UvMesh(true, false), 1, leaves)},
        {"no object", noObject},
        {"a quad without a texture", Quad(nullptr)},
    };
    for (const Case& c : cases) {
        details().SetPrototypes(&c.prototype, 1);
        EXPECT_TRUE(details().PrototypeMeshes()[0].vertices.empty()) << c.what;
        EXPECT_TRUE(details().PrototypeMeshes()[0].triangles.empty()) << c.what;
    }
}

// Packed after loading, possibly on a loading thread: the atlas enters the instance-id map only
// at the next refresh, which applies the rectangles of the preloaded textures (prototype
// order) and places the prototypes where a plain refresh would.
TEST_F(DetailRefreshTest, AnAtlasPreparedAfterLoadingIsFinishedByTheNextRefresh)
{
    Texture2D* grass = MakeTexture(8);
    Texture2D* flowers = MakeTexture(16);
    const DetailPrototype prototypes[3] = {Quad(grass), Quad(flowers), Quad(grass)};
    TerrainData* plain = Produce<TerrainData>();
    plain->detailDatabase.SetPrototypes(prototypes, 3);

    details().prototypes.assign(prototypes, prototypes + 3);
    // The third prototype has no rectangle: it keeps its own coordinates.
    for (Texture2D* texture : {grass, flowers})
        details().preloadedTextures.PushBack(ObjectRef{texture->GetInstanceId()});
    details().needsRefresh = 0;
    const uint32_t objects = InstanceIdMap::Get()->Size();
    details().PrepareAtlasAfterLoad();
    EXPECT_EQ(details().needsRefresh, 1);
    EXPECT_EQ(details().GetAtlas(), nullptr);
    EXPECT_EQ(InstanceIdMap::Get()->Size(), objects);

    details().RefreshIfDirty();
    EXPECT_EQ(details().needsRefresh, 0);
    Texture2D* atlas = details().GetAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(InstanceIdMap::Get()->Size(), objects + 1);
    EXPECT_EQ(atlas->GetHideFlags(), NativeObject::EngineMadeHideFlags);
    EXPECT_EQ(atlas->GetSettings().wrapMode, 1);
    EXPECT_EQ(atlas->GetDataWidth(), plain->detailDatabase.GetAtlas()->GetDataWidth());
    const auto& meshes = details().PrototypeMeshes();
    const auto& expected = plain->detailDatabase.PrototypeMeshes();
    ASSERT_EQ(meshes.size(), 3u);
    for (size_t i = 0; i < 2; ++i)
        for (size_t v = 0; v < 4; ++v) {
            EXPECT_EQ(meshes[i].uvs[v].x, expected[i].uvs[v].x) << i << " " << v;
            EXPECT_EQ(meshes[i].uvs[v].y, expected[i].uvs[v].y) << i << " " << v;
        }
    EXPECT_EQ(meshes[2].uvs[2].x, 1.0f);
    EXPECT_EQ(meshes[2].uvs[2].y, 1.0f);

    // The next refresh packs into the same atlas as usual.
    details().Refresh();
    EXPECT_EQ(details().GetAtlas(), atlas);
    EXPECT_EQ(meshes[2].uvs[2].x, meshes[0].uvs[2].x);
    NativeObject::Destroy(plain);
}

TEST_F(DetailRefreshTest, APreloadedTextureNotInMemoryLeavesTheAtlasToTheRefresh)
{
    Texture2D* grass = MakeTexture(8);
    const DetailPrototype prototype = Quad(grass);
    details().prototypes.assign(&prototype, &prototype + 1);
    // A texture of a file not loaded: the preparation may not load it.
    details().preloadedTextures.PushBack(ObjectRef{grass->GetInstanceId()});
    details().preloadedTextures.PushBack(ObjectRef{4242});
    const uint32_t objects = InstanceIdMap::Get()->Size();
    details().PrepareAtlasAfterLoad();
    EXPECT_EQ(InstanceIdMap::Get()->Size(), objects);
    details().RefreshIfDirty();
    ASSERT_NE(details().GetAtlas(), nullptr);
    EXPECT_FLOAT_EQ(details().PrototypeMeshes()[0].uvs[2].x, 1.0f);

    // A prepared atlas the asset never refreshes is freed with it (the sanitizer build's leak
    // checker sees one that stays).
    TerrainData* unfinished = Produce<TerrainData>();
    unfinished->detailDatabase.preloadedTextures.PushBack(ObjectRef{grass->GetInstanceId()});
    unfinished->detailDatabase.PrepareAtlasAfterLoad();
    NativeObject::Destroy(unfinished);
}

}  // namespace
