// The sub-emitter list's script calls on the fake script runtime: the count of a list whose
// only entry is dead, adding with a null system, editing and removing entries by index, the
// kind setters, and the refusals of a missing system or an index outside the list.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "modules/particles/modules/sub_emitter_module.h"
#include "tests/modules/particles/scripting/module_bindings_fixture.h"

namespace {

// ---- Sub-emitters --------------------------------------------------------------------------

class SubEmitterBindingsTest : public ModuleBindingsTest {
protected:
    // Gives the stored entries themselves, which can differ from what the script calls count.
    ParticleSubEmitters& List() { return *system->subEmitters; }
    // Three entries naming live systems, of kinds birth, collision and death.
    std::vector<ParticleSystem*> ThreeChildren()
    {
        std::vector<ParticleSystem*> children;
        // Entry i gets kind i and inherit flags i + 1, so the entries are (0, 1), (1, 2) and (2,
        // 3). The two values differ in each entry, which exposes a call that mixes them up. The
        // returned systems stand in the order of the entries.
        for (int32_t kind = 0; kind < 3; ++kind) {
            children.push_back(MakeSystem("child"));
            CallParticle<void>("SubEmittersAdd", self, WrapperOf(children.back()), kind, kind + 1);
        }
        EXPECT_EQ(Raised(), "");
        return children;
    }
};

TEST_F(SubEmitterBindingsTest, AListWhoseOnlyEntryIsDeadCountsZeroAndRefusesEveryIndexWithTheLastValidIndex)
{
    ParticleSystem* child = MakeSystem("child");
    // The entry is written straight into the list, so this test does not depend on the add call.
    List().entries.Resize(1);
    List().entries[0] = SubEmitterEntry{ObjectRef{child->GetInstanceId()}, 0, 0};
    // With the child alive the same entry counts, so the zero below comes from its death alone.
    EXPECT_EQ(CallParticle<int32_t>("GetSubEmittersCount", self), 1);
    DestroySystem(child);
    EXPECT_EQ(CallParticle<int32_t>("GetSubEmittersCount", self), 0);
    EXPECT_EQ(CallParticle<int32_t>("GetSubEmittersCount", dead), 0);

    // The highest allowed index is the count less one, here 0 - 1 = -1, although one entry is
    // still stored.
    const std::string refusal = "IndexOutOfRangeException: Index 0 is out of range: the highest allowed index is -1";
    CallParticle<int32_t>("GetSubEmittersEntryKind", self, 0);
    EXPECT_EQ(Raised(), refusal);
    CallParticle<int32_t>("GetSubEmittersEntryInherit", self, 0);
    EXPECT_EQ(Raised(), refusal);
    CallParticle<void>("SetSubEmittersEntryKind", self, 0, 2);
    EXPECT_EQ(Raised(), refusal);
    CallParticle<void>("SubEmittersRemove", self, 0);
    EXPECT_EQ(Raised(), refusal);
    // The emitter passed is a live system, so the index is the only thing to refuse. The message
    // repeats the index as it was given.
    CallParticle<void>("SetSubEmittersEntryEmitter", self, -1, self);
    EXPECT_EQ(Raised(), "IndexOutOfRangeException: Index -1 is out of range: the highest allowed index is -1");
    // The dead entry stays in storage: neither the refused removal nor the refused kind of 2
    // touched it.
    EXPECT_EQ(List().entries.Size(), 1u) << "nothing changed";
    EXPECT_EQ(List().entries[0].kind, 0);
}

TEST_F(SubEmitterBindingsTest, AddingANullSystemRaisesTheSubEmitterMessageBeforeTheReceiverIsLookedAt)
{
    const std::string raise = "NullReferenceException: The sub-emitter's particle system is null or has been destroyed";
    // Three receivers, one live and two missing, meet two unusable emitters. All six pairs give
    // the emitter's message, which shows that the emitter is checked first.
    for (ScriptObjectPtr receiver : {self, dead, ScriptObjectPtr{}}) {
        for (ScriptObjectPtr emitter : {ScriptObjectPtr{}, DeadWrapper(systemClass)}) {
            CallParticle<void>("SubEmittersAdd", receiver, emitter, 0, 0);
            EXPECT_EQ(Raised(), raise);
        }
    }
    EXPECT_EQ(CallParticle<int32_t>("GetSubEmittersCount", self), 0);
    // A live emitter with a missing receiver: the receiver's refusal, without message.
    CallParticle<void>("SubEmittersAdd", dead, WrapperOf(MakeSystem("child")), 0, 0);
    EXPECT_EQ(Raised(), "NullReferenceException: ");
}

TEST_F(SubEmitterBindingsTest, EntriesAreEditedByIndexAndRemovingOneKeepsTheOthersInOrderWithoutMarkingTheSystem)
{
    const std::vector<ParticleSystem*> children = ThreeChildren();
    ASSERT_EQ(CallParticle<int32_t>("GetSubEmittersCount", self), 3) << "the placeholder entry is replaced";
    EXPECT_EQ(CallParticle<int32_t>("GetSubEmittersEntryKind", self, 2), 2);
    // Entry 1 was added with inherit flags 1 + 1 = 2.
    EXPECT_EQ(CallParticle<int32_t>("GetSubEmittersEntryInherit", self, 1), 2);

    // Kinds and flags are stored as given.
    CallParticle<void>("SetSubEmittersEntryKind", self, 0, 9);
    CallParticle<void>("SetSubEmittersEntryInherit", self, 0, -1);
    EXPECT_EQ(List().entries[0].kind, 9);
    EXPECT_EQ(CallParticle<int32_t>("GetSubEmittersEntryInherit", self, 0), -1);
    // Entry 2 is pointed at the first child and then back at its own, so the order check after the
    // removal can still tell the children apart.
    CallParticle<void>("SetSubEmittersEntryEmitter", self, 2, WrapperOf(children[0]));
    EXPECT_EQ(List().entries[2].emitter.instanceId, children[0]->GetInstanceId());
    CallParticle<void>("SetSubEmittersEntryEmitter", self, 2, WrapperOf(children[2]));

    // Removing index 1 turns children 0, 1, 2 into 0, 2. The last entry moves down whole, with its
    // kind of 2 as well as its emitter.
    CallParticle<void>("SubEmittersRemove", self, 1);
    EXPECT_EQ(Raised(), "");
    ASSERT_EQ(CallParticle<int32_t>("GetSubEmittersCount", self), 2);
    EXPECT_EQ(List().entries[0].emitter.instanceId, children[0]->GetInstanceId());
    EXPECT_EQ(List().entries[1].emitter.instanceId, children[2]->GetInstanceId());
    EXPECT_EQ(List().entries[1].kind, 2);
    // Index 2 was valid before the removal. With two entries left the highest index is 1.
    CallParticle<int32_t>("GetSubEmittersEntryKind", self, 2);
    EXPECT_EQ(Raised(), "IndexOutOfRangeException: Index 2 is out of range: the highest allowed index is 1");
    EXPECT_FALSE(TakeChanged()) << "the list is resolved when the system next prepares its children";
}

TEST_F(SubEmitterBindingsTest, TheKindSettersReplaceTheNthEntryOfTheirKindOrAppendOne)
{
    const std::vector<ParticleSystem*> children = ThreeChildren();
    ParticleSystem* other = MakeSystem("other");
    // The index counts entries of the kind, not places in the list: collision entry 0 is the
    // list's entry 1.
    CallParticle<void>("SetSubEmittersCollisionEmitter", self, 0, WrapperOf(other));
    ASSERT_EQ(List().entries.Size(), 3u);
    EXPECT_EQ(List().entries[1].emitter.instanceId, other->GetInstanceId());
    // There is no second death entry: one is appended, with no inherit flags.
    CallParticle<void>("SetSubEmittersDeathEmitter", self, 1, WrapperOf(other));
    // The only death entry answers to index 0, so index 1 finds none and the list grows from three
    // entries to four.
    ASSERT_EQ(List().entries.Size(), 4u);
    EXPECT_EQ(List().entries[3].emitter.instanceId, other->GetInstanceId());
    EXPECT_EQ(List().entries[3].kind, 2);
    EXPECT_EQ(List().entries[3].inherit, 0);
    CallParticle<void>("SetSubEmittersBirthEmitter", self, 0, ScriptObjectPtr{});
    // Unlike the add call, a kind setter accepts null: it stores the id 0 and raises nothing.
    EXPECT_EQ(List().entries[0].emitter.instanceId, 0);
    EXPECT_EQ(Raised(), "");
    EXPECT_FALSE(TakeChanged());
}

TEST_F(SubEmitterBindingsTest, EveryListCallButTheCountRaisesWithoutMessageForAMissingSystem)
{
    // The list is filled so that index 0 would be valid on a live system, which leaves the
    // receiver as the only cause of a refusal.
    ThreeChildren();
    // A live emitter, because a null one would raise the add call's own message in calls that
    // check it first.
    ScriptObjectPtr emitter = WrapperOf(MakeSystem("child"));
    // The lambdas hold the fixture and the emitter by reference, so they may run only inside this
    // test. The last row pairs a missing system with index -4: its message names no index, so the
    // receiver is checked before the index.
    const std::vector<std::pair<const char*, std::function<void(ScriptObjectPtr)>>> calls = {
        {"birth", [&](ScriptObjectPtr s) { CallParticle<void>("SetSubEmittersBirthEmitter", s, 0, emitter); }},
        {"collision", [&](ScriptObjectPtr s) { CallParticle<void>("SetSubEmittersCollisionEmitter", s, 0, emitter); }},
        {"death", [&](ScriptObjectPtr s) { CallParticle<void>("SetSubEmittersDeathEmitter", s, 0, emitter); }},
        {"remove", [&](ScriptObjectPtr s) { CallParticle<void>("SubEmittersRemove", s, 0); }},
        {"entry emitter", [&](ScriptObjectPtr s) { CallParticle<void>("SetSubEmittersEntryEmitter", s, 0, emitter); }},
        {"entry kind", [&](ScriptObjectPtr s) { CallParticle<void>("SetSubEmittersEntryKind", s, 0, 1); }},
        {"entry inherit", [&](ScriptObjectPtr s) { CallParticle<void>("SetSubEmittersEntryInherit", s, 0, 1); }},
        {"get kind", [&](ScriptObjectPtr s) { CallParticle<int32_t>("GetSubEmittersEntryKind", s, 0); }},
        {"get inherit", [&](ScriptObjectPtr s) { CallParticle<int32_t>("GetSubEmittersEntryInherit", s, 0); }},
        {"negative index", [&](ScriptObjectPtr s) { CallParticle<int32_t>("GetSubEmittersEntryKind", s, -4); }},
    };
    for (const auto& [label, call] : calls) {
        // Names the failing row, since the expectation below is the same for all of them.
        SCOPED_TRACE(label);
        for (ScriptObjectPtr missing : {dead, ScriptObjectPtr{}}) {
            call(missing);
            EXPECT_EQ(Raised(), "NullReferenceException: ");
        }
    }
    // The live system's list was not touched by any of the refused calls.
    EXPECT_EQ(List().entries.Size(), 3u);
}

}  // namespace
