// As a user sees it: a terrain data object file in either byte order loads through the object
// store, and the navigation height snap, with a height source naming the asset, puts a point
// onto the terrain's interpolated height plus the source's position.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "modules/navigation/height_mesh_query.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/manager/terrain_manager.h"
#include "objects/object_ref.h"
#include "serialize/object_store.h"
#include "tests/modules/terrain/data/terrain_data_images.h"
#include "tests/support/engine_test_libraries.h"
#include "tools/object_file_image.h"

namespace {

// Carries a terrain asset from a temporary folder through the object store to the navigation
// height query. SetUp brings up the file system, the read thread, the store and the engine's class
// stages in that order, then puts the fixture's own manager in the global terrain slot. WriteAsset
// builds a file holding one object with id 1, and the test asks the store for that id, checks the
// loaded heightmap and snaps a point against it. Each pass destroys its loaded object before the
// next byte order is tried.
class TerrainSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X characters in place, so it needs the writable
        // member array and not a literal.
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        FileReadThread::Create();
        store = ObjectStore::Create();
        EngineTestStartupOptions options;
        EngineTestLibrary terrain;
        terrain.registerClasses = [] { TerrainData::RegisterClass(); };
        terrain.registerTransfers = [] { TerrainData::RegisterTransfers(); };
        options.libraries = {SerializeTestLibrary(), terrain};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        previousTerrain = GetTerrainManagerSlot();
        SetTerrainManagerSlot(&manager);
    }
    void TearDown() override
    {
        // The slot is global and manager is a member, so the slot must stop pointing at it before
        // the fixture is destroyed.
        SetTerrainManagerSlot(previousTerrain);
        ObjectStore::Destroy();
        startup.Stop();
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
    }
    std::string WriteAsset(const std::string& name, bool bigEndian)
    {
        ObjectFileLayout layout(17, bigEndian);
        layout.fieldTrees = false;
        ObjectFileType type;
        type.classId = TerrainData::PersistentId;
        layout.types.push_back(type);
        // The object's bytes are made in the same byte order as the layout around them; mixing the
        // two would give a file that is neither order.
        layout.AddObject(1, 0, TerrainDataImages::Hills(bigEndian));
        const std::vector<uint8_t> bytes = layout.Build();
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }

    char folderBuffer[64] = "/tmp/terrain_scene_test_XXXXXX";
    std::string folder;
    EngineTestStartup startup;
    ObjectStore* store = nullptr;
    TerrainManager manager;
    TerrainInterface* previousTerrain = nullptr;
};

}  // namespace

TEST_F(TerrainSceneTest, ALoadedTerrainGivesTheNavigationSnapItsHeightInBothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const std::string path = WriteAsset(bigEndian ? "hills_big.bin" : "hills_little.bin", bigEndian);
        const int32_t id = store->InstanceIdOf(path, 1);
        auto* data = static_cast<TerrainData*>(ObjectRef::Dereference(id));
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->IsDerivedFrom(TerrainData::typeRecord));
        EXPECT_STREQ(data->GetName(), "hills");
        ASSERT_EQ(data->heightmap.GetWidth(), 33);
        // Samples are stored row by row, 33 to a row, so row 5, column 7 is index 172.
        EXPECT_EQ(data->heightmap.Samples()[5 * 33 + 7], TerrainDataImages::HillSample(5, 7));
        EXPECT_EQ(data->heightmap.PatchErrors().Size(), 5u) << "patches computed after the read";

        DynamicArray<NavHeightSource> sources(Label68);
        NavHeightSource source;
        source.position = Vector3f(10.0f, 4.0f, -6.0f);
        source.terrainData.instanceId = id;
        sources.PushBack(source);
        HeightMeshQuery query;
        query.SetParameters(0.0f, 0.1f);
        query.AddSurface(1, nullptr, &sources);
        // The start height is far above the terrain, so a snap that left y alone would fail the
        // checks below.
        Vector3f point(10.0f + 21.3f, 1000.0f, -6.0f + 40.7f);
        ASSERT_TRUE(query.SnapHeight(point));
        // The source's x and z cancel out: 31.3 - 10 = 21.3, and 21.3 / 64 gives u of about 0.333.
        const float u = 21.3f / 64.0f, v = 40.7f / 64.0f;
        EXPECT_NEAR(point.y, data->heightmap.GetInterpolatedHeight(u, v) + 4.0f, 1e-3f);
        EXPECT_GT(point.y, 4.0f);
        // The query was given the address of sources, so the surface is removed while that list
        // and the terrain data still exist.
        query.RemoveSurface(1);
        NativeObject::Destroy(data);
    }
}
