// What scripts ask and request of a playing controller on the installed Mono, through the
// controller's script class: the layer, state, transition and clip queries, a cross-fade
// request, the behaviours of a class, and a clip sampled onto an entity's hierarchy.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "math/curves/keyframe.h"
#include "modules/animation/bindings/controller_query_bindings.h"
#include "modules/animation/bindings/hierarchy_sampling_bindings.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/playback/playback_system.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"
#include "scripting/script_object.h"
#include "tests/platform/mono/turntable_mono_fixture.h"
#include "tools/spin_controller.h"

namespace {

// Runs script cases against a live controller and compares the text they hand back. SetUp adds two
// sets of native calls to the turntable world, RunFrame moves playback on by a tenth of a second,
// and Run invokes one case method with the wrappers and integer it is given. The first two tests
// pass the playing controller's wrapper. The last one plays no controller: it passes a clip and an
// entity, then reads the result from the native transform.
class ControllerQueryBindingsMonoTest : public TurntableMonoTest {
protected:
    void SetUp() override
    {
        TurntableMonoTest::SetUp();
        // A fatal assertion in the base only returns from the base's own SetUp, so the failure has
        // to be noticed here before more is built on it.
        if (HasFatalFailure())
            return;
        ControllerQueryBindings::Register();
        HierarchySamplingBindings::Register();
    }

    // The sample's turntable playing Idle, then Spin, with two behaviours on Spin.
    AnimationController* MakeTurntableWithTwoBehaviours() { return MakeTurntable({"StateRecorder", "EnterOnly"}); }

    void RunFrame(AnimationController& controller)
    {
        // The graph's time moves first, then poses are evaluated, and only then written, so the
        // write stage has this frame's values to work with.
        controller.GetGraph()->Advance(0.1f);
        PlaybackSystem::Get()->RunStage(controller.GetEvaluateStage());
        PlaybackSystem::Get()->RunStage(controller.GetWriteStage());
    }

    // The case method's text; a managed exception fails the test.
    std::string Run(const char* method, ScriptObjectPtr first, ScriptObjectPtr second = nullptr,
                    const int32_t* value = nullptr)
    {
        // Arguments go in the order of the C# parameters: the first object, the second if given,
        // then the integer if given.
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("ControllerQueryCases"), method));
        invocation.PushObject(first);
        if (second != nullptr)
            invocation.PushObject(second);
        // A pointer rather than a plain integer, so that a value of 0 can still be passed and
        // differs from no argument.
        if (value != nullptr)
            invocation.PushInt(*value);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        // A null result becomes readable text, so a case that threw fails its comparison instead
        // of crashing the conversion.
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }
};

TEST_F(ControllerQueryBindingsMonoTest, ScriptsReadTheLayerAndItsStatesAndRequestACrossFade)
{
    AnimationController* controller = MakeTurntableWithTwoBehaviours();
    ASSERT_NE(controller, nullptr);
    RunFrame(*controller);
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(controller);
    ASSERT_NE(wrapper, nullptr);
    // Path ids are cast to signed integers because they are pushed as int32_t and later compared
    // as decimal text.
    const int32_t idle = int32_t(SpinController::StatePathId(SpinController::IdleName));
    const int32_t spin = int32_t(SpinController::StatePathId(SpinController::SpinName));
    EXPECT_EQ(Run("Describe", wrapper, nullptr, &idle),
              std::string("1 ") + SpinController::LayerName + " 0 -1 True 0 False True False 1 1 1 []");
    EXPECT_EQ(Run("Weighted", wrapper), "0.25 0") << "an invalid layer other than 0 weighs 0";

    // The returned text is not needed, but an exception would still fail the test inside Run. The
    // next frame lets the controller act on the request before the transition is read.
    Run("Request", wrapper, nullptr, &spin);
    RunFrame(*controller);
    EXPECT_EQ(Run("Transition", wrapper), "True True " + std::to_string(spin));
}

TEST_F(ControllerQueryBindingsMonoTest, ScriptsFindTheControllersBehavioursByClass)
{
    AnimationController* controller = MakeTurntableWithTwoBehaviours();
    ASSERT_NE(controller, nullptr);
    // The case catches the ArgumentNullException itself and returns its name; one that escaped
    // would fail in Run.
    EXPECT_EQ(Run("Behaviours", ScriptObject::GetOrCreateWrapper(controller)), "recorder 2 True True ArgumentNullException");
}

TEST_F(ControllerQueryBindingsMonoTest, AScriptSamplesAClipOntoAnEntityAndANullEntityIsRefused)
{
    // prop moves from (0, 0, 0) to (2, 0, 0) over a second.
    AnimationClip* clip = made.Make<AnimationClip>("Slide");
    Vector3CurveRecord position;
    position.path = "prop";
    const KeyframeVector3 keys[2] = {{0.0f, Vector3f(0, 0, 0), Vector3f(), Vector3f()},
                                     {1.0f, Vector3f(2, 0, 0), Vector3f(), Vector3f()}};
    position.curve.Assign(keys, keys + 2);
    clip->positionCurves.push_back(position);
    turntable = Entity::CreateWithComponents("mover", {"Transform"});
    Entity* prop = Entity::CreateWithComponents("prop", {"Transform"});
    // The curve's path is "prop", so the child of that name must hang under the entity being
    // sampled.
    Transform::SetParent(prop->GetTransform(), turntable->GetTransform(), 0);

    // One call covers both halves: the text reports the refusal, and the x of 1 checked below,
    // midway between the keys' 0 and 2, shows the sampling.
    EXPECT_EQ(Run("Sample", ScriptObject::GetOrCreateWrapper(clip), ScriptObject::GetOrCreateWrapper(turntable)), "null entity refused");
    EXPECT_FLOAT_EQ(prop->GetTransform()->GetLocalPosition().x, 1.0f);
}

}  // namespace
