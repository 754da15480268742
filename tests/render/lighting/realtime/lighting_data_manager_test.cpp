// The lighting data manager over a lighting data folder of real files: loading through the data
// store, the frame update against the stand-in library (whose fixed rule gives the outputs by
// hand), backend recreation, the environment and settings pushes, and the reconciliation of
// systems with its failure paths.

#include "render/lighting/realtime/lighting_data_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>

#include "core/services/module_interface_slots.h"
#include "graphics/graphics_caps.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture2d.h"
#include "math/color_space.h"
#include "objects/global_manager_table.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_environment_capture.h"
#include "render/render_settings.h"
#include "runtime/frame_hook_table.h"
#include "tests/render/lighting/realtime/gi_data_fixture.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using namespace gi_fixture;

constexpr int32_t SystemSize = 4;
constexpr int32_t OutputTextureSize = 8;
constexpr int32_t FloatFormat = 20;
// What the test's input renderer draws.
constexpr uint8_t AlbedoTexel[4] = {200, 100, 50, 255};
constexpr uint8_t EmissionTexel[4] = {10, 0, 20, 255};

bool DrawFlatInputs(const Hash128&, SystemDataEntry&, int32_t width, int32_t height, uint8_t* albedo, uint8_t* emission)
{
    for (int32_t i = 0; i < width * height; ++i) {
        std::copy(AlbedoTexel, AlbedoTexel + 4, albedo + i * 4);
        std::copy(EmissionTexel, EmissionTexel + 4, emission + i * 4);
    }
    return true;
}

class LightingDataManagerTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        if (!FileSystem::IsCreated()) {
            FileSystem::Create();
            ownsFileSystem = true;
        }
        live = GILiveBlockCount();
        ASSERT_NE(mkdtemp(root), nullptr);
        folder = std::string(root) + "/Scene_gidata";
        floatSupported = GetGraphicsCaps().supportsTextureFormat[FloatFormat];
        GetGraphicsCaps().supportsTextureFormat[FloatFormat] = 1;
        LightingDataManager::SetInputRenderer(&DrawFlatInputs);
        manager = LightingDataManager::Get();
        ASSERT_NE(manager, nullptr);

        lighting = Produce<LightingSettings>();
        lighting->Reset();
        lighting->GetRealtimeGISettings().realtimeGI = 1;
        SetGlobalManager(LightingSettings::Slot, lighting);
        render = Produce<RenderSettings>();
        render->Reset();
        render->ambientMode = RenderSettings::AmbientFlat;
        render->ambientSkyColor = ColorRGBAf{0.5f, 0.25f, 1.0f, 1.0f};
        SetGlobalManager(RenderSettings::Slot, render);
    }
    void TearDown() override
    {
        LightingDataManager::Destroy();
        GIClearRefusals();
        EXPECT_EQ(GILiveBlockCount(), live);
        LightingDataManager::SetInputRenderer(nullptr);
        GetGraphicsCaps().supportsTextureFormat[FloatFormat] = floatSupported;
        SetGlobalManager(LightingSettings::Slot, nullptr);
        SetGlobalManager(RenderSettings::Slot, nullptr);
        FileSystem::DeleteRecursive(root);
        if (ownsFileSystem)
            FileSystem::Destroy();
        RenderTest::TearDown();
    }

    // One atlas system record (the shared output texture) and a tile per system, side by side.
    void AddSystems(std::initializer_list<Hash128> hashes)
    {
        LightmapAtlasData& atlas = lighting->GetAtlasData();
        if (atlas.systems.Empty()) {
            AtlasSystemRecord record;
            record.index = OutputTextureSize;
            record.systemHash = HashOf(0xEE);
            record.firstTile = 0;
            atlas.systems.PushBack(record);
        }
        for (const Hash128& hash : hashes) {
            AtlasTileRecord tile;
            tile.systemIndex = 0;
            tile.systemId = hash;
            tile.dataHash = hash;
            tile.extra0 = int32_t(atlas.tiles.Size()) * SystemSize % OutputTextureSize;
            tile.extra1 = int32_t(atlas.tiles.Size()) * SystemSize / OutputTextureSize * SystemSize;
            atlas.tiles.PushBack(tile);
            WriteSystemFiles(folder, hash, SystemSize, SystemSize);
        }
        atlas.RebuildObjectIndex();
    }

    float MeanChannel(int32_t channel) const
    {
        const float colour[3] = {render->ambientSkyColor.r, render->ambientSkyColor.g, render->ambientSkyColor.b};
        return GammaToLinear(colour[channel]);
    }

    char root[64] = "/tmp/lighting_data_manager_test_XXXXXX";
    std::string folder;
    bool ownsFileSystem = false;
    int64_t live = 0;
    uint8_t floatSupported = 0;
    LightingDataManager* manager = nullptr;
    LightingSettings* lighting = nullptr;
    RenderSettings* render = nullptr;
};

const Hash128 SystemA = HashOf(0x11);
const Hash128 SystemB = HashOf(0x22);
const Hash128 SystemC = HashOf(0x33);

TEST_F(LightingDataManagerTest, StartUpMakesTheManagerAndTeardownClearsTheSlotAndTheFrameHook)
{
    EXPECT_TRUE(LightingDataManager::Exists());
    EXPECT_EQ(GetLightingDataManagerSlot(), manager);
    EXPECT_NE(FrameHookTable::Get().GetHook(FrameHookSlot::LightingData), nullptr);
    EXPECT_EQ(manager->environmentFaceSize, 8);
    EXPECT_EQ(manager->backend, nullptr);
    // Without a backend the frame does nothing.
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->updateCount, 0u);

    LightingDataManager::Destroy();
    EXPECT_FALSE(LightingDataManager::Exists());
    EXPECT_EQ(FrameHookTable::Get().GetHook(FrameHookSlot::LightingData), nullptr);
    LightingDataManager::Destroy();
}

TEST_F(LightingDataManagerTest, AFrameAfterLoadingWritesTheFixedRuleIntoTheSharedOutputTexture)
{
    AddSystems({SystemA, SystemB});
    manager->LoadLightingData(folder);
    ASSERT_NE(manager->backend, nullptr);
    EXPECT_EQ(manager->currentSystems.Size(), 2u);
    EXPECT_EQ(manager->pendingMaterialUpdates.Keys().size(), 2u);
    // Two systems in one output texture: 1 at creation and one more for each further output.
    ASSERT_EQ(manager->outputTextures.size(), 1u);
    EXPECT_EQ(manager->outputTextures.begin()->second->referenceCount.load(), 4);

    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->updateCount, 1u);
    EXPECT_EQ(manager->inputUploadCount, 1);
    EXPECT_EQ(manager->outputTextureVersion, 1);
    EXPECT_EQ(manager->environmentBufferBytes, EnvironmentBufferBytes);
    EXPECT_TRUE(manager->IsUpToDate());

    Texture2D* output = manager->GetOutputTexture(SystemB, 0);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output, manager->GetOutputTexture(SystemA, 0));
    ImageReference image;
    ASSERT_TRUE(output->GetWritableImage(image, 0, 0));
    for (int32_t y = 0; y < SystemSize; ++y) {
        for (int32_t x = 0; x < 2 * SystemSize; ++x) {
            const auto* texel = reinterpret_cast<const float*>(image.data + size_t(y) * size_t(image.rowBytes)) + x * 4;
            for (int32_t c = 0; c < 3; ++c)
                EXPECT_NEAR(texel[c], MeanChannel(c) * AlbedoTexel[c] / 255.0f + EmissionTexel[c] / 255.0f, 1e-5f)
                    << x << "," << y << " channel " << c;
        }
    }
    // Below the two tiles nothing was written.
    const auto* below = reinterpret_cast<const float*>(image.data + size_t(SystemSize) * size_t(image.rowBytes));
    EXPECT_EQ(below[0], 0.0f);

    // The lighting settings received one triple per atlas system.
    LightingSettingsSharedData* shared = lighting->GetSharedData();
    ASSERT_EQ(shared->realtimeOutputTextureIds.size(), 1u);
    EXPECT_EQ(shared->realtimeOutputTextureIds[0].color, output->GetTextureId());

    // A frame with nothing changed sends no inputs and applies nothing.
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->updateCount, 2u);
    EXPECT_EQ(manager->inputUploadCount, 1);
    EXPECT_EQ(manager->outputTextureVersion, 1);
}

TEST_F(LightingDataManagerTest, LoadingTheSameFolderTwiceReadsNoFileTheSecondTime)
{
    AddSystems({SystemA});
    manager->LoadLightingData(folder);
    const uint64_t opened = manager->store.filesOpened;
    EXPECT_GT(opened, 0u);
    manager->LoadLightingData(folder);
    EXPECT_EQ(manager->store.filesOpened, opened);
    EXPECT_EQ(manager->currentSystems.Size(), 1u);
}

TEST_F(LightingDataManagerTest, WithRealtimeGIClearTheFrameNeitherRecreatesNorUpdates)
{
    AddSystems({SystemA});
    manager->cpuCount = 8;
    lighting->SetProcessorShare(25);
    manager->LoadLightingData(folder);
    GIBackend* backend = manager->backend;
    lighting->GetRealtimeGISettings().realtimeGI = 0;
    lighting->SetProcessorShare(100);
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->backend, backend);
    EXPECT_EQ(manager->updateCount, 0u);
    EXPECT_EQ(manager->workerCount, 2);
}

TEST_F(LightingDataManagerTest, AChangedWorkerCountRecreatesTheBackendAndSendsEverythingBeforeTheUpdate)
{
    AddSystems({SystemA, SystemB});
    manager->cpuCount = 8;
    lighting->SetProcessorShare(25);
    manager->LoadLightingData(folder);
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->workerCount, 2);

    lighting->SetProcessorShare(50);
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->workerCount, 4);
    EXPECT_EQ(manager->backend->Pool()->GetThreadCount(), 4);
    // The new backend ran one update, after every system was added again and the
    // environment and settings were sent.
    EXPECT_EQ(manager->backend->UpdateCount(), 1);
    EXPECT_EQ(manager->currentSystems.Size(), 2u);
    EXPECT_TRUE(manager->backend->IsSystemInUse(SystemA));
    EXPECT_TRUE(manager->backend->IsSystemInUse(SystemB));
    EXPECT_EQ(manager->backend->Settings().mode, 2);
    float mean[4];
    manager->backend->ReadEnvironmentResult(mean);
    EXPECT_NEAR(mean[0], MeanChannel(0), 1e-6f);
    EXPECT_EQ(manager->inputUploadCount, 2);
    EXPECT_EQ(manager->outputTextures.begin()->second->referenceCount.load(), 4);
}

TEST_F(LightingDataManagerTest, ConvergingRunsAnUpdateForEveryStepOfOutstandingWork)
{
    AddSystems({SystemA});
    manager->LoadLightingData(folder);
    LightingDataManager::FrameUpdate();
    ASSERT_EQ(manager->updateCount, 1u);
    manager->SetConvergeEachFrame(true);
    manager->systemObjects.begin()->second->pendingWork = 3;
    EXPECT_FALSE(manager->IsUpToDate());
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->updateCount, 4u);
    EXPECT_TRUE(manager->IsUpToDate());
}

TEST_F(LightingDataManagerTest, TheEnvironmentIsSentOnceUntilItChangesOrIsForced)
{
    AddSystems({SystemA});
    manager->LoadLightingData(folder);
    // Loading forces the first send.
    EXPECT_TRUE(manager->SendEnvironment());
    EXPECT_FALSE(manager->SendEnvironment());
    manager->ForceEnvironmentUpdate();
    EXPECT_TRUE(manager->SendEnvironment());
    EXPECT_FALSE(manager->SendEnvironment());
    render->ambientSkyColor = ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(manager->SendEnvironment());
    EXPECT_NE(manager->environmentKey, Hash128{});
    float mean[4];
    manager->backend->ReadEnvironmentResult(mean);
    EXPECT_EQ(mean[0], 0.0f);

    // An environment the library does not get clears the key; the next change sends again.
    lighting->GetRealtimeGISettings().bakedGI = 1;
    lighting->GetRealtimeGISettings().environmentMode = 1;
    EXPECT_TRUE(manager->SendEnvironment());
    EXPECT_EQ(manager->environmentKey, Hash128{});
    EXPECT_FALSE(manager->SendEnvironment());
}

TEST_F(LightingDataManagerTest, SettingsArePushedWhenTheScalesChangeAndAreOneWithoutLightingSettings)
{
    AddSystems({SystemA});
    manager->LoadLightingData(folder);
    EXPECT_EQ(manager->backendSettings.block.mode, 2);
    EXPECT_EQ(manager->backendSettings.block.constantField, LightingDataManager::SettingsConstant);
    lighting->GetRealtimeGISettings().indirectScale = 2.0f;
    lighting->GetRealtimeGISettings().bounceScale = 0.5f;
    manager->PushBackendSettings(false);
    EXPECT_EQ(manager->backend->Settings().indirectScale, 2.0f);
    EXPECT_EQ(manager->backend->Settings().bounceScale, 0.5f);

    SetGlobalManager(LightingSettings::Slot, nullptr);
    manager->PushBackendSettings(false);
    EXPECT_EQ(manager->backend->Settings().indirectScale, 1.0f);
    EXPECT_EQ(manager->backend->Settings().bounceScale, 1.0f);
    EXPECT_EQ(manager->backend->Settings().albedoScale, 1.0f);
}

TEST_F(LightingDataManagerTest, EqualContentHashesSendNothingAndRemovingTheLastSystemMovesNoOther)
{
    AddSystems({SystemA, SystemB, SystemC});
    manager->LoadLightingData(folder);
    LightingDataManager::FrameUpdate();
    // Nothing changed since: an update writes nothing, and reconciling the same set keeps it so.
    EXPECT_FALSE(manager->backend->Update());
    manager->ReconcileSystems(manager->store.inUseSystems, true);
    EXPECT_FALSE(manager->backend->Update());

    const HashKeyPair first = manager->currentSystems[0];
    const HashKeyPair second = manager->currentSystems[1];
    const Hash128 last = manager->currentSystems[2].key;
    SortedHashVector<Hash128> wanted(MemoryLabel::LabelCoreRecords);
    for (const Hash128& hash : {SystemA, SystemB, SystemC})
        if (hash != last)
            wanted.Append(hash);
    manager->ReconcileSystems(wanted, false);
    ASSERT_EQ(manager->currentSystems.Size(), 2u);
    EXPECT_EQ(manager->currentSystems[0].key, first.key);
    EXPECT_EQ(manager->currentSystems[1].key, second.key);
    EXPECT_FALSE(manager->backend->IsSystemInUse(last));
    // Without data release the store keeps the removed system's data.
    EXPECT_NE(manager->store.FindSystem(last), nullptr);
}

TEST_F(LightingDataManagerTest, RefusedLibraryCallsAreReportedFreedAndRetriedAtTheNextReconcile)
{
    AddSystems({SystemA});
    struct Case {
        GIRefusal refusal;
        const char* message;
    };
    for (const Case& c : {Case{GIRefusal::CreateSystem, "Creating realtime lighting system"},
                          Case{GIRefusal::AddSystem, "Adding realtime lighting system"},
                          Case{GIRefusal::CreateOutputs, "Creating the outputs of realtime lighting system"}}) {
        SCOPED_TRACE(c.message);
        SortedHashVector<Hash128> none(MemoryLabel::LabelCoreRecords);
        manager->ReconcileSystems(none, false);
        ReportCapture capture;
        GISetRefusal(c.refusal, true);
        manager->LoadLightingData(folder);
        // Reconciled twice in the load: each attempt reported, each named by its hash.
        ASSERT_GE(capture.Count(), 1u);
        EXPECT_NE(capture.Reports()[0].text.find(c.message), std::string::npos);
        EXPECT_NE(capture.Reports()[0].text.find(SystemA.ToHexString().c_str()), std::string::npos);
        EXPECT_EQ(capture.Reports()[0].mode, ReportMode::Error);
        EXPECT_EQ(manager->currentSystems.Size(), 0u);
        EXPECT_FALSE(manager->backend->IsSystemInUse(SystemA));
        // The failed outputs leave no counts on the record, so it is freed with the frame.
        manager->FreeUnreferencedOutputRecords();
        EXPECT_TRUE(manager->outputTextures.empty());

        GISetRefusal(c.refusal, false);
        manager->ReconcileSystems(manager->store.inUseSystems, true);
        EXPECT_EQ(manager->currentSystems.Size(), 1u);
        EXPECT_TRUE(manager->backend->IsSystemInUse(SystemA));
        ASSERT_EQ(manager->outputTextures.size(), 1u);
        EXPECT_EQ(manager->outputTextures.begin()->second->referenceCount.load(), 2);
    }
}

TEST_F(LightingDataManagerTest, MaterialsAreMarkedByTheObjectsTilesAndGridCells)
{
    AddSystems({SystemA, SystemB, SystemC, HashOf(0x44)});
    LightmapAtlasData& atlas = lighting->GetAtlasData();
    AtlasObjectRecord single;
    single.object.instanceId = 500;
    single.firstTile = 1;
    AtlasObjectRecord gridded;
    gridded.object.instanceId = 600;
    gridded.firstTile = 0;
    atlas.objects.PushBack(gridded);
    atlas.objects.PushBack(single);
    atlas.tiles[0].firstObject = 0;
    atlas.tiles[0].objectCount = 1;
    atlas.grids.PushBack(AtlasGridRecord{0, 2, 2});
    atlas.RebuildObjectIndex();

    EXPECT_FALSE(manager->UpdateMaterials(999));
    EXPECT_TRUE(manager->UpdateMaterials(500));
    EXPECT_EQ(manager->pendingMaterialUpdates.Keys().size(), 1u);
    manager->pendingMaterialUpdates.Clear();

    EXPECT_TRUE(manager->UpdateMaterialsInRect(600, 1.5f, 1.5f, 0.5f, 0.5f));
    EXPECT_TRUE(manager->pendingMaterialUpdates.Empty());
    EXPECT_TRUE(manager->UpdateMaterialsInRect(600, 0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(manager->pendingMaterialUpdates.Keys().size(), 4u);
    manager->pendingMaterialUpdates.Clear();
    EXPECT_TRUE(manager->UpdateMaterialsInRect(600, 0.6f, 0.0f, 0.2f, 0.2f));
    ASSERT_EQ(manager->pendingMaterialUpdates.Keys().size(), 1u);
    EXPECT_EQ(manager->pendingMaterialUpdates.Keys()[0], SystemB);
}

TEST_F(LightingDataManagerTest, ASceneFolderIsBesideTheSceneUnderTheFixedName)
{
    EXPECT_STREQ(LightingDataFolderOfScene("Assets/Levels/Cave.scene").c_str(), "Assets/Levels/LightData/Cave");
    EXPECT_STREQ(LightingDataFolderOfScene("Cave.scene").c_str(), "LightData/Cave");
}

}  // namespace
