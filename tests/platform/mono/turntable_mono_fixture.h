#pragma once
// Test fixture of the sample's turntable (tools/spin_controller.h) in a script world of the
// animation test assembly on the installed Mono: Idle, then Spin, with behaviours of compiled
// user classes attached to Spin. The turntable and the objects made for it go when the case ends,
// newest first.

#include <gtest/gtest.h>

#include <initializer_list>

#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_object.h"
#include "scripting/script_wrapper.h"
#include "tests/modules/animation/test_humanoid.h"
#include "tests/objects/made_objects.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tools/spin_controller.h"

// A new script data object of the class, or null.
inline Behaviour* MakeScriptBehaviour(ScriptClassPtr klass, const char* className)
{
    if (klass == nullptr || ScriptAsset::CreateForClass(klass) == nullptr)
        return nullptr;
    ScriptObjectPtr instance = ScriptObject::CreateInstanceByName(className);
    return Behaviour::Cast(ScriptWrapper::NativeObjectOf(instance));
}

class TurntableMonoTest : public MonoScriptWorldTest {
protected:
    TurntableMonoTest() : MonoScriptWorldTest("EngineTestAnimation.dll", "EngineTests.Animation") {}

    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.libraries.push_back(RenderTestLibrary());
        options.libraries.push_back(TestHumanoid::AnimationLibrary());
    }
    void TearDown() override
    {
        if (turntable != nullptr)
            DestroyEntityHierarchy(turntable);
        made.DestroyAll();
        MonoScriptWorldTest::TearDown();
    }

    // The turntable with one behaviour of each user class on Spin, whose clip moves the root
    // forward (z) at spinMetresPerSecond, the root's move applied by the controller when
    // applyRootMotion; bound. Null, with the failure recorded, when a piece is refused.
    AnimationController* MakeTurntable(std::initializer_list<const char*> behaviourClasses,
                                       float spinMetresPerSecond = 0.0f, bool applyRootMotion = false)
    {
        AnimationController* controller = nullptr;
        BuildTurntable(behaviourClasses, spinMetresPerSecond, applyRootMotion, controller);
        return controller;
    }

    MadeObjects made;
    Entity* turntable = nullptr;

private:
    void BuildTurntable(std::initializer_list<const char*> behaviourClasses, float spinMetresPerSecond,
                        bool applyRootMotion, AnimationController*& result)
    {
        AnimationClip* idle = made.Make<AnimationClip>(SpinController::IdleName);
        AnimationClip* spin = made.Make<AnimationClip>(SpinController::SpinName);
        ASSERT_TRUE(SpinController::PrepareClip(*idle, SpinController::IdleLength, 0.0f, 0.0f, 0.0f));
        ASSERT_TRUE(SpinController::PrepareClip(*spin, SpinController::SpinLength, 0.0f,
                                                SpinController::SpinDegreesPerSecond, spinMetresPerSecond));
        auto* asset = made.Make<AnimationControllerAsset>("");
        ASSERT_TRUE(SpinController::FillAsset(*asset, *idle, *spin));
        for (const char* className : behaviourClasses) {
            Behaviour* behaviour = MakeScriptBehaviour(UserClass(className), className);
            ASSERT_NE(behaviour, nullptr) << className;
            asset->rangeTable.indices.PushBack(int32_t(asset->linkedObjects.Size()));
            asset->linkedObjects.PushBack(ObjectRef{behaviour->GetInstanceId()});
        }
        asset->rangeTable.entries.push_back(
            RangeTableEntry{RangeTableKey{SpinController::StatePathId(SpinController::SpinName), 0},
                            RangeTableRange{0, uint32_t(behaviourClasses.size())}});

        turntable = Entity::CreateWithComponents(SpinController::ControllerEntityName, {"Transform", "AnimationController"});
        Entity* cube = Entity::CreateWithComponents(SpinController::AnimatedPath, {"Transform"});
        Transform::SetParent(cube->GetTransform(), turntable->GetTransform(), 0);
        auto* controller =
            static_cast<AnimationController*>(turntable->QueryComponentByTypeRange(AnimationController::typeRecord));
        ASSERT_NE(controller, nullptr);
        if (applyRootMotion)
            controller->SetApplyRootMotion(true);
        controller->SetController(asset);
        ASSERT_TRUE(controller->EnsureBound());
        result = controller;
    }
};
