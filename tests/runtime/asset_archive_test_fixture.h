#pragma once
// The fixture of the tests that load and unload asset archives: an object store with the
// archive manager, the files, serialize and runtime libraries started to the message matrix,
// and the store's record class registered.

#include <gtest/gtest.h>

#include "files/assets/asset_archive_manager.h"
#include "runtime/background_job_worker.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/support/engine_test_libraries.h"

class AssetArchiveTestBase : public ObjectStoreTest {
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
        DestroyBackgroundJobWorker();
        AssetArchiveManager::Destroy();
        ObjectStoreTest::TearDown();
    }
};
