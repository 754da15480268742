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
#include "render/lighting/light_probe_data.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_content_keys.h"
#include "render/lighting/realtime/gi_debug_view.h"
#include "render/lighting/realtime/gi_environment_capture.h"
#include "render/lighting/realtime/gi_light_sending.h"
#include "render/render_settings.h"
#include "render/renderers/mesh_renderer.h"
#include "runtime/frame_hook_table.h"
#include "runtime/scene.h"
#include "runtime/scene_manager.h"
#include "tests/render/lighting/light_test_support.h"
#include "tests/render/lighting/probe_mesh_builder.h"
#include "tests/render/lighting/realtime/gi_data_fixture.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using namespace gi_fixture;

// Each system is 4 x 4 texels and the shared output texture 8 x 8, so one texture has room for
// four tiles in two rows.
constexpr int32_t SystemSize = 4;
constexpr int32_t OutputTextureSize = 8;
// Index into the table of supported texture formats. The fixture marks it supported for the length
// of a test, whatever the device under it reports.
constexpr int32_t FloatFormat = 20;
// What the test's input renderer draws.
constexpr uint8_t AlbedoTexel[4] = {200, 100, 50, 255};
constexpr uint8_t EmissionTexel[4] = {10, 0, 20, 255};

// Stands in for the input renderer and gives every texel of every system the same albedo and
// emission, so the expected output depends on the environment alone. It ignores the system it is
// asked for and reports success.
bool DrawFlatInputs(const Hash128&, SystemDataEntry&, int32_t width, int32_t height, uint8_t* albedo, uint8_t* emission)
{
    for (int32_t i = 0; i < width * height; ++i) {
        std::copy(AlbedoTexel, AlbedoTexel + 4, albedo + i * 4);
        std::copy(EmissionTexel, EmissionTexel + 4, emission + i * 4);
    }
    return true;
}

class LightingDataManagerTest : public LightTest {
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        // The file system may already exist in the process. Ownership is remembered so that
        // TearDown destroys it only when this fixture created it.
        if (!FileSystem::IsCreated()) {
            FileSystem::Create();
            ownsFileSystem = true;
        }
        // The baseline for the leak check in TearDown, taken before the test has loaded anything
        // into the library.
        live = GILiveBlockCount();
        // mkdtemp replaces the six X characters of root in place, so each test works in a folder
        // of its own and leftovers from another run cannot be read.
        ASSERT_NE(mkdtemp(root), nullptr);
        folder = std::string(root) + "/Scene_gidata";
        floatSupported = GetGraphicsCaps().supportsTextureFormat[FloatFormat];
        GetGraphicsCaps().supportsTextureFormat[FloatFormat] = 1;
        savedRenderer = LightingDataManager::GetInputRenderer();
        // Installed before any load, so that the inputs of a system come from the flat texels and
        // not from drawing real materials.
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
        // Three different channel values, so swapped channels would show in the results. A flat
        // ambient makes the environment's mean simply this colour in linear space.
        render->ambientSkyColor = ColorRGBAf{0.5f, 0.25f, 1.0f, 1.0f};
        SetGlobalManager(RenderSettings::Slot, render);
    }
    void TearDown() override
    {
        // The manager goes first: it holds the library's blocks, and the count below equals the
        // baseline only once they are released. It also still refers to the settings that are
        // removed afterwards.
        LightingDataManager::Destroy();
        // Clears refusals that a test may have left set by stopping early, so they cannot make the
        // next test's library calls fail.
        GIClearRefusals();
        EXPECT_EQ(GILiveBlockCount(), live);
        LightingDataManager::SetInputRenderer(savedRenderer);
        GetGraphicsCaps().supportsTextureFormat[FloatFormat] = floatSupported;
        SetGlobalManager(LightingSettings::Slot, nullptr);
        SetGlobalManager(RenderSettings::Slot, nullptr);
        // Needs the file system, so it comes before the point where that may be destroyed.
        FileSystem::DeleteRecursive(root);
        if (ownsFileSystem)
            FileSystem::Destroy();
        LightTest::TearDown();
    }

    // One atlas system record (the shared output texture) and a tile per system, side by side.
    void AddSystems(std::initializer_list<Hash128> hashes)
    {
        LightmapAtlasData& atlas = lighting->GetAtlasData();
        // Later calls add tiles to the same record, so all systems of a test share a single output
        // texture.
        if (atlas.systems.Empty()) {
            AtlasSystemRecord record;
            // This field carries the side length of the output texture, 8, under the name index.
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
            // Places tiles left to right, then up a row. Tile 1 gets (4, 0); tile 2 gets 8 % 8 = 0
            // and 8 / 8 * 4 = 4, so (0, 4); tile 3 gets (4, 4). A fifth tile would fall outside
            // the texture.
            tile.extra0 = int32_t(atlas.tiles.Size()) * SystemSize % OutputTextureSize;
            tile.extra1 = int32_t(atlas.tiles.Size()) * SystemSize / OutputTextureSize * SystemSize;
            atlas.tiles.PushBack(tile);
            WriteSystemFiles(folder, hash, SystemSize, SystemSize);
        }
        // The index is derived from the records, so it is rebuilt after they change. Tests that
        // add objects or grids do the same.
        atlas.RebuildObjectIndex();
    }

    // The environment's mean for channel 0 to 2, which the fixed rule multiplies by the albedo. It
    // reads the render settings when called, so it follows a test that changes the ambient colour.
    float MeanChannel(int32_t channel) const
    {
        const float colour[3] = {render->ambientSkyColor.r, render->ambientSkyColor.g, render->ambientSkyColor.b};
        return GammaToLinear(colour[channel]);
    }

    // A template that mkdtemp rewrites, hence a writable array and not a string literal.
    char root[64] = "/tmp/lighting_data_manager_test_XXXXXX";
    std::string folder;
    bool ownsFileSystem = false;
    int64_t live = 0;
    uint8_t floatSupported = 0;
    LightingDataManager::InputRenderer savedRenderer = nullptr;
    LightingDataManager* manager = nullptr;
    LightingSettings* lighting = nullptr;
    RenderSettings* render = nullptr;
};

// Arbitrary distinct hashes. The tests do not assume that the manager keeps the systems in the
// order they were added.
const Hash128 SystemA = HashOf(0x11);
const Hash128 SystemB = HashOf(0x22);
const Hash128 SystemC = HashOf(0x33);

// Follows the manager from creation to teardown without a single system: the slot and frame hook
// are set while it lives, and both a frame and a load of an empty atlas leave the backend unmade.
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

    // Data that lists nothing starts no backend.
    manager->LoadLightingData(folder);
    EXPECT_EQ(manager->backend, nullptr);

    // The teardown pass destroys it and runs every other listener of the list.
    static int32_t laterListener = 0;
    // Static so that the lambda captures nothing, which the conversion to a plain function pointer
    // by the unary plus requires. It is reset because a static keeps its value when the test is
    // repeated in one process.
    laterListener = 0;
    auto later = [] { ++laterListener; };
    GlobalCallbacks::Get().Register<GlobalList::ObjectTeardownBegins>(+later);
    // Destroys the manager from inside the callback list. The count of 1 afterwards shows that a
    // listener registered later was still called, exactly once.
    GlobalCallbacks::Get().Invoke<GlobalList::ObjectTeardownBegins>();
    GlobalCallbacks::Get().Unregister<GlobalList::ObjectTeardownBegins>(+later);
    EXPECT_EQ(laterListener, 1);
    EXPECT_FALSE(LightingDataManager::Exists());
    EXPECT_EQ(FrameHookTable::Get().GetHook(FrameHookSlot::LightingData), nullptr);
    // Destroying again with no manager left has to be harmless, because the fixture's TearDown
    // does it once more.
    LightingDataManager::Destroy();
}

// Two neighbouring systems, one load and one frame, with the result compared texel by texel
// against the rule worked out by hand.
TEST_F(LightingDataManagerTest, AFrameAfterLoadingWritesTheFixedRuleIntoTheSharedOutputTexture)
{
    AddSystems({SystemA, SystemB});
    manager->LoadLightingData(folder);
    ASSERT_NE(manager->backend, nullptr);
    EXPECT_EQ(manager->currentSystems.Size(), 2u);
    // Loading queues both systems for material drawing. The frame below turns the queue into a
    // single input upload and a single texture version.
    EXPECT_EQ(manager->pendingMaterialUpdates.Keys().size(), 2u);
    // Two systems in one output texture: 1 at creation and one more for each further output.
    ASSERT_EQ(manager->outputTextures.size(), 1u);
    // Four references for two systems means two for each system; the test of refused calls sees 2
    // with a single system.
    EXPECT_EQ(manager->outputTextures.begin()->second->referenceCount.load(), 4);

    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->updateCount, 1u);
    EXPECT_EQ(manager->inputUploadCount, 1);
    EXPECT_EQ(manager->outputTextureVersion, 1);
    EXPECT_EQ(manager->environmentBufferBytes, EnvironmentBufferBytes);
    EXPECT_TRUE(manager->IsUpToDate());

    Texture2D* output = manager->GetOutputTexture(SystemB, 0);
    ASSERT_NE(output, nullptr);
    // Both systems resolve to the same texture, so the loop below can read the two tiles from one
    // image.
    EXPECT_EQ(output, manager->GetOutputTexture(SystemA, 0));
    ImageReference image;
    ASSERT_TRUE(output->GetWritableImage(image, 0, 0));
    // Covers rows 0 to 3 across all 8 columns, which is the tile of each system side by side. Both
    // tiles expect the same values because the inputs are flat.
    for (int32_t y = 0; y < SystemSize; ++y) {
        for (int32_t x = 0; x < 2 * SystemSize; ++x) {
            // Rows are stepped by rowBytes and not by the width, as a row may be padded. A texel
            // is four floats.
            const auto* texel = reinterpret_cast<const float*>(image.data + size_t(y) * size_t(image.rowBytes)) + x * 4;
            // Environment mean times albedo plus emission. For blue the ambient is 1, so the value
            // is 1 * 50 / 255 + 20 / 255, about 0.2745.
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
    // The update itself still runs and is counted. What stays still is the upload count and the
    // texture version, which is how an idle frame is told from a working one.
    EXPECT_EQ(manager->updateCount, 2u);
    EXPECT_EQ(manager->inputUploadCount, 1);
    EXPECT_EQ(manager->outputTextureVersion, 1);
}

// The store counts opened files over its lifetime, so an unchanged count across the second load
// means the data came from memory.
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
    // Fixes the processor count so that the result does not depend on the machine: 25 percent of 8
    // gives 2 workers.
    manager->cpuCount = 8;
    lighting->SetProcessorShare(25);
    manager->LoadLightingData(folder);
    GIBackend* backend = manager->backend;
    lighting->GetRealtimeGISettings().realtimeGI = 0;
    // A share of 100 would call for another worker count and so a new backend. With realtime
    // lighting off the frame must not act on it, and the worker count stays 2.
    lighting->SetProcessorShare(100);
    LightingDataManager::FrameUpdate();
    // The same pointer as before shows that the backend was not recreated, which the unchanged
    // worker count alone would not prove.
    EXPECT_EQ(manager->backend, backend);
    EXPECT_EQ(manager->updateCount, 0u);
    EXPECT_EQ(manager->workerCount, 2);
}

// The share goes from 25 to 50 percent of 8 processors, so from 2 workers to 4, and the backend is
// replaced within the next frame. The test then checks that everything the old backend had been
// given was sent to the new one.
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
    // Read straight from the new backend: a missing environment send would leave a different mean
    // here even though the manager's own state looked right.
    manager->backend->ReadEnvironmentResult(mean);
    EXPECT_NEAR(mean[0], MeanChannel(0), 1e-6f);
    EXPECT_EQ(manager->inputUploadCount, 2);
    // Still 4 after the recreation, so the references taken for the old backend's systems were
    // given back before the new ones were taken.
    EXPECT_EQ(manager->outputTextures.begin()->second->referenceCount.load(), 4);

    // A backend that cannot be made again is reported, and the frame does nothing more.
    lighting->SetProcessorShare(75);
    {
        ReportCapture capture;
        GISetRefusal(GIRefusal::Allocate, true);
        LightingDataManager::FrameUpdate();
        GISetRefusal(GIRefusal::Allocate, false);
        // The number of messages is left open; what matters is that the failure does not pass
        // silently.
        EXPECT_GE(capture.Count(), 1u);
    }
    EXPECT_EQ(manager->backend, nullptr);
    // With no backend the list of current systems is emptied too, so it never names a system that
    // no backend holds.
    EXPECT_EQ(manager->currentSystems.Size(), 0u);
}

// Outstanding work is set by hand, because the fixed rule alone settles in one update and would
// give converging nothing to repeat.
TEST_F(LightingDataManagerTest, ConvergingRunsAnUpdateForEveryStepOfOutstandingWork)
{
    AddSystems({SystemA});
    manager->LoadLightingData(folder);
    LightingDataManager::FrameUpdate();
    ASSERT_EQ(manager->updateCount, 1u);
    manager->SetConvergeEachFrame(true);
    // The first frame made one update. Three steps of work add three more, giving 4, and the
    // manager then counts as up to date.
    manager->systemObjects.begin()->second->pendingWork = 3;
    EXPECT_FALSE(manager->IsUpToDate());
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->updateCount, 4u);
    EXPECT_TRUE(manager->IsUpToDate());
}

// Converging is switched on before the first frame, so the request must reach systems that have
// only just been added.
TEST_F(LightingDataManagerTest, AConvergingFrameAsksEverySystemToRunToCompletionAndStopsWhenNoneHasWorkLeft)
{
    AddSystems({SystemA, SystemB});
    manager->LoadLightingData(folder);
    manager->SetConvergeEachFrame(true);
    LightingDataManager::FrameUpdate();
    ASSERT_EQ(manager->systemObjects.size(), 2u);
    for (const auto& entry : manager->systemObjects) {
        EXPECT_TRUE(entry.second->IsRunningToCompletion());
        EXPECT_EQ(entry.second->PendingWorkCount(), 0);
    }
    // The fixed rule settles in one update, so the request asks for no more.
    EXPECT_EQ(manager->updateCount, 1u);
    EXPECT_EQ(manager->outputTextureVersion, 1);
    EXPECT_TRUE(manager->IsUpToDate());

    // Inputs sent again are work again, and the frame finishes them.
    manager->MarkAllSystemsDirty();
    LightingDataManager::FrameUpdate();
    // Marking the systems dirty causes another upload, another update and another texture version,
    // each exactly one more than before.
    EXPECT_EQ(manager->inputUploadCount, 2);
    EXPECT_EQ(manager->updateCount, 2u);
    EXPECT_EQ(manager->outputTextureVersion, 2);
    EXPECT_TRUE(manager->IsUpToDate());
}

// SendEnvironment returns true when it had something new to act on and false when the state
// matches the last call. The test goes through loading, forcing, a colour change and an
// environment that is withheld.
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
    // A changed colour is noticed without forcing. Black makes the expected mean exactly 0, so no
    // tolerance is needed.
    render->ambientSkyColor = ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(manager->SendEnvironment());
    EXPECT_NE(manager->environmentKey, Hash128{});
    float mean[4];
    manager->backend->ReadEnvironmentResult(mean);
    EXPECT_EQ(mean[0], 0.0f);

    // An environment the library does not get clears the key; the next change sends again.
    lighting->GetRealtimeGISettings().bakedGI = 1;
    // With these two settings the library is not given the environment. The first call still
    // returns true as the state has changed, and it leaves an empty key; the second finds nothing
    // new.
    lighting->GetRealtimeGISettings().environmentMode = 1;
    EXPECT_TRUE(manager->SendEnvironment());
    EXPECT_EQ(manager->environmentKey, Hash128{});
    EXPECT_FALSE(manager->SendEnvironment());
}

// Settings are read back from the backend and not from the manager, so the checks cover the push
// and not just the stored copy.
TEST_F(LightingDataManagerTest, SettingsArePushedWhenTheScalesChangeAndAreOneWithoutLightingSettings)
{
    AddSystems({SystemA});
    manager->LoadLightingData(folder);
    EXPECT_EQ(manager->backendSettings.block.mode, 2);
    EXPECT_EQ(manager->backendSettings.block.constantField, LightingDataManager::SettingsConstant);
    lighting->GetRealtimeGISettings().indirectScale = 2.0f;
    lighting->GetRealtimeGISettings().bounceScale = 0.5f;
    // Pushed without forcing, so it is the changed scales that make it happen.
    manager->PushBackendSettings(false);
    EXPECT_EQ(manager->backend->Settings().indirectScale, 2.0f);
    EXPECT_EQ(manager->backend->Settings().bounceScale, 0.5f);

    // With the global manager gone, all three scales fall back to 1 and the earlier 2.0 and 0.5 do
    // not linger. The fixture's TearDown clears the same slot again.
    SetGlobalManager(LightingSettings::Slot, nullptr);
    manager->PushBackendSettings(false);
    EXPECT_EQ(manager->backend->Settings().indirectScale, 1.0f);
    EXPECT_EQ(manager->backend->Settings().bounceScale, 1.0f);
    EXPECT_EQ(manager->backend->Settings().albedoScale, 1.0f);
}

// Reconciling works on differences: systems that are the same as before cause no library work, and
// those that remain keep their positions.
TEST_F(LightingDataManagerTest, EqualContentHashesSendNothingAndRemovingTheLastSystemMovesNoOther)
{
    AddSystems({SystemA, SystemB, SystemC});
    manager->LoadLightingData(folder);
    LightingDataManager::FrameUpdate();
    // Nothing changed since: an update writes nothing, and reconciling the same set keeps it so.
    EXPECT_FALSE(manager->backend->Update());
    manager->ReconcileSystems(manager->store.inUseSystems, true);
    EXPECT_FALSE(manager->backend->Update());

    // Copied before the removal. The last system is taken from the manager's own list and not
    // assumed to be SystemC, because removing any other one could move entries.
    const HashKeyPair first = manager->currentSystems[0];
    const HashKeyPair second = manager->currentSystems[1];
    const Hash128 last = manager->currentSystems[2].key;
    SortedHashVector<Hash128> wanted(MemoryLabel::LabelCoreRecords);
    for (const Hash128& hash : {SystemA, SystemB, SystemC})
        if (hash != last)
            wanted.Append(hash);
    // The false argument leaves the data in the store, so the system leaves the backend while
    // FindSystem still finds its record.
    manager->ReconcileSystems(wanted, false);
    ASSERT_EQ(manager->currentSystems.Size(), 2u);
    EXPECT_EQ(manager->currentSystems[0].key, first.key);
    EXPECT_EQ(manager->currentSystems[1].key, second.key);
    EXPECT_FALSE(manager->backend->IsSystemInUse(last));
    // Without data release the store keeps the removed system's data.
    EXPECT_NE(manager->store.FindSystem(last), nullptr);
}

// Takes the three library calls that adding a system needs, refuses each in turn, and checks the
// same things: an error that names the system, nothing half added, and success at the next
// reconcile.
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
        // Starts the case without any system by removing the one the previous case ended with. It
        // runs before the capture is made, so nothing reported by the removal is counted.
        manager->ReconcileSystems(none, false);
        ReportCapture capture;
        GISetRefusal(c.refusal, true);
        // The refusal is in force through the whole load. The load itself goes on and leaves the
        // system out.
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
        // The data read during the failed load is still in the store, so the retry needs no second
        // load.
        manager->ReconcileSystems(manager->store.inUseSystems, true);
        EXPECT_EQ(manager->currentSystems.Size(), 1u);
        EXPECT_TRUE(manager->backend->IsSystemInUse(SystemA));
        ASSERT_EQ(manager->outputTextures.size(), 1u);
        // Two references, the same as for a system added without trouble, so the failed attempts
        // left no extra count behind.
        EXPECT_EQ(manager->outputTextures.begin()->second->referenceCount.load(), 2);
    }
}

// No data is loaded: marking materials works from the atlas records alone. Four tiles in a 2 x 2
// grid belong to one object, and a second object has a single tile.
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
    // The gridded object is pushed first so that it gets index 0, the index that
    // tiles[0].firstObject refers to.
    atlas.objects.PushBack(gridded);
    atlas.objects.PushBack(single);
    atlas.tiles[0].firstObject = 0;
    atlas.tiles[0].objectCount = 1;
    // Two by two cells starting from tile 0, so the cells are the four tiles in order: A and B in
    // the first row, C and the fourth system in the second.
    atlas.grids.PushBack(AtlasGridRecord{0, 2, 2});
    atlas.RebuildObjectIndex();

    // The result tells whether the object is known, not whether anything was marked. An unknown id
    // gives false.
    EXPECT_FALSE(manager->UpdateMaterials(999));
    // This object has no grid, so its single tile is marked and one key is pending.
    EXPECT_TRUE(manager->UpdateMaterials(500));
    EXPECT_EQ(manager->pendingMaterialUpdates.Keys().size(), 1u);
    manager->pendingMaterialUpdates.Clear();

    // The rectangle begins at 1.5, outside the object's 0 to 1 range. The object is known, so the
    // call returns true, but no cell is touched.
    EXPECT_TRUE(manager->UpdateMaterialsInRect(600, 1.5f, 1.5f, 0.5f, 0.5f));
    EXPECT_TRUE(manager->pendingMaterialUpdates.Empty());
    EXPECT_TRUE(manager->UpdateMaterialsInRect(600, 0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(manager->pendingMaterialUpdates.Keys().size(), 4u);
    manager->pendingMaterialUpdates.Clear();
    // Each cell is 0.5 wide. The rectangle runs from 0.6 to 0.8 in x and from 0 to 0.2 in y, which
    // is column 1 of row 0, so tile 1 and SystemB.
    EXPECT_TRUE(manager->UpdateMaterialsInRect(600, 0.6f, 0.0f, 0.2f, 0.2f));
    ASSERT_EQ(manager->pendingMaterialUpdates.Keys().size(), 1u);
    EXPECT_EQ(manager->pendingMaterialUpdates.Keys()[0], SystemB);
}

// Follows one emissive colour from the call to the output texels, then checks that it outlasts a
// redraw of the materials. Two other renderers show the cases that are turned down.
TEST_F(LightingDataManagerTest, AnEmissiveColourCoversItsObjectsRectangleOfTheInputsAndIsSentOnce)
{
    AddSystems({SystemA});
    const Hash128 lamp = HashOf(0x77);
    const Hash128 unlisted = HashOf(0x78);
    // Places the object at column 1, row 2 of the system, two texels wide and one high. It
    // overwrites the layout written by AddSystems, so it has to come after that call and before
    // the load.
    WriteFile(PathOf(folder, SystemA, GIDataFileType::Layout), LayoutListing({{lamp, 1, 2, 2, 1}}));
    auto* renderer = Produce<MeshRenderer>();
    renderer->Reset();
    auto* stranger = Produce<MeshRenderer>();
    stranger->Reset();
    auto* unlistedRenderer = Produce<MeshRenderer>();
    unlistedRenderer->Reset();
    LightmapAtlasData& atlas = lighting->GetAtlasData();
    AtlasObjectRecord object;
    object.object.instanceId = renderer->GetInstanceId();
    object.objectHash = lamp;
    atlas.objects.PushBack(object);
    // The same record variable is changed and pushed again. This second object is in the atlas but
    // not in the layout file, so it passes the atlas lookup and fails in the library.
    object.object.instanceId = unlistedRenderer->GetInstanceId();
    object.objectHash = unlisted;
    atlas.objects.PushBack(object);
    atlas.RebuildObjectIndex();
    manager->LoadLightingData(folder);
    LightingDataManager::FrameUpdate();
    ASSERT_EQ(manager->inputUploadCount, 1);

    const ColorRGBAf colour{0.5f, 0.25f, 1.0f, 1.0f};
    EXPECT_FALSE(manager->SetEmissive(nullptr, colour));
    EXPECT_FALSE(manager->SetEmissive(stranger, colour)) << "no atlas object";
    EXPECT_FALSE(manager->SetEmissive(unlistedRenderer, colour)) << "the library does not know the object";
    // None of the three refused calls may leave an upload behind, or the next frame would send
    // inputs that did not change.
    EXPECT_TRUE(manager->pendingInputUploads.Empty());
    ASSERT_TRUE(manager->SetEmissive(renderer, colour));
    ASSERT_EQ(manager->pendingInputUploads.Keys().size(), 1u);
    // The colour is queued as an input upload and not as a material update, since nothing has to
    // be drawn again.
    EXPECT_EQ(manager->pendingInputUploads.Keys()[0], SystemA);

    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->inputUploadCount, 2);
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->inputUploadCount, 2) << "sent once";
    ImageReference image;
    ASSERT_TRUE(manager->GetOutputTexture(SystemA, 0)->GetWritableImage(image, 0, 0));
    // The inputs hold linear values in bytes, so the colour is converted first and the expectation
    // below rounds it to a byte: a blue of 1 is stored as 255 and reads back as 1.
    const float linear[3] = {GammaToLinear(colour.r), GammaToLinear(colour.g), GammaToLinear(colour.b)};
    for (int32_t y = 0; y < SystemSize; ++y) {
        for (int32_t x = 0; x < SystemSize; ++x) {
            // Texels (1, 2) and (2, 2) are the object's rectangle. The other 14 keep the emission
            // that the input renderer drew.
            const bool lit = y == 2 && (x == 1 || x == 2);
            const auto* texel = reinterpret_cast<const float*>(image.data + size_t(y) * size_t(image.rowBytes)) + x * 4;
            for (int32_t c = 0; c < 3; ++c) {
                const float emission = lit ? float(std::lround(linear[c] * 255.0f)) / 255.0f : EmissionTexel[c] / 255.0f;
                EXPECT_NEAR(texel[c], MeanChannel(c) * AlbedoTexel[c] / 255.0f + emission, 1e-5f)
                    << x << "," << y << " channel " << c;
            }
        }
    }

    // Drawing the materials again keeps the object's colour over what they drew.
    manager->MarkAllSystemsDirty();
    LightingDataManager::FrameUpdate();
    ASSERT_TRUE(manager->GetOutputTexture(SystemA, 0)->GetWritableImage(image, 0, 0));
    // Row 2 and then four floats on, which is texel (1, 2), the first of the lit rectangle.
    const auto* kept = reinterpret_cast<const float*>(image.data + 2 * size_t(image.rowBytes)) + 4;
    // Blue is 1 * 50 / 255 + 1. If the redraw had wiped the colour, the second term would be 20 /
    // 255.
    EXPECT_NEAR(kept[2], MeanChannel(2) * AlbedoTexel[2] / 255.0f + 1.0f, 1e-5f);
}

// Checks the sizes reported for each mode first, then the content of three of the textures.
TEST_F(LightingDataManagerTest, DebugTexturesShowTheInputsOutputsAndElementsAtTheirSizes)
{
    AddSystems({SystemA});
    // Ten library elements, element i of colour (10 i, 20, 30).
    Bytes elements;
    // Four words for each element: the index followed by the three colour values. Element 4 thus
    // has the colour (40, 20, 30).
    for (uint32_t i = 0; i < 10; ++i)
        for (uint32_t word : {i, 10 * i, 20u, 30u})
            PutU32(elements, word);
    // Replaces the record that AddSystems wrote, and so must come before the load. The other three
    // sub-arrays get a single byte each.
    WriteFile(PathOf(folder, SystemA, GIDataFileType::SystemRecord),
              TypedRecord(GIRecordType::SystemRecord, {},
                          {SubArray{0, 0, elements}, SubArray{1, 0, {1}}, SubArray{2, 0, {2}}, SubArray{3, 0, {3}}}));
    manager->LoadLightingData(folder);
    LightingDataManager::FrameUpdate();

    struct Case {
        int32_t mode;
        bool known;
        int32_t width;
        int32_t height;
    };
    // Ten elements are shown on 3 x 4, which leaves two texels over. The input and output modes
    // have the system's size, and modes 5 and -1 are unknown and give false.
    for (const Case& c : {Case{7, true, 3, 4}, Case{0, true, SystemSize, SystemSize}, Case{1, true, SystemSize, SystemSize},
                          Case{4, true, SystemSize, SystemSize}, Case{5, false, 0, 0}, Case{-1, false, 0, 0}}) {
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_EQ(DebugTextureSize(*manager, SystemA, c.mode, width, height), c.known) << c.mode;
        if (c.known) {
            EXPECT_EQ(width, c.width) << c.mode;
            EXPECT_EQ(height, c.height) << c.mode;
        }
    }
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_FALSE(DebugTextureSize(*manager, SystemB, 3, width, height)) << "an unknown system";

    Texture2D* albedo = CreateDebugTexture(*manager, SystemA, GIDebugView::Albedo);
    ASSERT_NE(albedo, nullptr);
    // Sized for the 4 x 4 inputs here and reassigned to 12 texels for the element texture below.
    std::vector<ColorRGBA32> pixels(size_t(SystemSize * SystemSize));
    ASSERT_TRUE(albedo->GetPixels32(0, 0, SystemSize, SystemSize, 0, pixels.data(), 0));
    EXPECT_EQ(pixels[5].Word(), (ColorRGBA32{AlbedoTexel[0], AlbedoTexel[1], AlbedoTexel[2], AlbedoTexel[3]}.Word()));

    Texture2D* shown = CreateDebugTexture(*manager, SystemA, GIDebugView::Elements);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetDataWidth(), 3);
    ASSERT_EQ(shown->GetDataHeight(), 4);
    pixels.assign(12, ColorRGBA32{});
    ASSERT_TRUE(shown->GetPixels32(0, 0, 3, 4, 0, pixels.data(), 0));
    // Texel 4 is the second texel of the second row and shows element 4, so elements run along the
    // rows without gaps.
    EXPECT_EQ(pixels[4].Word(), (ColorRGBA32{40, 20, 30, 255}.Word()));
    EXPECT_EQ(pixels[11].Word(), 0u) << "past the last element";

    Texture2D* output = CreateDebugTexture(*manager, SystemA, GIDebugView::Output0);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetDataWidth(), SystemSize);
    // The debug textures belong to the caller, so the test destroys them itself.
    for (Texture2D* texture : {albedo, shown, output})
        NativeObject::Destroy(texture);
}

// At file scope because the callback is a plain function and cannot carry state. Tests set it to 0
// before they count.
int32_t probeChanges = 0;
void CountProbeChange() { ++probeChanges; }

// Both sets are in the atlas and have files, but at first the probe data lists only one. The other
// must be left out without a message and be picked up by the load that follows the probe data's
// change.
TEST_F(LightingDataManagerTest, ProbeSetsWriteTheRuleIntoTheirRangeAndAnUnknownSetWaitsQuietlyForTheProbeData)
{
    const Hash128 known = HashOf(0x55);
    const Hash128 later = HashOf(0x66);
    LightProbeData* probes = Produce<LightProbeData>();
    // Builds the probe mesh anew on each call, since SetMesh takes the arrays by move. The grid
    // has 8 probes: the known set covers 4 to 7 and the later one 0 to 3.
    auto install = [&](bool withLater) {
        LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(2, 0.0f, 1);
        mesh.probeSets.PushBack({known, 4, 4});
        if (withLater)
            mesh.probeSets.PushBack({later, 0, 4});
        DynamicArray<SphericalHarmonicsL2> coefficients(LabelTempThread);
        coefficients.Resize(uint32_t(mesh.ProbeCount()));
        DynamicArray<ProbeOcclusionRecord> occlusion(LabelTempThread);
        occlusion.Resize(uint32_t(mesh.ProbeCount()));
        probes->SetMesh(std::move(mesh), std::move(coefficients), std::move(occlusion));
    };
    install(false);
    lighting->SetLightProbeData(probes);
    lighting->GetAtlasData().probeSetHashes.PushBack(known);
    lighting->GetAtlasData().probeSetHashes.PushBack(later);
    WriteProbeSetFiles(folder, known, 4);
    WriteProbeSetFiles(folder, later, 4);
    AddSystems({SystemA});

    probeChanges = 0;
    GlobalCallbacks::Get().Register<GlobalList::LightProbeDataChanged>(&CountProbeChange);
    // The listener leaves the process-wide list however the test ends.
    struct UnregisterListener {
        ~UnregisterListener()
        {
            GlobalCallbacks::Get().Unregister<GlobalList::LightProbeDataChanged>(&CountProbeChange);
        }
    } unregister;
    {
        ReportCapture capture;
        manager->LoadLightingData(folder);
        EXPECT_EQ(capture.Count(), 0u) << "a set the probe data does not list is left out without a message";
    }
    EXPECT_EQ(manager->currentProbeSets.Size(), 1u);
    // The probe data refers to the manager's own array, so what a frame writes there is visible to
    // readers without a copy.
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &manager->probeCoefficients);
    ASSERT_EQ(manager->probeCoefficients.Size(), 8u);

    // Reset after the load, so that the count below is of changes made by the frame alone.
    probeChanges = 0;
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(probeChanges, 1);
    for (uint32_t probe = 0; probe < 8; ++probe) {
        const float* sh = manager->probeCoefficients[probe].sh;
        for (int32_t k = 0; k < GIProbeFloats; ++k) {
            // Each probe has nine floats for each channel, one channel after the other. A flat
            // environment fills just the constant term of each, at 0, 9 and 18, so k / 9 is the
            // channel. Probes 0 to 3 belong to no added set yet and stay zero.
            const bool band0 = probe >= 4 && k % 9 == 0;
            const float expected = band0 ? MeanChannel(k / 9) * GIProbeCoefficientFactor : 0.0f;
            EXPECT_NEAR(sh[k], expected, 1e-5f) << "probe " << probe << " float " << k;
        }
    }

    // Once the probe data lists it, the next load adds the set.
    install(true);
    manager->LoadLightingData(folder);
    EXPECT_EQ(manager->currentProbeSets.Size(), 2u);
    LightingDataManager::FrameUpdate();
    // Probe 0 now has its value from the set added late, and probe 4 still has the one from the
    // first set. Index 9 is the constant term of green.
    EXPECT_NEAR(manager->probeCoefficients[0].sh[0], MeanChannel(0) * GIProbeCoefficientFactor, 1e-5f);
    EXPECT_NEAR(manager->probeCoefficients[4].sh[9], MeanChannel(1) * GIProbeCoefficientFactor, 1e-5f);
}

// Counts the host's lighting-changed calls; registered for one test and taken out however it ends.
class CountingHostHooks final : public LightingHostHooks {
public:
    // Keeps the hooks that were installed and replaces them, and the destructor puts them back.
    // Objects of this class must therefore end in the reverse of the order they were made.
    CountingHostHooks() : previous(GetLightingHostHooks()) { SetLightingHostHooks(this); }
    ~CountingHostHooks() override { SetLightingHostHooks(previous); }
    void RealtimeLightingChanged() override { ++calls; }
    int32_t calls = 0;
    LightingHostHooks* previous;
};

// Goes through frames that change probes only, textures and probes together, nothing at all, and
// frames with realtime lighting off. The host's count may rise by one at most in each frame.
TEST_F(LightingDataManagerTest, TheHostHearsOfEveryFrameThatChangedProbesOrAppliedTexturesAndOfNoOther)
{
    // Probes alone: a probe set and no system.
    const Hash128 set = HashOf(0x55);
    LightProbeData* probes = Produce<LightProbeData>();
    LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(2, 0.0f, 1);
    // The set covers all 8 probes and there is no atlas system, so the first part of the test has
    // no output texture that could cause a call.
    mesh.probeSets.PushBack({set, 0, 8});
    DynamicArray<SphericalHarmonicsL2> coefficients(LabelTempThread);
    coefficients.Resize(uint32_t(mesh.ProbeCount()));
    DynamicArray<ProbeOcclusionRecord> occlusion(LabelTempThread);
    occlusion.Resize(uint32_t(mesh.ProbeCount()));
    probes->SetMesh(std::move(mesh), std::move(coefficients), std::move(occlusion));
    lighting->SetLightProbeData(probes);
    lighting->GetAtlasData().probeSetHashes.PushBack(set);
    WriteProbeSetFiles(folder, set, 8);

    {
        // The inner block limits how long the host is registered, so that the last frame of the
        // test runs without one.
        CountingHostHooks host;
        manager->LoadLightingData(folder);
        ASSERT_EQ(manager->currentProbeSets.Size(), 1u);
        LightingDataManager::FrameUpdate();
        EXPECT_EQ(manager->outputTextureVersion, 0) << "no texture to apply";
        EXPECT_EQ(host.calls, 1);
        LightingDataManager::FrameUpdate();
        EXPECT_EQ(host.calls, 1) << "a frame that changed nothing";

        // Textures: the probes change with them here, and the host still hears once a frame.
        AddSystems({SystemA});
        manager->LoadLightingData(folder);
        LightingDataManager::FrameUpdate();
        EXPECT_EQ(manager->outputTextureVersion, 1);
        EXPECT_EQ(host.calls, 2);
        LightingDataManager::FrameUpdate();
        EXPECT_EQ(host.calls, 2);

        // Realtime lighting off: no frame work, so nothing to hear.
        manager->ForceEnvironmentUpdate();
        lighting->GetRealtimeGISettings().realtimeGI = 0;
        LightingDataManager::FrameUpdate();
        EXPECT_EQ(host.calls, 2);
        lighting->GetRealtimeGISettings().realtimeGI = 1;
    }

    // Without a host the changed frame runs as before.
    ASSERT_EQ(GetLightingHostHooks(), nullptr);
    // The environment forced above was not sent while realtime lighting was off. This frame sends
    // it and applies the texture, which raises the version to 2 with no host to call.
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->outputTextureVersion, 2);
}

// Loads through the scene callback, with the folder derived from the scene's path and not passed
// in, and then tries a path that must be refused.
TEST_F(LightingDataManagerTest, ALoadedSceneLoadsItsOwnFolderAndAFolderOutsideTheDataIsRefused)
{
    SceneManager::Create();
    Scene* scene = SceneManager::Get()->CreateEmptyScene();
    // The scene's folder, relative to the working folder the data files are opened from.
    const std::string scenePath = std::string(root + 1) + "/Cave.scene";
    const std::string sceneFolder = "/" + std::string(root + 1) + "/LightingData/Cave";
    scene->SetPath(scenePath, Hash128{});
    AddSystems({SystemA});
    WriteSystemFiles(sceneFolder, SystemA, SystemSize, SystemSize);
    // The working folder is shared by the whole process, so it is kept as a copy and put back
    // right after the load, before anything is checked.
    const CoreString previous = FileSystem::Get().GetCurrentDirectory();
    FileSystem::Get().SetCurrentDirectory("/");
    GlobalCallbacks::Get().Invoke<GlobalList::SceneIntegrated>(scene->GetHandle(), nullptr, 0);
    FileSystem::Get().SetCurrentDirectory(previous.c_str());
    EXPECT_EQ(manager->currentSystems.Size(), 1u);

    // An absolute path does not lie under the data folder. It must give exactly one report.
    scene->SetPath("/elsewhere/Cave.scene", Hash128{});
    ReportCapture capture;
    manager->OnSceneLoaded(scene->GetHandle());
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_NE(capture.Reports()[0].text.find("leaves the data folder"), std::string::npos);
    SceneManager::Destroy();
}

// Separates the lights the manager records from those the library is given. A light's key is
// computed from its content, so a changed light appears as one key removed and another added.
TEST_F(LightingDataManagerTest, LightsAreSentByTheirKeysAndAChangeReplacesTheOldKeyInTheSameFrame)
{
    AddSystems({SystemA});
    manager->cpuCount = 8;
    lighting->SetProcessorShare(25);
    manager->LoadLightingData(folder);
    Light* point = MakeLight(LightType::Point, Vector3f(1.0f, 2.0f, 3.0f));
    MakeLight(LightType::Spot, Vector3f(0.0f, 1.0f, 0.0f));
    MakeLight(LightType::Directional);
    // Area lights count as baked (bake bits 2) and are not collected; were one asked for, it
    // would not be sent.
    Light* area = MakeLight(LightType::Area);
    EXPECT_FALSE(manager->SendLight(ComputeLightKey(*area), *area));
    // Recorded, never sent: a light that bounces nothing.
    MakeLight(LightType::Point, Vector3f(5.0f, 0.0f, 0.0f))->auxiliaryScale = 0.0f;
    // Not realtime: left out.
    Light* baked = MakeLight(LightType::Point, Vector3f(9.0f, 0.0f, 0.0f));
    // Light data can be shared between lights, so it is made this light's own before the bake mode
    // is written.
    baked->UnshareData()->bakeMode = LightConstants::BakeModeBakedA;

    LightingDataManager::FrameUpdate();
    // Recorded are the point, the spot, the directional and the light that bounces nothing, four
    // in all. The last is not sent, so the library holds three. The area and the baked light are
    // in neither count.
    EXPECT_EQ(manager->sentLights.Size(), 4u);
    EXPECT_EQ(manager->backend->LightCount(), 3);
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->backend->RemovedLightCount(), 0) << "unchanged lights send nothing";
    EXPECT_EQ(manager->backend->LightCount(), 3);

    // Taken before the colour changes, because the old key cannot be computed from the light
    // afterwards.
    const Hash128 oldKey = ComputeLightKey(*point);
    point->SetColor(ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f});
    const Hash128 newKey = ComputeLightKey(*point);
    ASSERT_NE(newKey, oldKey);
    LightingDataManager::FrameUpdate();
    // One removal in the frame that also adds the new key, so the library does not hold the light
    // twice or lose it for a frame.
    EXPECT_EQ(manager->backend->RemovedLightCount(), 1);
    EXPECT_FALSE(manager->backend->HoldsLight(oldKey));
    EXPECT_TRUE(manager->backend->HoldsLight(newKey));
    EXPECT_EQ(manager->sentLights.Size(), 4u);

    // A new backend receives every light again.
    lighting->SetProcessorShare(50);
    LightingDataManager::FrameUpdate();
    EXPECT_EQ(manager->backend->LightCount(), 3);
    EXPECT_TRUE(manager->backend->HoldsLight(newKey));
}

// A directional light shines the same from anywhere, so its position must not change the key,
// while for a point light it must. The second half counts which lights a mask collects.
TEST_F(LightingDataManagerTest, LightKeysIgnoreADirectionalLightsPositionAndCollectionFollowsTheBakeBits)
{
    Light* a = MakeLight(LightType::Directional, Vector3f(0.0f, 0.0f, 0.0f));
    Light* b = MakeLight(LightType::Directional, Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(ComputeLightKey(*a), ComputeLightKey(*b));
    Light* p = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 0.0f));
    Light* q = MakeLight(LightType::Point, Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_NE(ComputeLightKey(*p), ComputeLightKey(*q));
    MakeLight(LightType::Point, Vector3f(), false);

    struct Case {
        int32_t mask;
        bool takeAll;
        int32_t expected;
    };
    // Four lights of bake mode 4 on active entities, one on an inactive entity.
    for (const Case& c : {Case{4, false, 4}, Case{6, false, 4}, Case{2, false, 0}, Case{0, true, 4}}) {
        std::vector<Light*> lights;
        EXPECT_EQ(CollectGILights(lights, c.mask, c.takeAll), c.expected) << "mask " << c.mask;
        EXPECT_EQ(int32_t(lights.size()), c.expected);
    }
    a->UnshareData()->bakeMode = LightConstants::BakeModeBakedA;
    std::vector<Light*> lights;
    // Mask 2 now matches the one light that was changed and none of the other three.
    EXPECT_EQ(CollectGILights(lights, 2, false), 1);
}

// The counters are set by hand and no system is loaded, which shows that the key depends on them
// directly. Input modes must follow uploads, output modes the texture version, and modes 0 and 5
// neither.
TEST_F(LightingDataManagerTest, TheDebugViewKeyFollowsWhatItsModeShows)
{
    const Hash128 base = HashOf(0x77);
    struct Case {
        int32_t mode;
        bool followsInputs;
        bool followsOutputs;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, false}, Case{3, false, true},
                          Case{4, false, true}, Case{5, false, false}, Case{7, false, true}}) {
        manager->inputUploadCount = 0;
        manager->outputTextureVersion = 0;
        const Hash128 before = ComputeDebugViewKey(*manager, base, c.mode);
        manager->inputUploadCount = 1;
        EXPECT_EQ(ComputeDebugViewKey(*manager, base, c.mode) != before, c.followsInputs) << "mode " << c.mode;
        // Put back to 0 so that the next comparison differs from the first key in the texture
        // version alone.
        manager->inputUploadCount = 0;
        manager->outputTextureVersion = 1;
        EXPECT_EQ(ComputeDebugViewKey(*manager, base, c.mode) != before, c.followsOutputs) << "mode " << c.mode;
        EXPECT_NE(before, ComputeDebugViewKey(*manager, base, c.mode + 10)) << "the mode itself is hashed";
    }
}

// The step time is set by hand to stand for a finished or an unfinished period, so the test
// neither waits nor depends on the clock.
TEST_F(LightingDataManagerTest, TheDebugViewBuildsItsTextureOncePerKeyAndStepsWhenItsPeriodIsOver)
{
    AddSystems({SystemA, SystemB});
    LightmapAtlasData& atlas = lighting->GetAtlasData();
    // Object i has tile i, so the view's index 0 shows SystemA and index 1 shows SystemB. Each
    // object needs a live renderer because its instance id is what the atlas record refers to.
    for (uint32_t tile = 0; tile < 2; ++tile) {
        Entity* entity = Produce<Entity>();
        auto* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        auto* renderer = Produce<MeshRenderer>();
        renderer->Reset();
        entity->AddComponentInternal(renderer);
        AtlasObjectRecord object;
        object.object.instanceId = renderer->GetInstanceId();
        object.firstTile = int32_t(tile);
        atlas.tiles[tile].firstObject = atlas.objects.Size();
        atlas.tiles[tile].objectCount = 1;
        atlas.objects.PushBack(object);
    }
    atlas.RebuildObjectIndex();
    manager->LoadLightingData(folder);
    LightingDataManager::FrameUpdate();

    GIDebugView& view = GIDebugView::Get();
    view.SetEnabled(true);
    // Starts frozen, so that the first draws cannot step while the reuse of the texture is
    // checked.
    view.frozen = 1;
    view.filterMode = TextureSettings::FilterPoint;
    view.DrawForCamera();
    Texture2D* shown = view.texture;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(view.textureKey, ComputeDebugViewKey(*manager, SystemA, GIDebugView::Output0));
    EXPECT_EQ(shown->GetSettings().filterMode, TextureSettings::FilterBilinear) << "its own filter is put back";
    view.DrawForCamera();
    EXPECT_EQ(view.texture, shown) << "an unchanged key keeps the texture";
    // A time in the past means the period is over, so only the frozen flag is left to hold the
    // view at index 0.
    view.nextStepTime = -1.0;
    view.DrawForCamera();
    EXPECT_EQ(view.currentIndex, 0) << "a frozen view does not step";

    // Drawing switched off, or an unfinished period, change nothing.
    struct AllowedAgain {
        ~AllowedAgain() { SetGIDebugDrawingAllowed(true); }
    } allowedAgain;
    view.frozen = 0;
    SetGIDebugDrawingAllowed(false);
    view.DrawForCamera();
    EXPECT_EQ(view.currentIndex, 0);
    SetGIDebugDrawingAllowed(true);
    // So far ahead that the period cannot end. The view is neither frozen nor switched off now, so
    // time alone keeps it at index 0.
    view.nextStepTime = 1e30;
    view.DrawForCamera();
    EXPECT_EQ(view.currentIndex, 0);

    // Past the period it steps to the next renderer, whose system's texture is built.
    view.nextStepTime = -1.0;
    view.DrawForCamera();
    EXPECT_EQ(view.currentIndex, 1);
    EXPECT_EQ(view.systemId, SystemB);
    // Stepping also sets the end of the next period. Without that the value would still be -1 and
    // each draw would step again.
    EXPECT_GT(view.nextStepTime, 0.0);
    EXPECT_EQ(view.textureKey, ComputeDebugViewKey(*manager, SystemB, GIDebugView::Output0));
    EXPECT_NE(view.texture, nullptr);

    // Another mode is another key and another texture.
    view.mode = GIDebugView::Albedo;
    view.DrawForCamera();
    EXPECT_EQ(view.textureKey, ComputeDebugViewKey(*manager, SystemB, GIDebugView::Albedo));
    ASSERT_NE(view.texture, nullptr);
    // The name ends in the texture's size, 4 x 4, which is the size of one system's inputs.
    EXPECT_EQ(view.texture->GetName(), std::string("GIDebug 1 4x4"));
}

// The folder takes the scene's file name without its extension, below a LightingData folder next
// to the scene. A scene without a folder gives a relative path with no leading slash.
TEST_F(LightingDataManagerTest, ASceneFolderIsBesideTheSceneUnderTheFixedName)
{
    EXPECT_STREQ(LightingDataFolderOfScene("Assets/Levels/Cave.scene").c_str(), "Assets/Levels/LightingData/Cave");
    EXPECT_STREQ(LightingDataFolderOfScene("Cave.scene").c_str(), "LightingData/Cave");
}

}  // namespace
