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
#include "modules/animation/runtime/animation_controller_asset.h"
#include "objects/object_destruction.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_invocation.h"
#include "scripting/script_object.h"
#include "scripting/script_wrapper.h"
#include "tests/modules/animation/test_humanoid.h"
#include "tests/objects/made_objects.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tools/spin_controller.h"

namespace {

class ControllerQueryBindingsMonoTest : public MonoScriptWorldTest {
protected:
    ControllerQueryBindingsMonoTest() : MonoScriptWorldTest("EngineTestAnimation.dll", "EngineTests.Animation") {}

    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.libraries.push_back(RenderTestLibrary());
        options.libraries.push_back(TestHumanoid::AnimationLibrary());
    }
    void SetUp() override
    {
        MonoScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        ControllerQueryBindings::Register();
        HierarchySamplingBindings::Register();
    }
    void TearDown() override
    {
        if (turntable != nullptr)
            DestroyEntityHierarchy(turntable);
        made.DestroyAll();
        MonoScriptWorldTest::TearDown();
    }

    Behaviour* MakeBehaviour(const char* className)
    {
        ScriptClassPtr klass = UserClass(className);
        if (klass == nullptr || ScriptAsset::CreateForClass(klass) == nullptr)
            return nullptr;
        return Behaviour::Cast(ScriptWrapper::NativeObjectOf(ScriptObject::CreateInstanceByName(className)));
    }

    // The sample's turntable playing Idle, then Spin, with two behaviours on Spin.
    AnimationController* MakeTurntable()
    {
        AnimationClip* idle = made.Make<AnimationClip>(SpinController::IdleName);
        AnimationClip* spin = made.Make<AnimationClip>(SpinController::SpinName);
        EXPECT_TRUE(SpinController::PrepareClip(*idle, SpinController::IdleLength, 0.0f, 0.0f, 0.0f));
        EXPECT_TRUE(SpinController::PrepareClip(*spin, SpinController::SpinLength, 0.0f,
                                                SpinController::SpinDegreesPerSecond, 0.0f));
        auto* asset = made.Make<AnimationControllerAsset>("");
        EXPECT_TRUE(SpinController::FillAsset(*asset, *idle, *spin));
        for (const char* className : {"StateRecorder", "EnterOnly"}) {
            Behaviour* behaviour = MakeBehaviour(className);
            EXPECT_NE(behaviour, nullptr);
            if (behaviour == nullptr)
                return nullptr;
            asset->rangeTable.indices.PushBack(int32_t(asset->linkedObjects.Size()));
            asset->linkedObjects.PushBack(ObjectRef{behaviour->GetInstanceId()});
        }
        asset->rangeTable.entries.push_back(RangeTableEntry{
            RangeTableKey{SpinController::StatePathId(SpinController::SpinName), 0}, RangeTableRange{0, 2}});

        turntable = Entity::CreateWithComponents(SpinController::ControllerEntityName, {"Transform", "AnimationController"});
        Entity* cube = Entity::CreateWithComponents(SpinController::AnimatedPath, {"Transform"});
        Transform::SetParent(cube->GetTransform(), turntable->GetTransform(), 0);
        auto* controller =
            static_cast<AnimationController*>(turntable->QueryComponentByTypeRange(AnimationController::typeRecord));
        EXPECT_NE(controller, nullptr);
        if (controller == nullptr)
            return nullptr;
        controller->SetController(asset);
        EXPECT_TRUE(controller->EnsureBound());
        return controller;
    }
    void RunFrame(AnimationController& controller)
    {
        controller.GetGraph()->Advance(0.1f);
        PlaybackSystem::Get()->RunStage(controller.GetEvaluateStage());
        PlaybackSystem::Get()->RunStage(controller.GetWriteStage());
    }

    // The case method's text; a managed exception fails the test.
    std::string Run(const char* method, ScriptObjectPtr first, ScriptObjectPtr second = nullptr,
                    const int32_t* value = nullptr)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass("ControllerQueryCases"), method));
        invocation.PushObject(first);
        if (second != nullptr)
            invocation.PushObject(second);
        if (value != nullptr)
            invocation.PushInt(*value);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }

    MadeObjects made;
    Entity* turntable = nullptr;
};

TEST_F(ControllerQueryBindingsMonoTest, ScriptsReadTheLayerAndItsStatesAndRequestACrossFade)
{
    AnimationController* controller = MakeTurntable();
    ASSERT_NE(controller, nullptr);
    RunFrame(*controller);
    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(controller);
    ASSERT_NE(wrapper, nullptr);
    const int32_t idle = int32_t(SpinController::StatePathId(SpinController::IdleName));
    const int32_t spin = int32_t(SpinController::StatePathId(SpinController::SpinName));
    EXPECT_EQ(Run("Describe", wrapper, nullptr, &idle),
              std::string("1 ") + SpinController::LayerName + " 0 -1 True 0 False True False 1 1 1 []");
    EXPECT_EQ(Run("Weighted", wrapper), "0.25 0") << "an invalid layer other than 0 weighs 0";

    Run("Request", wrapper, nullptr, &spin);
    RunFrame(*controller);
    EXPECT_EQ(Run("Transition", wrapper), "True True " + std::to_string(spin));
}

TEST_F(ControllerQueryBindingsMonoTest, ScriptsFindTheControllersBehavioursByClass)
{
    AnimationController* controller = MakeTurntable();
    ASSERT_NE(controller, nullptr);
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
    Transform::SetParent(prop->GetTransform(), turntable->GetTransform(), 0);

    EXPECT_EQ(Run("Sample", ScriptObject::GetOrCreateWrapper(clip), ScriptObject::GetOrCreateWrapper(turntable)), "null entity refused");
    EXPECT_FLOAT_EQ(prop->GetTransform()->GetLocalPosition().x, 1.0f);
}

}  // namespace
