// The sample data folder that the build writes beside the player: every file opens, and every
// object reads by stream, its stored field tree equal to its class's current one.

#include <gtest/gtest.h>

#include <string>

#include "files/file_system.h"
#include "objects/native_object.h"
#include "runtime/application_lifecycle.h"
#include "serialize/object_file.h"
#include "tests/files/cache/block_cache_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

class SampleDataTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        FileSystem::Create();
        EngineTestStartupOptions options;
        options.libraries = {FilesTestLibrary(), SerializeTestLibrary(), RuntimeTestLibrary(), RenderTestLibrary()};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
    }
    void TearDown() override
    {
        startup.Stop();
        FileSystem::Destroy();
    }
    EngineTestStartup startup;
};

}  // namespace

TEST_P(SampleDataTest, EveryObjectReadsByStream)
{
    const std::string path = std::string(ENGINE_SAMPLE_FOLDER) + "/" + GetParam();
    ReportCapture reports;
    // Through the bytes: the object store opens its files itself.
    CoreString bytes;
    ASSERT_TRUE(FileSystem::ReadAllBytes(bytes, path.c_str())) << path;
    MemoryReadProvider provider(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ObjectFile* file = ObjectFile::Create();
    ASSERT_EQ(file->OpenOver(provider, 0, 0, -1), ObjectFileOpened) << path;
    EXPECT_EQ(file->Version(), 17u);
    EXPECT_FALSE(file->IsBigEndian());
    EXPECT_TRUE(file->HasFieldTrees());
    EXPECT_EQ(file->ExternalCount(), 0u);
    EXPECT_TRUE(file->ScriptReferences().Empty());
    ASSERT_FALSE(file->Objects().Empty());
    for (const ObjectEntry& entry : file->Objects()) {
        const TypeRecord* record = file->TypeRecordOf(entry.localId);
        ASSERT_NE(record, nullptr) << entry.localId;
        NativeObject* object = ProduceObject(record, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree* storedTree = nullptr;
        bool readByName = true;
        EXPECT_TRUE(file->ReadObject(entry.localId, ObjectFileReadMode::Plain, false, storedTree, readByName, *object))
            << record->name;
        EXPECT_FALSE(readByName) << record->name;
        NativeObject::DestroyWithoutStore(object);
    }
    file->Release();
    for (const ReportCapture::Entry& report : reports.Reports())
        ADD_FAILURE() << report.text;
}

INSTANTIATE_TEST_SUITE_P(SampleFiles, SampleDataTest,
                         ::testing::Values(DataFolderNames::GlobalManagersFile, DataFolderNames::SecondStartupFile,
                                           "level0"));
