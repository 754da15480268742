// The trigger module through stand-in physics: particles at x <= 0 are inside the 3D
// collider, at y <= the 2D threshold inside the 2D one. The actions' table, the history, the
// blocks' fillers, the two worlds together and the sub-steps of a frame.

#include "modules/particles/modules/animated_property_list.h"
#include "objects/native_class_registration.h"
#include "tests/modules/particles/collision_test_support.h"

namespace {

// A stand-in for the 3D collider base class, under its persistent id.
class FakeCollider3D final : public Component {
public:
    // Sharing the id that the trigger module uses for 3D colliders lets this component pass as
    // one.
    static constexpr int32_t PersistentId = ParticleTrigger::Collider3DClassId;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<FakeCollider3D, Component>("FakeCollider3D"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FakeCollider3D(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

using Kind = ParticleTrigger::Kind;

class ParticleTriggerTest : public ParticleCollisionTest {
protected:
    // The class has to be registered during engine startup, because SetUp then creates the
    // component by its name.
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.registerClasses = [] { FakeCollider3D::RegisterClass(); };
    }
    void SetUp() override
    {
        // The base SetUp comes first, since the lines below already use its system. Collision is
        // turned off so that only the trigger module acts on the particles.
        ParticleCollisionTest::SetUp();
        system->collision->enabled = 0;
        Trigger().enabled = 1;
        Entity* entity = Entity::CreateWithComponents("trigger", {"Transform", "FakeCollider3D"});
        // The slot holds the id of the entity's Transform, not of the collider itself, so the
        // module has to reach the collider through the entity. Using slot 2 also makes it look
        // past empty slots.
        Trigger().colliders[2].instanceId = entity->GetTransform()->GetInstanceId();
    }
    ParticleTrigger& Trigger() { return *system->trigger; }
    void Actions(int32_t inside, int32_t outside, int32_t enter, int32_t exit)
    {
        // The order inside, outside, enter, exit is also the order of the Kind values, which
        // ActionTable relies on when it compares lists by index.
        const int32_t actions[4] = {inside, outside, enter, exit};
        std::copy(actions, actions + 4, Trigger().actions);
    }
    void Test(uint32_t start = 0) { Trigger().Update(system->GetMain(), State(), Data(), start, Step); }
    std::vector<uint32_t> List(Kind kind)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < Data().triggerLists.Count(kind); ++i)
            out.push_back(Data().triggerLists.Entry(kind, i));
        return out;
    }
    // A kill only pushes the age past the end-of-life mark; the update does not remove the
    // particle, so its index stays valid for the checks that follow.
    bool Dead(uint32_t i) { return Data().ageFraction.Floats()[i] > kParticleEndOfLife; }
    // Particles at the x positions, still.
    void Place(const std::vector<float>& xs)
    {
        std::vector<Vector3f> positions;
        for (float x : xs)
            positions.push_back(Vector3f(x, 5.0f, 0.0f));
        // With zero velocity the previous position of a particle equals its current one, so only x
        // decides the result.
        Fill(positions, std::vector<Vector3f>(xs.size(), Vector3f(0, 0, 0)));
    }
    // Records the blocks of each 3D query in triggerCalls. Every test has its own fixture, so the
    // counts start from zero.
    FakeParticleQuery3D physics;
};

TEST_F(ParticleTriggerTest, AllActionsIgnoredStillEmptiesInsideAndOutside)
{
    // The lists are filled by hand to show what an update clears. Inside and outside describe the
    // present state and are emptied each time, even when no action needs a query; the entry in
    // enter stays.
    Place({-1.0f, 1.0f});
    Data().triggerLists.Add(Kind::Inside, 0);
    Data().triggerLists.Add(Kind::Outside, 1);
    Data().triggerLists.Add(Kind::Enter, 1);
    Actions(0, 0, 0, 0);
    Test();
    EXPECT_TRUE(List(Kind::Inside).empty());
    EXPECT_TRUE(List(Kind::Outside).empty());
    EXPECT_EQ(List(Kind::Enter), std::vector<uint32_t>{1}) << "enter and exit wait for the dispatch";
    EXPECT_TRUE(physics.triggerCalls.empty());
    EXPECT_FALSE(Dead(0));
}

TEST_F(ParticleTriggerTest, ActionTable)
{
    using A = ParticleTrigger::Action;
    struct Case {
        const char* what;
        int32_t actions[4];
        // In the callbacks row, 0 is newly inside and so enters, 1 was inside already and does
        // not, and 2 was inside and is now out, so it exits. Rows that kill list nothing.
        std::vector<uint32_t> lists[4];
        std::vector<uint32_t> dead;
    };
    // Particles 0 and 1 inside, 2 outside; 1 and 2 were inside at the last test.
    const Case cases[] = {
        {"callbacks", {A::Callback, A::Callback, A::Callback, A::Callback}, {{0, 1}, {2}, {0}, {2}}, {}},
        {"inside kill", {A::Kill, A::Ignore, A::Ignore, A::Ignore}, {}, {0, 1}},
        {"enter kill kills all inside", {A::Ignore, A::Ignore, A::Kill, A::Ignore}, {}, {0, 1}},
        {"exit kill", {A::Ignore, A::Ignore, A::Ignore, A::Kill}, {}, {2}},
        {"outside kill", {A::Ignore, A::Kill, A::Ignore, A::Ignore}, {}, {2}},
        {"an unknown action ignores", {7, -1, 9, 3}, {}, {}},
    };
    for (const Case& c : cases) {
        Place({-1.0f, -2.0f, 3.0f});
        Data().triggerLists.Clear();
        // All rows share one system, so the bits are turned off and on to drop the history of the
        // row before; then 1 and 2 are marked as having been inside.
        Data().SetTriggerStateBitsEnabled(false);
        Data().SetTriggerStateBitsEnabled(true);
        Data().triggerStateBits.BitAt(1) = true;
        Data().triggerStateBits.BitAt(2) = true;
        std::copy(c.actions, c.actions + 4, Trigger().actions);
        Test();
        for (uint32_t kind = 0; kind < 4; ++kind)
            EXPECT_EQ(List(Kind(kind)), c.lists[kind]) << c.what << " kind " << kind;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(Dead(i), std::find(c.dead.begin(), c.dead.end(), i) != c.dead.end()) << c.what << " " << i;
    }
}

TEST_F(ParticleTriggerTest, HistoryFollowsTheActionsThatReadIt)
{
    Place({-1.0f, 2.0f});
    // Exit can only be told by comparing with the last test, so a kill on exit needs the history.
    // The first update only records that 0 is inside; the second sees it outside and kills it.
    Actions(0, 0, 0, ParticleTrigger::Kill);
    Test();
    ASSERT_TRUE(Data().hasTriggerStateBits) << "exit kill keeps the history on";
    EXPECT_TRUE(Data().triggerStateBits[0]);
    EXPECT_FALSE(Data().triggerStateBits[1]);
    // Particle 0 leaves: it dies in this update.
    Data().position[0].Floats()[0] = 4.0f;
    Test();
    EXPECT_TRUE(Dead(0));
    // An inside callback needs no past state, so the update switches the history off.
    Actions(ParticleTrigger::Callback, 0, 0, 0);
    Test();
    EXPECT_FALSE(Data().hasTriggerStateBits);
}

TEST_F(ParticleTriggerTest, NoColliderReportsEveryoneInsideAsLeftOnce)
{
    Place({-1.0f, 2.0f, -3.0f});
    Actions(0, 0, 0, ParticleTrigger::Callback);
    Test();
    EXPECT_TRUE(List(Kind::Exit).empty());
    // With no collider left everyone counts as outside: 0 and 2, which were inside, are reported
    // as exits once and their bits are cleared.
    Trigger().colliders[2].instanceId = 0;
    Test();
    EXPECT_EQ(List(Kind::Exit), (std::vector<uint32_t>{0, 2}));
    EXPECT_FALSE(Data().triggerStateBits[0]);
    // Exits pile up until they are cleared, so without this line the two old entries would hide
    // whether the next update adds more.
    Data().triggerLists.Clear();
    Test();
    EXPECT_TRUE(List(Kind::Exit).empty());
}

TEST_F(ParticleTriggerTest, FiveParticlesMakeTwoBlocksWithFillers)
{
    Place({-1.0f, 1.0f, 2.0f, 3.0f, -4.0f});
    // The radius is half the size times the scale: 3 * 0.5 * 2 = 3.
    Data().size[0].Floats()[4] = 3.0f;
    Trigger().radiusScale = 2.0f;
    Actions(ParticleTrigger::Callback, ParticleTrigger::Callback, 0, 0);
    Test();
    ASSERT_EQ(physics.triggerCalls.size(), 1u);
    const std::vector<TriggerQueryBlock>& blocks = physics.triggerCalls[0];
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(physics.lastColliderCount, 1);
    EXPECT_EQ(blocks[1].particleIndex[0], 4);
    EXPECT_FLOAT_EQ(blocks[1].radius[0], 3.0f);
    for (int lane = 1; lane < 4; ++lane) {
        // A filler lane repeats the position and radius of the last particle but carries the
        // particle count, 5, as its index. No particle has that index, so its hit can be dropped.
        EXPECT_EQ(blocks[1].particleIndex[lane], 5);
        EXPECT_EQ(blocks[1].positionX[lane], -4.0f);
        EXPECT_EQ(blocks[1].previousX[lane], -4.0f);
        EXPECT_EQ(blocks[1].radius[lane], 3.0f);
    }
    // The fillers sit inside, yet only particles 0 and 4 are listed.
    EXPECT_EQ(List(Kind::Inside), (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(List(Kind::Outside), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(ParticleTriggerTest, ATouchInEitherWorldCountsAsInside)
{
    FakeParticlePhysics2D physics2D;
    physics2D.resolved = {system};
    // Particle 1 is outside the 3D collider but inside the 2D one.
    Fill({Vector3f(3, 5, 0), Vector3f(3, -5, 0)}, std::vector<Vector3f>(2, Vector3f(0, 0, 0)));
    physics2D.triggerY = 0.0f;
    Actions(ParticleTrigger::Callback, 0, 0, 0);
    Test();
    EXPECT_EQ(List(Kind::Inside), std::vector<uint32_t>{1});
    // Without the 3D collider the 2D one alone is tested.
    Trigger().colliders[2].instanceId = 0;
    Test();
    EXPECT_EQ(List(Kind::Inside), std::vector<uint32_t>{1});
    // The count is still 1, from the first update: without a 3D collider no 3D query is made.
    EXPECT_EQ(physics.triggerCalls.size(), 1u);
}

TEST_F(ParticleTriggerTest, EnterAndExitAccumulateOverSubSteps)
{
    using A = ParticleTrigger::Action;
    Actions(A::Callback, A::Callback, A::Callback, A::Callback);
    // Both start outside. The second update lets 0 enter; the third lets 1 enter and 0 leave.
    // Enter and exit keep both updates' events, while inside and outside hold only the last state.
    Place({1.0f, 1.0f});
    Test();
    Data().position[0].Floats()[0] = -1.0f;
    Test();
    Data().position[0].Floats()[1] = -1.0f;
    Data().position[0].Floats()[0] = 1.0f;
    Test();
    EXPECT_EQ(List(Kind::Enter), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(List(Kind::Exit), std::vector<uint32_t>{0});
    EXPECT_EQ(List(Kind::Inside), std::vector<uint32_t>{1});
    EXPECT_EQ(List(Kind::Outside), std::vector<uint32_t>{0});
}

TEST_F(ParticleTriggerTest, ALocalSystemIsTestedInWorldSpace)
{
    system->GetEntity()->GetTransform()->SetPosition(Vector3f(-10, 0, 0));
    // The matrices have to be computed again after the entity moved, or the test would use the old
    // position.
    system->ComputeMatrices();
    Place({1.0f});
    // Set after Place, which resets the velocities. Local x = 1 would be outside, but in the world
    // it is 1 - 10 = -9 and so inside; the previous position is one step of velocity further back.
    Data().velocity[0].Floats()[0] = 2.0f;
    Actions(ParticleTrigger::Callback, 0, 0, 0);
    Test();
    const TriggerQueryBlock& block = physics.triggerCalls.at(0).at(0);
    EXPECT_FLOAT_EQ(block.positionX[0], -9.0f);
    EXPECT_FLOAT_EQ(block.previousX[0], -9.0f - 2.0f * Step);
    EXPECT_EQ(List(Kind::Inside), std::vector<uint32_t>{0});
}

TEST_F(ParticleTriggerTest, ValidationAndTheRadiusProperty)
{
    Trigger().radiusScale = -1.0f;
    Trigger().Validate();
    EXPECT_EQ(Trigger().radiusScale, ParticleTrigger::MinRadiusScale);
    ParticlePropertyAccessor& properties = ParticleTrigger::PropertyAccessor();
    properties.Set(*system, 0, 3.5f);
    EXPECT_EQ(properties.Get(*system, 0), 3.5f);
    // Index 1 names no property: setting it changes nothing, reading it gives 0, and the radius
    // scale keeps its 3.5.
    properties.Set(*system, 1, 9.0f);
    EXPECT_EQ(properties.Get(*system, 1), 0.0f);
    EXPECT_EQ(Trigger().radiusScale, 3.5f);
}

}  // namespace
