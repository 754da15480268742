// The sub-emitter list: its placeholder entry, the resolved set (duplicates, kinds, inactive
// children, order), the operations by kind, the birth step's active window, and the birth
// step of newly emitted particles.

#include <vector>

#include "modules/particles/modules/sub_emitter_module.h"
#include "modules/particles/sub_emission.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

class SubEmitterModuleTest : public ParticleSystemTest {
protected:
    static ParticleSystem* Child(const char* name = "child")
    {
        ParticleSystem* system = MakeSystem(name);
        system->emission.enabled = 0;
        return system;
    }
    static SubEmitterEntry Entry(const ParticleSystem* child, SubEmitterKind kind)
    {
        return SubEmitterEntry{ObjectRef{child != nullptr ? child->GetInstanceId() : 0}, int32_t(kind), 0};
    }
};

TEST_F(SubEmitterModuleTest, AFreshModuleHoldsOnePlaceholderThatCountsAsNoneAndAddReplaces)
{
    ParticleSubEmitters module;
    ASSERT_EQ(module.entries.Size(), 1u);
    EXPECT_EQ(module.entries[0].emitter.instanceId, 0);
    EXPECT_EQ(module.entries[0].kind, 0);
    EXPECT_EQ(module.entries[0].inherit, 0);
    EXPECT_EQ(module.GetCount(), 0u);
    ParticleSystem* child = Child();
    module.Add(child, int32_t(SubEmitterKind::Death), InheritColor);
    ASSERT_EQ(module.entries.Size(), 1u);
    EXPECT_EQ(module.entries[0].emitter.instanceId, child->GetInstanceId());
    EXPECT_EQ(module.GetCount(), 1u);
    // A reset keeps the first entry as it was.
    module.entries.PushBack(Entry(child, SubEmitterKind::Birth));
    module.enabled = 1;
    module.Reset();
    EXPECT_EQ(module.enabled, 0);
    ASSERT_EQ(module.entries.Size(), 1u);
    EXPECT_EQ(module.entries[0].kind, int32_t(SubEmitterKind::Death));
}

TEST_F(SubEmitterModuleTest, TheResolvedSetDropsDuplicatesAndInactiveChildrenAndOrdersByKindThenId)
{
    ParticleSystem* a = Child("a");
    ParticleSystem* b = Child("b");
    ParticleSystem* hidden = Child("hidden");
    hidden->GetEntity()->SetActive(false);
    ParticleSubEmitters module;
    module.entries.Resize(0);
    for (const SubEmitterEntry& entry :
         {Entry(b, SubEmitterKind::Death), Entry(a, SubEmitterKind::Birth), Entry(a, SubEmitterKind::Birth),
          Entry(hidden, SubEmitterKind::Collision), Entry(a, SubEmitterKind::Death), Entry(nullptr, SubEmitterKind::Birth),
          SubEmitterEntry{ObjectRef{b->GetInstanceId()}, 7, 0}})
        module.entries.PushBack(entry);
    SubEmitterChildList children;
    ASSERT_EQ(module.CollectResolved(children), 3u);
    EXPECT_EQ(children.KindCount(SubEmitterKind::Birth), 1u);
    EXPECT_EQ(children.KindCount(SubEmitterKind::Collision), 0u);
    EXPECT_EQ(children.KindCount(SubEmitterKind::Death), 2u);
    EXPECT_EQ(children[0].system, a);
    // The death children by instance id; b's kind 7 counts as its death entry.
    const bool aFirst = a->GetInstanceId() < b->GetInstanceId();
    EXPECT_EQ(children[1].system, aFirst ? a : b);
    EXPECT_EQ(children[2].system, aFirst ? b : a);
}

TEST_F(SubEmitterModuleTest, TheOperationsByKindCountOnlyEntriesThatNameAnEmitter)
{
    ParticleSubEmitters module;
    module.entries.Resize(0);
    const int32_t A = 11, B = 12, C = 13, D = 14;
    module.entries.PushBack(SubEmitterEntry{ObjectRef{A}, int32_t(SubEmitterKind::Birth), 0});
    module.entries.PushBack(SubEmitterEntry{ObjectRef{0}, int32_t(SubEmitterKind::Collision), 0});
    module.entries.PushBack(SubEmitterEntry{ObjectRef{B}, int32_t(SubEmitterKind::Collision), 0});
    module.entries.PushBack(SubEmitterEntry{ObjectRef{C}, int32_t(SubEmitterKind::Collision), 0});
    const int32_t collision = int32_t(SubEmitterKind::Collision);
    EXPECT_EQ(module.GetOfKind(collision, 1), C);
    EXPECT_EQ(module.GetOfKind(collision, 2), 0);
    module.SetOfKind(collision, 0, 21);
    EXPECT_EQ(module.entries[2].emitter.instanceId, 21);
    const SubEmitterEntry& appended = module.SetOfKind(int32_t(SubEmitterKind::Death), 0, D);
    ASSERT_EQ(module.entries.Size(), 5u);
    EXPECT_EQ(appended.emitter.instanceId, D);
    EXPECT_EQ(appended.kind, int32_t(SubEmitterKind::Death));
    EXPECT_EQ(appended.inherit, 0);
    EXPECT_TRUE(module.RemoveAt(0));
    EXPECT_FALSE(module.RemoveAt(4));
    EXPECT_EQ(module.entries[0].kind, collision);
}

// A birth child with a start delay of 1 s and a duration of 2 s (or looping): the parent's
// particles of lifetime 10 s emit only inside [1, 3) s of their age.
TEST_F(SubEmitterModuleTest, BirthChildrenEmitOnlyWithinTheirActiveWindowUnlessTheyLoop)
{
    struct Case {
        float age;  // seconds
        bool looping;
        bool emits;
    };
    for (const Case c : {Case{0.5f, false, false}, Case{2.0f, false, true}, Case{4.0f, false, false},
                         Case{4.0f, true, true}, Case{9.5f, true, true}}) {
        ParticleSystem* parent = MakeSystem("parent");
        parent->emission.enabled = 0;
        parent->subEmitters->enabled = 1;
        ParticleSystem* child = Child();
        child->emission.enabled = 1;
        child->emission.rateOverTime.SetScalar(100.0f);
        child->GetMain().startDelay.SetScalar(1.0f);
        child->GetMain().duration = 2.0f;
        child->GetMain().looping = c.looping ? 1 : 0;
        parent->subEmitters->entries.PushBack(SubEmitterEntry{ObjectRef{child->GetInstanceId()}, 0, 0});
        WriteParticles(*parent, {Vector3f(0, 0, 0)}, {Vector3f(0, 1, 0)}, {10.0f});
        parent->GetData().ageFraction.Floats()[0] = c.age / 10.0f;
        parent->PreUpdate(0.1f);
        ParticleSystemState& state = parent->GetState();
        ASSERT_EQ(state.subEmitterKindCounts[SubEmission::Birth], 1u);
        const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
        parent->subEmitters->EmitBirth(parent->GetMain(), state, parent->GetData(), 0, 1, steps);
        EXPECT_EQ(state.subEmissionCount > 0, c.emits) << "age " << c.age << " looping " << c.looping;
        state.FreeSubEmitters();
    }
}

// Five particles emitted over one update of 0.02 s (one sub-step) at 250 per second are spread
// over it; in the emission step each starts its birth child over its own share of the step,
// which is all that the child's records of that first update can come from (the late pass had
// no particles yet).
// The group's three padding lanes are no particles and start nothing.
TEST_F(SubEmitterModuleTest, NewParticlesStartTheirBirthChildrenOverTheirOwnPartialSteps)
{
    constexpr float Frame = 0.02f;
    ParticleSystem* parent = MakeSystem("parent");
    parent->emission.rateOverTime.SetScalar(250.0f);
    parent->subEmitters->enabled = 1;
    ParticleSystem* child = Child();
    child->emission.enabled = 1;
    child->emission.rateOverTime.SetScalar(5000.0f);
    parent->subEmitters->entries.PushBack(SubEmitterEntry{ObjectRef{child->GetInstanceId()}, 0, 0});
    ParticleSystemState& state = parent->GetState();
    state.playState = ParticleSystemState::Playing;
    parent->PreUpdate(Frame);
    parent->Update(Frame, 0, 0);
    ASSERT_EQ(parent->GetData().ParticleCount(), 5u);
    ASSERT_GE(state.subEmissionCount, 4u) << "a particle born at the very start of the step may start none";
    EXPECT_LE(state.subEmissionCount, 5u) << "one record per particle, none for the padding lanes";
    std::vector<float> steps;
    for (uint32_t k = 0; k < state.subEmissionCount; ++k) {
        const SubEmissionRecord& record = state.subEmissions[k];
        EXPECT_GT(record.step, 0.0f);
        EXPECT_LT(record.step, Frame);
        EXPECT_GT(record.count, 0);
        for (float earlier : steps)
            EXPECT_NE(record.step, earlier) << "each particle has a share of its own";
        steps.push_back(record.step);
    }
    parent->PostUpdate();
}

}  // namespace
