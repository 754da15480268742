// A particle scene played through the frame loop on the installed Mono: a script behaviour
// builds it on its first update (cone shape, colour gradient, collision plane with events, a
// burst, play, 50 particles emitted with values) and after 30 frames reads the particles, the
// collision events into a list and one particle's current colour. The same scene built and read
// natively gives the same answers. Mono starts once per process: the case has a process of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_system.h"
#include "objects/behaviour_update_list.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "runtime/time_manager.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_invocation.h"
#include "scripting/script_object.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/particle_mono_fixture.h"
#include "tests/runtime/time_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr const char* UserAssembly = "EngineTestParticles.dll";
constexpr const char* UserNamespace = "EngineTests.Particles";
constexpr double FrameSeconds = 1.0 / 30.0;

void UpdateBehaviours() { BehaviourUpdateList::GetUpdateList()->Run(); }
uint32_t FixedClock() { return 4242u; }

class ParticleSceneMonoTest : public ParticleMonoTest {
protected:
    ParticleSceneMonoTest() : ParticleMonoTest(UserAssembly, UserNamespace, "", ParticleMonoClock::TimeManager) {}

    void SetUp() override
    {
        FakeTimePlatform::Install();
        ParticleManager::SetClock(&FixedClock);
        ParticleMonoTest::SetUp();
        if (HasFatalFailure())
            return;
        FrameHookTable::Get().SetHook(FrameHookSlot::UpdateBehaviours, &UpdateBehaviours);
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        SetGlobalFlag(false);
        FrameHookTable::Get().SetHook(FrameHookSlot::UpdateBehaviours, nullptr);
        ParticleMonoTest::TearDown();
        ParticleManager::SetClock(nullptr);
        ResetTimePlatformSlots();
    }

    struct Scene {
        ParticleSystem* system = nullptr;
        Transform* plane = nullptr;
    };
    // The system (made while the engine does not play, so that it waits for its script) and the
    // plane two units below it, facing up.
    static Scene MakeScene(const char* name)
    {
        SetGlobalFlag(false);
        Entity* entity = Entity::CreateWithComponents(name, {"Transform", "ParticleSystem"});
        Entity* plane = Entity::CreateWithComponents("plane", {"Transform"});
        SetGlobalFlag(true);
        plane->GetTransform()->SetPosition(Vector3f(0.0f, -2.0f, 0.0f));
        return {static_cast<ParticleSystem*>(entity->QueryComponentByTypeRange(ParticleSystem::typeRecord)),
                plane->GetTransform()};
    }
    void Frame(const std::function<void()>& beforeLoop = {})
    {
        FakeTimePlatform::now += FrameSeconds;
        time->Update();
        if (beforeLoop)
            beforeLoop();
        FrameLoop::RunFrame();
    }

    // What the script does on its first update, through the native settings its calls reach.
    static void BuildNatively(const Scene& scene)
    {
        ParticleSystem& system = *scene.system;
        system.SetRandomSeed(1234);
        system.SetMaxParticles(200);
        system.SetStartLifetime(10.0f);
        system.SetStartSpeed(3.0f);
        system.SetGravityScale(1.0f);
        system.shape.enabled = 1;
        system.shape.type = 4;
        system.shape.angle = 25.0f;
        system.shape.radius = 0.5f;
        const GradientColorKey colors[] = {{{1, 0, 0, 1}, 0.0f}, {{0, 0, 1, 1}, 1.0f}};
        const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.5f, 1.0f}};
        system.colorOverLifetime->enabled = 1;
        system.colorOverLifetime->gradient.mode = MinMaxGradient::SingleGradient;
        system.colorOverLifetime->gradient.maxGradient.SetKeys(colors, 2, alphas, 2);
        system.collision->enabled = 1;
        system.collision->collisionType = ParticleCollision::Planes;
        system.collision->planes[0] = ObjectRef{scene.plane->GetInstanceId()};
        system.collision->sendCollisionEvents = 1;
        system.emission.burstTime[0] = 0.0f;
        system.emission.burstMinCount[0] = 5;
        system.emission.burstMaxCount[0] = 5;
        system.emission.burstCount = 1;
        system.Play();
        ParticleEmitParameters parameters{};
        parameters.particle.size[0] = parameters.particle.size[1] = parameters.particle.size[2] = 0.25f;
        parameters.sizeSupplied = 1;
        parameters.particle.startLifetime = parameters.particle.remainingLifetime = 8.0f;
        parameters.lifetimeSupplied = 1;
        system.EmitWithParameters(parameters, 50);
    }
    // What the script reads after 30 frames, in the same form.
    static std::string ReadNatively(const Scene& scene)
    {
        ParticleSystem& system = *scene.system;
        ParticleManager::Get()->SyncBeforeAccess(true);
        std::vector<ParticleRecord> particles(system.ParticleCount());
        const uint32_t count = system.GetParticles(particles.data(), uint32_t(particles.size()), uint32_t(particles.size()));
        float heights = 0.0f;
        for (uint32_t i = 0; i < count; ++i)
            heights += particles[i].position[1];
        int32_t bits = 0;
        std::memcpy(&bits, &heights, sizeof(bits));
        std::vector<ScriptCollisionEvent> events(system.GetCollisionEventCount());
        const uint32_t onPlane = system.GetData().collisionEvents.GetForEntity(scene.plane->GetEntity()->GetInstanceId(),
                                                                               events.data(), uint32_t(events.size()));
        ColorRGBA32 colour;
        if (count > 0) {
            colour = ColorRGBA32::FromWord(particles[0].color);
            system.colorOverLifetime->EvaluateForParticle(particles[0], colour);
        }
        return std::to_string(count) + " " + std::to_string(bits) + " " + std::to_string(onPlane) + " " +
               std::to_string(events.size()) + " " + std::to_string(colour.r) + "," + std::to_string(colour.g) + "," +
               std::to_string(colour.b) + "," + std::to_string(colour.a);
    }
};

TEST_F(ParticleSceneMonoTest, AScriptedSceneReadsWhatTheSameSceneBuiltNativelyReads)
{
    ReportCapture reports;
    const double start = FakeTimePlatform::now;
    const Scene native = MakeScene("native");
    Frame([&] { BuildNatively(native); });
    for (int frame = 2; frame <= 30; ++frame)
        Frame();
    const std::string expected = ReadNatively(native);
    DestroyEntityHierarchy(native.system->GetEntity());
    DestroyEntityHierarchy(native.plane->GetEntity());

    // The script's scene starts at the same clock reading as the native one.
    FakeTimePlatform::now = start;
    time->Reset(true);
    const Scene scripted = MakeScene("scripted");
    ScriptClassPtr driver = UserClass("ParticleSceneDriver");
    ASSERT_NE(driver, nullptr);
    ScriptAsset::CreateForClass(driver);
    CoreString error;
    ASSERT_NE(AddComponentByName(scripted.system->GetEntity(), "ParticleSceneDriver", &error), nullptr) << error.c_str();
    ScriptInvocation set(ScriptClass::FindMethodAny(driver, "SetTarget"));
    set.PushObject(ScriptObject::GetOrCreateWrapper(scripted.system));
    set.PushObject(ScriptObject::GetOrCreateWrapper(scripted.plane));
    ScriptObjectPtr exception = nullptr;
    set.Invoke(&exception);
    ASSERT_EQ(exception, nullptr);
    for (int frame = 1; frame <= 31; ++frame)
        Frame();
    ScriptInvocation read(ScriptClass::FindMethodAny(driver, "Journal"));
    ScriptObjectPtr text = read.Invoke(&exception);
    ASSERT_EQ(exception, nullptr);
    const std::string journal = text != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(text)) : "<null>";

    EXPECT_EQ(journal, expected);
    EXPECT_NE(expected.rfind("0 ", 0), 0u) << "particles live: " << expected;
    // Without the 3D physics module in this process the gravity is the default one, which both
    // scenes report; nothing else may be reported.
    for (const ReportCapture::Entry& entry : reports.Reports())
        if (entry.text.find("the 3D physics module is not present") == std::string::npos)
            ADD_FAILURE() << "report: " << entry.text;
    std::printf("scene: %s\n", journal.c_str());
}

}  // namespace
