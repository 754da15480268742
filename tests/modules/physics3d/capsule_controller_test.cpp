// The character controller: the capsule it makes from its settings and scale, the settings
// that refuse or correct, moves over a floor, up a step and against a wall with their hit
// messages, the elapsed time of moves, the simple move under gravity and the older stored form.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_controller.h"
#include "modules/physics3d/controller_hit_report.h"
#include "modules/physics3d/cooked_data_stream.h"
#include "modules/physics3d/physics3d_module.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/object_destruction.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/runtime/time_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/support/report_capture.h"

namespace {

// One logged contact. It holds copies, not pointers into the message, so a test can still read an
// entry after the entities it names are gone.
struct SeenHit {
    std::string other;
    Vector3f normal;
};

// The log shared by the static handler, which has no access to the running test, and the test
// bodies. It lives for the whole process, so the fixture clears it around each test; without that,
// hits of one test would count in the next.
std::vector<SeenHit>& SeenHits()
{
    static std::vector<SeenHit> hits;
    return hits;
}

// What a handler does after it logs a hit.
enum class HitAction { None, Disable, MoveAgain };
// Returned by reference so that a test arms the handler by plain assignment. An armed action
// serves one hit: the handler sets it back to None before it acts.
HitAction& PendingHitAction()
{
    static HitAction action = HitAction::None;
    return action;
}

// Listens to the controller's hits.
class HitListener : public Component {
public:
    static constexpr int32_t PersistentId = 326;
    // The identity of the class within the engine: the message table takes the handler under this
    // record and GetTypeRecord returns its address, so both have to refer to the same object.
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<HitListener, Component>("HitListener"); }
    static void RegisterHandlers()
    {
        MessageTable::Get().RegisterHandler(typeRecord, CharacterContactMessage, &Handle, nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    using Component::Component;

    // Logs first and acts second, so a hit stays in the log even when the action disables the
    // controller or starts another move. The receiving object is ignored, because everything the
    // handler keeps is in the shared log.
    static void Handle(NativeObject*, int32_t, MessageData* data)
    {
        const ControllerHitMessageData* hit = data->AsPointer<const ControllerHitMessageData>();
        const Collider* other = hit->hit->collider;
        // A hit without a collider is still logged, under an empty name, so the number of entries
        // matches the number of messages.
        SeenHits().push_back(SeenHit{other != nullptr ? other->GetEntity()->GetName() : "", hit->hit->normal});
        const HitAction action = PendingHitAction();
        // Has to be reset before the action runs. MoveAgain calls Move, whose own floor hit comes
        // back into this handler; were the action still set, that hit would start yet another
        // move, and so on without end.
        PendingHitAction() = HitAction::None;
        if (action == HitAction::Disable)
            hit->controller->SetEnabled(false);
        else if (action == HitAction::MoveAgain)
            hit->controller->Move(Vector3f{0.0f, -0.1f, 0.0f});
    }
};

// A stored form of version 1: only the fields that matter here.
struct VersionOneController {
    float height = 2.0f;
    float radius = 0.3f;
    float slopeLimit = 60.0f;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // These names go into the stored form and the by-name read finds the values through them,
        // so they have to stay equal to the names the controller reads.
        visitor.Float("height", height);
        visitor.Float("radius", radius);
        visitor.Float("slopeLimit", slopeLimit);
    }
};

// Runs the controller on a clock that moves by hand. A test calls Tick before a move to give it a
// new frame, then checks the returned flags, the transform and, where a HitListener is attached,
// the shared hit log.
class CapsuleControllerTest : public Physics3DFixture {
protected:
    // Registers the listener during startup, which lets MakeController add it later by its name
    // like a built-in component.
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.registerClasses = [] { HitListener::RegisterClass(); };
        options.registerHandlers = [] { HitListener::RegisterHandlers(); };
    }
    void SetUp() override
    {
        // The fake clock goes in ahead of the base fixture, so time read while the engine starts
        // already comes from it. TearDown runs the other way round and gives the platform slots
        // back last, once the engine is down.
        FakeTimePlatform::Install();
        Physics3DFixture::SetUp();
        SeenHits().clear();
        PendingHitAction() = HitAction::None;
    }
    void TearDown() override
    {
        SeenHits().clear();
        PendingHitAction() = HitAction::None;
        Physics3DFixture::TearDown();
        ResetTimePlatformSlots();
    }

    // The position is the centre of the box and the size its full extent. The floor below shows
    // it: centre y = -0.5 with height 1 puts its top at -0.5 + 0.5 = 0.
    static BoxShapeCollider* MakeBox(const char* name, const Vector3f& position, const Vector3f& size)
    {
        BoxShapeCollider* box = Get<BoxShapeCollider>(MakeEntity(name, position, {"BoxCollider"}));
        box->SetSize(size);
        return box;
    }
    // A floor whose top is y = 0.
    static void MakeFloor() { MakeBox("Floor", Vector3f{0.0f, -0.5f, 0.0f}, Vector3f{40.0f, 1.0f, 40.0f}); }

    // A floor of two triangles whose top is y = 0, as a triangle mesh on a static collider.
    static void MakeMeshFloor()
    {
        const float points[] = {-20, 0, -20, 20, 0, -20, -20, 0, 20, 20, 0, 20};
        // Both triangles are wound so that their normals point up. For the first, (p2 - p0) x (p1
        // - p0) = (0, 0, 40) x (40, 0, 0) = (0, 1600, 0). They share the edge between points 1 and
        // 2, the line x + z = 0.
        const uint16_t triangles[] = {0, 2, 1, 1, 2, 3};
        PhysicsSdk::TriangleMeshDescription description;
        description.points = points;
        description.pointCount = 4;
        description.triangles = triangles;
        description.triangleCount = 2;
        CookedDataStream stream(0u);
        // The cooked form is written to the stream and read back from it just below. An ASSERT
        // leaves this helper only, not the test that called it, so after a failure here the caller
        // goes on without a mesh floor.
        ASSERT_TRUE(PhysicsSdk::CookTriangleMesh(Physics3D::GetCooking(), description, stream));
        PhysicsSdk::TriangleMesh* mesh = PhysicsSdk::CreateTriangleMesh(Physics3D::GetSdk(), stream);
        ASSERT_NE(mesh, nullptr);
        // The entity gets a box collider only for its shape, whose geometry is then replaced by
        // the mesh. Hits therefore still lead to an entity named "Floor".
        Entity* floor = MakeEntity("Floor", Vector3f{0.0f, 0.0f, 0.0f}, {"BoxCollider"});
        PhysicsSdk::Geometry geometry;
        geometry.kind = PhysicsSdk::GeometryKind::TriangleMesh;
        geometry.triangleMesh = mesh;
        PhysicsSdk::SetGeometry(Get<BoxShapeCollider>(floor)->GetShape(), geometry);
        // The shape holds the mesh from here.
        PhysicsSdk::ReleaseTriangleMesh(mesh);
    }

    // With listening off, no handler is attached and the hit log stays empty, which suits tests
    // that check only flags, settings or positions.
    static CapsuleController* MakeController(const Vector3f& position, bool listening = true)
    {
        Entity* entity = listening ? MakeEntity("Walker", position, {"CharacterController", "HitListener"})
                                   : MakeEntity("Walker", position, {"CharacterController"});
        return Get<CapsuleController>(entity);
    }
    // Reads the transform, not the SDK's controller, so a position check also covers the
    // write-back after a move.
    static Vector3f PositionOf(const CapsuleController& c) { return c.GetEntity()->GetTransform()->GetPosition(); }

    // Advances the fake clock by dt and starts a frame.
    void Tick(double dt)
    {
        // The time manager takes its delta from the clock when it updates, so the clock has to
        // move first. Tests that need the delta ask the manager for it instead of reusing dt.
        FakeTimePlatform::now += dt;
        time->Update();
    }
};

TEST_F(CapsuleControllerTest, TheCapsuleFollowsTheScaleAndItsLimits)
{
    // The radius grows by the larger of |x| and |z| of the scale, the height by |y|, and the
    // cylinder is what the two caps leave. First row: radius 0.3 * 4 = 1.2, height 2 * 3 = 6,
    // cylinder 6 - 2.4 = 3.6. Third row: radius 0.5 * 2 = 1, height 2, so nothing is left and the
    // cylinder takes its minimum of 1e-5.
    struct Case {
        Vector3f scale;
        float radius, height;
        float expectedRadius, expectedCylinder;
    } cases[] = {
        {{2.0f, 3.0f, 4.0f}, 0.3f, 2.0f, 0.3f * 4.0f, 2.0f * 3.0f - 2.0f * 0.3f * 4.0f},
        {{1.0f, 1.0f, 1.0f}, 0.5f, 2.0f, 0.5f, 1.0f},
        {{-2.0f, 1.0f, 1.0f}, 0.5f, 2.0f, 1.0f, 1e-5f},  // the caps take the whole height
    };
    for (const Case& c : cases) {
        Entity* entity = MakeEntity("Scaled", Vector3f{0.0f, 5.0f, 0.0f}, {});
        // The scale is set before the component is added, so the controller is first built at that
        // scale and needs no later scale change.
        entity->GetTransform()->SetLocalScale(c.scale);
        Entity::AddComponentsByName(entity, {"CharacterController"});
        CapsuleController* controller = Get<CapsuleController>(entity);
        // With a step offset of 0 the check of the offset against the capsule's height cannot get
        // in the way of the small or odd capsules that follow.
        controller->SetStepOffset(0.0f);
        controller->SetRadius(c.radius);
        controller->SetHeight(c.height);
        const CapsuleController::Dimensions d = controller->GetScaledDimensions();
        EXPECT_FLOAT_EQ(d.radius, c.expectedRadius);
        EXPECT_FLOAT_EQ(d.cylinderLength, c.expectedCylinder);
        if (controller->GetController() != nullptr) {
            EXPECT_FLOAT_EQ(PhysicsSdk::GetControllerRadius(controller->GetController()), c.expectedRadius);
            // The SDK's height is the cylinder between the caps, not the full height that
            // SetHeight takes.
            EXPECT_FLOAT_EQ(PhysicsSdk::GetControllerHeight(controller->GetController()), c.expectedCylinder);
        }
        DestroyEntityHierarchy(entity);
    }
}

// Each block has a controller of its own, and the place where its ReportCapture is built matters:
// reports raised before that point are not counted.
TEST_F(CapsuleControllerTest, SettingsThatRefuseOrCorrect)
{
    {
        // Step offset 0 with otherwise valid settings makes a controller; a negative slope limit
        // alone does not stop it either, and its cosine goes to the SDK as 0 at most.
        ReportCapture reports;
        CapsuleController* controller = MakeController(Vector3f{0.0f, 2.0f, 0.0f}, false);
        controller->SetStepOffset(0.0f);
        controller->SetSlopeLimit(-10.0f);
        ASSERT_NE(controller->GetController(), nullptr);
        // The cosine is the same for an angle and its negative, so -10 degrees arrives as cos(10)
        // = 0.985, just as a limit of +10 would.
        EXPECT_NEAR(PhysicsSdk::GetControllerSlopeLimit(controller->GetController()), std::cos(10.0 * M_PI / 180.0),
                    1e-6);
        controller->SetSlopeLimit(90.0f);
        EXPECT_NEAR(PhysicsSdk::GetControllerSlopeLimit(controller->GetController()), 0.0f, 1e-6f);
        EXPECT_EQ(reports.Count(), 0u);
        DestroyEntityHierarchy(controller->GetEntity());
    }
    {
        // A step offset above 2R + L: the step-offset report alone, and no controller.
        CapsuleController* controller = MakeController(Vector3f{0.0f, 2.0f, 0.0f}, false);
        // Disabled while the settings change, so that no setter builds a controller from a
        // half-changed set; the one build, and the one report, come from SetEnabled below.
        controller->SetEnabled(false);
        // Goes in while the height is still the larger default. SetStepOffset corrects a value
        // above the current height, so after SetHeight(0.5f) this 1.0 would become 0.5 and the
        // refusal would not be reached.
        controller->SetStepOffset(1.0f);
        controller->SetRadius(0.1f);
        controller->SetHeight(0.5f);  // 2R + L = 0.5
        ReportCapture reports;
        controller->SetEnabled(true);
        EXPECT_EQ(controller->GetController(), nullptr);
        EXPECT_EQ(controller->GetShape(), nullptr);
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        EXPECT_EQ(reports.CountContaining({"step offset", "higher"}), 1u);
        EXPECT_EQ(controller->Move(Vector3f{1.0f, 0.0f, 0.0f}), 0) << "no controller, no move";
        DestroyEntityHierarchy(controller->GetEntity());
    }
    {
        // A skin width of 0 with a negative slope limit: both reports, no generic one.
        CapsuleController* controller = MakeController(Vector3f{0.0f, 2.0f, 0.0f}, false);
        ReportCapture reports;
        // Still valid, as the skin width is positive here, so this rebuild reports nothing. The
        // counts of one below come from the second SetSlopeLimit, which meets the negative limit
        // together with the zero skin width.
        controller->SetSlopeLimit(-5.0f);
        controller->SetSkinWidth(0.0f);
        controller->SetSlopeLimit(-6.0f);  // rebuilds: now invalid
        EXPECT_EQ(controller->GetController(), nullptr);
        EXPECT_EQ(reports.CountContaining({"slope limit", "negative"}), 1u);
        EXPECT_EQ(reports.CountContaining({"skin width"}), 1u);
        // The general report would add nothing once the particular causes have been named, so it
        // has to stay out.
        EXPECT_EQ(reports.CountContaining({"No character controller"}), 0u);
        DestroyEntityHierarchy(controller->GetEntity());
    }
    {
        // Setters that correct: negative step offset and skin width become 0, a step offset
        // above the height becomes the height, and a controller is never a trigger.
        CapsuleController* controller = MakeController(Vector3f{0.0f, 2.0f, 0.0f}, false);
        ReportCapture reports;
        controller->SetStepOffset(-1.0f);
        EXPECT_EQ(controller->GetStepOffset(), 0.0f);
        controller->SetStepOffset(5.0f);
        EXPECT_EQ(controller->GetStepOffset(), controller->GetHeight());
        controller->SetSkinWidth(-1.0f);
        EXPECT_EQ(controller->GetSkinWidth(), 0.0f);
        controller->SetTrigger(true);
        EXPECT_FALSE(controller->GetTrigger());
        // One report for each of the four corrections: two of the step offset, one of the skin
        // width and one of the trigger. The corrected values raise no further report.
        EXPECT_EQ(reports.Count(), 4u);
        for (const ReportCapture::Entry& entry : reports.Reports())
            EXPECT_EQ(entry.mode, ReportMode::Error);
    }
}

TEST_F(CapsuleControllerTest, WalksOverTheFloorUpAStepAndSlidesAlongAWall)
{
    MakeFloor();
    // A step 0.2 high (below the step offset 0.3) from x = 2 on, and a wall at x = 6 that
    // runs along z.
    MakeBox("Step", Vector3f{4.0f, 0.1f, 0.0f}, Vector3f{4.0f, 0.2f, 10.0f});
    // Centre 6.5 and thickness 1 put the near face at x = 6. The step, centre 4 and length 4,
    // fills x = 2 to 6, so the walker meets the wall while it stands on the step.
    MakeBox("Wall", Vector3f{6.5f, 2.0f, 0.0f}, Vector3f{1.0f, 4.0f, 20.0f});
    CapsuleController* controller = MakeController(Vector3f{0.0f, 1.2f, 0.0f});
    ASSERT_NE(controller->GetController(), nullptr);

    // Settle on the floor.
    Tick(0.02f);
    // The capsule is 2 high and starts with its centre at 1.2, so its bottom is 0.2 above the
    // floor. Asking for 0.5 makes sure that the floor, not the length of the move, ends it.
    int32_t flags = controller->Move(Vector3f{0.0f, -0.5f, 0.0f});
    EXPECT_EQ(flags, CapsuleController::FlagBelow);
    EXPECT_TRUE(controller->IsGrounded());
    EXPECT_NEAR(PositionOf(*controller).y, 1.0f, 0.1f) << "the capsule's bottom rests on the floor";
    ASSERT_FALSE(SeenHits().empty());
    EXPECT_EQ(SeenHits().back().other, "Floor");
    EXPECT_NEAR(SeenHits().back().normal.y, 1.0f, 1e-3f);
    // Emptied so that the wall and step hits looked for later can come only from the walk.
    SeenHits().clear();

    // Walk towards +x, a little at a time, with a downward part each time as gravity gives.
    for (int i = 0; i < 40; ++i) {
        // Forty moves ask for 8 along x, well past the wall, and 4 along z. The downward part
        // presses the capsule to the ground in each move; without it the below flag would have no
        // contact to come from.
        Tick(0.02f);
        flags = controller->Move(Vector3f{0.2f, -0.05f, 0.1f});
    }
    const Vector3f end = PositionOf(*controller);
    EXPECT_NEAR(end.y, 1.2f, 0.1f) << "on top of the step";
    EXPECT_LT(end.x, 6.0f - 0.3f + 0.01f) << "held by the wall";
    // The wall's face less the radius is 5.7. The lower bound of 5.5 leaves room for the skin the
    // controller keeps between itself and what it touches.
    EXPECT_GT(end.x, 6.0f - 0.3f - 0.2f);
    EXPECT_GT(end.z, 2.0f) << "slid along the wall";
    // Tested by mask, since the last move touches the wall and the step together and its flags
    // hold both bits.
    EXPECT_EQ(flags & CapsuleController::FlagSides, CapsuleController::FlagSides);
    EXPECT_EQ(flags & CapsuleController::FlagBelow, CapsuleController::FlagBelow);
    bool sawWall = false, sawStep = false;
    for (const SeenHit& hit : SeenHits()) {
        // The normal points from the surface hit towards the controller, so a wall on the +x side
        // gives about -1 in x.
        sawWall |= hit.other == "Wall" && hit.normal.x < -0.9f;
        sawStep |= hit.other == "Step";
    }
    EXPECT_TRUE(sawWall);
    EXPECT_TRUE(sawStep);
    EXPECT_NEAR(controller->GetVelocity().x, 0.0f, 1e-3f) << "nothing left along x against the wall";
    // The velocity comes from the way really travelled in the last move, not from the way asked
    // for: x is blocked, while z keeps its 0.1 over the frame's delta, about 5 at 0.02 seconds.
    EXPECT_NEAR(controller->GetVelocity().z, 0.1f / time->GetActiveDelta(), 0.1f);

    // A wall above the step offset stops the walk; a ceiling sets the above flag.
    MakeBox("Ceiling", Vector3f{5.0f, 2.6f, 4.0f}, Vector3f{2.0f, 0.2f, 2.0f});
    // The ceiling's underside is at 2.6 - 0.1 = 2.5 and the capsule's top at about 2.2, so an
    // upward move of 1 has to hit it.
    Tick(0.02f);
    flags = controller->Move(Vector3f{0.0f, 1.0f, 0.0f});
    EXPECT_EQ(flags & CapsuleController::FlagAbove, CapsuleController::FlagAbove);
}

TEST_F(CapsuleControllerTest, StandsAndWalksOnATriangleMeshFloor)
{
    MakeMeshFloor();
    // Starts at x = z = 0, on the edge the two triangles share, so the landing is tested where
    // contact with either of them is possible.
    CapsuleController* controller = MakeController(Vector3f{0.0f, 1.2f, 0.0f});
    Tick(0.02f);
    EXPECT_EQ(controller->Move(Vector3f{0.0f, -0.5f, 0.0f}), CapsuleController::FlagBelow);
    EXPECT_NEAR(PositionOf(*controller).y, 1.0f, 0.1f) << "the capsule's bottom rests on the mesh";
    ASSERT_FALSE(SeenHits().empty());
    EXPECT_EQ(SeenHits().back().other, "Floor");
    EXPECT_NEAR(SeenHits().back().normal.y, 1.0f, 1e-3f);
    // Across both triangles, their shared edge included, with gravity's downward part.
    for (int i = 0; i < 40; ++i) {
        Tick(0.02f);
        controller->Move(Vector3f{0.2f, -0.1f, 0.15f});
        // Asserted after each move, so the walk ends at the first one that loses the ground and
        // names its index.
        ASSERT_TRUE(controller->IsGrounded()) << i;
    }
    const Vector3f end = PositionOf(*controller);
    EXPECT_NEAR(end.y, 1.0f, 0.1f);
    // Forty moves of 0.2 and 0.15 give 8 and 6. The narrow tolerance shows that the mesh takes
    // nothing from the horizontal part.
    EXPECT_NEAR(end.x, 8.0f, 0.05f);
    EXPECT_NEAR(end.z, 6.0f, 0.05f);
}

TEST_F(CapsuleControllerTest, NeverBlockedByItselfOrByCollidersBelowItsTransform)
{
    CapsuleController* controller = MakeController(Vector3f{0.0f, 2.0f, 0.0f}, false);
    Entity* child = MakeEntity("Held", Vector3f{0.5f, 2.0f, 0.0f}, {"BoxCollider"});
    // Keeping the world pose leaves the box at x = 0.5, in the way of the move towards +x. Only
    // its place below the controller's transform lets the capsule pass.
    Transform::SetParent(child->GetTransform(), controller->GetEntity()->GetTransform(), Transform::KeepWorldPose);
    Tick(0.02f);
    EXPECT_EQ(controller->Move(Vector3f{1.0f, 0.0f, 0.0f}), 0);
    EXPECT_NEAR(PositionOf(*controller).x, 1.0f, 1e-4f);
    // The write-back is not a teleport: the fall speed stays, and a teleport clears it.
    Tick(0.02f);
    controller->MoveWithGravity(Vector3f{0.0f, 0.0f, 0.0f});
    // There is no ground in this test and the speed asked for is zero, so gravity alone makes the
    // fall speed, which is negative downwards.
    EXPECT_LT(controller->GetFallSpeed(), 0.0f);
    controller->GetEntity()->GetTransform()->SetPosition(Vector3f{0.0f, 3.0f, 0.0f});
    EXPECT_EQ(controller->GetFallSpeed(), 0.0f);
    const PhysicsSdk::DVec3 p = PhysicsSdk::GetControllerPosition(controller->GetController());
    // Setting the position from outside also moves the SDK's controller, so the next move starts
    // from the new place and not from the old one.
    EXPECT_DOUBLE_EQ(p.y, 3.0);
}

TEST_F(CapsuleControllerTest, TheElapsedTimeOfMoves)
{
    CapsuleController* controller = MakeController(Vector3f{0.0f, 2.0f, 0.0f}, false);
    // Held across the moves, which is sound as long as no setter that rebuilds the controller is
    // called in between.
    PhysicsSdk::Controller* sdk = controller->GetController();
    Tick(0.02f);
    Tick(0.02f);
    // The active time has to be above 0 before the first move. Otherwise the zero elapsed time
    // expected below could come from the clock and not from the rule for first moves.
    ASSERT_GT(time->GetActiveTime(), 0.0);
    controller->Move(Vector3f{0.1f, 0.0f, 0.0f});
    EXPECT_EQ(PhysicsSdk::GetControllerLastElapsed(sdk), 0.0f) << "the first move";
    controller->Move(Vector3f{0.1f, 0.0f, 0.0f});
    EXPECT_EQ(PhysicsSdk::GetControllerLastElapsed(sdk), 0.0f) << "a second move at the same time";
    const double before = time->GetActiveTime();
    Tick(0.25f);
    controller->Move(Vector3f{0.1f, 0.0f, 0.0f});
    EXPECT_GT(time->GetActiveTime(), before);
    // Measured as the difference of active times between two moves, so the check holds whatever
    // delta the time manager makes of the 0.25 step.
    EXPECT_FLOAT_EQ(PhysicsSdk::GetControllerLastElapsed(sdk), static_cast<float>(time->GetActiveTime() - before));
}

TEST_F(CapsuleControllerTest, TheSimpleMoveKeepsTheLastGroundedHorizontalSpeed)
{
    MakeFloor();
    CapsuleController* controller = MakeController(Vector3f{0.0f, 1.5f, 0.0f}, false);
    // The first call finds no ground: it only falls (no horizontal speed stored yet).
    Tick(0.1f);
    EXPECT_FALSE(controller->MoveWithGravity(Vector3f{5.0f, 100.0f, 0.0f}));
    EXPECT_NEAR(PositionOf(*controller).x, 0.0f, 1e-5f);
    // The bound ends the loop should the fall never reach the floor; the assertion after it then
    // reports the failure.
    for (int i = 0; i < 20 && !controller->IsGrounded(); ++i) {
        Tick(0.1f);
        controller->MoveWithGravity(Vector3f{5.0f, 100.0f, 0.0f});
    }
    ASSERT_TRUE(controller->IsGrounded());
    EXPECT_EQ(controller->GetFallSpeed(), 0.0f) << "landing resets the fall";
    EXPECT_NEAR(PositionOf(*controller).x, 0.0f, 1e-5f);
    // Grounded: speed.x and speed.z move it, speed.y never does.
    Tick(0.1f);
    EXPECT_TRUE(controller->MoveWithGravity(Vector3f{5.0f, 100.0f, 0.0f}));
    EXPECT_NEAR(PositionOf(*controller).x, 5.0f * time->GetActiveDelta(), 1e-3f);
    // A speed of 100 upwards over 0.1 seconds would lift it by 10, so staying below 1.1 shows that
    // speed.y was dropped.
    EXPECT_LT(PositionOf(*controller).y, 1.1f);
    // Off the edge of the floor (x = 20) it keeps the grounded speed whatever the call asks.
    controller->GetEntity()->GetTransform()->SetPosition(Vector3f{19.9f, 1.05f, 0.0f});
    Tick(0.1f);
    // At 5 units per second for 0.1 seconds this goes from 19.9 to 20.4, past the edge at 20 by
    // more than the radius of 0.3. The calls that follow ask for zero, yet the stored 5 carries on
    // through the air.
    controller->MoveWithGravity(Vector3f{5.0f, 0.0f, 0.0f});
    for (int i = 0; i < 5; ++i) {
        Tick(0.1f);
        controller->MoveWithGravity(Vector3f{0.0f, 0.0f, 0.0f});
    }
    EXPECT_FALSE(controller->IsGrounded());
    EXPECT_NEAR(controller->GetVelocity().x, 5.0f, 1e-3f);
}

TEST_F(CapsuleControllerTest, AHandlerThatDisablesTheControllerEndsTheMove)
{
    MakeFloor();
    CapsuleController* controller = MakeController(Vector3f{0.0f, 1.5f, 0.0f});
    Tick(0.02f);
    // A free move that touches nothing, made so that velocity, position and flags have known
    // values the interrupted move could overwrite.
    controller->Move(Vector3f{0.5f, 0.0f, 0.0f});
    const Vector3f velocity = controller->GetVelocity();
    const Vector3f position = PositionOf(*controller);
    EXPECT_EQ(controller->GetCollisionFlags(), 0);
    PendingHitAction() = HitAction::Disable;
    Tick(0.02f);
    // The result of the move is still returned, although the handler removed the controller while
    // the hit was being delivered. What the component stores stays as the first move left it.
    EXPECT_EQ(controller->Move(Vector3f{0.0f, -2.0f, 0.0f}), CapsuleController::FlagBelow);
    EXPECT_EQ(controller->GetController(), nullptr);
    EXPECT_EQ(controller->GetCollisionFlags(), 0) << "the flags keep their old value";
    EXPECT_EQ(controller->GetVelocity().x, velocity.x);
    EXPECT_EQ(PositionOf(*controller).y, position.y) << "nothing written back";
}

TEST_F(CapsuleControllerTest, AMoveFromAHandlerStartsWithNoPendingHits)
{
    MakeFloor();
    CapsuleController* controller = MakeController(Vector3f{0.0f, 1.5f, 0.0f});
    PendingHitAction() = HitAction::MoveAgain;
    Tick(0.02f);
    controller->Move(Vector3f{0.0f, -2.0f, 0.0f});
    // The outer move's floor hit, then the inner move's own.
    ASSERT_EQ(SeenHits().size(), 2u);
    EXPECT_EQ(ControllerHitReport::Get().PendingCount(), 0);
}

TEST_F(CapsuleControllerTest, OlderDataWithASteeperSlopeLimitLoadsWithTheDefault)
{
    // One value on each side of the 45 degree limit: 60 is brought down to 45, while 30 is kept as
    // stored.
    for (const float stored : {60.0f, 30.0f}) {
        VersionOneController older;
        older.slopeLimit = stored;
        StoredForm form;
        StoreListedRecord(form, older, "CharacterController", 1);
        CapsuleController* controller = MakeController(Vector3f{0.0f, 2.0f, 0.0f}, false);
        {
            BoundByName reader(form);
            controller->TransferByName(reader.transfer);
        }
        EXPECT_EQ(controller->GetSlopeLimit(), stored > 45.0f ? 45.0f : stored);
        DestroyEntityHierarchy(controller->GetEntity());
    }
}

}  // namespace
