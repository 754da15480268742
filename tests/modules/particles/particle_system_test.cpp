// The particle system component: construction, its stored form in every context, the play
// states, the renderer it adds and the store it shares with geometry jobs.

#include <string>
#include <vector>

#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/object_destruction.h"
#include "serialize/field_tree.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/serialize/transfers/transfer_test_support.h"

namespace {

// Tests the particle system component through the fixture, which starts the engine for each test
// and builds systems that do not start on their own. The stored-form tests write one system and
// read the bytes into another, or write a form by hand, and look at which values changed and which
// stayed. The play tests call Play, Pause and Stop and check the state, the registration with the
// manager, the time and the random seed. The others follow effects beyond the component: the
// notification, the parent's setting, the added renderer and the shared particle store.
TEST_F(ParticleSystemTest, ConstructionLeavesTheStatedDefaults)
{
    ParticleSystem* system = MakeSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->frameDeltaTime, 1.0f);
    // A manager index of -1 goes with a system that is not registered; MakeSystem clears the run
    // flag while it builds, so nothing has played yet.
    EXPECT_EQ(system->GetManagerIndex(), -1);
    EXPECT_EQ(system->collisionBudget, 0);
    // Emission is on from the start while the initial and collision modules report off. Other
    // tests here rely on the first: the round trip switches emission off to have something to see,
    // and the by-name read expects it still on.
    EXPECT_TRUE(system->emission.IsEnabled());
    EXPECT_FALSE(system->initial->IsEnabled());
    EXPECT_FALSE(system->collision->IsEnabled());
    // The one reference is the system's own. A render share adds a second, as the geometry job
    // test shows.
    EXPECT_EQ(system->GetData().refCount.load(), 1);
    const ParticleSystemState& state = system->GetState();
    EXPECT_TRUE(state.needsRestart);
    EXPECT_TRUE(state.proceduralMode);
    EXPECT_TRUE(state.firstUpdatePending);
    EXPECT_EQ(state.playState, ParticleSystemState::Stopped);
    EXPECT_EQ(state.boundsMin, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(state.boundsMax, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(state.particleScale, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(system->GetMain().duration, MainModule::DefaultDuration);
    EXPECT_EQ(system->GetMain().scalingMode, MainModule::LocalScaling);
    // Every module and the store are particle objects, aligned for the four-wide kernels.
    for (const void* object : {static_cast<const void*>(system->main), static_cast<const void*>(system->initial),
                               static_cast<const void*>(system->trail), static_cast<const void*>(&system->GetData()),
                               static_cast<const void*>(&system->GetState())})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
}

// The stream carries values without names, so the order of this list is the order of the stored
// bytes. Moving a field or a module changes the stored form even when nothing is added.
TEST_F(ParticleSystemTest, FieldTreeHasVersionFiveTheMainFieldsAndOneNodePerModuleInSlotOrder)
{
    ParticleSystem* system = MakeSystem();
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*system, tree, 0);
    EXPECT_EQ(tree.Root().Node().version, 5);
    std::vector<std::string> children;
    // Only direct children are listed, so a module counts as one entry whatever it holds. A new
    // field inside a module does not alter this list; a new main field or a new module does.
    for (FieldTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        children.push_back(std::string(child.FieldName()) + " " + child.TypeName());
    const std::vector<std::string> expected = {
        "entity ObjectRef<Entity>",
        "duration float",
        "simulationSpeed float",
        "looping bool",
        "prewarm bool",
        "playOnLoad bool",
        "autoRandomSeed bool",
        "startDelay MinMaxCurve",
        "simulationSpace int32",
        "customSpace ObjectRef<Transform>",
        "scalingMode int32",
        "randomSeed int32",
        "InitialModule InitialModule",
        "ParticleShape ParticleShape",
        "EmissionModule EmissionModule",
        "ParticleSizeOverLifetime ParticleSizeOverLifetime",
        "AngularVelocityByAgeModule AngularVelocityByAgeModule",
        "ColorOverLifetimeModule ColorOverLifetimeModule",
        "ParticleTextureSheet ParticleTextureSheet",
        "ParticleVelocityOverLifetime ParticleVelocityOverLifetime",
        "InheritVelocityModule InheritVelocityModule",
        "ForceModule ForceModule",
        "WindZoneModule WindZoneModule",
        "VelocityLimitModule VelocityLimitModule",
        "CurlNoiseModule CurlNoiseModule",
        "ParticleSizeBySpeed ParticleSizeBySpeed",
        "AngularVelocityBySpeedModule AngularVelocityBySpeedModule",
        "ColorBySpeedModule ColorBySpeedModule",
        "ParticleCollision ParticleCollision",
        "ParticleTrigger ParticleTrigger",
        "ParticleSubEmitters ParticleSubEmitters",
        "ParticleLightModule ParticleLightModule",
        "ParticleTrails ParticleTrails",
    };
    EXPECT_EQ(children, expected);
    // The path goes one level down, into a module. The flag takes a single byte, which is why the
    // hand-written form further down aligns after it.
    const FieldTreeIterator enabled = FieldTree::FindByPath(tree.Root(), "ParticleTrails.enabled");
    ASSERT_FALSE(enabled.IsEnd());
    EXPECT_EQ(enabled.Node().byteSize, 1);
}

TEST_F(ParticleSystemTest, StreamFormRoundTripsInBothByteOrders)
{
    ParticleSystem* written = MakeSystem("written");
    MainModule& main = written->GetMain();
    main.duration = 3.5f;
    main.simulationSpeed = 0.5f;
    main.looping = 0;
    main.randomSeed = -77;
    main.autoRandomSeed = 0;
    main.simulationSpace = MainModule::WorldSpace;
    main.startDelay.SetScalar(0.25f);
    written->force->enabled = 1;
    written->trail->enabled = 1;
    // Emission is on by default and the other two switches were set the opposite way, so the read
    // must carry both a change to on and a change to off.
    written->emission.enabled = 0;
    const std::vector<uint8_t> bytes = Write(*written);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*written, tree, 0);
    // The swapped input is derived from the native bytes by walking the tree, so both rounds start
    // from the same values.
    const std::vector<uint8_t> swappedBytes = StoredFormWalk::Swapped(tree, bytes);

    for (bool swapped : {false, true}) {
        ParticleSystem* read = MakeSystem("read");
        ASSERT_TRUE(ReadStream(*read, swapped ? swappedBytes : bytes, swapped));
        const MainModule& readMain = read->GetMain();
        EXPECT_EQ(readMain.duration, 3.5f);
        EXPECT_EQ(readMain.simulationSpeed, 0.5f);
        EXPECT_EQ(readMain.looping, 0);
        EXPECT_EQ(readMain.randomSeed, -77);
        EXPECT_EQ(readMain.autoRandomSeed, 0);
        EXPECT_EQ(readMain.simulationSpace, MainModule::WorldSpace);
        EXPECT_EQ(readMain.startDelay.scalar, 0.25f);
        EXPECT_TRUE(read->force->IsEnabled());
        EXPECT_TRUE(read->trail->IsEnabled());
        EXPECT_FALSE(read->emission.IsEnabled());
        EXPECT_FALSE(read->curlNoise->IsEnabled());
        // Both rounds must write the native bytes again, the swapped one too. This also covers the
        // fields not compared one by one above.
        EXPECT_EQ(Write(*read), bytes);
    }
}

TEST_F(ParticleSystemTest, ATruncatedStreamLeavesTheModulesItCouldNotReadAsTheyWere)
{
    ParticleSystem* written = MakeSystem("written");
    written->force->enabled = 1;
    written->lights->enabled = 1;
    std::vector<uint8_t> bytes = Write(*written);
    // The last two module nodes (lights, trails) are cut off, the lights' in its middle.
    bytes.resize(bytes.size() - RecordTransfers::Write(*written->trail).size() - 2);
    ParticleSystem* read = MakeSystem("read");
    // Each flag starts opposite to the stored one, so the result tells whether the read reached
    // it. Lights and trails lie beyond or across the cut and must keep 0 and 1; collision lies
    // before it and must go from 1 to the stored 0.
    read->lights->enabled = 0;
    read->trail->enabled = 1;
    read->collision->enabled = 1;
    DynamicArray<uint8_t> stored(LabelTempThread);
    ASSERT_TRUE(stored.ResizeZeroFilled(uint32_t(bytes.size()), LabelTempThread));
    std::copy(bytes.begin(), bytes.end(), stored.begin());
    ByteArrayReadProvider provider(stored);
    // The transfer is set up by hand because the fixture's ReadStream expects the reader to end
    // exactly at the last byte, which a cut stream does not promise.
    StreamReadTransfer transfer(0, 0, read->GetMemoryLabel());
    transfer.reader.Init(&provider, 0, uint32_t(bytes.size()));
    read->TransferRead(transfer);
    EXPECT_TRUE(transfer.reader.HasError());
    EXPECT_TRUE(read->force->IsEnabled());
    EXPECT_FALSE(read->collision->IsEnabled());
    // The stored lights were enabled and most of their bytes were there, yet the flag is still 0:
    // a module that is only partly present is not taken over in part.
    EXPECT_FALSE(read->lights->IsEnabled());
    EXPECT_TRUE(read->trail->IsEnabled());
    transfer.reader.End();
}

TEST_F(ParticleSystemTest, ByNameReadKeepsTheModulesItDoesNotFind)
{
    // A form with just two entries, the duration and one flag of the force module. Whatever else
    // the system holds has no counterpart in it.
    StoredFormWriter form("ParticleSystem", 5, LabelTempThread);
    form.Float("duration", 2.0f);
    form.Begin("ForceModule", "ForceModule");
    form.Bool("enabled", 1);
    // The bool takes one byte, so padding follows before the node is closed.
    form.Align();
    form.End();
    form.Finish();
    ParticleSystem* system = MakeSystem();
    // Switched on beforehand, as lights are absent from the form: if the read reset missing
    // modules, this flag would be lost. Emission, on by default, shows the same without being set.
    system->lights->enabled = 1;
    ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*system, form));
    EXPECT_EQ(system->GetMain().duration, 2.0f);
    EXPECT_TRUE(system->force->IsEnabled());
    EXPECT_TRUE(system->lights->IsEnabled());
    EXPECT_TRUE(system->emission.IsEnabled());
}

// Records the transform-changed notifications that reach its entity.
class TransformChangeRecorder final : public Component {
public:
    static constexpr int32_t PersistentId = 322;
    static inline TypeRecord typeRecord{};
    // Static because the handler is a plain function that ignores the object it is called for. The
    // list therefore outlives a single recorder and has to be cleared by the test that uses it.
    static inline std::vector<uint32_t> flags;
    static void RegisterClass() { RegisterNativeClass<TransformChangeRecorder, Component>("TransformChangeRecorder"); }
    static void RegisterHandlers()
    {
        MessageTable::Get().RegisterHandler(
            typeRecord, TransformChangedMessage,
            [](NativeObject*, int32_t, MessageData* data) { flags.push_back(uint32_t(data->AsInteger())); }, nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TransformChangeRecorder(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

class ParticleNotificationTest : public ParticleSystemTest {
protected:
    // SetUp calls this before the engine starts, so the recorder's class and handler are in place
    // when the messages are set up and the class can be added by name.
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.registerClasses = &TransformChangeRecorder::RegisterClass;
        options.registerHandlers = &TransformChangeRecorder::RegisterHandlers;
    }
};

// The read only marks the change; the message itself goes out when the update is brought to its
// end. The test follows the mark from the read to the single message.
TEST_F(ParticleNotificationTest, AChangedScalingModeSendsOneNotificationAtTheEndOfTheNextUpdate)
{
    ParticleSystem* system = MakeSystem();
    Entity::AddComponentsByName(system->GetEntity(), {"TransformChangeRecorder"});
    system->GetMain().scalingMode = MainModule::HierarchyScaling;
    const std::vector<uint8_t> hierarchy = Write(*system);
    // Reading the mode the system already has must not set the mark.
    ASSERT_TRUE(ReadStream(*system, hierarchy, false));
    EXPECT_FALSE(system->GetState().sendTransformChanged);

    // Now the current mode differs from the stored one, so the same bytes count as a change.
    system->GetMain().scalingMode = MainModule::ShapeScaling;
    ASSERT_TRUE(ReadStream(*system, hierarchy, false));
    EXPECT_TRUE(system->GetState().sendTransformChanged);
    system->Play();
    // Drops whatever was recorded during the set-up, so that only messages from the frames below
    // are counted.
    TransformChangeRecorder::flags.clear();
    for (int frame = 0; frame < 3; ++frame) {
        AdvanceFrame(60);
        Manager().FrameUpdate();
        // Looks between the start of the update and its completion. In frame 0 the list must still
        // be empty; from frame 1 on it may hold the message sent at the end of frame 0.
        EXPECT_TRUE(TransformChangeRecorder::flags.empty() || frame > 0) << "not before the update completed";
        // Completes the update that FrameUpdate started, which is the point where the marked
        // change is sent.
        Manager().SyncBeforeAccess(true);
    }
    // Three frames ran and one message came, so the mark is cleared once it is sent.
    EXPECT_EQ(TransformChangeRecorder::flags, (std::vector<uint32_t>{ParticleSystem::ScalingChangedFlag}));
    EXPECT_FALSE(system->GetState().sendTransformChanged);
    TransformChangeRecorder::flags.clear();
}

TEST_F(ParticleSystemTest, PlayStopAndPauseMoveBetweenTheStates)
{
    ParticleSystem* system = MakeSystem();
    MainModule& main = system->GetMain();

    // Play on a stopped system restarts at time 0; a fixed seed stays.
    main.autoRandomSeed = 0;
    main.randomSeed = 9;
    system->Play();
    EXPECT_TRUE(system->GetState().IsPlaying());
    EXPECT_TRUE(system->IsRegistered());
    EXPECT_EQ(main.randomSeed, 9);
    // Set by hand to a value other than 0, so that the restart is visible in the time.
    system->GetState().time = 2.0f;
    system->Stop();
    system->Play();
    EXPECT_EQ(system->GetState().time, 0.0f);
    EXPECT_EQ(main.randomSeed, 9);
    // With autoRandomSeed a restart draws a seed from the manager.
    main.autoRandomSeed = 1;
    system->Stop();
    system->Play();
    // The fixture gives the manager a fixed clock, so the drawn seed does not depend on when the
    // test runs.
    EXPECT_NE(main.randomSeed, 9);

    // Pause keeps the time; the next play resumes.
    system->GetState().time = 1.25f;
    system->Pause();
    EXPECT_EQ(system->GetState().playState, ParticleSystemState::Paused);
    // Pausing takes the system out of the manager's list, just as a full stop does, but keeps its
    // time.
    EXPECT_FALSE(system->IsRegistered());
    // The automatic seed is still on here, so an unchanged seed after the next play shows that
    // resuming is not a restart.
    const int32_t seed = main.randomSeed;
    system->Play();
    EXPECT_EQ(system->GetState().time, 1.25f);
    EXPECT_EQ(main.randomSeed, seed);

    // A plain stop clears at once; stop-emitting-only keeps live particles.
    WriteParticles(*system, {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, {1.0f, 1.0f});
    // With true only the emission ends: the system still counts as playing because its two
    // particles have to live out their time.
    system->Stop(true);
    EXPECT_EQ(system->ParticleCount(), 2u);
    EXPECT_TRUE(system->GetState().IsPlaying());
    EXPECT_TRUE(system->GetState().emissionStopped);
    // A second stop, this time with false, must still take effect on a system whose emission has
    // already ended.
    system->Stop(false);
    EXPECT_EQ(system->ParticleCount(), 0u);
    EXPECT_EQ(system->GetState().playState, ParticleSystemState::Stopped);
    EXPECT_TRUE(system->ScriptIsStopped());
    EXPECT_FALSE(system->ScriptIsAlive());
}

TEST_F(ParticleSystemTest, ANewParentSystemHandsItsPlayOnLoadDownTheHierarchy)
{
    ParticleSystem* root = MakeSystem("root");
    ParticleSystem* child = MakeSystem("child");
    root->GetMain().playOnLoad = 0;
    // Makes sure the child starts with the opposite value; otherwise the 0 expected at the end
    // would prove nothing.
    ASSERT_EQ(child->GetMain().playOnLoad, 1);
    ASSERT_TRUE(Transform::SetParent(child->GetEntity()->GetTransform(), root->GetEntity()->GetTransform(), 0));
    EXPECT_EQ(child->FindRootSystem(), root);
    EXPECT_EQ(child->GetMain().playOnLoad, 0);
}

TEST_F(ParticleSystemTest, PlayOnAnInactiveEntityDoesNothing)
{
    ParticleSystem* system = MakeSystem();
    // The entity is made inactive before the call, so Play has to refuse by itself: the state
    // stays stopped and the manager gets no entry.
    system->GetEntity()->SetActive(false);
    system->Play();
    EXPECT_EQ(system->GetState().playState, ParticleSystemState::Stopped);
    EXPECT_FALSE(system->IsRegistered());
}

TEST_F(ParticleSystemTest, ResetAddsARendererWhenTheEntityHasNone)
{
    // Adding the system resets it, which adds the renderer; another reset adds no second one.
    ParticleSystem* system = MakeSystem();
    ParticleRenderer* renderer = system->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->settings.renderMode, ParticleRenderer::Billboard);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    system->Reset();
    // Counts by base type, so a renderer of a derived class would be counted as well.
    EXPECT_EQ(system->GetEntity()->CountComponentsDerivedFrom(ParticleRenderer::PersistentId), 1);
}

TEST_F(ParticleSystemTest, AStoreHeldByAGeometryJobOutlivesItsSystem)
{
    ParticleSystem* system = MakeSystem();
    WriteParticles(*system, {{1, 2, 3}}, {{0, 0, 0}}, {1.0f});
    ParticleRenderShare share = system->TakeRenderShare();
    // One reference belongs to the system and one to the share, which is what keeps the store
    // alive once the system is gone.
    EXPECT_EQ(share.data->refCount.load(), 2);
    // Read before the entity is destroyed, as a value to compare with afterwards. From then on the
    // store may be reached only through the share, not through the system pointer.
    const uint32_t capacity = share.data->Capacity();
    DestroyEntityHierarchy(system->GetEntity());
    // The job still reads the store and the render modules after the system went (the
    // deactivation emptied the store, its buffers stay).
    EXPECT_EQ(share.data->refCount.load(), 1);
    EXPECT_EQ(share.data->Capacity(), capacity);
    // Index 2 is the z axis and element 0 the only particle, written at (1, 2, 3), so 3 must still
    // be in the buffer.
    EXPECT_EQ(share.data->position[2].Floats()[0], 3.0f);
    EXPECT_FALSE(share.colorOverLifetime->IsEnabled());
    EXPECT_FALSE(share.trail->IsEnabled());
    // Gives back the last reference and clears the pointer in the share, so the share cannot be
    // used for the store again.
    ReleaseParticleRenderShare(share);
    EXPECT_EQ(share.data, nullptr);
}

}  // namespace
