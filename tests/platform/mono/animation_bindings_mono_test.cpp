// The animation module's binding tables on the installed Mono: every internal call of the
// engine assembly's animation classes has exactly one registered name and every name its
// method, a destroyed controller raises from every instance call, the human tables, lists
// filled in place, the neutral answers of a controller that plays nothing, the bone structs
// read by field, clip events, legacy states, clips made and edited by scripts, the clips a legacy
// component made and a controller uses, the clip node's hold on its clip's script object, and
// the class cache's life across an assembly drop.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "modules/animation/bindings/animation_binding_tables.h"
#include "modules/animation/bindings/animation_node_bindings.h"
#include "modules/animation/bindings/animation_script_class_cache.h"
#include "modules/animation/bindings/bone_records.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/playback/playback_system.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_invocation.h"
#include "scripting/script_object.h"
#include "tests/platform/mono/turntable_mono_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class AnimationBindingsMonoTest : public TurntableMonoTest {
protected:
    void SetUp() override
    {
        TurntableMonoTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is checked
        // here before anything is registered.
        if (HasFatalFailure())
            return;
        AnimationBindingTables::RegisterAll();
    }

    // The case method's result: its text, or the array it returned as an object; a managed
    // exception fails the test.
    ScriptObjectPtr Invoke(const char* method, ScriptObjectPtr argument = nullptr)
    {
        // The braces pick the list overload: for a braced argument, C++ prefers a conversion to
        // std::initializer_list over the equally exact one to a single pointer. Without them this
        // function would call itself without end.
        return Invoke(method, {argument});
    }
    ScriptObjectPtr Invoke(const char* method, std::initializer_list<ScriptObjectPtr> arguments)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("AnimationBindingCases"), method));
        // Null arguments are left out, not passed as null. That is how the default argument calls
        // a case method without parameters, and it means a managed null cannot be handed over this
        // way.
        for (ScriptObjectPtr argument : arguments)
            if (argument != nullptr)
                invocation.PushObject(argument);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return result;
    }
    std::string Run(const char* method, ScriptObjectPtr argument = nullptr) { return Run(method, {argument}); }
    std::string Run(const char* method, std::initializer_list<ScriptObjectPtr> arguments)
    {
        ScriptObjectPtr result = Invoke(method, arguments);
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }
    // One frame of 0.1 seconds: the graph's time moves first, then the evaluate stage runs, then
    // the write stage. The mixer test counts on this step length.
    void RunFrame(AnimationController& controller)
    {
        controller.GetGraph()->Advance(0.1f);
        PlaybackSystem::Get()->RunStage(controller.GetEvaluateStage());
        PlaybackSystem::Get()->RunStage(controller.GetWriteStage());
    }
    AnimationController* PlainController()
    {
        // Kept in the fixture's turntable member, so a test that destroys the entity itself has to
        // clear the member afterwards.
        turntable = Entity::CreateWithComponents("plain", {"Transform", "AnimationController"});
        return static_cast<AnimationController*>(turntable->QueryComponentByTypeRange(AnimationController::typeRecord));
    }
};

std::string ClassOf(const std::string& name) { return name.substr(0, name.find("::")); }

TEST_F(AnimationBindingsMonoTest, EveryInternalCallOfTheBoundClassesHasExactlyOneNameAndEveryNameAMethod)
{
    // Compares two sets of names in both directions. Registered names come from the binding
    // tables, skipping entries without a name; method names come from the script, one a line. A
    // method matters here if its class has at least one registered name.
    std::map<std::string, int> registered;
    for (const AnimationBindingTables::Table& table : AnimationBindingTables::All()) {
        for (const NativeCallBinding& entry : table) {
            if (entry.Name() != nullptr)
                ++registered[entry.Name()];
        }
    }
    std::set<std::string> boundClasses;
    for (const auto& [name, count] : registered) {
        EXPECT_EQ(count, 1) << name << " is registered more than once";
        boundClasses.insert(ClassOf(name));
    }
    std::set<std::string> methods;
    std::istringstream lines(Run("InternalCalls"));
    for (std::string line; std::getline(lines, line);)
        methods.insert(line);
    // With no methods the next loop would pass without checking anything.
    ASSERT_FALSE(methods.empty());
    for (const std::string& method : methods) {
        if (boundClasses.count(ClassOf(method)) != 0) {
            EXPECT_EQ(registered.count(method), 1u) << method << " has no registered name";
        }
    }
    for (const auto& [name, count] : registered)
        EXPECT_EQ(methods.count(name), 1u) << name << " names no internal call";
}

TEST_F(AnimationBindingsMonoTest, AControllerWhoseObjectWasDestroyedRaisesTheNullReferenceFromEveryInstanceCall)
{
    AnimationController* controller = PlainController();
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(controller);
    ASSERT_NE(wrapper, nullptr);
    // The handle keeps the script object alive and in place while its native controller is
    // destroyed. The object is then fetched back through the handle, which is freed once the
    // script has returned.
    const ScriptGCHandle kept = ScriptGCHandles::NewPinned(wrapper);
    DestroyEntityHierarchy(turntable);
    turntable = nullptr;
    const std::string result = Run("CallsThatDidNotRaise", ScriptGCHandles::Target(kept));
    ScriptGCHandles::Free(kept);
    // The result is a number of calls, a space and a bracketed list, such as "12 []". Searching
    // backwards from position 0 tests just the start, so a leading "0 " would mean that nothing
    // was called, and the empty list means that each call raised.
    EXPECT_NE(result.rfind("0 ", 0), 0u) << "calls were made";
    EXPECT_EQ(result.substr(result.find(' ')), " []");
}

TEST_F(AnimationBindingsMonoTest, TheHumanTablesCountFiftyFourBonesAndNinetyTwoDofsAndRefuseOutOfRangeIndices)
{
    // The script joins its answers in one line, so a changed order there breaks this test just as
    // a wrong number does.
    EXPECT_EQ(Run("Tables"), "54 92 54 92 -1 -1 -1 False -1 0 0");
}

TEST_F(AnimationBindingsMonoTest, AListLongEnoughKeepsItsArrayAndAShorterOneGetsExactlyTheCount)
{
    AnimationController* controller = MakeTurntable({});
    ASSERT_NE(controller, nullptr);
    // Takes the controller through one whole frame before the script asks for its lists.
    RunFrame(*controller);
    EXPECT_EQ(Run("Lists", ScriptObject::GetOrCreateWrapper(controller)), "1 1 True True 1 1 True True ArgumentNullException");
}

TEST_F(AnimationBindingsMonoTest, AControllerThatPlaysNothingGivesNeutralAnswersAndReportsItsParameterCalls)
{
    AnimationController* controller = PlainController();
    ReportCapture reports;
    EXPECT_EQ(Run("Neutral", ScriptObject::GetOrCreateWrapper(controller)), "0 -1 [] 0 0 False 0");
    // A lower bound, so the test does not depend on how many of the calls report.
    EXPECT_GE(reports.Count(), 1u) << "the parameter calls are reported, not raised";
}

TEST_F(AnimationBindingsMonoTest, BoneStructsAreReadByFieldAndAnArrayOfTheOtherStructIsRefused)
{
    ScriptArrayPtr human = static_cast<ScriptArrayPtr>(Invoke("HumanBones"));
    ScriptArrayPtr skeleton = static_cast<ScriptArrayPtr>(Invoke("SkeletonBones"));
    ASSERT_NE(human, nullptr);
    ASSERT_NE(skeleton, nullptr);
    RigSetup setup;
    BoneRecords::ConvertHumanDescriptionArrays(human, skeleton, setup);
    ASSERT_EQ(setup.bones.size(), 2u);
    EXPECT_EQ(setup.bones[0].boneName, "hips");
    EXPECT_EQ(setup.bones[0].humanName, "Hips");
    // The managed field says whether to use the defaults and the native one says the opposite, so
    // 1 turns into false.
    EXPECT_FALSE(setup.bones[0].limit.useCustom) << "use-default-values 1";
    EXPECT_TRUE(setup.bones[1].limit.useCustom) << "any other value";
    EXPECT_EQ(setup.bones[1].limit.min.z, -30.0f);
    EXPECT_EQ(setup.bones[1].limit.length, 0.25f);
    ASSERT_EQ(setup.skeleton.size(), 1u);
    EXPECT_EQ(setup.skeleton[0].parentName, "root");
    EXPECT_EQ(setup.skeleton[0].position.y, 2.0f);
    EXPECT_EQ(setup.skeleton[0].rotation.w, 1.0f);
    EXPECT_EQ(setup.skeleton[0].scale.z, 2.0f);

    // Filling replaces what the vector held: the two bones from above are gone afterwards. The
    // skeleton array is then refused by its element type, since its elements lack the layout of a
    // human bone.
    BoneRecords::FillHumanBones(nullptr, setup.bones);
    EXPECT_TRUE(setup.bones.empty()) << "a null array gives none";
    EXPECT_ANY_THROW(BoneRecords::FillHumanBones(skeleton, setup.bones));
}

TEST_F(AnimationBindingsMonoTest, ACurveForANullTypeRaisesAndOneForAScriptClassWithoutAnAssetSetsNothing)
{
    AnimationClip* clip = made.Make<AnimationClip>("Edited");
    ReportCapture reports;
    EXPECT_EQ(Run("Curves", ScriptObject::GetOrCreateWrapper(clip)), "ArgumentNullException 1");
    // Exactly one report: the null type raises an exception instead, and the transform's curve is
    // accepted. The clip's own vectors are checked too, because the script sees only its side.
    EXPECT_EQ(reports.Count(), 1u) << "the script class without an asset";
    ASSERT_EQ(clip->positionCurves.size(), 1u) << "only the transform's curve";
    EXPECT_EQ(clip->floatCurves.size(), 0u);
    EXPECT_EQ(clip->positionCurves[0].path, "arm");
}

TEST_F(AnimationBindingsMonoTest, EventsReadBackInTimeOrderAndAnArrayWithANullElementRaisesNamingItAndChangesNothing)
{
    AnimationClip* clip = made.Make<AnimationClip>("Evented");
    EXPECT_EQ(Run("Events", ScriptObject::GetOrCreateWrapper(clip)),
              "Early@0.25,Late@0.75 go [The animation event at index 1 is null] Early@0.25,Late@0.75 Late@0.75 3");
    ASSERT_EQ(clip->GetEvents().size(), 1u);
    EXPECT_EQ(clip->GetEvents()[0].functionName, "Late");
    EXPECT_EQ(clip->GetEvents()[0].intParameter, 3);
}

TEST_F(AnimationBindingsMonoTest, ALegacyStateIsOneScriptObjectAnIndexOutsideRaisesAndARemovedStateReadsAsGone)
{
    turntable = Entity::CreateWithComponents("legacy", {"Transform", "Animation"});
    auto* animation = static_cast<Animation*>(turntable->QueryComponentByTypeRange(Animation::typeRecord));
    ASSERT_NE(animation, nullptr);
    AnimationClip* clip = made.Make<AnimationClip>("Stride");
    // Marked as legacy before the component receives it, the order also used by the other tests
    // that give a component clips.
    clip->SetLegacy(true);
    animation->SetDefaultClip(clip->GetInstanceId());
    ReportCapture reports;
    EXPECT_EQ(Run("States", ScriptObject::GetOrCreateWrapper(animation)),
              "True True walk 2 walk True 1 2 2 EngineException EngineException True True "
              "NullReferenceException:The animation state is no longer valid: its component removed it "
              "NullReferenceException");
}

TEST_F(AnimationBindingsMonoTest, ThePlainStateCountIsZeroUntilTheStatesAreBuiltAndARefreshBuildsThemAndTakesTheirBits)
{
    AnimationClip* walk = made.Make<AnimationClip>("walk");
    AnimationClip* run = made.Make<AnimationClip>("run");
    walk->SetLegacy(true);
    run->SetLegacy(true);
    turntable = Entity::CreateWithComponents("legacy", {"Transform", "Animation"});
    auto* animation = static_cast<Animation*>(turntable->QueryComponentByTypeRange(Animation::typeRecord));
    ASSERT_NE(animation, nullptr);
    animation->AddClip(walk, CoreString("walk"));
    animation->AddClip(run, CoreString("run"));
    // A second component, with one clip against the first one's two, so that counts mixed up
    // between components would show. The fixture's member holds the first entity, so this one is
    // destroyed by hand at the end.
    Entity* second = Entity::CreateWithComponents("second", {"Transform", "Animation"});
    auto* other = static_cast<Animation*>(second->QueryComponentByTypeRange(Animation::typeRecord));
    ASSERT_NE(other, nullptr);
    other->AddClip(walk, CoreString("walk"));
    // Adding clips does not build their states. This has to hold before the script runs, or its
    // leading 0 would mean nothing.
    ASSERT_EQ(animation->BuiltStateCount(), 0u);

    EXPECT_EQ(Run("StateCounts", {ScriptObject::GetOrCreateWrapper(animation), ScriptObject::GetOrCreateWrapper(other)}),
              "0 2 2 2 1 1");
    EXPECT_TRUE(animation->HasNothingToUpdate()) << "the new states' bits went to the component";
    EXPECT_TRUE(other->HasNothingToUpdate());
    DestroyEntityHierarchy(second);
}

// After the script's graph played for half a second the controller's entity has turned its cube as
// far as the turning clip turns in that time (the idle clip weighs nothing).
TEST_F(AnimationBindingsMonoTest, ACSharpMixerOfTwoClipNodesPlayedAsTheControllersGraphAnimatesItsEntity)
{
    AnimationController* controller = MakeTurntable({});
    ASSERT_NE(controller, nullptr);
    AnimationClip* still = made.Make<AnimationClip>("Still");
    AnimationClip* turn = made.Make<AnimationClip>("Turn");
    ASSERT_TRUE(SpinController::PrepareClip(*still, SpinController::IdleLength, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(
        SpinController::PrepareClip(*turn, SpinController::SpinLength, 0.0f, SpinController::SpinDegreesPerSecond, 0.0f));
    EXPECT_EQ(Run("MixerGraph", {ScriptObject::GetOrCreateWrapper(controller), ScriptObject::GetOrCreateWrapper(still),
                                 ScriptObject::GetOrCreateWrapper(turn)}),
              "1 True 2");
    constexpr int32_t Frames = 5;
    for (int32_t frame = 0; frame < Frames; ++frame)
        RunFrame(*controller);

    // Checked before GetChild(0), because the rotation is read from the cube below the entity and
    // not from the entity itself.
    ASSERT_EQ(turntable->GetTransform()->GetChildCount(), 1u);
    const Quaternionf played = turntable->GetTransform()->GetChild(0)->GetLocalRotation();
    // The turning clip at that time: its turn about y so far.
    const float halfTurn = 0.5f * SpinController::SpinDegreesPerSecond * 0.1f * Frames * 3.14159265f / 180.0f;
    // A turn by an angle about y is (0, sin of half the angle, 0, cos of half). Five frames of 0.1
    // seconds make half a second; at 90 degrees a second, for example, that is 45 degrees and a
    // half angle of 22.5.
    const Quaternionf turned(0.0f, std::sin(halfTurn), 0.0f, std::cos(halfTurn));
    // One rotation whichever sign each quaternion carries.
    const float dot = played.x * turned.x + played.y * turned.y + played.z * turned.z + played.w * turned.w;
    // Equal rotations give a dot product of 1 or -1, hence the absolute value. The tolerance
    // allows a difference of about half a degree.
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

TEST_F(AnimationBindingsMonoTest, TheHumanoidScaleIsZeroBeforeThePoseIsMadeWhileTheRigScaleIsOne)
{
    AnimationController* controller = PlainController();
    // The rig scale comes first in the answer. No frame is run beforehand, as the test is about
    // the time before the pose exists.
    EXPECT_EQ(Run("Scales", ScriptObject::GetOrCreateWrapper(controller)), "1 0");
}

TEST_F(AnimationBindingsMonoTest, AFailedRigBuildIsReportedAndStillGivesARigThatIsNotValid)
{
    turntable = Entity::CreateWithComponents("model", {"Transform"});
    ReportCapture reports;
    // The first answer is that a rig object exists, the second that it is not valid.
    EXPECT_EQ(Run("FailedRig", ScriptObject::GetOrCreateWrapper(turntable)), "True False");
    EXPECT_GE(reports.Count(), 1u);
}

TEST_F(AnimationBindingsMonoTest, TheLegacyComponentKeepsCullingTypesTwoAndThreeAsOne)
{
    turntable = Entity::CreateWithComponents("legacy", {"Transform", "Animation"});
    // The plain base pointer is enough here, since the component is only wrapped for the script.
    NativeObject* animation = turntable->QueryComponentByTypeRange(Animation::typeRecord);
    ASSERT_NE(animation, nullptr);
    ReportCapture reports;
    EXPECT_EQ(Run("Culling", ScriptObject::GetOrCreateWrapper(animation)), "0 1 1 1 False 0");
}

// The script's new clip is an engine clip of class 74 with an instance id, bound to the script
// object; removing its rotation curves keeps its position curve.
TEST_F(AnimationBindingsMonoTest, AClipTheScriptMakesIsAnEngineClipAndLosesOnlyItsRotationCurves)
{
    ScriptObjectPtr wrapper = Invoke("ScriptClip");
    NativeObject* object = ScriptWrapper::NativeObjectOf(wrapper);
    ASSERT_NE(object, nullptr);
    // The type is asserted before the cast, which checks nothing itself. The lines after it follow
    // the links between the two objects: id to clip, and clip back to the script object.
    ASSERT_TRUE(object->IsDerivedFrom(AnimationClip::typeRecord));
    auto* clip = static_cast<AnimationClip*>(object);
    EXPECT_EQ(ObjectRef::Dereference(clip->GetInstanceId()), clip) << "the clip has an instance id";
    EXPECT_EQ(clip->GetScriptWrapper(), wrapper);
    EXPECT_EQ(Run("NativeClassId", wrapper), std::to_string(AnimationClip::PersistentId));
    EXPECT_TRUE(clip->IsLegacy());
    EXPECT_EQ(clip->rotationCurves.size(), 0u);
    ASSERT_EQ(clip->positionCurves.size(), 1u);
    EXPECT_EQ(clip->positionCurves[0].path, "arm");
    // The script created this clip, not the fixture's maker, so the test destroys it.
    NativeObject::Destroy(clip);
}

TEST_F(AnimationBindingsMonoTest, TheLegacyComponentKnowsTheClipsItMadeItsCullingAndFixedBounds)
{
    turntable = Entity::CreateWithComponents("legacy", {"Transform", "Animation"});
    auto* animation = static_cast<Animation*>(turntable->QueryComponentByTypeRange(Animation::typeRecord));
    ASSERT_NE(animation, nullptr);
    AnimationClip* clip = made.Make<AnimationClip>("Stride");
    clip->SetLegacy(true);
    // Set to true first, so that the false read at the end must come from the script.
    animation->SetPlayOnStart(true);
    animation->AddClip(clip, CoreString("copy"));
    ASSERT_EQ(animation->GetCreatedClips().Size(), 1u) << "a copy under the new name";
    // Built by hand because the helpers push objects and this method also takes two integers. The
    // pushes follow the parameter order: the component, the id of the copy, the id of the
    // original.
    ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("AnimationBindingCases"), "CreatedClips"));
    invocation.PushObject(ScriptObject::GetOrCreateWrapper(animation));
    invocation.PushInt(animation->GetCreatedClips()[0]);
    invocation.PushInt(clip->GetInstanceId());
    ScriptObjectPtr exception = nullptr;
    ScriptObjectPtr result = invocation.Invoke(&exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)),
              "False True True False False 0 0 0 0 0 0");
    EXPECT_FALSE(animation->GetPlayOnStart());
}

TEST_F(AnimationBindingsMonoTest, AControllerUsesTheClipsOfItsAssetOnly)
{
    AnimationController* controller = MakeTurntable({});
    ASSERT_NE(controller, nullptr);
    // A clip taken from the controller's own asset, to set against one made below that belongs to
    // no asset.
    NativeObject* played = controller->GetControllerAsset()->GetClips()[0].Dereference();
    ASSERT_NE(played, nullptr);
    AnimationClip* other = made.Make<AnimationClip>("Other");
    EXPECT_EQ(Run("UsedClips", {ScriptObject::GetOrCreateWrapper(controller), ScriptObject::GetOrCreateWrapper(played),
                                ScriptObject::GetOrCreateWrapper(other)}),
              "True False False");
}

// A clip node made for a script holds the clip's script object; one given no clip holds none.
TEST_F(AnimationBindingsMonoTest, AClipNodeMadeForAScriptReferencesTheClipsScriptObject)
{
    AnimationClip* clip = made.Make<AnimationClip>("Held");
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(clip);
    const void* create = nullptr;
    // The native function is looked up in the table by its registered name, so the test calls what
    // a script would reach. A renamed binding fails the assertion below instead of calling through
    // null.
    for (const NativeCallBinding& entry : AnimationNodeBindings::Calls())
        if (entry.Name() != nullptr && std::string(entry.Name()) == "Engine.Core.Playback.ClipPlaybackNode::CreateClipNodeInternal")
            create = entry.Function();
    ASSERT_NE(create, nullptr);
    using Create = void (*)(ScriptObjectPtr, Handle*);
    Handle held;
    Handle empty;
    // The table keeps the function without its type, so the alias above must repeat its parameters
    // exactly; the compiler cannot check this. Both handles are filled through the second
    // parameter and must be valid before their records are read.
    reinterpret_cast<Create>(const_cast<void*>(create))(wrapper, &held);
    reinterpret_cast<Create>(const_cast<void*>(create))(nullptr, &empty);
    ASSERT_TRUE(held.IsValid());
    ASSERT_TRUE(empty.IsValid());
    auto* node = static_cast<ClipNode*>(held.record->owner);
    EXPECT_EQ(node->GetClip(), clip);
    EXPECT_EQ(node->GetScriptReference(), wrapper);
    EXPECT_EQ(static_cast<ClipNode*>(empty.record->owner)->GetScriptReference(), nullptr);
    // No graph was given these nodes, so the test asks for their destruction itself.
    PlaybackSystem::Get()->RequestNodeDestroy(held.record->owner);
    PlaybackSystem::Get()->RequestNodeDestroy(empty.record->owner);
}

TEST_F(AnimationBindingsMonoTest, TheClassCacheHoldsSixteenEntriesAndIsBuiltAgainAfterTheAssembliesDrop)
{
    // Opened before the first Get, so that reports made while the cache is built are counted at
    // the end.
    ReportCapture reports;
    const AnimationScriptClasses& classes = AnimationScriptClassCache::Get();
    ASSERT_TRUE(AnimationScriptClassCache::IsBuilt());
    EXPECT_EQ(AnimationScriptClasses::EntryCount, 16u);
    // Entry 1 is left out, so the test does not require it to be found. Index 16 is one past the
    // last and gives null.
    for (uint32_t entry : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u})
        EXPECT_NE(AnimationScriptClassCache::Entry(classes, entry), nullptr) << "entry " << entry;
    EXPECT_EQ(AnimationScriptClassCache::Entry(classes, 16), nullptr);
    // Copied out now because classes refers to the cache itself, which the drop frees; using it
    // afterwards would read freed memory. The next Get builds the cache again and must find the
    // same class.
    const ScriptClassPtr event = classes.eventClass;
    DropClassCaches(core->CommonClasses());
    EXPECT_FALSE(AnimationScriptClassCache::IsBuilt()) << "freed with the assemblies";
    EXPECT_EQ(AnimationScriptClassCache::Get().eventClass, event);
    EXPECT_TRUE(AnimationScriptClassCache::IsBuilt());
    EXPECT_EQ(reports.Count(), 0u) << "every required class is there";
}

}  // namespace
