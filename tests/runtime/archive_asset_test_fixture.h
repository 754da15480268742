#pragma once
// The fixture of the tests that bring block archives in as asset archives: the object store
// with the files, serialize and runtime libraries started, the archive manager, and the
// assets a test loaded unloaded again at tear-down.

#include <cstdint>
#include <string>
#include <vector>

#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "objects/instance_id_map.h"
#include "runtime/asset_archive_unload.h"
#include "runtime/background_job_worker.h"
#include "tests/files/archive/archive_test_support.h"
#include "tests/serialize/object_file_test_support.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/support/engine_test_libraries.h"

class ArchiveAssetTest : public ObjectStoreTest {
protected:
    void SetUp() override
    {
        ObjectStoreTest::SetUp();
        AssetArchiveManager::Create();
    }
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options;
        options.libraries = {FilesTestLibrary(), SerializeTestLibrary(), RuntimeTestLibrary()};
        options.registerClasses = [] { StoreRecord::RegisterClass(); };
        return options;
    }
    EngineTestStage StartupStage() const override { return EngineTestStage::MessageMatrix; }
    void TearDown() override
    {
        UnloadLoadedAssets();
        DestroyBackgroundJobWorker();
        AssetArchiveManager::Destroy();
        ObjectStoreTest::TearDown();
    }
    void UnloadLoadedAssets()
    {
        for (int32_t id : loadedAssets) {
            if (auto* asset = static_cast<AssetArchive*>(InstanceIdMap::Get()->Find(id)))
                UnloadAssetArchive(*asset, true);
        }
        loadedAssets.clear();
    }

    // An archive of one stored block holding an object file, under node path.
    static Bytes ArchiveBytes(const std::string& nodePath, uint32_t nodeFlags = 4,
                              const std::vector<uint8_t>& file = StoreFileBytes({{1, 11}}))
    {
        CurrentArchive archive;
        archive.blocks = {StoredBlock(Bytes(file.begin(), file.end()))};
        archive.nodes = {{0, file.size(), nodeFlags, nodePath}};
        return archive.Build();
    }

    std::vector<int32_t> loadedAssets;
};
