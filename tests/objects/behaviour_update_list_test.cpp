#include "objects/behaviour_update_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/objects/lifecycle_test_support.h"

namespace {

using Calls = std::vector<std::string>;

class BehaviourUpdateListTest : public LifecycleTest {
protected:
    static BehaviourUpdateList& List() { return *BehaviourUpdateList::GetUpdateList(); }
    static Calls RunOnce()
    {
        Recorder::Log().clear();
        List().Run();
        return Recorder::Log();
    }
};

}  // namespace

TEST_F(BehaviourUpdateListTest, GroupsRunByOrderAndMembersOldestFirst)
{
    Recorder* a = MakeRecorder("a");
    Recorder* b = MakeRecorder("b");
    Recorder* c = MakeRecorder("c");
    Recorder* early = MakeRecorder("early");
    Recorder* late = MakeRecorder("late");
    List().Add(&late->updateNode, 100);
    List().Add(&a->updateNode, 0);
    List().Add(&b->updateNode, 0);
    List().Add(&early->updateNode, -1);
    List().Add(&c->updateNode, 0);
    const Calls want{"early:update", "a:update", "b:update", "c:update", "late:update"};
    EXPECT_EQ(RunOnce(), want);
    EXPECT_EQ(RunOnce(), want);  // the order survives a run

    // The three lists call their own operation.
    Recorder::Log().clear();
    BehaviourUpdateList::GetFixedUpdateList()->Add(&a->updateNode, 0);
    BehaviourUpdateList::GetFixedUpdateList()->Run();
    BehaviourUpdateList::GetLateUpdateList()->Run();
    EXPECT_EQ(Recorder::Log(), (Calls{"a:fixed"}));
    EXPECT_EQ(RunOnce(), (Calls{"early:update", "b:update", "c:update", "late:update"}));
}

TEST_F(BehaviourUpdateListTest, JoiningAndLeavingDuringARunTakeEffectAsPromised)
{
    Recorder* a = MakeRecorder("a");
    Recorder* b = MakeRecorder("b");
    Recorder* c = MakeRecorder("c");
    Recorder* joiner = MakeRecorder("joiner");
    List().Add(&a->updateNode, 0);
    List().Add(&b->updateNode, 0);
    List().Add(&c->updateNode, 0);
    // a makes joiner join and removes b before b's turn.
    a->onUpdate = [&](Recorder&) {
        List().Add(&joiner->updateNode, 0);
        BehaviourUpdateList::Remove(&b->updateNode);
    };
    EXPECT_EQ(RunOnce(), (Calls{"a:update", "c:update"}));
    a->onUpdate = nullptr;
    EXPECT_EQ(RunOnce(), (Calls{"a:update", "c:update", "joiner:update"}));

    // Adding a node that is already active moves it to pending: c, re-added by a during the
    // run, is skipped in it and then runs as the newest member.
    a->onUpdate = [&](Recorder&) { List().Add(&c->updateNode, 0); };
    EXPECT_EQ(RunOnce(), (Calls{"a:update", "joiner:update"}));
    a->onUpdate = nullptr;
    EXPECT_EQ(RunOnce(), (Calls{"a:update", "joiner:update", "c:update"}));

    // Removing a node in no list does nothing.
    BehaviourUpdateList::Remove(&b->updateNode);
    EXPECT_FALSE(b->updateNode.IsLinked());
    EXPECT_EQ(RunOnce(), (Calls{"a:update", "joiner:update", "c:update"}));
    for (Recorder* member : {a, c, joiner})
        BehaviourUpdateList::Remove(&member->updateNode);
}

TEST_F(BehaviourUpdateListTest, AListWithoutMembersRunsWithoutEffect)
{
    EXPECT_TRUE(RunOnce().empty());
    BehaviourUpdateList::GetLateUpdateList()->Run();
    EXPECT_TRUE(Recorder::Log().empty());
}

TEST_F(BehaviourUpdateListTest, AMemberMovedToALaterGroupWaitsAndLeavingKeepsTheOrder)
{
    Recorder* a = MakeRecorder("a");
    Recorder* b = MakeRecorder("b");
    Recorder* c = MakeRecorder("c");
    List().Add(&a->updateNode, 0);
    List().Add(&c->updateNode, 0);
    List().Add(&b->updateNode, 100);
    // c leaves group 0 before its turn for group 100, which has not run yet in this run.
    a->onUpdate = [&](Recorder&) { List().Add(&c->updateNode, 100); };
    EXPECT_EQ(RunOnce(), (Calls{"a:update", "b:update"}));
    a->onUpdate = nullptr;
    EXPECT_EQ(RunOnce(), (Calls{"a:update", "b:update", "c:update"}));

    // Most of a large group leaves, between runs and during one; the rest keep their order,
    // and a member joining after them runs last.
    std::vector<Recorder*> many;
    for (int32_t index = 0; index < 40; ++index) {
        many.push_back(MakeRecorder("m" + std::to_string(index)));
        List().Add(&many.back()->updateNode, 5);
    }
    for (int32_t index = 0; index < 30; ++index)
        BehaviourUpdateList::Remove(&many[size_t(index < 20 ? index : index + 5)]->updateNode);
    many[20]->onUpdate = [&](Recorder&) { BehaviourUpdateList::Remove(&many[21]->updateNode); };
    Recorder* joiner = MakeRecorder("joiner");
    List().Add(&joiner->updateNode, 5);
    Calls want{"a:update"};
    for (int32_t index : {20, 22, 23, 24, 35, 36, 37, 38, 39})
        want.push_back("m" + std::to_string(index) + ":update");
    want.push_back("joiner:update");
    want.push_back("b:update");
    want.push_back("c:update");
    EXPECT_EQ(RunOnce(), want);
    many[20]->onUpdate = nullptr;
    EXPECT_EQ(RunOnce(), want);
    for (Recorder* member : many)
        BehaviourUpdateList::Remove(&member->updateNode);
    for (Recorder* member : {a, b, c, joiner})
        BehaviourUpdateList::Remove(&member->updateNode);
}

namespace {

// A direct call that logs its label (first word) and runs the action the second word names, if any.
void LoggedDirectCall(EnabledComponent*, void* label, void* action)
{
    Recorder::Log().push_back(*static_cast<const std::string*>(label) + ":direct");
    if (action != nullptr)
        (*static_cast<std::function<void()>*>(action))();
}

}  // namespace

TEST_F(BehaviourUpdateListTest, DirectCallsRunInTheirMembersPlacesAndGoWithTheMembers)
{
    std::vector<Recorder*> members;
    std::vector<std::string> labels;
    labels.reserve(40);
    for (int32_t index = 0; index < 40; ++index) {
        labels.push_back("m" + std::to_string(index));
        members.push_back(MakeRecorder(labels.back()));
        List().Add(&members.back()->updateNode, 0);
        if (index % 2 == 1)
            BehaviourUpdateList::SetDirectCall(&members.back()->updateNode,
                                               UpdateListDirectCall{&LoggedDirectCall, &labels.back(), nullptr});
    }
    // Most leave, so the gaps close before the next run; the direct calls move with their members.
    for (int32_t index = 0; index < 30; ++index)
        BehaviourUpdateList::Remove(&members[size_t(index)]->updateNode);
    // m31's direct call takes m33 out before its turn; m34 leaves and joins again, without one.
    std::function<void()> removeLater = [&] { BehaviourUpdateList::Remove(&members[33]->updateNode); };
    BehaviourUpdateList::SetDirectCall(&members[31]->updateNode,
                                       UpdateListDirectCall{&LoggedDirectCall, &labels[31], &removeLater});
    BehaviourUpdateList::Remove(&members[34]->updateNode);
    List().Add(&members[34]->updateNode, 0);
    // A cleared direct call gives the operation back.
    BehaviourUpdateList::SetDirectCall(&members[37]->updateNode, UpdateListDirectCall{});
    EXPECT_EQ(RunOnce(), (Calls{"m30:update", "m31:direct", "m32:update", "m35:direct", "m36:update", "m37:update",
                                "m38:update", "m39:direct", "m34:update"}));
    removeLater = [] {};
    EXPECT_EQ(RunOnce(), (Calls{"m30:update", "m31:direct", "m32:update", "m35:direct", "m36:update", "m37:update",
                                "m38:update", "m39:direct", "m34:update"}));
    // A node in no list takes no direct call.
    BehaviourUpdateList::SetDirectCall(&members[0]->updateNode,
                                       UpdateListDirectCall{&LoggedDirectCall, &labels[0], nullptr});
    EXPECT_FALSE(members[0]->updateNode.IsLinked());
    for (Recorder* member : members)
        BehaviourUpdateList::Remove(&member->updateNode);
    EXPECT_TRUE(RunOnce().empty());
}
