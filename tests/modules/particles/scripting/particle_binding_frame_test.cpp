// The frame every particle script call runs in, on the fake runtime: what each kind answers for
// a null and a destroyed component, which kinds complete the particle jobs, the write's second
// unwrap and its change mark, and the class cache's life.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_curve_bindings.h"
#include "scripting/script_class_cache.h"
#include "tests/modules/particles/scripting/particle_binding_fixture.h"

namespace {

// The two raises differ only in their text, and the text tells which check refused the call. In
// these tests the property writes and the struct read give the message on a missing component,
// while component and renderer calls raise without one.
constexpr const char* WithMessage = "NullReferenceException: The particle system is null or has been destroyed";
constexpr const char* WithoutMessage = "NullReferenceException: ";

// Calls of the kinds the tables bind, each through its own boundary as the runtime enters it.
float PlainReadCall(ScriptObjectPtr self)
{
    // The operation returns 5, so a 0 can only be the frame's own answer for a missing component.
    return ParticleFrame::PlainRead<float>(self, [](ParticleSystem&) { return 5.0f; });
}
// One is added to the count so that a live but empty system gives 1, which keeps 0 for the missing
// component.
int32_t ComponentCountCall(ScriptObjectPtr self)
{
    return ParticleFrame::ComponentCall(self, [](ParticleSystem& system) { return int32_t(system.ParticleCount()) + 1; });
}
int32_t RendererCall(ScriptObjectPtr self)
{
    return ParticleFrame::RendererCall(self, [](ParticleRenderer&) { return int32_t(3); });
}
// Hands back the wrapper it was given, so a live call is recognized by identity and a missing
// component by null.
ScriptObjectPtr ReferenceOrNull(ScriptObjectPtr self)
{
    return ParticleFrame::ReferenceRead(self, ParticleFrame::WhenMissing::ReturnNull,
                                        [self](ParticleSystem&) { return self; });
}
ScriptObjectPtr ReferenceOrRaise(ScriptObjectPtr self)
{
    return ParticleFrame::ReferenceRead(self, ParticleFrame::WhenMissing::Raise, [self](ParticleSystem&) { return self; });
}
// A write whose operation unbinds the wrapper, as a script callback destroying the component would.
void WriteThatUnbinds(ScriptObjectPtr self)
{
    // The component is there when the write begins, so the operation does run. It clears the
    // wrapper's native pointer from inside, and the frame's look after the operation then finds
    // nothing.
    ParticleFrame::Write(self, [self](ParticleSystem&) {
        ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), self, nullptr);
    });
}

// A byte flag declared once: its get is a plain read, its set a property write.
using TestLooping = ParticleField<&ParticleSystem::main, &MainModule::looping, ParticleFlagConvert>;
// One declaration expands to two bindings, GetTestLooping and SetTestLooping.
const NativeCallBinding DeclaredFields[] = {PARTICLE_PROPERTY("TestLooping", TestLooping)};

// Goes through the same boundary as a registered call, where a raise becomes a pending exception
// that Raised() can read. Calling the function directly would leave out that boundary.
template <auto Function, class... Arguments>
auto Enter(Arguments... arguments)
{
    return ScriptNativeCall<Function>::Call(arguments...);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ParticleBindingFrameTest : public ParticleBindingTest {};

// Runs seven kinds of call against three wrappers that hold no particle component. Each of the 21
// calls must give its kind's zero result and its kind's raise.
TEST_F(ParticleBindingFrameTest, EachFrameKindAnswersANullAndADestroyedComponentAsItsKindSays)
{
    ScriptMinMaxCurve curve{3, 1.0f, nullptr, nullptr, 2.0f, 4.0f};
    struct Case {
        const char* kind;
        std::function<bool(ScriptObjectPtr)> call;  // whether the result is the kind's zero
        const char* raised;
    };
    const Case cases[] = {
        {"plain read", [](ScriptObjectPtr self) { return Enter<&PlainReadCall>(self) == 0.0f; }, ""},
        {"struct read",
         [&](ScriptObjectPtr self) {
             // The call returns nothing, so there is no result to judge and the lambda answers
             // true. For this kind and for the property write, only the raise is compared.
             CallParticle<void>("GetInitialStartLifetimeCurve", self, &curve);
             return true;
         },
         WithMessage},
        {"component call", [](ScriptObjectPtr self) { return Enter<&ComponentCountCall>(self) == 0; }, WithoutMessage},
        {"renderer call", [](ScriptObjectPtr self) { return Enter<&RendererCall>(self) == 0; }, WithoutMessage},
        {"reference read", [](ScriptObjectPtr self) { return Enter<&ReferenceOrNull>(self) == nullptr; }, ""},
        {"reference read that raises", [](ScriptObjectPtr self) { return Enter<&ReferenceOrRaise>(self) == nullptr; },
         WithoutMessage},
        {"property write",
         [&](ScriptObjectPtr self) {
             CallParticle<void>("SetInitialStartLifetimeCurve", self, &curve);
             return true;
         },
         WithMessage},
    };
    // The system is alive, and the third wrapper holds its transform. An unwrap that looked only
    // for null would take that transform for a particle system, so this wrapper shows that the
    // component's type is checked as well.
    ParticleSystem* system = MakeSystem();
    // Null, bound to nothing (a destroyed component), and a wrapper of another component.
    const ScriptObjectPtr wrappers[] = {nullptr, DeadWrapper(systemClass), WrapperOf(system->GetEntity()->GetTransform())};
    for (const Case& entry : cases) {
        for (ScriptObjectPtr wrapper : wrappers) {
            EXPECT_TRUE(entry.call(wrapper)) << entry.kind;
            // The raise is read after every single call, so it is matched with the wrapper that
            // caused it.
            EXPECT_EQ(Raised(), entry.raised) << entry.kind;
        }
    }
    // The refused writes must not mark the live system either, although its transform was among
    // the wrappers.
    EXPECT_FALSE(SettingsChanged(*system));
}

TEST_F(ParticleBindingFrameTest, ALiveComponentReachesEveryKindAndOnlyAWriteMarksItChanged)
{
    ParticleSystem* system = MakeSystem();
    const ScriptObjectPtr self = WrapperOf(system);
    ASSERT_NE(self, nullptr);
    ParticleRenderer* renderer = RendererOf(*system);
    ASSERT_NE(renderer, nullptr);
    // Cleared by hand, so the mark seen at the end can only come from the set call.
    system->GetState().proceduralSuspended = false;
    EXPECT_EQ(Enter<&PlainReadCall>(self), 5.0f);
    // A new system has no particles, and the call adds one to the count.
    EXPECT_EQ(Enter<&ComponentCountCall>(self), 1);
    EXPECT_EQ(Enter<&RendererCall>(WrapperOf(renderer)), 3);
    EXPECT_EQ(Enter<&ReferenceOrRaise>(self), self);
    // The struct goes in with 2.5 as its upper constant, and the get has to overwrite that with
    // the system's own lifetime scalar.
    ScriptMinMaxCurve curve{0, 1.0f, nullptr, nullptr, 0.0f, 2.5f};
    CallParticle<void>("GetInitialStartLifetimeCurve", self, &curve);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(curve.maxConstant, system->initial->lifetime.scalar);
    // Checked before the set call, so it covers the reads and the component and renderer calls by
    // themselves.
    EXPECT_FALSE(SettingsChanged(*system));
    // The value travels in the struct's upper constant and arrives as the native curve's scalar.
    curve.maxConstant = 2.5f;
    CallParticle<void>("SetInitialStartLifetimeCurve", self, &curve);
    EXPECT_EQ(Raised(), "");
    EXPECT_TRUE(SettingsChanged(*system));
    EXPECT_EQ(system->initial->lifetime.scalar, 2.5f);
}

TEST_F(ParticleBindingFrameTest, AFieldDeclaredOnceReadsPlainlyAndWritesThroughThePropertyFrame)
{
    // Two entries are the get and the set. This is an assertion because the calls below enter them
    // by name.
    ASSERT_EQ(RegisterNativeCallTable(DeclaredFields), 2u);
    ParticleSystem* system = MakeSystem();
    const ScriptObjectPtr self = WrapperOf(system);
    system->GetState().proceduralSuspended = false;
    // The low byte of 0x102 is 2, so the flag turns on and is stored as 1.
    CallParticle<void>("SetTestLooping", self, int32_t(0x102));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(system->GetMain().looping, 1) << "only the low byte counts, and any non-zero one stores 1";
    EXPECT_TRUE(SettingsChanged(*system));
    EXPECT_TRUE(CallParticle<bool>("GetTestLooping", self));
    // 0x100 is a non-zero word with a zero low byte, so the flag turns off.
    CallParticle<void>("SetTestLooping", self, int32_t(0x100));
    EXPECT_FALSE(CallParticle<bool>("GetTestLooping", self));
    // On a null wrapper the get answers false and raises nothing, while the set further down
    // raises with the message.
    EXPECT_FALSE(CallParticle<bool>("GetTestLooping", ScriptObjectPtr(nullptr)));
    EXPECT_EQ(Raised(), "");
    CallParticle<void>("SetTestLooping", ScriptObjectPtr(nullptr), int32_t(1));
    EXPECT_EQ(Raised(), WithMessage);
}

TEST_F(ParticleBindingFrameTest, AWriteWhoseComponentGoesMeanwhileRaisesWithoutMessageAndMarksNothing)
{
    ParticleSystem* system = MakeSystem();
    system->GetState().proceduralSuspended = false;
    Enter<&WriteThatUnbinds>(WrapperOf(system));
    // The missing message shows that the second unwrap raised. The first one, at the start of a
    // write, would have given the text.
    EXPECT_EQ(Raised(), WithoutMessage);
    EXPECT_FALSE(SettingsChanged(*system));
}

// The held geometry object stands for pending particle work: only a sync with argument 1 hands
// it back.
TEST_F(ParticleBindingFrameTest, WritesAndComponentCallsCompleteTheJobsWhileReadsAndTheStartDelayWriteDoNot)
{
    // Each case plants a held object, runs one call and looks whether the object is still there.
    ParticleSystem* system = MakeSystem();
    const ScriptObjectPtr self = WrapperOf(system);
    ParticleManager& manager = *ParticleManager::Get();
    ScriptMinMaxCurve curve{0, 1.0f, nullptr, nullptr, 0.0f, 1.0f};
    struct Case {
        const char* call;
        std::function<void()> run;
        bool syncs;
    };
    const Case cases[] = {
        {"curve set", [&] { CallParticle<void>("SetInitialStartSpeedCurve", self, &curve); }, true},
        {"start delay set", [&] { CallParticle<void>("SetMainStartDelayCurve", self, &curve); }, false},
        {"curve get", [&] { CallParticle<void>("GetInitialStartSpeedCurve", self, &curve); }, false},
        {"component call", [&] { Enter<&ComponentCountCall>(self); }, true},
        {"plain read", [&] { Enter<&PlainReadCall>(self); }, false},
    };
    for (const Case& entry : cases) {
        // 7 stands for any non-zero object. It is planted again for every case because a call that
        // syncs leaves 0 behind.
        manager.SetHeldObject(7);
        entry.run();
        // A call that raised early would also leave the 7 in place and pass for one that does not
        // sync, so the raise is ruled out first.
        EXPECT_EQ(Raised(), "") << entry.call;
        EXPECT_EQ(manager.GetHeldObject(), entry.syncs ? 0u : 7u) << entry.call;
    }
}

TEST_F(ParticleBindingFrameTest, SyncBeforeAccessWithNothingPendingRunsNoPostUpdate)
{
    ParticleSystem* system = MakeSystem();
    ParticleManager& manager = *ParticleManager::Get();
    manager.Add(*system);
    // The test is about the path with nothing pending, so it stops here if the manager already has
    // work.
    ASSERT_FALSE(manager.IsDirty());
    // A post-update would send the frame's trigger messages and empty the lists.
    system->GetData().triggerLists.Add(0, 0);
    manager.SyncBeforeAccess(true);
    // The one entry added above is still there, so the lists were not emptied.
    EXPECT_EQ(system->GetData().triggerLists.Count(0), 1u);
    // Takes the system out again, so the manager does not keep it registered past the test.
    manager.Remove(*system);
}

TEST_F(ParticleBindingFrameTest, TheClassCacheLooksUpOnceAndIsBuiltAgainAfterTheBridgeDropsIt)
{
    const ParticleScriptClasses* first = ParticleScriptClasses::Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->particleClass, particleStruct);
    EXPECT_EQ(first->collisionEventClass, collisionEventStruct);
    EXPECT_EQ(first->curveStructClass, curveStruct);
    EXPECT_TRUE(first->layoutsMatch);
    EXPECT_EQ(reports.Count(), 0u);
    // Forgets the lookups of the first build, so the zero below counts the second Get alone.
    fake.ClearCalls();
    EXPECT_EQ(ParticleScriptClasses::Get(), first);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FindClass), 0u);
    // Goes through the shared drop list and not through ParticleScriptClasses::Drop, which shows
    // that the cache is hooked up to that list. The pointer in first is not read after this.
    ScriptClassCache::DropList().Invoke();
    EXPECT_EQ(ParticleScriptClasses::Get()->particleClass, particleStruct);
    EXPECT_GT(fake.Calls(ScriptRuntimeEntry::FindClass), 0u);
}

// The runtime places the curve's mode where the engine reads the scalar.
class ParticleMisplacedStructTest : public ParticleBindingTest {
protected:
    // Puts the mode at the scalar's offset. The base's initializer has set the right offset by
    // now, and SetUp, which uses it, has not run yet.
    ParticleMisplacedStructTest() { curveModeOffset = offsetof(ScriptMinMaxCurve, scalar); }
};

TEST_F(ParticleMisplacedStructTest, AStructLaidOutOtherwiseIsReportedAndTheCurveCallsRefuseIt)
{
    // A mismatch does not stop the cache from being built: it exists, but is flagged, and the
    // curve calls have to look at the flag.
    ASSERT_NE(ParticleScriptClasses::Get(), nullptr);
    EXPECT_FALSE(ParticleScriptClasses::Get()->layoutsMatch);
    EXPECT_GE(reports.Count(), 1u);
    ParticleSystem* system = MakeSystem();
    ScriptMinMaxCurve curve{0, 1.0f, nullptr, nullptr, 0.0f, 9.0f};
    CallParticle<void>("SetInitialStartSpeedCurve", WrapperOf(system), &curve);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    // The 9 passed as the upper constant must not have reached the native curve: the call refuses
    // before it stores anything there.
    EXPECT_NE(system->initial->speed.scalar, 9.0f);
}

}  // namespace
