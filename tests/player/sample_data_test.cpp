// The sample data folder that the build writes beside the player: every file opens, and every
// object reads by stream, its stored field tree equal to its class's current one.

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "files/file_system.h"
#include "modules/animation/animation_module.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_module.h"
#include "modules/network/multiplayer/multiplayer_module.h"
#include "modules/particles/particles_module.h"
#include "objects/native_object.h"
#include "runtime/application_lifecycle.h"
#include "runtime/builtin_resources.h"
#include "scripting/script_asset.h"
#include "scripting/script_assembly_loading.h"
#include "scripting/script_core.h"
#include "serialize/object_file.h"
#include "tests/files/cache/block_cache_test_support.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int64_t SceneScriptAssetLocalId = 5;
constexpr int64_t WebScriptAssetLocalId = 40;
constexpr int64_t AnalyticsScriptAssetLocalId = 60;
// The script of the state-machine behaviour on the cube controller's Spin state.
constexpr int64_t SpinBehaviourScriptLocalId = 38;
// The root's second child's multiplayer script, in the sample writer's numbering; its
// transport script's asset follows two ids later.
constexpr int64_t NetScriptAssetLocalId = 44;
// The skinned arm's script.
constexpr int64_t ArmScriptAssetLocalId = 86;

class SampleDataTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        FileSystem::Create();
        EngineTestStartupOptions options;
        // The script core of the global managers file is a class of the scripting library, its
        // audio manager one of the audio module, its network manager one of the multiplayer
        // module.
        EngineTestLibrary audio;
        audio.registerClasses = &AudioModule::RegisterClasses;
        audio.registerTransfers = &AudioManager::RegisterTransfers;
        EngineTestLibrary multiplayer;
        multiplayer.registerClasses = &MultiplayerModule::RegisterClasses;
        multiplayer.registerTransfers = &MultiplayerModule::RegisterTransfers;
        // The first scene's fountain is a particle system of the particle module.
        EngineTestLibrary particles;
        particles.registerClasses = &ParticlesModule::RegisterClasses;
        particles.registerTransfers = &ParticlesModule::RegisterTransfers;
        // Its cube's animation controller, controller asset and clips are the animation
        // module's, whose start-up enters their transfers.
        EngineTestLibrary animation;
        animation.registerClasses = &AnimationModule::RegisterClasses;
        animation.registerTransfers = &AnimationModule::Initialise;
        animation.shutdown = &AnimationModule::Shutdown;
        options.libraries = {FilesTestLibrary(), SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary(),
                             RenderTestLibrary(), audio, multiplayer, particles, animation};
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
    // The global managers name the deferred path's shaders in the built-in resources.
    const bool managers = std::string(GetParam()) == DataFolderNames::GlobalManagersFile;
    ASSERT_EQ(file->ExternalCount(), managers ? 1u : 0u);
    if (managers) {
        EXPECT_STREQ(file->External(0).path.c_str(), BuiltinResources::FilePath);
    }
    // Only the first scene holds behaviours: the turntable's, the root's child's web and
    // analytics ones, the network entity's two, the Spin state's and the arm's, whose types
    // name the scene's seven script assets.
    const bool scene = std::string(GetParam()) == "level0";
    const int64_t sceneScripts[] = {SceneScriptAssetLocalId, WebScriptAssetLocalId, AnalyticsScriptAssetLocalId,
                                    NetScriptAssetLocalId, NetScriptAssetLocalId + 2, SpinBehaviourScriptLocalId,
                                    ArmScriptAssetLocalId};
    ASSERT_EQ(file->ScriptReferences().Size(), scene ? std::size(sceneScripts) : 0u);
    for (uint32_t index = 0; scene && index < std::size(sceneScripts); ++index) {
        EXPECT_EQ(file->ScriptReferences()[index].fileIndex, 0) << index;
        EXPECT_EQ(file->ScriptReferences()[index].localId, sceneScripts[index]) << index;
    }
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

// The script core (global manager slot 5, local id 6) names the core assembly, the second
// engine assembly without a file, and the sample's user assembly; the build copied both files
// into the assembly folder.
TEST_F(SampleDataTest, TheScriptCoreNamesTheAssembliesTheFolderHolds)
{
    const std::string folder = ENGINE_SAMPLE_FOLDER;
    CoreString bytes;
    ASSERT_TRUE(FileSystem::ReadAllBytes(bytes, (folder + "/" + DataFolderNames::GlobalManagersFile).c_str()));
    MemoryReadProvider provider(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ObjectFile* file = ObjectFile::Create();
    ASSERT_EQ(file->OpenOver(provider, 0, 0, -1), ObjectFileOpened);
    const int64_t localId = ScriptCore::GlobalManagerSlot + 1;
    ASSERT_EQ(file->TypeRecordOf(localId), &ScriptCore::typeRecord);
    auto* core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    FieldTree* storedTree = nullptr;
    bool readByName = false;
    EXPECT_TRUE(file->ReadObject(localId, ObjectFileReadMode::Plain, false, storedTree, readByName, *core));
    const ScriptCore::AssemblyNames names = core->GetAssemblyNames();
    NativeObject::DestroyWithoutStore(core);
    file->Release();

    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[ScriptCore::CoreAssemblyIndex], ScriptCore::CoreAssemblyName);
    EXPECT_EQ(names[ScriptCore::SecondAssemblyIndex], "");
    EXPECT_EQ(names[ScriptCore::FirstUserAssemblyIndex], "SampleGame.dll");
    for (const int32_t index : {ScriptCore::CoreAssemblyIndex, ScriptCore::FirstUserAssemblyIndex}) {
        const std::string path = folder + "/" + ScriptAssemblyLoading::AssemblyFolder + "/" + names[index].c_str();
        EXPECT_TRUE(FileSystem::IsFile(path.c_str())) << path;
        EXPECT_TRUE(FileSystem::IsFile((path + ".mdb").c_str())) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(SampleFiles, SampleDataTest,
                         ::testing::Values(DataFolderNames::GlobalManagersFile, DataFolderNames::SecondStartupFile,
                                           "level0"));

// The first scene's script asset names the user assembly's behaviour class.
TEST_F(SampleDataTest, TheFirstScenesScriptAssetNamesTheSampleBehaviourClass)
{
    CoreString bytes;
    ASSERT_TRUE(FileSystem::ReadAllBytes(bytes, (std::string(ENGINE_SAMPLE_FOLDER) + "/level0").c_str()));
    MemoryReadProvider provider(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ObjectFile* file = ObjectFile::Create();
    ASSERT_EQ(file->OpenOver(provider, 0, 0, -1), ObjectFileOpened);
    ASSERT_EQ(file->TypeRecordOf(SceneScriptAssetLocalId), &ScriptAsset::typeRecord);
    auto* asset = static_cast<ScriptAsset*>(ProduceObject(&ScriptAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    FieldTree* storedTree = nullptr;
    bool readByName = true;
    EXPECT_TRUE(file->ReadObject(SceneScriptAssetLocalId, ObjectFileReadMode::Plain, false, storedTree, readByName, *asset));
    EXPECT_EQ(asset->FullClassName(), "Sample.Spinner");
    EXPECT_EQ(asset->AssemblyName(), "SampleGame.dll");
    NativeObject::DestroyWithoutStore(asset);
    file->Release();
}
