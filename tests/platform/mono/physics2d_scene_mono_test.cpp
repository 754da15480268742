// A 2D physics scene played through the frame loop on the installed Mono: a script behaviour's
// fixed-step method drives a box along a conveyor and throws it up through a one-way platform,
// on which it lands; its 2D collision handler gets the passing contact disabled and the landing
// with the platform's collider; a second script
// then loads the hinge holding its own box until the hinge breaks, and its handler sees the
// break. The behaviours live in EngineTestPhysics2D.dll and write into one journal. Mono starts
// once per process: every case runs in its own process.

#include <gtest/gtest.h>

#include <string>

#include "core/startup/global_run_flag.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "modules/physics2d/hinge_joint_component2d.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/physics2d_module.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/primitive_colliders2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "modules/physics2d/surface_effectors2d.h"
#include "objects/behaviour_update_list.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/transform/transform.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "runtime/time_manager.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tests/runtime/time_test_support.h"

namespace {

constexpr const char* UserAssembly = "EngineTestPhysics2D.dll";
constexpr const char* UserNamespace = "EngineTests.Physics2D";

// The module's callbacks as its static initialiser gives them; its classes are registered with
// the engine's own before the registry is finalised.
void Physics2DCallbacks()
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics2DBindings::RegisterAll);
    callbacks->Register<ModuleList::ModuleInitialise>(&Physics2D::CreateModuleWorld);
    callbacks->Register<ModuleList::ModuleShutdown>(&Physics2D::DestroyModuleWorld);
}

// The frame's fixed-update behaviour pass, as the core's default hook runs it.
void FixedUpdateBehaviours()
{
    if (GetFrameActiveFlag())
        BehaviourUpdateList::GetFixedUpdateList()->Run();
}

class Physics2DSceneMonoTest : public MonoScriptWorldTest {
protected:
    Physics2DSceneMonoTest() : MonoScriptWorldTest(UserAssembly, UserNamespace) {}

    void RegisterTestClasses() override { Physics2D::RegisterClasses(); }

    void SetUp() override
    {
        FakeTimePlatform::Install();
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Physics2D, &Physics2DCallbacks);
        MonoScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(Physics2DWorld::Get(), nullptr);
        settings = static_cast<Physics2DSettings*>(
            ProduceObject(&Physics2DSettings::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(settings, nullptr);
        settings->Reset();
        SetGlobalManager(Physics2DSettings::GlobalManagerSlot, settings);
        settings->OnLoaded(LoadMode::MadeByCode);
        settings->SetGravity(Vector2f(0.0f, -10.0f));
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(time, nullptr);
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        FrameHookTable::Get().SetHook(FrameHookSlot::FixedUpdateBehaviours, &FixedUpdateBehaviours);
        SetGlobalFlag(true);
        Invoke("Clear");
    }
    void TearDown() override
    {
        SetGlobalFlag(false);
        FrameHookTable::Get().SetHook(FrameHookSlot::FixedUpdateBehaviours, nullptr);
        MonoScriptWorldTest::TearDown();
        ResetTimePlatformSlots();
    }

    ScriptObjectPtr Invoke(const char* method)
    {
        ScriptInvocation invocation(ScriptCore::FindMethod(UserAssembly, UserNamespace, "Journal", method));
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    std::string Journal()
    {
        return ScriptString::ToStdString(static_cast<ScriptStringPtr>(Invoke("Text")));
    }

    Entity* Body(const char* name, const Vector2f& at, std::initializer_list<const char*> components)
    {
        Entity* entity = Entity::CreateWithComponentsAndFlags(name, true, 0, {"Transform"});
        entity->GetTransform()->SetPosition(Vector3f(at.x, at.y, 0.0f));
        Entity::AddComponentsByName(entity, components);
        return entity;
    }
    template <class T>
    static T* Get(Entity* entity)
    {
        return static_cast<T*>(entity->QueryComponentByTypeRange(T::typeRecord));
    }
    Behaviour* AddScript(Entity* entity, const char* className)
    {
        ScriptClassPtr klass = UserClass(className);
        EXPECT_NE(klass, nullptr) << className;
        ScriptAsset::CreateForClass(klass);
        CoreString error;
        Component* added = AddComponentByName(entity, className, &error);
        EXPECT_NE(added, nullptr) << error.c_str();
        return Behaviour::Cast(added);
    }

    void RunFrames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            FakeTimePlatform::now += 1.0 / 50.0;
            time->Update();
            FrameLoop::RunFrame();
        }
    }

    Physics2DSettings* settings = nullptr;
    TimeManager* time = nullptr;
};

}  // namespace

TEST_F(Physics2DSceneMonoTest, AScriptedBoxRidesTheConveyorPassesUpThroughThePlatformAndItsLandingBreaksAHinge)
{
    ReportCapture reports;
    // The conveyor: a static belt 20 wide whose top is at y = 0.5, running to +x.
    Entity* conveyor = Body("conveyor", {0.0f, 0.0f}, {"BoxCollider2D", "ConveyorEffector2D"});
    Get<BoxCollider2D>(conveyor)->SetSize(Vector2f(20.0f, 1.0f));
    Get<BoxCollider2D>(conveyor)->SetUsedByEffector(true);
    Get<ConveyorEffector2D>(conveyor)->SetSpeed(2.0f);
    // The platform: passable from below, 4 wide, its top at y = 3.1.
    Entity* platform = Body("platform", {3.0f, 3.0f}, {"BoxCollider2D", "OneWayEffector2D"});
    Get<BoxCollider2D>(platform)->SetSize(Vector2f(4.0f, 0.2f));
    Get<BoxCollider2D>(platform)->SetUsedByEffector(true);

    Entity* box = Body("box", {-4.0f, 1.0f}, {"RigidBody2D", "BoxCollider2D"});
    ASSERT_NE(AddScript(box, "Pusher"), nullptr);
    // The weight hangs on the ground at its centre; its own weight (10) stays below the limit.
    Entity* weight = Body("weight", {-8.0f, 8.0f}, {"RigidBody2D", "BoxCollider2D", "HingeJointComponent2D"});
    Get<HingeJointComponent2D>(weight)->SetBreakForce(50.0f);
    ASSERT_NE(AddScript(weight, "Weight"), nullptr);
    ASSERT_NE(Get<HingeJointComponent2D>(weight)->GetJoint(), nullptr);

    RunFrames(400);

    const std::string journal = Journal();
    // The box met the belt, was thrown, passed the platform from below through a disabled
    // contact and then landed on it: the only enabled platform collision is the landing.
    EXPECT_EQ(journal.find("hit-conveyor thrown pass-platform hit-platform"), 0u) << journal;
    EXPECT_EQ(journal.find("hit-platform"), journal.rfind("hit-platform")) << journal;
    const Vector3f rest = box->GetTransform()->GetPosition();
    EXPECT_GT(rest.y, 3.4f) << "on top of the platform";
    EXPECT_LT(rest.y, 3.8f);
    EXPECT_GT(rest.x, 1.0f);
    EXPECT_LT(rest.x, 5.0f);
    ScriptObjectPtr lastHit = Invoke("LastHit");
    EXPECT_EQ(ScriptWrapper::NativeObjectOf(lastHit), Get<BoxCollider2D>(platform));

    // Loaded after the landing, the hinge broke, and the weight's handler saw it once.
    EXPECT_NE(journal.find("hit-platform broke-HingeJointComponent2D"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("broke-"), journal.rfind("broke-")) << journal;
    EXPECT_EQ(Get<HingeJointComponent2D>(weight), nullptr) << "a broken joint component is destroyed";
    for (const ReportCapture::Entry& entry : reports.Reports())
        ADD_FAILURE() << "report: " << entry.text;
}
