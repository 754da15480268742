// The stored form of TerrainData (class 156), captured through its transfer entry points: the
// name, the splat maps node (layers, alphamap references, resolutions, colour space, the two
// material flags and their padding), the detail node (patches, prototypes, grid, stored
// points, waving settings, then the tree instances and prototypes and the preloaded textures)
// and the heightmap node (samples, patch errors and bounds, size and thickness).

#include <gtest/gtest.h>

#include <vector>

#include "graphics/texture/texture2d.h"
#include "modules/terrain/data/terrain_data.h"
#include "objects/entity.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

NativeObject* BuildTerrainData(StoredFormsTest& test)
{
    Texture2D* rock = test.Make<Texture2D>();
    Texture2D* alphamap = test.Make<Texture2D>();
    Texture2D* grass = test.Make<Texture2D>();
    Entity* bush = test.Make<Entity>();
    Entity* tree = test.Make<Entity>();
    TerrainData* data = test.Make<TerrainData>();
    data->SetName("Stored terrain");

    SplatMaps& splat = data->splatMaps;
    SplatPrototype layer;
    layer.texture.instanceId = rock->GetInstanceId();
    layer.normalMap.instanceId = grass->GetInstanceId();
    splat.splatPrototypes = {layer, SplatPrototype{}};
    splat.alphamapTextures.PushBack(ObjectRef{alphamap->GetInstanceId()});

    DetailDatabase& details = data->detailDatabase;
    DetailPrototype quad;
    quad.prototypeTexture.instanceId = grass->GetInstanceId();
    DetailPrototype mesh;
    mesh.prototypeObject.instanceId = bush->GetInstanceId();
    mesh.usePrototypeMesh = 1;
    details.prototypes = {quad, mesh};
    details.SetResolution(2, 4);
    const std::vector<int32_t> densities{3, 0, 7, 1, 0, 2};
    details.SetDensities(2, 1, 3, 2, 1, densities.data());
    details.storedPoints.PushBack(Vector3f(0.25f, 0.5f, 0.75f));
    details.preloadedTextures.PushBack(ObjectRef{grass->GetInstanceId()});

    TreeSpecies species;
    species.templateObject.instanceId = tree->GetInstanceId();
    data->treeDatabase.Prototypes().PushBack(species);
    TreePlacement placement;
    placement.position[0] = 0.5f;
    placement.position[2] = 0.25f;
    placement.widthScale = placement.heightScale = 1.0f;
    placement.color[0] = 200;
    data->treeDatabase.Instances().PushBack(placement);

    data->heightmap.SetResolution(17);
    data->heightmap.SetSize(Vector3f(64.0f, 20.0f, 64.0f));
    const std::vector<float> heights{0.5f, 0.25f, 0.75f, 1.0f};
    data->heightmap.SetHeights(3, 5, 2, 2, heights.data(), false);
    return data;
}

// The grid sizes stay as built: the stored patches, densities and samples are sized by them.
const ObjectUnit Units[] = {
    {"TerrainData", &BuildTerrainData, {"detailDatabase.patchCount", "detailDatabase.patchSamples", "heightmap"}, true,
     false, true},
};

class TerrainDataStoredForms : public ObjectStoredFormsTest {};

TEST_P(TerrainDataStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

INSTANTIATE_TEST_SUITE_P(Classes, TerrainDataStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
