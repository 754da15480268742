// The published query interface: particle blocks against the world and against given colliders,
// rays, and the entity of a hit.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_query_interface.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_query_interface.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/object_destruction.h"
#include "tests/modules/physics3d/physics3d_fixture.h"

namespace {

// Puts blocks of four particle lanes to the published query interface and checks the hit records
// that come back. Falling builds a block from up to four x positions and marks the lanes left over
// as fillers by an index beyond the particle count. The boxes are unit cubes, so most expected
// numbers follow from a top face at 0.5 and a particle radius of 0.1. The last test sets the
// published interface, which keeps shapes between calls, against a new one for each query.
constexpr uint32_t All = 0xFFFFFFFFu;

class PhysicsQueryInterfaceTest : public Physics3DFixture {
protected:
    // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    Physics3DQueryInterface& Interface()
    {
        Physics3DQueryInterface* published = Get3DPhysicsQueryInterface();
        EXPECT_NE(published, nullptr);
        return *published;
    }
    Entity* Box(const char* name, const Vector3f& position)
    {
        return MakeEntity(name, position, {"BoxCollider"});
    }
    // A block of particles falling 2 units down from above each x, index i in lane i.
    static ParticleQueryBlock Falling(std::initializer_list<float> xs, float fromY = 1.5f, float toY = -0.5f)
    {
        // Zeroed first: z stays 0 unless a test sets it, and the fillers get x 0.
        ParticleQueryBlock block{};
        int k = 0;
        // At most four values, since a block has four lanes.
        for (const float x : xs) {
            block.indices[k] = k;
            block.startX[k] = block.endX[k] = x;
            block.startY[k] = fromY;
            block.endY[k] = toY;
            block.radius[k] = 0.1f;
            ++k;
        }
        // The tests pass a particle count of 100 or less, so an index of 100 + k is out of range
        // and marks the lane as a filler.
        for (; k < 4; ++k) {
            // Fillers: aimed at the first box all the same.
            block.indices[k] = 100 + k;
            block.startY[k] = fromY;
            block.endY[k] = toY;
            block.radius[k] = 0.1f;
        }
        return block;
    }
    // A set, so its size counts the different colliders hit, however many particles met the same
    // one.
    std::set<int32_t> ColliderIds(const DynamicArray<ParticleCollisionRecord>& hits)
    {
        std::set<int32_t> ids;
        for (const ParticleCollisionRecord& hit : hits)
            ids.insert(hit.colliderId);
        return ids;
    }
};

}  // namespace

// A collider whose shape is a height field (a test geometry on a box collider's shape) is
// kept at the end of the candidates: with room for fewer than there are, the terrain stays.
TEST_F(PhysicsQueryInterfaceTest, AHeightFieldAmongTheCandidatesIsNeverDropped)
{
    Box("A", {0.0f, 0.0f, 0.0f});
    Box("B", {2.0f, 0.0f, 0.0f});
    Entity* terrain = Box("Terrain", {4.0f, 0.0f, -0.5f});
    // Four equal samples: the smallest grid, one flat cell.
    const int16_t samples[4] = {0, 0, 0, 0};
    PhysicsSdk::HeightFieldDescription description{2, 2, samples};
    PhysicsSdk::HeightField* field = PhysicsSdk::CreateHeightField(Physics3D::GetSdk(), description);
    ASSERT_NE(field, nullptr);
    PhysicsSdk::Geometry geometry;
    geometry.kind = PhysicsSdk::GeometryKind::HeightField;
    geometry.heightField = field;
    Collider* collider = Get<Collider>(terrain);
    PhysicsSdk::SetGeometry(collider->GetShape(), geometry);
    // Gives up the creator's hold on the field; from here the shape's geometry has to keep it
    // alive for the queries below.
    PhysicsSdk::ReleaseHeightField(field);

    const ParticleQueryBlock blocks[1] = {Falling({0.0f, 2.0f, 4.5f})};
    // Both limits are below the three candidates present, so something has to be dropped each
    // time.
    for (const int32_t room : {1, 2}) {
        DynamicArray<ParticleCollisionRecord> hits(LabelTempThread);
        // The 3 is the particle count. After the hits come the layer mask, whether bodies are
        // included, the most candidates allowed and the trigger mode.
        Interface().CollideParticlesWithWorld(blocks, 1, 3, hits, All, true, room, 0, false);
        // Each particle falls on a collider of its own, so the number of hits equals the number of
        // candidates kept.
        EXPECT_EQ(hits.Size(), size_t(room));
        EXPECT_EQ(ColliderIds(hits).count(collider->GetInstanceId()), 1u) << "room for " << room;
    }
}

TEST_F(PhysicsQueryInterfaceTest, ParticlesHitTheCandidatesTheyMayAndFillersGiveNothing)
{
    Box("A", {0.0f, 0.0f, 0.0f});
    Box("B", {2.0f, 0.0f, 0.0f});
    Box("C", {4.0f, 0.0f, 0.0f});
    const ParticleQueryBlock blocks[1] = {Falling({0.0f, 2.0f, 4.0f})};

    DynamicArray<ParticleCollisionRecord> hits(LabelTempThread);
    Interface().CollideParticlesWithWorld(blocks, 1, 3, hits, All, true, 8, 0, false);
    ASSERT_EQ(hits.Size(), 3u) << "the filler lane gives no record";
    EXPECT_EQ(ColliderIds(hits).size(), 3u);
    for (const ParticleCollisionRecord& hit : hits) {
        EXPECT_LT(hit.particleIndex, 3u);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
        // The top face is at 0.5, and a sphere of radius 0.1 rests on it with its centre at 0.6.
        EXPECT_NEAR(hit.contact.y, 0.6f, 0.02f) << "resting on the top face at the radius";
        // The particle falls 2 units but motion is -1: it is the direction, not the distance.
        EXPECT_NEAR(hit.motion.y, -1.0f, 1e-5f);
        EXPECT_EQ(hit.bodyId, hit.colliderId) << "no body: the collider's own id";
    }

    // Two candidates at most: one particle finds nothing.
    DynamicArray<ParticleCollisionRecord> capped(LabelTempThread);
    // The cap is on candidates, not on hits; the two are equal here because each box meets one
    // particle.
    Interface().CollideParticlesWithWorld(blocks, 1, 3, capped, All, true, 2, 0, false);
    EXPECT_EQ(capped.Size(), 2u);
    EXPECT_EQ(ColliderIds(capped).size(), 2u);

    DynamicArray<ParticleCollisionRecord> none(LabelTempThread);
    Interface().CollideParticlesWithWorld(blocks, 1, 3, none, 0u, true, 8, 0, false);
    Interface().CollideParticlesWithWorld(blocks, 1, 3, none, All, true, 0, 0, false);
    EXPECT_EQ(none.Size(), 0u) << "mask 0, or no candidates allowed";
}

// A ground far wider than the other candidates is offered to every particle; small boxes only
// to the particles near them; a particle above everything meets nothing.
TEST_F(PhysicsQueryInterfaceTest, AWideGroundAndSmallBoxesEachMeetTheirParticles)
{
    Entity* ground = Box("Ground", {0.0f, -10.0f, 0.0f});
    // Centred at -10 and 1 high, so its top is at -9.5, well below the small boxes, which stand at
    // x 0, 3 and so on to 57.
    Get<BoxShapeCollider>(ground)->SetSize(Vector3f{400.0f, 1.0f, 400.0f});
    for (int i = 0; i < 20; ++i)
        Box("Small", {float(i) * 3.0f, 0.0f, 0.0f});
    // x 57 in the second block lies under the last small box, but its lanes start at -8, already
    // below the boxes, and end at -10, past the ground's top.
    const ParticleQueryBlock blocks[3] = {Falling({0.0f, 30.0f, 150.0f, -150.0f}, 1.5f, -0.5f),
                                          Falling({57.0f, 150.0f}, -8.0f, -10.0f),
                                          Falling({1.5f}, 50.0f, 49.0f)};
    DynamicArray<ParticleCollisionRecord> hits(LabelTempThread);
    // A limit of 64 is above the 21 colliders, so nothing is missing because of the cap.
    Interface().CollideParticlesWithWorld(blocks, 3, 100, hits, All, true, 64, 0, false);
    int onGround = 0;
    for (const ParticleCollisionRecord& hit : hits) {
        // Splits the two kinds of contact: a particle rests at about 0.6 on a small box and at
        // about -9.4 on the ground.
        const bool low = hit.contact.y < -5.0f;
        onGround += low ? 1 : 0;
        EXPECT_EQ(hit.colliderId == Get<Collider>(ground)->GetInstanceId(), low);
    }
    // Block 0: the boxes at 0 and 30; its lanes at 150 and -150 fall through the air above the
    // ground. Block 1: both lanes reach the ground. Block 2: nothing within its step.
    EXPECT_EQ(hits.Size(), 4u);
    EXPECT_EQ(onGround, 2);
}

TEST_F(PhysicsQueryInterfaceTest, TriggersAndBodiesAreLeftOutAsAsked)
{
    Entity* trigger = Box("Trigger", {0.0f, 0.0f, 0.0f});
    Get<Collider>(trigger)->SetTrigger(true);
    Entity* body = MakeEntity("Body", {2.0f, 0.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    Get<RigidBody3D>(body)->SetUseGravity(false);
    const ParticleQueryBlock blocks[1] = {Falling({0.0f, 2.0f})};

    DynamicArray<ParticleCollisionRecord> hits(LabelTempThread);
    // Bodies are excluded here, and the trigger is left out by the mode; the next call differs
    // only in letting bodies in.
    Interface().CollideParticlesWithWorld(blocks, 1, 2, hits, All, false, 8, 2, false);
    EXPECT_EQ(hits.Size(), 0u) << "the trigger never, the body not without includeDynamic";
    Interface().CollideParticlesWithWorld(blocks, 1, 2, hits, All, true, 8, 2, false);
    ASSERT_EQ(hits.Size(), 1u);
    // Index 1 is the lane at x 2, above the body, so the trigger at x 0 still gives nothing.
    EXPECT_EQ(hits[0].particleIndex, 1u);
    // With a body the record names the body's component, not the collider as it does for static
    // boxes.
    EXPECT_EQ(hits[0].bodyId, Get<RigidBody3D>(body)->GetInstanceId());
}

TEST_F(PhysicsQueryInterfaceTest, AParticleAtRestHitsOnlyWhereItStartsInside)
{
    Box("A", {0.0f, 0.0f, 0.0f});
    // Start and end are equal, so there is no path to sweep. The lane at 0.3 is inside the box,
    // which reaches to 0.5; the one at 3 is far outside.
    ParticleQueryBlock block = Falling({0.3f, 3.0f}, 0.0f, 0.0f);
    block.startY[1] = block.endY[1] = 0.0f;
    DynamicArray<ParticleCollisionRecord> hits(LabelTempThread);
    Interface().CollideParticlesWithWorld(&block, 1, 2, hits, All, true, 8, 0, false);
    ASSERT_EQ(hits.Size(), 1u);
    EXPECT_EQ(hits[0].particleIndex, 0u);
    // Without motion there is no swept face, so the normal goes from the box towards the particle:
    // the lane is off centre along x alone, which gives +x.
    EXPECT_NEAR(hits[0].normal.x, 1.0f, 1e-4f) << "from the box towards the particle";
    EXPECT_EQ(hits[0].motion.x, 0.0f);

    // At the box's very centre the normal points up.
    ParticleQueryBlock centred = Falling({0.0f}, 0.0f, 0.0f);
    // At the centre there is no direction from box to particle, so a fixed one is needed. The
    // block's fillers lie at the same spot, but with a particle count of 1 they give no record.
    DynamicArray<ParticleCollisionRecord> up(LabelTempThread);
    Interface().CollideParticlesWithWorld(&centred, 1, 1, up, All, true, 8, 0, false);
    ASSERT_EQ(up.Size(), 1u);
    EXPECT_EQ(up[0].normal.y, 1.0f);
}

// A particle that starts a hair above the box's top, within the sweep's contact tolerance,
// hits at distance 0 on the face: the face's normal, and resting on the face, as a particle
// that starts farther up.
TEST_F(PhysicsQueryInterfaceTest, AParticleStartingJustAboveAFaceHitsItWithTheFacesNormal)
{
    Box("A", {0.0f, 0.0f, 0.0f});
    // The height of the particle's centre when it just touches the top face.
    const float top = 0.5f + 0.1f;
    ParticleQueryBlock block = Falling({-0.3f, 0.3f}, top + 0.0005f, top - 0.05f);
    // Moves the first lane off centre in z as well, so a normal pointing from the box's centre to
    // the particle would have x and z parts and fail the checks.
    block.startZ[0] = block.endZ[0] = -0.4f;
    // The second lane starts clearly above the face and is swept in the ordinary way; both lanes
    // must give the same normal and resting height.
    block.startY[1] = top + 0.01f;
    DynamicArray<ParticleCollisionRecord> hits(LabelTempThread);
    Interface().CollideParticlesWithWorld(&block, 1, 2, hits, All, true, 8, 0, false);
    ASSERT_EQ(hits.Size(), 2u);
    for (const ParticleCollisionRecord& hit : hits) {
        EXPECT_NEAR(hit.normal.x, 0.0f, 1e-4f) << "particle " << hit.particleIndex;
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f) << "particle " << hit.particleIndex;
        EXPECT_NEAR(hit.normal.z, 0.0f, 1e-4f) << "particle " << hit.particleIndex;
        // The contact lies above the touching height by the interface's own offset, which keeps
        // the particle just clear of the face.
        EXPECT_NEAR(hit.contact.y, top + PhysicsQueryInterface::ResolveOffset, 2e-3f) << "particle " << hit.particleIndex;
    }
}

TEST_F(PhysicsQueryInterfaceTest, GivenCollidersSetTheResultWordsOfTheLanesThatTouchThem)
{
    Entity* target = Box("Target", {0.0f, 0.0f, 0.0f});
    Entity* inactive = Box("Inactive", {3.0f, 0.0f, 0.0f});
    TriggerQueryBlock block{};
    // Lanes 0 and 3 end inside the target, lane 1 inside the inactive box, and lane 2 near
    // nothing.
    const float xs[4] = {0.0f, 3.0f, 10.0f, 0.2f};
    for (int k = 0; k < 4; ++k) {
        block.particleIndex[k] = k;
        block.previousX[k] = block.positionX[k] = xs[k];
        block.previousY[k] = 2.0f;
        block.positionY[k] = 0.0f;
        block.radius[k] = 0.1f;
    }
    Component* colliders[2] = {Get<Collider>(target), Get<Collider>(inactive)};
    // The collider stays in the list passed below, so it is the query that has to leave it out.
    inactive->SetActive(false);
    Interface().CollideParticlesWithColliders(&block, 1, colliders, 2);
    EXPECT_EQ(block.result[0], 1);
    EXPECT_EQ(block.result[1], 0) << "the inactive collider is no candidate";
    EXPECT_EQ(block.result[2], 0);
    EXPECT_EQ(block.result[3], 1);
}

TEST_F(PhysicsQueryInterfaceTest, RaysAppendAndAHitOnAChildColliderNamesTheBodysEntity)
{
    // The body has no collider of its own; the child gets the only one, so a hit has to be traced
    // from the child's shape up to the body.
    Entity* body = MakeEntity("Body", {0.0f, 0.0f, 5.0f}, {"Rigidbody"});
    Get<RigidBody3D>(body)->SetUseGravity(false);
    Entity* child = Entity::CreateWithComponents("Child", {"Transform"});
    Transform::SetParent(child->GetTransform(), body->GetTransform(), 0);
    // Set in world space after parenting, which puts the box at z 5 with its near face at 4.5, the
    // distance expected below.
    child->GetTransform()->SetPosition(Vector3f{0.0f, 0.0f, 5.0f});
    Entity::AddComponentsByName(child, {"BoxCollider"});

    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float forward[3] = {0.0f, 0.0f, 1.0f};
    Physics3DRayHit hit{};
    ASSERT_TRUE(Interface().RaycastClosest(origin, forward, 100.0f, All, 0, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_EQ(Interface().GetHitEntity(hit), body);

    DynamicArray<Physics3DRayHit> hits(LabelTempThread);
    hits.PushBack(hit);
    Interface().RaycastEveryHit(origin, forward, 100.0f, All, 0, hits);
    EXPECT_EQ(hits.Size(), 2u) << "appended after the hit already there";
    // A zeroed hit names no collider, so the lookup must answer null and not fail.
    Physics3DRayHit empty{};
    EXPECT_EQ(Interface().GetHitEntity(empty), nullptr);
}

// The interface keeps the shapes of its last walk while the scene stands still. After each kind
// of change to the scene, its answers, on the first call and on the calls that reuse the kept
// shapes, match byte for byte those of an interface that walks afresh: over the whole field, a
// corner of it and with fewer candidates allowed than there are.
TEST_F(PhysicsQueryInterfaceTest, KeptCandidatesAnswerAsAFreshWalkAfterEveryKindOfChange)
{
    // A 4 by 4 grid, 2 apart: box i is at x = (i % 4) * 2 and z = (i / 4) * 2, so box 6 is at (4,
    // 2).
    std::vector<Entity*> boxes;
    for (int i = 0; i < 16; ++i)
        boxes.push_back(Box("Box", {float(i % 4) * 2.0f, 0.0f, float(i / 4) * 2.0f}));
    Entity* body = MakeEntity("Body", {3.0f, 0.0f, 3.0f}, {"Rigidbody", "BoxCollider"});
    Get<RigidBody3D>(body)->SetUseGravity(false);
    // Particles falling over every box and between them, and a block over one corner only.
    std::vector<ParticleQueryBlock> field;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 2; ++column) {
            const float x = float(column) * 4.0f;
            ParticleQueryBlock block = Falling({x, x + 1.0f, x + 2.0f, x + 3.0f});
            for (int k = 0; k < 4; ++k) {
                // Numbers the 64 particles without gaps: row 7, column 1, lane 3 gives 56 + 4 + 3
                // = 63, the last index below the count of 64 passed to the query.
                block.indices[k] = row * 8 + column * 4 + k;
                block.startZ[k] = block.endZ[k] = float(row) * 0.9f;
            }
            field.push_back(block);
        }
    const std::vector<ParticleQueryBlock> corner = {Falling({0.0f, 0.2f})};

    struct Query {
        const char* what;
        const std::vector<ParticleQueryBlock>* blocks;
        bool includeDynamic;
        int32_t maxCandidates;
        int32_t triggerMode;
    };
    const Query queries[] = {{"field", &field, true, 64, 2},
                             {"field, static only, hitting triggers", &field, false, 64, 1},
                             {"field, three candidates", &field, true, 3, 2},
                             {"corner", &corner, true, 64, 2}};
    // Copies the records into a vector, so they outlive the temporary array and can be compared
    // after later changes. All >> 1 clears bit 31, which shuts out the layer used by one of the
    // changes.
    auto ask = [](Physics3DQueryInterface& from, const Query& q) {
        DynamicArray<ParticleCollisionRecord> hits(LabelTempThread);
        // Every layer but 31, where one change puts a box.
        from.CollideParticlesWithWorld(q.blocks->data(), uint32_t(q.blocks->size()), 64, hits, All >> 1,
                                       q.includeDynamic, q.maxCandidates, q.triggerMode, false);
        return std::vector<ParticleCollisionRecord>(hits.Data(), hits.Data() + hits.Size());
    };
    // Compares order and bits, not just values. Empty results are settled first because data() of
    // an empty vector may be null, which memcmp must not be given.
    auto same = [](const std::vector<ParticleCollisionRecord>& a, const std::vector<ParticleCollisionRecord>& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    };

    PhysicsSdk::Actor* movedActor = PhysicsSdk::GetActor(Get<Collider>(boxes[5])->GetShape());
    // Each change acts on the scene that the earlier ones left, so the order is part of the test.
    // Several go straight to the SDK, so the interface has to notice them without the colliders'
    // help.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"nothing", [] {}},
        {"a box moved", [&] { PhysicsSdk::SetGlobalPose(movedActor, PhysicsSdk::Pose{{}, {2.5f, -0.4f, 0.5f}}, false); }},
        {"a box resized", [&] { Get<BoxShapeCollider>(boxes[6])->SetSize(Vector3f{3.0f, 1.0f, 1.0f}); }},
        {"a box on another layer",
         [&] {
             // The low byte of word0 holds the layer; the other bits are kept. On layer 31 the box
             // falls outside the mask used by ask.
             PhysicsSdk::Shape* shape = Get<Collider>(boxes[9])->GetShape();
             PhysicsSdk::FilterData words = PhysicsSdk::GetQueryFilterData(shape);
             words.word0 = (words.word0 & ~0xFFu) | 31u;
             PhysicsSdk::SetQueryFilterData(shape, words);
         }},
        {"a box made a trigger", [&] { Get<Collider>(boxes[1])->SetTrigger(true); }},
        {"the body stops detecting collisions", [&] { Get<RigidBody3D>(body)->SetDetectCollisions(false); }},
        {"a box destroyed", [&] { DestroyEntityHierarchy(boxes[0]); }},
        {"a box added", [&] { Box("Added", {0.5f, 0.0f, 0.5f}); }},
        {"a step", [&] {
             PhysicsSdk::Simulate(Physics3D::GetScene(), 0.02f, nullptr);
             PhysicsSdk::FetchResults(Physics3D::GetScene());
         }},
    };
    std::vector<ParticleCollisionRecord> before[4];
    for (const auto& [what, change] : changes) {
        change();
        for (int q = 0; q < 4; ++q) {
            // It has no kept shapes, so its answer comes from a full walk of the scene as it now
            // stands.
            PhysicsQueryInterface fresh;
            const std::vector<ParticleCollisionRecord> expected = ask(fresh, queries[q]);
            // The first call meets the changed scene with shapes kept from before the change; the
            // later two can reuse what the first one found.
            for (int call = 0; call < 3; ++call) {
                EXPECT_TRUE(same(ask(Interface(), queries[q]), expected))
                    << what << ", " << queries[q].what << ", call " << call;
            }
            // Makes sure that the change matters: if the field's hits stayed the same, outdated
            // shapes would pass the comparison above. "nothing" has no earlier result to differ
            // from, and a step need not move a resting body without gravity.
            if (q == 0 && std::string(what) != "nothing" && std::string(what) != "a step") {
                EXPECT_FALSE(same(expected, before[q])) << what << " changes what the field hits";
            }
            before[q] = expected;
        }
    }
}

