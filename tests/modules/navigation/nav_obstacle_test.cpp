// The obstacle component: its stored form and the older forms it converts, its scaled shape,
// the movement tracking that decides between carving and avoidance, and the manager's
// routing of obstacles into the crowd.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "math/quaternion.h"
#include "modules/navigation/nav_obstacle.h"
#include "tests/modules/navigation/nav_manager_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"

namespace {

constexpr float Pi = 3.14159265358979323846f;

// Obstacle data of version 1: a radius and a height, nothing else.
struct StoredRadiusObstacle {
    float radius = 0.0f;
    float height = 0.0f;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The version stored with the record selects the conversion on reading, and the fields are
        // found by name, so both must stay as old data has them.
        visitor.Version(1);
        visitor.Float("radius", radius);
        visitor.Float("height", height);
    }
};

// Obstacle data of version 2: a shape and full sizes.
struct StoredSizeObstacle {
    int32_t shape = 0;
    // Full sizes, whereas the component now holds extents: a box of size 2 has an extent of 1.
    Vector3f size;
    Vector3f center;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(2);
        visitor.Int32("shape", shape);
        visitor.Record("size", size);
        visitor.Record("center", center);
    }
};

class NavObstacleTest : public NavManagerTest {
protected:
    void SetUp() override
    {
        NavManagerTest::SetUp();
        SetGlobalFlag(true);
        ASSERT_EQ(manager->LoadData(*MakeAsset({Floor(0, 0), Floor(1, 0), Floor(0, 1), Floor(1, 1)})), 1);
    }

    // The transform gets its position before the obstacle component is added, so the component
    // starts out at that place. Carving is off unless asked for, but carving only at rest is left
    // at the component's default, which is on.
    static NavObstacle* MakeObstacle(const Vector3f& position, int32_t shape = NavObstacle::Box, bool carve = false)
    {
        Entity* entity = Entity::CreateWithComponents("obstacle", {"Transform"});
        entity->GetTransform()->SetPosition(position);
        Entity::AddComponentsByName(entity, {"NavObstacle"});
        auto* obstacle = static_cast<NavObstacle*>(entity->QueryComponentByTypeRange(NavObstacle::typeRecord));
        // SetShape refits the extents and marks the settings dirty, so it is skipped when the
        // shape is already right. For the same reason tests set extents only after the shape.
        if (shape != obstacle->GetShape())
            obstacle->SetShape(shape);
        obstacle->SetCarving(carve);
        return obstacle;
    }
    static Transform& TransformOf(NavObstacle& obstacle) { return *obstacle.GetEntity()->GetTransform(); }

    // Stores the old record under the type name of the component and lets the obstacle read it by
    // name, so the obstacle meets data with the older version and fields and has to convert it.
    template <class Stored>
    static void ReadByName(NavObstacle& obstacle, Stored& record)
    {
        StoredForm stored;
        StoreListedRecord(stored, record, "NavObstacle");
        BoundByName reader(stored);
        obstacle.TransferByName(reader.transfer);
    }
};

// The list below has eight names because the component's enabled flag comes before the seven
// fields of the obstacle itself.
TEST_F(NavObstacleTest, TheStoredFormIsVersionThreeWithSevenFieldsInEveryContext)
{
    NavObstacle* obstacle = MakeObstacle(Vector3f(5, 0, 5));
    std::vector<std::string> names;
    for (const std::string& line : TransferTestSupport::TreeLinesOf(*obstacle, FieldList::CopyingBetweenObjects)) {
        const size_t dot = line.find('.');
        const size_t space = line.find(' ');
        // Keeps a line whose path, the text before the first space, has exactly one dot.
        // "Type.size" yields "size", while "Type.size.x" is a part of a field and is skipped. When
        // there is no further dot, find returns npos, which is greater than space.
        if (dot != std::string::npos && dot < space && line.find('.', dot + 1) > space)
            names.push_back(line.substr(dot + 1, space - dot - 1));
    }
    const std::vector<std::string> expected = {"enabled", "shape", "extents", "carvingMoveThreshold", "carve",
                                               "carveOnlyStationary", "center", "carvingTimeToStationary"};
    EXPECT_EQ(names, expected);

    // The shape comes first because setting it would replace the extents. The values differ from
    // what a fresh obstacle holds, so the checks at the end cannot pass on defaults.
    obstacle->SetShape(NavObstacle::Capsule);
    obstacle->SetExtents(Vector3f(0.75f, 1.5f, 0.75f));
    obstacle->SetCenter(Vector3f(0, 1.5f, 0));
    obstacle->SetCarving(true);
    obstacle->SetCarveOnlyStationary(false);
    obstacle->SetCarvingMoveThreshold(0.3f);
    obstacle->SetCarvingTimeToStationary(2.0f);
    BoundWriter writer(FieldList::CopyingBetweenObjects);
    obstacle->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    // The sum is 44. One byte of enabled and two neighbouring bools are each padded to 4 bytes, so
    // a field that is added, dropped or moved between them shows up in the size or in the values
    // read back.
    EXPECT_EQ(bytes.size(), 4u + 4 + 12 + 4 + 4 + 12 + 4)
        << "enabled and align, shape, extents, threshold, two bytes and align, centre, time";

    // Two routes are read back: the packed bytes, which depend on field order and must be used up
    // exactly, and the named form, which finds each field by its name. Both targets start as
    // boxes, so a capsule can only come from the data.
    NavObstacle* copy = MakeObstacle(Vector3f(7, 0, 7));
    {
        BoundReader reader(bytes, FieldList::CopyingBetweenObjects);
        copy->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), bytes.size());
    }
    NavObstacle* byName = MakeObstacle(Vector3f(8, 0, 8));
    {
        StoredForm stored;
        StoreObject(stored, *obstacle, FieldList::CopyingBetweenObjects);
        BoundByName reader(stored, FieldList::CopyingBetweenObjects);
        byName->TransferByName(reader.transfer);
    }
    for (NavObstacle* read : {copy, byName}) {
        EXPECT_EQ(read->GetShape(), NavObstacle::Capsule);
        EXPECT_EQ(read->GetExtents(), Vector3f(0.75f, 1.5f, 0.75f));
        EXPECT_EQ(read->GetCenter(), Vector3f(0, 1.5f, 0));
        EXPECT_TRUE(read->GetCarving());
        EXPECT_FALSE(read->GetCarveOnlyStationary()) << "the current version keeps what it stored";
        EXPECT_EQ(read->GetCarvingMoveThreshold(), 0.3f);
        EXPECT_EQ(read->GetCarvingTimeToStationary(), 2.0f);
    }
}

TEST_F(NavObstacleTest, OlderDataConvertsItsSizesToExtents)
{
    NavObstacle* fromRadius = MakeObstacle(Vector3f(5, 0, 5));
    // The radius becomes the x and z extents and the height is halved: 0.5 and 2 give (0.5, 1,
    // 0.5). The centre is raised by the same 1, so the capsule stands on its origin. Carving only
    // at rest ends up off, although a new obstacle has it on.
    StoredRadiusObstacle radius{0.5f, 2.0f};
    ReadByName(*fromRadius, radius);
    EXPECT_EQ(fromRadius->GetShape(), NavObstacle::Capsule);
    EXPECT_EQ(fromRadius->GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));
    EXPECT_EQ(fromRadius->GetCenter().y, 1.0f);
    EXPECT_FALSE(fromRadius->GetCarveOnlyStationary());

    struct Case {
        const char* what;
        StoredSizeObstacle stored;
        Vector3f extents;
        Vector3f center;
    };
    // A box halves all three sizes and keeps its centre. A capsule halves only y, because its x
    // and z sizes already are the radius, and its centre height is replaced by half the height: 4
    // gives 2 in place of the stored 0.5.
    const Case cases[] = {
        {"box", {NavObstacle::Box, {2, 4, 6}, {0.25f, 0.5f, 0.75f}}, {1, 2, 3}, {0.25f, 0.5f, 0.75f}},
        {"capsule", {NavObstacle::Capsule, {1, 4, 1}, {0.25f, 0.5f, 0.75f}}, {1, 2, 1}, {0.25f, 2.0f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavObstacle* obstacle = MakeObstacle(Vector3f(5, 0, 5));
        // Fields takes its record by non-const reference, so the constant case is copied first.
        StoredSizeObstacle stored = c.stored;
        ReadByName(*obstacle, stored);
        EXPECT_EQ(obstacle->GetShape(), c.stored.shape);
        EXPECT_EQ(obstacle->GetExtents(), c.extents);
        EXPECT_EQ(obstacle->GetCenter(), c.center);
        EXPECT_FALSE(obstacle->GetCarveOnlyStationary());
    }
}

TEST_F(NavObstacleTest, ScaledExtentsAndTheCarveShapeFollowTheTransform)
{
    struct Case {
        const char* what;
        int32_t shape;
        Vector3f extents;
        Vector3f scale;
        Vector3f scaled;
    };
    // Scale counts by magnitude, so mirroring never gives a negative extent. A capsule must stay
    // round and takes the larger of the x and z scales: 0.5 times 3 gives 1.5 on both axes. A box
    // scales each axis by itself: 0.5 times 2 gives 1, and 2 times 3 gives 6.
    const Case cases[] = {
        {"capsule, mirrored", NavObstacle::Capsule, {0.5f, 1.0f, 0.5f}, {-2, 1, 3}, {1.5f, 1.0f, 1.5f}},
        {"box, mirrored", NavObstacle::Box, {0.5f, 1.0f, 2.0f}, {-2, 1, 3}, {1.0f, 1.0f, 6.0f}},
        {"box, unscaled", NavObstacle::Box, {0.5f, 1.0f, 2.0f}, {1, 1, 1}, {0.5f, 1.0f, 2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavObstacle* obstacle = MakeObstacle(Vector3f(5, 0, 5), c.shape);
        obstacle->SetExtents(c.extents);
        TransformOf(*obstacle).SetLocalScale(c.scale);
        const Vector3f scaled = obstacle->GetScaledExtents();
        EXPECT_FLOAT_EQ(scaled.x, c.scaled.x);
        EXPECT_FLOAT_EQ(scaled.y, c.scaled.y);
        EXPECT_FLOAT_EQ(scaled.z, c.scaled.z);
    }

    // A box turned a quarter about y: its x axis points along -z, and the world box swaps.
    NavObstacle* box = MakeObstacle(Vector3f(5, 0, 5));
    box->SetExtents(Vector3f(2, 1, 0.5f));
    box->SetCenter(Vector3f(0, 1, 0));
    // A quaternion holds half the angle, so Pi / 4 makes the quarter turn. The extents 2 and 0.5
    // trade places in the world: x spans 4.5 to 5.5 and z spans 3 to 7. The local centre lifts the
    // box to y = 1.
    TransformOf(*box).SetRotation(Quaternionf(0, std::sin(Pi / 4), 0, std::cos(Pi / 4)));
    CarveShape shape;
    ASSERT_TRUE(box->GetCarveShape(shape));
    EXPECT_EQ(shape.kind, CarveShape::Box);
    EXPECT_NEAR(shape.axisX.z, -1.0f, 1e-6f);
    EXPECT_NEAR(shape.centre.y, 1.0f, 1e-6f);
    EXPECT_NEAR(shape.bounds.min.x, 4.5f, 1e-5f);
    EXPECT_NEAR(shape.bounds.max.z, 7.0f, 1e-5f);
}

TEST_F(NavObstacleTest, ANonFiniteShapeIsNotCarvedAndReportedOnce)
{
    NavObstacle* obstacle = MakeObstacle(Vector3f(5, 0, 5));
    obstacle->SetExtents(Vector3f(std::numeric_limits<float>::infinity(), 1, 1));
    ReportCapture reports;
    CarveShape shape;
    // The refusal comes back as false and as one warning, whose context is the instance id of the
    // obstacle.
    EXPECT_FALSE(obstacle->GetCarveShape(shape));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(reports.Reports()[0].context, obstacle->GetInstanceId());

    // Finite extents are restored first, so the NaN position alone has to cause the second
    // refusal.
    obstacle->SetExtents(Vector3f(1, 1, 1));
    TransformOf(*obstacle).SetPosition(Vector3f(std::nanf(""), 0, 0));
    EXPECT_FALSE(obstacle->GetCarveShape(shape));
}

TEST_F(NavObstacleTest, MovesCountWhenTheShapeCouldHaveTravelledBeyondTheThreshold)
{
    // A zero-size obstacle turned by any angle has moved no point of itself.
    NavObstacle* point = MakeObstacle(Vector3f(5, 0, 5));
    point->SetExtents(Vector3f(0, 0, 0));
    point->SetCarveOnlyStationary(false);
    // The first Update settles the state left by creation and the setters, so the version read
    // after it is a baseline for the turn alone.
    point->Update(0.1f);
    const int32_t settled = point->GetCarveVersion();
    // With w at 0 this is a half turn about y. It marks the rotation dirty, but at zero size it
    // counts as no travel, so the version stays.
    TransformOf(*point).SetRotation(Quaternionf(0, 1, 0, 0));
    EXPECT_NE(point->GetDirtyFlags() & NavObstacle::RotationDirty, 0);
    point->Update(0.1f);
    EXPECT_EQ(point->GetCarveVersion(), settled);

    // Carved all the time: each move beyond the threshold cuts again, smaller ones do not.
    NavObstacle* always = MakeObstacle(Vector3f(5, 0, 5), NavObstacle::Box, true);
    always->SetCarveOnlyStationary(false);
    always->Update(0.1f);
    const int32_t first = always->GetCarveVersion();
    TransformOf(*always).SetPosition(Vector3f(5.05f, 0, 5));
    always->Update(0.1f);
    EXPECT_EQ(always->GetCarveVersion(), first) << "0.05 is within the threshold of 0.1";
    // The move exceeds the threshold of 0.1 whether it is measured from 5 (0.2) or from the
    // ignored stop at 5.05 (0.15), so the version rises by exactly one. Without carving only at
    // rest, the obstacle never enters the moving state.
    TransformOf(*always).SetPosition(Vector3f(5.2f, 0, 5));
    always->Update(0.1f);
    EXPECT_EQ(always->GetCarveVersion(), first + 1);
    EXPECT_FALSE(always->IsMoving());
    TransformOf(*always).SetPosition(Vector3f(5.4f, 0, 5));
    always->Update(0.1f);
    EXPECT_EQ(always->GetCarveVersion(), first + 2);

    // Carved at rest only: it starts moving at once and rests after the time to stationary.
    NavObstacle* resting = MakeObstacle(Vector3f(5, 0, 5), NavObstacle::Box, true);
    resting->Update(0.1f);
    const int32_t before = resting->GetCarveVersion();
    // The version rises twice over one move: once when the obstacle starts moving and again when
    // it has come to rest.
    TransformOf(*resting).SetPosition(Vector3f(5.5f, 0, 5));
    resting->Update(0.1f);
    EXPECT_TRUE(resting->IsMoving());
    EXPECT_EQ(resting->GetCarveVersion(), before + 1);
    // Creeping by less than half the threshold counts as still.
    TransformOf(*resting).SetPosition(Vector3f(5.52f, 0, 5));
    resting->Update(0.3f);
    EXPECT_TRUE(resting->IsMoving());
    EXPECT_FLOAT_EQ(resting->GetStationaryTime(), 0.3f);
    resting->Update(0.3f);
    EXPECT_FALSE(resting->IsMoving()) << "0.6 s is past the time to stationary of 0.5 s";
    EXPECT_EQ(resting->GetCarveVersion(), before + 2);
}

TEST_F(NavObstacleTest, ShapesRefitAndSettingsClamp)
{
    NavObstacle* obstacle = MakeObstacle(Vector3f(5, 0, 5), NavObstacle::Capsule);
    EXPECT_EQ(obstacle->GetExtents(), NavObstacle::DefaultCapsuleObstacleExtents) << "no renderer to fit to";
    // Unusual extents are set first, so that the change of shape visibly replaces them with the
    // defaults of a box.
    obstacle->SetExtents(Vector3f(3, 3, 3));
    obstacle->SetShape(NavObstacle::Box);
    EXPECT_EQ(obstacle->GetExtents(), NavObstacle::DefaultBoxObstacleExtents);
    EXPECT_NE(obstacle->GetDirtyFlags() & NavObstacle::SettingsDirty, 0);

    ReportCapture reports;
    // An unknown shape is reported as an error and does not refit the extents. The value is still
    // stored: the shape was a box before, and CheckConsistency later turns it into a capsule.
    obstacle->SetShape(7);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(obstacle->GetExtents(), NavObstacle::DefaultBoxObstacleExtents);

    // CheckConsistency lifts extents that are too small to the minimum and leaves the valid 2
    // alone. A negative threshold and a NaN time both become 0; a NaN fails ordinary comparisons,
    // so a plain "less than zero" test would let it through.
    obstacle->SetExtents(Vector3f(-1, 0, 2));
    obstacle->SetCarvingMoveThreshold(-1);
    obstacle->SetCarvingTimeToStationary(std::nanf(""));
    obstacle->CheckConsistency();
    EXPECT_EQ(obstacle->GetShape(), NavObstacle::Capsule) << "any shape but a box is a capsule";
    EXPECT_EQ(obstacle->GetExtents(), Vector3f(NavAgent::MinAgentDimension, NavAgent::MinAgentDimension, 2));
    EXPECT_EQ(obstacle->GetCarvingMoveThreshold(), 0.0f);
    EXPECT_EQ(obstacle->GetCarvingTimeToStationary(), 0.0f);

    // The radius sets x and z together and is held at the minimum, while the height is stored
    // halved: 3 gives 1.5.
    obstacle->SetRadius(0.0f);
    obstacle->SetHeight(3.0f);
    EXPECT_EQ(obstacle->GetExtents(), Vector3f(NavAgent::MinAgentDimension, 1.5f, NavAgent::MinAgentDimension));
}

TEST_F(NavObstacleTest, TheBodyVelocityMessageSetsTheVelocity)
{
    NavObstacle* obstacle = MakeObstacle(Vector3f(5, 0, 5));
    // The entity's component flags must show the interest in velocity, which the obstacle brings
    // with it when it is added.
    EXPECT_NE(obstacle->GetEntity()->GetComponentFlags() & NavObstacle::VelocityInterest, 0u);
    Vector3f velocity(1, 0, -2);
    // The message carries only the address of velocity, so the variable has to live until
    // SendMessage returns.
    MessageData data = MessageData::Pointer(nullptr, &velocity);
    obstacle->GetEntity()->SendMessage(BodyVelocityMessage, &data);
    EXPECT_EQ(obstacle->GetVelocity(), velocity);
}

TEST_F(NavObstacleTest, CarvingObstaclesAtRestLeaveTheCrowdAndMovingOnesJoinIt)
{
    NavObstacle* carving = MakeObstacle(Vector3f(5, 0, 5), NavObstacle::Box, true);
    NavObstacle* avoided = MakeObstacle(Vector3f(12, 0, 5), NavObstacle::Capsule, false);
    avoided->SetExtents(Vector3f(0.5f, 1.0f, 0.5f));
    avoided->SetVelocity(Vector3f(0, 0, 1));
    ASSERT_EQ(manager->GetObstacleCount(), 2);
    // These references are read again after each update. That relies on no obstacle being added or
    // removed meanwhile, since removal moves entries to other places.
    const NavObstacleEntry& carvingEntry = manager->GetObstacleEntry(carving->GetManagerIndex());
    const NavObstacleEntry& avoidedEntry = manager->GetObstacleEntry(avoided->GetManagerIndex());

    manager->UpdateObstacles(0.1f);
    EXPECT_EQ(carvingEntry.crowdHandle, -1) << "a carving obstacle at rest is cut, not avoided";
    ASSERT_NE(avoidedEntry.crowdHandle, -1);
    const CrowdObstacle& capsule = manager->GetCrowd()->GetObstacle(avoidedEntry.crowdHandle);
    EXPECT_EQ(capsule.kind, CrowdObstacleShape::Capsule);
    EXPECT_EQ(capsule.size, Vector3f(0.5f, 1.0f, 0.5f));
    EXPECT_EQ(capsule.position, Vector3f(12, 0, 5));
    EXPECT_EQ(capsule.velocity, Vector3f(0, 0, 1));

    // A move of 1 is far past the threshold, and a single update both notices it and puts the
    // obstacle into the crowd.
    TransformOf(*carving).SetPosition(Vector3f(6, 0, 5));
    manager->UpdateObstacles(0.1f);
    ASSERT_NE(carvingEntry.crowdHandle, -1) << "while it moves it is avoided";
    const CrowdObstacle& box = manager->GetCrowd()->GetObstacle(carvingEntry.crowdHandle);
    EXPECT_EQ(box.kind, CrowdObstacleShape::Box);
    EXPECT_EQ(box.position, Vector3f(6, 0, 5));
    EXPECT_EQ(box.axisX, Vector3f(1, 0, 0));

    // Six frames of 0.1 s make 0.6 s, past the 0.5 s to stationary with a frame to spare for
    // rounding.
    for (int frame = 0; frame < 6; ++frame)
        manager->UpdateObstacles(0.1f);
    EXPECT_FALSE(carving->IsMoving());
    EXPECT_EQ(carvingEntry.crowdHandle, -1) << "at rest again it leaves the crowd";
}

TEST_F(NavObstacleTest, RemovingAnObstacleReleasesItsCrowdHandleAndMovesTheLastIntoItsPlace)
{
    NavObstacle* first = MakeObstacle(Vector3f(3, 0, 3));
    NavObstacle* second = MakeObstacle(Vector3f(6, 0, 6));
    NavObstacle* third = MakeObstacle(Vector3f(9, 0, 9));
    manager->UpdateObstacles(0.1f);
    // The handle is saved now because entry 0 will belong to another obstacle after the removal,
    // and the released handle could not be looked up there.
    const int handle = manager->GetObstacleEntry(first->GetManagerIndex()).crowdHandle;
    ASSERT_NE(handle, -1);
    first->SetEnabled(false);
    EXPECT_EQ(first->GetManagerIndex(), -1);
    EXPECT_EQ(manager->GetObstacleCount(), 2);
    // The last entry, index 2, fills the gap at 0 and second stays at 1, so an index is valid only
    // until the next removal and has to be asked for again.
    EXPECT_EQ(third->GetManagerIndex(), 0);
    EXPECT_EQ(manager->GetObstacleEntry(0).obstacle, third);
    EXPECT_EQ(second->GetManagerIndex(), 1);
    EXPECT_EQ(manager->GetCrowd()->GetObstacle(handle).kind, CrowdObstacleShape::Free);
}

TEST_F(NavObstacleTest, AnAgentAndAnObstacleOnOneEntityWarnOnceAndBothWork)
{
    NavAgent* agent = MakeAgent(Vector3f(5, 0, 5));
    // Capturing starts after the agent exists, so the one report counted comes from adding the
    // obstacle. Its context is the entity, not either component.
    ReportCapture reports;
    Entity::AddComponentsByName(agent->GetEntity(), {"NavObstacle"});
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(reports.Reports()[0].context, agent->GetEntity()->GetInstanceId());
    auto* obstacle =
        static_cast<NavObstacle*>(agent->GetEntity()->QueryComponentByTypeRange(NavObstacle::typeRecord));
    EXPECT_NE(obstacle->GetManagerIndex(), -1);
    EXPECT_NE(agent->GetManagerIndex(), -1);
    EXPECT_TRUE(agent->IsOnNavMesh());
    // The agent on the same entity does not keep the obstacle out of the crowd: it still gets its
    // own handle.
    manager->UpdateObstacles(0.1f);
    EXPECT_NE(manager->GetObstacleEntry(obstacle->GetManagerIndex()).crowdHandle, -1);
}

}  // namespace
