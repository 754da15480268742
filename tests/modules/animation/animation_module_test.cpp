// The module through the engine's test start-up: its static initialiser in the module's
// place, its classes and callbacks, and the binder registry it publishes for the classes that
// register binders from their class initialise.

#include "modules/animation/animation_module.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/legacy/animation_state.h"
#include "modules/animation/rig/human_index.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/anchored_transform.h"
#include "objects/type_registry.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/module_callbacks_snapshot.h"

namespace {

// Starts the engine afresh for each test. A test hands over what it creates by setting root or
// adding to objects, and TearDown then destroys it even when an ASSERT has ended the test early.
class AnimationModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be in place before Start, as the classes and callbacks of the module are registered
        // during start-up. TearDown clears it after Stop, so that a later test start does not pick
        // it up.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Animation, &AnimationModule::StaticInitialise);
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary()};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
    }
    void TearDown() override
    {
        // However a test ends, what it made goes before the engine stops.
        if (root != nullptr)
            DestroyEntityHierarchy(root);
        // The hierarchy goes before these objects because its Animation component may still have
        // one of the clips added to it.
        for (NativeObject* object : objects)
            NativeObject::Destroy(object);
        // The start-up test has already called Stop itself, so for that test this is the second
        // call.
        startup.Stop();
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Animation, nullptr);
    }

    // Declared before startup, so it is constructed first and destroyed last, after the engine
    // start-up object is gone.
    ModuleCallbacksSnapshot moduleCallbacks;
    EngineTestStartup startup;
    // Stays null in a test that builds no hierarchy, and TearDown then skips it.
    Entity* root = nullptr;
    std::vector<NativeObject*> objects;
};

// A running player on the legacy clock for one test, the run flag and the clock put back
// however the test ends.
class PlayingOnLegacyClock {
public:
    // The old flag is saved in the initialiser list, before the body sets it to true. The clock is
    // a plain function pointer, so a lambda passed here cannot capture anything.
    explicit PlayingOnLegacyClock(double (*clock)()) : wasPlaying(GetGlobalFlag())
    {
        SetLegacyAnimationClock(clock);
        SetGlobalFlag(true);
    }
    ~PlayingOnLegacyClock()
    {
        // The flag returns to its saved value, whereas the clock is not saved and simply goes back
        // to null. Nesting two of these would therefore leave the outer one without its clock.
        SetGlobalFlag(wasPlaying);
        SetLegacyAnimationClock(nullptr);
    }
    // A copy would put the flag and clock back a second time, perhaps while the other object still
    // needs them.
    PlayingOnLegacyClock(const PlayingOnLegacyClock&) = delete;
    PlayingOnLegacyClock& operator=(const PlayingOnLegacyClock&) = delete;

private:
    bool wasPlaying;
};

TEST_F(AnimationModuleTest, StartUpRegistersTheClassesCallbacksAndTheBinderRegistry)
{
    for (const int32_t classId : {111, 74, 93, 91, 95, 90, 207, 221})
        EXPECT_NE(TypeRegistry::FindByPersistentID(classId), nullptr) << classId;
    const TypeRecord* controller = TypeRegistry::FindByPersistentID(AnimationController::PersistentId);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->size, int32_t(sizeof(AnimationController)));
    EXPECT_EQ(controller->base, &PlaybackGraphOwner::typeRecord);
    EXPECT_EQ(controller->isAbstract, 0);

    // The three module callbacks, each without user data.
    const CallbackArray64::Function ours[] = {CallbackArray64::Erase(&AnimationModule::RegisterBindings),
                                              CallbackArray64::Erase(&AnimationModule::Initialise),
                                              CallbackArray64::Erase(&AnimationModule::Shutdown)};
    // Counts matches over all callback lists without fixing which list holds which function. Erase
    // brings the three functions to the one type the lists store, which makes them comparable.
    int32_t found = 0;
    for (const CallbackArray64& list : ModuleCallbacks::Get()->lists) {
        for (uint32_t index = 0; index < list.Count(); ++index) {
            for (const CallbackArray64::Function function : ours) {
                if (list[index].function != function)
                    continue;
                ++found;
                EXPECT_EQ(list[index].userData, nullptr);
                EXPECT_EQ(list[index].withUserData, 0);
            }
        }
    }
    EXPECT_EQ(found, 3);

    // The registry is published before the class initialise callbacks: the anchored transform
    // registered its binder through it.
    ASSERT_NE(BindingCache::Get(), nullptr);
    // The interface slot and the cache's own accessor must lead to the same object, or binders
    // registered through one would be missing from the other.
    EXPECT_EQ(GetAnimationInterface(), BindingCache::Get());
    EXPECT_NE(BindingCache::Get()->BinderAt(AnchoredTransform::ZBindingKind), nullptr);
    EXPECT_EQ(HumanIndex::GetBoneNames().size(), size_t(HumanIndex::BoneCount));

    // Shut-down takes it all back.
    startup.Stop();
    // Stop is called in the test body because these checks need the state after shut-down, which
    // TearDown would reach too late.
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    EXPECT_EQ(BindingCache::Get(), nullptr);
    EXPECT_TRUE(HumanIndex::GetBoneNames().empty());
}

// A legacy clip read back from its stored form animates an anchored transform's z through the
// binder the anchored transform registered at start-up (binding kind 28), frame by frame.
TEST_F(AnimationModuleTest, AStoredLegacyClipAnimatesAnAnchoredTransformThroughItsBinder)
{
    // Static because the capture-free clock lambda has to reach it. A static is initialised only
    // once, so the line below sets it back to 0 when the test is repeated in one process.
    static double now = 0.0;
    now = 0.0;
    const PlayingOnLegacyClock playing([] { return now; });

    // This clip exists only to produce the stored bytes. The animation plays a second clip read
    // from them, so whatever the transfer loses would show up in the motion.
    auto* written = static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // Handed over at once, so that a failing ASSERT further on still leaves it to TearDown.
    objects.push_back(written);
    written->SetName("rise");
    written->SetLegacy(true);
    FloatCurveRecord curve;
    // The path names the entity that is to move, seen from the one holding the Animation
    // component: panel is made a child of root below.
    curve.path = "panel";
    curve.classId = AnchoredTransform::PersistentId;
    curve.attribute = AnchoredTransform::ZPropertyName;
    // The value rises from 0 to 10 over one second and all slopes are 10 as well, so the curve
    // between the keys is a straight line, z = 10 * t. This is what lets the loop compute the
    // expected value directly.
    curve.curve.AddKey(Keyframe(0.0f, 0.0f, 10.0f, 10.0f));
    curve.curve.AddKey(Keyframe(1.0f, 10.0f, 10.0f, 10.0f));
    written->floatCurves.push_back(curve);
    BoundWriter writer;
    written->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    objects.push_back(clip);
    BoundReader reader(bytes);
    clip->TransferRead(reader.transfer);
    ASSERT_FALSE(reader.transfer.Failed());
    clip->OnLoaded(LoadMode{});

    root = Entity::CreateWithComponents("root", {"Transform", "Animation"});
    Entity* panel = Entity::CreateWithComponents("panel", {"AnchoredTransform"});
    // The panel is created with an AnchoredTransform and no plain Transform. It must still answer
    // as the entity's transform, since the parenting and the z check both go through that.
    ASSERT_NE(panel->GetTransform(), nullptr);
    Transform::SetParent(panel->GetTransform(), root->GetTransform(), 0);
    auto* animation = static_cast<Animation*>(root->QueryComponentByTypeRange(Animation::typeRecord));
    ASSERT_NE(animation, nullptr);
    animation->AddClip(clip, CoreString("rise"));
    ASSERT_TRUE(animation->Play(CoreString("rise"), 0));
    // Built only to look at the binding kind. Without this check the motion could pass while going
    // through some other route than the anchored binder.
    CurveBindingRecord binding;
    BindingCache::Get()->MakeBinding("panel", AnchoredTransform::PersistentId, 0, AnchoredTransform::ZPropertyName,
                                     false, binding);
    EXPECT_EQ(binding.bindingKind, AnchoredTransform::ZBindingKind) << "the curve goes through the anchored binder";
    constexpr int32_t FrameCount = 10;
    for (int32_t frame = 1; frame <= FrameCount; ++frame) {
        // The times run from 0.09 to 0.9 and stay short of the last key at 1, so the end of the
        // clip never comes into play. Frame 5 is at 0.45 and expects z = 4.5. The clock is moved
        // before the update, so both give the same time.
        now = double(frame) / FrameCount * 0.9;
        animation->UpdateAnimation(now);
        EXPECT_NEAR(panel->GetTransform()->GetLocalPosition().z, float(now) * 10.0f, 1e-3f) << "frame " << frame;
    }
}

}  // namespace
