// The module's registration, its frame hooks and its interface.

#include "modules/audio/audio_module.h"

#include <gtest/gtest.h>

#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "tests/modules/audio/audio_test_support.h"
#include "tests/support/module_callbacks_snapshot.h"

namespace {

using namespace AudioEngine;

TEST(AudioModuleRegistration, TheStaticInitialiserRegistersTheManagerThenBindingsInitialiseAndShutdown)
{
    // Declared before the startup object, so it is destroyed after it and covers the whole test.
    ModuleCallbacksSnapshot restored;
    EngineTestStartup startup;
    startup.Start(EngineTestStage::ObjectSystem);
    const ModuleCallbacks& callbacks = *ModuleCallbacks::Get();
    // Other code may already have entries in these lists, so the test compares growth and not
    // absolute counts.
    const uint32_t before[3] = {callbacks[ModuleList::NativeBindingRegistration].Count(),
                                callbacks[ModuleList::ModuleInitialise].Count(),
                                callbacks[ModuleList::ModuleShutdown].Count()};
    AudioModule::StaticInitialise();
    EXPECT_NE(TypeRegistry::FindByPersistentID(AudioManager::PersistentId), nullptr);
    // Erase brings functions of different signatures to the one type that the lists store, which
    // makes the pointers comparable.
    const std::pair<ModuleList, CallbackArray64::Function> expected[] = {
        {ModuleList::NativeBindingRegistration, CallbackArray64::Erase(&AudioModule::RegisterBindings)},
        {ModuleList::ModuleInitialise, CallbackArray64::Erase(&AudioModule::Initialise)},
        {ModuleList::ModuleShutdown, CallbackArray64::Erase(&AudioModule::Shutdown)}};
    for (uint32_t index = 0; index < 3; ++index) {
        const CallbackArray64& list = callbacks[expected[index].first];
        // Exactly one new entry per list. Being an ASSERT, it also ensures that the list is not
        // empty before its last entry is read.
        ASSERT_EQ(list.Count(), before[index] + 1);
        EXPECT_EQ(list[list.Count() - 1].function, expected[index].second);
    }
}

// Counts what the hooks ask of the interface in the slot.
class CountingAudio final : public AudioModuleInterface {
public:
    void PrepareForSceneChange() override {}
    void FixedUpdate() override { ++fixedUpdates; }
    void Update() override { ++updates; }
    void UpdateVideoTextures() override { ++videoUpdates; }
    // Raised by one per call, so a test can tell both that a hook got through its gate and that it
    // did so just once.
    int32_t fixedUpdates = 0, updates = 0, videoUpdates = 0;
};

// A 3D rigid body of the test's own, under the id the audio manager looks for.
class TestRigidBody final : public Component {
public:
    static constexpr int32_t PersistentId = 54;
    // Each native class needs a record of its own. Registration ties this one to the class, and
    // ProduceObject is later given its address to create the component.
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestRigidBody(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

class AudioModuleTest : public ::testing::Test {
protected:
    // Registering the rigid body class is optional, because the update mode must also work when no
    // class has the id that the manager looks up. The registration is handed over with the
    // options, since it has to happen during the start.
    void Start(bool withRigidBody)
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), AudioTestLibrary()};
        if (withRigidBody)
            options.registerClasses = [] { RegisterNativeClass<TestRigidBody, Component>("TestRigidBody"); };
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
    }
    void TearDown() override
    {
        // Both flags outlive a single test, so they are put back here or the next test would start
        // with its gates open.
        SetFrameActiveFlag(false);
        SetGraphicsActive(false);
        startup.Stop();
    }
    // Makes an entity with a transform and, when a parent is given, hangs it below that parent.
    // The transform is added first because parenting works through transforms, so the parent must
    // have one as well.
    static Entity* MakeEntity(Entity* parent)
    {
        auto* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        auto* transform =
            static_cast<Transform*>(ProduceObject(&Transform::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->AddComponentInternal(transform);
        if (parent != nullptr)
            Transform::SetParent(transform, parent->GetTransform(), Transform::LinksOnly);
        return entity;
    }
    EngineTestStartup startup;
};

TEST_F(AudioModuleTest, InitialiseFillsTheThreeHooksAndTheSlotAndShutdownClearsThem)
{
    Start(false);
    FrameHookTable& hooks = FrameHookTable::Get();
    // Called directly and not through the module lists, so the checks see the effect of this one
    // function.
    AudioModule::Initialise();
    EXPECT_NE(GetAudioModuleInterface(), nullptr);
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::AudioFixedUpdate), &AudioModule::FixedUpdateHook);
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::AudioUpdate), &AudioModule::UpdateHook);
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::AudioVideoTextures), &AudioModule::VideoTexturesHook);
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::DelayedCallsMask2Again), nullptr) << "slot 69 is not audio's";

    // Without a manager the operations answer their defaults.
    AudioModuleInterface* audio = GetAudioModuleInterface();
    // The interface is filled but no manager exists in this test. The queries then answer false, 0
    // and "disabled", and the three calls without a result have to return without needing a
    // manager.
    EXPECT_FALSE(audio->SelectOutputDriver(nullptr));
    EXPECT_EQ(audio->HasOutputDriver(), 0);
    EXPECT_TRUE(audio->IsAudioDisabled());
    audio->Update();
    audio->FixedUpdate();
    audio->SetPaused(true);

    // Shutdown has to undo all four entries, since a hook left behind would still be called by the
    // frame loop after the module is gone.
    AudioModule::Shutdown();
    EXPECT_EQ(GetAudioModuleInterface(), nullptr);
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::AudioFixedUpdate), nullptr);
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::AudioUpdate), nullptr);
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::AudioVideoTextures), nullptr);
}

TEST_F(AudioModuleTest, TheHooksKeepToTheirGates)
{
    Start(false);
    // Takes the slot in place of the module's own interface. Initialise is not called, and the
    // hooks are run by hand so that each gate can be tried separately.
    CountingAudio counting;
    SetAudioModuleInterface(&counting);
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    SetRealGraphicsDevice(device);

    // The fixed update passes only while the frame is active: the count stays at 0 here and
    // becomes 1 once the flag is set.
    SetFrameActiveFlag(false);
    AudioModule::FixedUpdateHook();
    EXPECT_EQ(counting.fixedUpdates, 0);
    SetFrameActiveFlag(true);
    AudioModule::FixedUpdateHook();
    EXPECT_EQ(counting.fixedUpdates, 1);
    AudioModule::UpdateHook();
    EXPECT_EQ(counting.updates, 1);

    // The video hook has two gates in a fixed order. First the graphics must be active, and only
    // then is the device asked whether it is ready. Entry 136 in the recording counts that
    // question, so it stays at 0 here and reaches 1 on the next call, while the textures are
    // updated only on the third.
    SetGraphicsActive(false);
    AudioModule::VideoTexturesHook();
    EXPECT_EQ(device->CountOf(136), 0u) << "the device is not asked while graphics are inactive";
    SetGraphicsActive(true);
    device->answers.ready = false;
    AudioModule::VideoTexturesHook();
    EXPECT_EQ(device->CountOf(136), 1u);
    EXPECT_EQ(counting.videoUpdates, 0);
    device->answers.ready = true;
    AudioModule::VideoTexturesHook();
    EXPECT_EQ(counting.videoUpdates, 1);

    // The device is taken out of use before it is destroyed, so nothing can reach a freed device.
    // The slot is emptied as well, because the counting interface is a local of this test.
    SetRealGraphicsDevice(nullptr);
    DestroyGraphicsDevice(device);
    SetAudioModuleInterface(nullptr);
}

TEST_F(AudioModuleTest, TheUpdateModeIsTheFixedStepUnderARigidBody)
{
    Start(true);
    Entity* body = MakeEntity(nullptr);
    body->AddComponentInternal(
        static_cast<Component*>(ProduceObject(&TestRigidBody::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)));
    // The chain is body, child, grandchild, and only the top one has the rigid body. The
    // grandchild still gets mode 1, so the search goes up through more than one parent.
    Entity* child = MakeEntity(body);
    Entity* grandchild = MakeEntity(child);
    Entity* alone = MakeEntity(nullptr);
    EXPECT_EQ(AudioManager::GetUpdateMode(body), 1);
    EXPECT_EQ(AudioManager::GetUpdateMode(grandchild), 1);
    // With no rigid body on the entity or above it the answer is 2, and a null entity gets the
    // same answer.
    EXPECT_EQ(AudioManager::GetUpdateMode(alone), 2);
    EXPECT_EQ(AudioManager::GetUpdateMode(nullptr), 2);
}

TEST_F(AudioModuleTest, TheUpdateModeIsTheFrameWithoutARigidBodyClass)
{
    // The rigid body class is not registered in this run, so the lookup by its id finds no type
    // and the mode must fall back to 2.
    Start(false);
    Entity* entity = MakeEntity(nullptr);
    EXPECT_EQ(AudioManager::GetUpdateMode(entity), 2);
}

}  // namespace
