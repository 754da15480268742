// The agent component: settings, its crowd parameters, joining the crowd, its stored form,
// the write-back of position and yaw, and the transform-changed handling.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "math/quaternion.h"
#include "tests/modules/navigation/nav_manager_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"

namespace {

// Checks both directions between an agent component and its entry in the crowd; the tests call no
// simulation step. Settings go down from the setters into the entry's parameters, and the
// simulated position and velocity, which the tests write by hand, come back through
// UpdateTransformFromCrowd into the Transform. The shared fixture loads a floor before each test,
// because an agent gets a crowd entry only when it stands on a mesh during play. Further tests
// cover the manager's index list and the stored form.
constexpr float Pi = 3.14159265358979323846f;

class NavAgentTest : public NavManagerTest {
protected:
    void SetUp() override
    {
        // The base part runs first because the load below needs its manager.
        NavManagerTest::SetUp();
        SetGlobalFlag(true);
        // The tiles are 10 units wide, so the floor covers 0 to 20 in x and z. The instance gets
        // id 1, which a later test passes to RemoveInstance.
        ASSERT_EQ(manager->LoadData(*MakeAsset({Floor(0, 0), Floor(1, 0), Floor(0, 1), Floor(1, 1)})), 1);
    }
    static CrowdAgent& Simulated(const NavMeshManager& m, const NavAgent& agent)
    {
        // Despite the name of the getter this is the whole simulated agent: parameters, position
        // and velocity. The agent must be in the crowd, as its handle picks the entry. The
        // reference is writable, which lets tests set the simulation's results directly.
        return m.GetCrowd()->GetAgentCorridor(agent.GetCrowdHandle());
    }
    static float YawOf(Transform& transform)
    {
        // With the ZXY order the y component is the heading, in radians, as the tests compare it
        // with fractions of Pi.
        return Quaternionf::ToEulerOrdered(transform.GetRotation(), RotationOrder::ZXY).y;
    }
};

// All cases run on one agent and their effects add up, so the crowd checks at the end see the last
// value set for each setting.
TEST_F(NavAgentTest, SettingsAreClampedAndReachTheCrowd)
{
    NavAgent* agent = MakeAgent(Vector3f(5, 0, 5));
    ASSERT_TRUE(agent->IsOnNavMesh());
    struct Case {
        const char* what;
        void (*set)(NavAgent&);
        float (*stored)(const NavAgent&);
        float expected;
    };
    // Lambdas without captures convert to the plain function pointers of Case. The NaN case proves
    // a replacement, since a stored NaN would not compare equal to 0.
    const Case cases[] = {
        {"priority 150", [](NavAgent& a) { a.SetAvoidancePriority(150); },
         [](const NavAgent& a) { return float(a.GetAvoidancePriority()); }, 99.0f},
        {"priority -3", [](NavAgent& a) { a.SetAvoidancePriority(-3); },
         [](const NavAgent& a) { return float(a.GetAvoidancePriority()); }, 0.0f},
        {"speed -1", [](NavAgent& a) { a.SetSpeed(-1.0f); }, [](const NavAgent& a) { return a.GetSpeed(); }, 0.0f},
        {"speed NaN", [](NavAgent& a) { a.SetSpeed(std::nanf("")); }, [](const NavAgent& a) { return a.GetSpeed(); },
         0.0f},
        {"speed huge", [](NavAgent& a) { a.SetSpeed(1.0e9f); }, [](const NavAgent& a) { return a.GetSpeed(); },
         NavAgent::MaxAgentSpeed},
        {"radius 0", [](NavAgent& a) { a.SetRadius(0.0f); }, [](const NavAgent& a) { return a.GetRadius(); },
         NavAgent::MinAgentDimension},
        {"height -2", [](NavAgent& a) { a.SetHeight(-2.0f); }, [](const NavAgent& a) { return a.GetHeight(); },
         NavAgent::MinAgentDimension},
        {"acceleration -1", [](NavAgent& a) { a.SetAcceleration(-1.0f); },
         [](const NavAgent& a) { return a.GetAcceleration(); }, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*agent);
        EXPECT_EQ(c.stored(*agent), c.expected);
    }
    EXPECT_EQ(Simulated(*manager, *agent).params.maxSpeed, NavAgent::MaxAgentSpeed);
    EXPECT_EQ(Simulated(*manager, *agent).params.radius, NavAgent::MinAgentDimension);
    // The crowd's priority runs the other way from the component's: the last stored value is 0,
    // and 99 - 0 gives 99.
    EXPECT_EQ(Simulated(*manager, *agent).params.priority, 99);
}

TEST_F(NavAgentTest, TheCrowdParametersFollowTheScaleAndTheSettings)
{
    NavAgent* agent = MakeAgent(Vector3f(5, 0, 5));
    // Uneven and partly negative on purpose: the radius takes the larger horizontal size, max(|2|,
    // |-4|) = 4, and the height takes the y scale, 3.
    agent->GetEntity()->GetTransform()->SetLocalScale(Vector3f(2, 3, -4));
    agent->SetRadius(0.5f);
    agent->SetHeight(2.0f);
    agent->SetAvoidancePriority(30);
    agent->SetObstacleAvoidanceType(2);
    const NavAgentParams& params = Simulated(*manager, *agent).params;
    EXPECT_FLOAT_EQ(params.radius, 4.0f * 0.5f);
    EXPECT_FLOAT_EQ(params.height, 3.0f * 2.0f);
    // Inverted on the way to the crowd: 99 - 30 = 69.
    EXPECT_EQ(params.priority, 69);
    EXPECT_EQ(params.updateFlags, 0b1111);
    EXPECT_EQ(params.obstacleAvoidanceType, 2);

    agent->SetObstacleAvoidanceType(0);
    agent->SetAutoBraking(false);
    // Avoidance type 0 and no braking together clear bits 0 and 2 and leave bits 1 and 3, so
    // 0b1111 becomes 0b1010.
    EXPECT_EQ(Simulated(*manager, *agent).params.updateFlags, 0b1010);
    // Stored as given; the crowd keeps the quality within its sets.
    agent->SetObstacleAvoidanceType(7);
    EXPECT_EQ(agent->GetObstacleAvoidanceType(), 7);
    EXPECT_LE(Simulated(*manager, *agent).params.obstacleAvoidanceType, 4);
}

TEST_F(NavAgentTest, ResetRestoresTheDefaultsAndKeepsTheCrowdAsItIs)
{
    NavAgent* agent = MakeAgent(Vector3f(5, 0, 5));
    agent->SetSpeed(9.0f);
    agent->SetStoppingDistance(2.0f);
    agent->SetUpdatePosition(false);
    const int32_t handle = agent->GetCrowdHandle();
    const int32_t index = agent->GetManagerIndex();
    // Reset touches the component's own fields only. The handle and the index must survive, or the
    // manager and the crowd would lose track of an agent that is still registered.
    agent->Reset();
    EXPECT_EQ(agent->GetSpeed(), NavAgent::DefaultAgentSpeed);
    EXPECT_EQ(agent->GetStoppingDistance(), 0.0f);
    EXPECT_TRUE(agent->GetUpdatePosition());
    EXPECT_EQ(agent->GetCrowdHandle(), handle);
    EXPECT_EQ(agent->GetManagerIndex(), index);
    EXPECT_EQ(Simulated(*manager, *agent).params.maxSpeed, 9.0f) << "until the next setting or load";
    // Writing back the same radius still pushes the whole parameter block, which carries the
    // default speed to the crowd along with it.
    agent->SetRadius(agent->GetRadius());
    EXPECT_EQ(Simulated(*manager, *agent).params.maxSpeed, NavAgent::DefaultAgentSpeed);
}

TEST_F(NavAgentTest, AgentsAwayFromTheMeshOrWithoutOneStayOutOfTheCrowd)
{
    {
        // The capture has to exist before the agent is made, because the warning comes while the
        // agent tries to join.
        ReportCapture reports;
        NavAgent* far = MakeAgent(Vector3f(100, 0, 100));
        EXPECT_FALSE(far->IsOnNavMesh());
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
        EXPECT_EQ(reports.Reports()[0].context, far->GetInstanceId());
        EXPECT_EQ(far->GetManagerIndex(), 0) << "registered all the same";
        // A warp onto the floor also brings in an agent that could not join when it was made; (12,
        // 12) lies on tile (1, 1).
        EXPECT_TRUE(far->Warp(Vector3f(12, 0, 12)));
        EXPECT_TRUE(far->IsOnNavMesh());
        // A failed warp is not neutral: the agent loses the place on the mesh it had just gained.
        EXPECT_FALSE(far->Warp(Vector3f(-50, 0, 0)));
        EXPECT_FALSE(far->IsOnNavMesh());
    }
    // Takes away the only loaded data, so the same position that works in other tests now has no
    // mesh under it.
    manager->RemoveInstance(1);
    ReportCapture reports;
    NavAgent* meshless = MakeAgent(Vector3f(5, 0, 5));
    EXPECT_FALSE(meshless->IsOnNavMesh());
    EXPECT_EQ(reports.Count(), 1u);
    // Outside play nothing joins and nothing is reported.
    SetGlobalFlag(false);
    reports.Clear();
    MakeAgent(Vector3f(5, 0, 5));
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(NavAgentTest, RemovingAnAgentMovesTheLastIntoItsPlace)
{
    NavAgent* a = MakeAgent(Vector3f(2, 0, 2));
    NavAgent* b = MakeAgent(Vector3f(4, 0, 4));
    NavAgent* c = MakeAgent(Vector3f(6, 0, 6));
    // Deactivating the entity unregisters the agent. The gap at index 0 is filled by c, the last
    // of three, while b keeps index 1, so a stored index is good only until the next removal.
    a->GetEntity()->SetActive(false);
    EXPECT_EQ(a->GetManagerIndex(), -1);
    EXPECT_FALSE(a->IsOnNavMesh());
    EXPECT_EQ(manager->GetAgentCount(), 2);
    EXPECT_EQ(manager->GetAgent(0), c);
    EXPECT_EQ(c->GetManagerIndex(), 0);
    EXPECT_EQ(b->GetManagerIndex(), 1);
}

TEST_F(NavAgentTest, TheStoredFormIsThirteenFieldsAfterTheEnabledByte)
{
    NavAgent* agent = MakeAgent(Vector3f(5, 0, 5));
    std::vector<std::string> names;
    for (const std::string& line : TransferTestSupport::TreeLinesOf(*agent, FieldList::CopyingBetweenObjects)) {
        const size_t dot = line.find('.');
        const size_t space = line.find(' ');
        // Keeps the direct fields only: one dot before the first space. A path such as
        // Agent.radius gives radius, while a path with a second dot belongs to a nested value and
        // is skipped.
        if (dot != std::string::npos && dot < space && line.find('.', dot + 1) > space)
            names.push_back(line.substr(dot + 1, space - dot - 1));
    }
    // The order matters as much as the names, since the stream form holds values without names. A
    // moved field would shift all that follow it.
    const std::vector<std::string> expected = {
        "enabled",    "radius",        "speed",    "acceleration",          "avoidancePriority",
        "angularSpeed", "stoppingDistance", "autoTraverseOffMeshLinks", "autoBraking", "autoRepath",
        "height",     "baseOffset",    "areaMask", "obstacleAvoidanceType"};
    EXPECT_EQ(names, expected);

    agent->SetRadius(0.75f);
    agent->SetSpeed(6.0f);
    agent->SetAvoidancePriority(12);
    agent->SetAutoRepath(false);
    agent->SetBaseOffset(0.25f);
    agent->SetAreaMask(0x55u);
    agent->SetObstacleAvoidanceType(3);
    BoundWriter writer(FieldList::CopyingBetweenObjects);
    agent->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    // In numbers 4 + 24 + 4 + 16 = 48 bytes. The three flags are padded to a full word so that
    // height starts aligned.
    EXPECT_EQ(bytes.size(), 4u + 6 * 4 + 4 + 4 * 4) << "enabled and align, six words, three bytes and align, four words";

    NavAgent* copy = MakeAgent(Vector3f(7, 0, 7));
    {
        BoundReader reader(bytes, FieldList::CopyingBetweenObjects);
        copy->TransferRead(reader.transfer);
        // The read must end exactly at the last byte; a field missed or read twice would show
        // here.
        EXPECT_EQ(reader.End(), bytes.size());
    }
    NavAgent* byName = MakeAgent(Vector3f(8, 0, 8));
    {
        StoredForm stored;
        StoreObject(stored, *agent, FieldList::CopyingBetweenObjects);
        BoundByName reader(stored, FieldList::CopyingBetweenObjects);
        byName->TransferByName(reader.transfer);
    }
    // Both ways of reading must give the same agent. Auto braking was left on while auto repath
    // was turned off, so swapping the two neighbouring flags would be noticed.
    for (NavAgent* read : {copy, byName}) {
        EXPECT_EQ(read->GetRadius(), 0.75f);
        EXPECT_EQ(read->GetSpeed(), 6.0f);
        EXPECT_EQ(read->GetAvoidancePriority(), 12);
        EXPECT_FALSE(read->GetAutoRepath());
        EXPECT_TRUE(read->GetAutoBraking());
        EXPECT_EQ(read->GetBaseOffset(), 0.25f);
        EXPECT_EQ(read->GetAreaMask(), 0x55u);
        EXPECT_EQ(read->GetObstacleAvoidanceType(), 3);
    }
    const int32_t classIndex = NavAgent::typeRecord.classIndex;
    EXPECT_TRUE(MessageTable::Get().HasHandler(uint32_t(classIndex), TransformChangedMessage.id));
}

// The heading is the angle from +z towards +x. One step is limited both by the angular speed and
// by (speed + 1) x remaining angle x dt, and the smaller limit wins. In the fourth case 90 degrees
// per second over 0.1 s allows 9 degrees, a tenth of the quarter turn. In the last case the speed
// is about 0.007, too slow to give a heading, so the yaw stays.
TEST_F(NavAgentTest, TheYawFollowsTheVelocityAtItsTurningRate)
{
    NavAgent* agent = MakeAgent(Vector3f(5, 0, 5));
    Transform* transform = agent->GetEntity()->GetTransform();
    CrowdAgent& simulated = Simulated(*manager, *agent);
    Transform* out = nullptr;
    struct Case {
        const char* what;
        float startYaw;
        Vector3f velocity;
        float angularSpeed;  // degrees per second
        float dt;
        float expectedYaw;
    };
    const float quarter = Pi / 2.0f;
    const Case cases[] = {
        {"along +z", 1.0f, Vector3f(0, 0, 2), 1.0e5f, 10.0f, 0.0f},
        {"along +x", 0.0f, Vector3f(2, 0, 0), 1.0e5f, 10.0f, quarter},
        {"3 pi / 2 turns the short way", 0.0f, Vector3f(-1, 0, 0), 1.0e5f, 10.0f, -quarter},
        {"bounded by the angular speed", 0.0f, Vector3f(1, 0, 0), 90.0f, 0.1f, quarter * 0.1f},
        {"bounded by (speed + 1) x angle", 0.0f, Vector3f(0.02f, 0, 0), 1.0e5f, 0.1f, 1.02f * quarter * 0.1f},
        {"below the threshold", 0.5f, Vector3f(0.005f, 0, 0.005f), 1.0e5f, 10.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A turn about y alone, built from the half angle. Setting it from outside also drops the
        // cached yaw, so no case inherits the heading of the one before.
        transform->SetRotation(Quaternionf(0.0f, std::sin(c.startYaw / 2), 0.0f, std::cos(c.startYaw / 2)));
        agent->SetAngularSpeed(c.angularSpeed);
        agent->SetUpdateRotation(false);
        agent->SetUpdateRotation(true);
        simulated.velocity = c.velocity;
        // Masked because position updates are still on and may set their own bit in the result.
        EXPECT_EQ(agent->UpdateTransformFromCrowd(c.dt, out) & NavAgent::RotationWritten, NavAgent::RotationWritten);
        EXPECT_EQ(out, transform);
        EXPECT_NEAR(agent->GetCachedYaw(), c.expectedYaw, 1e-4f);
        EXPECT_NEAR(YawOf(*transform), c.expectedYaw, 1e-4f);
    }
}

TEST_F(NavAgentTest, TheUpdateFlagsChooseWhatIsWrittenBack)
{
    NavAgent* agent = MakeAgent(Vector3f(5, 0, 5));
    agent->SetBaseOffset(1.0f);
    Transform* transform = agent->GetEntity()->GetTransform();
    CrowdAgent& simulated = Simulated(*manager, *agent);
    Transform* out = nullptr;

    simulated.position = Vector3f(6, 0, 5);
    simulated.velocity = Vector3f(1, 0, 0);
    // The result names the parts that were written, one bit each, so callers can tell a position
    // change from a rotation change.
    EXPECT_EQ(agent->UpdateTransformFromCrowd(1.0f, out), NavAgent::PositionWritten | NavAgent::RotationWritten);
    EXPECT_NEAR(transform->GetPosition().x, 6.0f, 1e-5f);
    EXPECT_NEAR(transform->GetPosition().y, 1.0f, 1e-5f) << "the pivot stands baseOffset above the foot point";

    agent->SetUpdatePosition(false);
    simulated.position = Vector3f(8, 0, 5);
    EXPECT_EQ(agent->UpdateTransformFromCrowd(1.0f, out), NavAgent::RotationWritten);
    EXPECT_NEAR(transform->GetPosition().x, 6.0f, 1e-5f) << "the transform stays";

    agent->SetUpdateRotation(false);
    // A tilt about x of unit length, as 0.09 + 0.91 = 1. A heading written over it would remove
    // the tilt, which makes it a good witness.
    const Quaternionf tilted(0.3f, 0.0f, 0.0f, std::sqrt(1.0f - 0.09f));
    transform->SetRotation(tilted);
    // This velocity asks for a new heading, so a result of 0 comes from the cleared flag and not
    // from having nothing to turn.
    simulated.velocity = Vector3f(0, 0, -1);
    EXPECT_EQ(agent->UpdateTransformFromCrowd(1.0f, out), 0u);
    EXPECT_NEAR(transform->GetRotation().x, tilted.x, 1e-5f) << "the rotation is untouched";
}

TEST_F(NavAgentTest, MovingTheTransformWarpsTheSimulatedAgent)
{
    NavAgent* agent = MakeAgent(Vector3f(5, 0, 5));
    agent->SetBaseOffset(0.5f);
    Transform* transform = agent->GetEntity()->GetTransform();
    // The pivot height equals the base offset, so the foot point is 0.5 - 0.5 = 0, right on the
    // floor.
    transform->SetPosition(Vector3f(5.5f, 0.5f, 6));
    const Vector3f& simulated = Simulated(*manager, *agent).position;
    EXPECT_NEAR(simulated.x, 5.5f, 1e-4f);
    EXPECT_NEAR(simulated.y, 0.0f, 1e-4f) << "the foot point";
    EXPECT_NEAR(simulated.z, 6.0f, 1e-4f);

    // A rotation by someone else makes the next write-back read the yaw again.
    Transform* out = nullptr;
    Simulated(*manager, *agent).velocity = Vector3f(0, 0, 0);
    // This write-back fills the cache, and its own change of the transform leaves the cache valid.
    // Only then can the next rotation be seen to clear it.
    agent->UpdateTransformFromCrowd(0.1f, out);
    EXPECT_NEAR(agent->GetCachedYaw(), 0.0f, 1e-5f);
    transform->SetRotation(Quaternionf(0.0f, std::sin(0.4f), 0.0f, std::cos(0.4f)));
    EXPECT_EQ(agent->GetCachedYaw(), NavAgent::Unset);
}

}  // namespace
