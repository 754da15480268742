// The terrain collider over a fake terrain module: the height-field shape made through the
// module interface, the tree actors of the tree grid, their placement, the terrain-changed
// message, the hit texture coordinate and the terrain-physics interface.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"
#include "core/services/terrain_interface.h"
#include "core/services/terrain_physics_interface.h"
#include "core/services/terrain_tree_records.h"
#include "core/startup/global_run_flag.h"
#include "math/ray.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/physics_material.h"
#include "modules/physics3d/ray_hit_record.h"
#include "modules/physics3d/terrain_collider.h"
#include "modules/physics3d/terrain_collider_module.h"
#include "objects/message_catalogue.h"
#include "objects/non_object_types.h"
#include "objects/object_destruction.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Builds terrain colliders on a fake terrain module and inspects the shapes, static actors and ray
// hits that result. FakeTerrain plays the module: it hands out one height field, its sizes and the
// list of trees, and only for its own data object. Tests fill in prototypes and trees first and
// then call MakeTerrain, because the collider gathers its trees when its shape is made; later
// changes need RefreshShape. The fixture registers the collider classes at startup, puts the fake
// in the terrain slot and sets the global running flag, without which no tree actors appear.
EngineTestLibrary TerrainColliderTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &TerrainColliders::RegisterClasses;
    library.registerTransfers = &TerrainColliders::RegisterTransfers;
    return library;
}

// A terrain module with one terrain: a flat heightmap of side x side samples at half the
// terrain's height, its height field made through the physics module on the first request,
// and the trees the test gives.
class FakeTerrain final : public TerrainInterface {
public:
    // Five samples a side make four intervals, so a terrain 100 wide has a sample every 25 units.
    static constexpr uint32_t Side = 5;
    // Just under half of 32767, so a terrain 10 high has its surface at about 5, within the
    // tolerance of the height checks.
    static constexpr float HalfHeightSample = 16383.0f;

    // Identifies the terrain by address alone; its contents are never read here.
    NativeObject* data = nullptr;
    Vector3f size{100.0f, 10.0f, 100.0f};
    bool canMakeHeightField = true;
    std::vector<int32_t> prototypes;
    std::vector<TreePlacement> trees;
    // Zero means not made yet, or released.
    PhysicsShapeHandle heightField = 0;
    // The last user to link itself, not owned; a test reads it to see whether the collider
    // registered.
    HeightFieldUser* linkedUser = nullptr;

    ~FakeTerrain() override { Release(); }
    void Release()
    {
        // Runs from TearDown and again from the destructor. Clearing the handle makes the second
        // call do nothing, and the interface check covers a physics module that has already gone.
        if (heightField != 0 && GetPhysics3DInterface() != nullptr)
            GetPhysics3DInterface()->ReleaseHeightField(heightField);
        heightField = 0;
    }

    bool SampleHeight(NativeObject*, const Vector3f&, const Vector3f&, float&) const override { return false; }
    PhysicsShapeHandle GetHeightField(NativeObject* terrainData) override
    {
        if (terrainData != data || !canMakeHeightField)
            return 0;
        // Made once and shared: later requests get the same handle, which only Release gives back.
        if (heightField == 0) {
            // These samples live only to the end of this block, so the height field must not
            // depend on them after CreateHeightField returns.
            std::vector<uint32_t> words(Side * Side, uint32_t(HalfHeightSample));
            PhysicsHeightFieldDesc desc;
            desc.rows = Side;
            desc.columns = Side;
            desc.samples = words.data();
            heightField = GetPhysics3DInterface()->CreateHeightField(desc);
        }
        return heightField;
    }
    bool GetHeightmapSize(NativeObject* terrainData, Vector3f& out) const override
    {
        if (terrainData != data)
            return false;
        out = size;
        return true;
    }
    bool GetHeightmapScale(NativeObject* terrainData, Vector3f& out) const override
    {
        if (terrainData != data)
            return false;
        // Spacing between samples on x and z, 100 / 4 = 25, but the full height on y.
        out = Vector3f{size.x / float(Side - 1), size.y, size.z / float(Side - 1)};
        return true;
    }
    void LinkHeightFieldUser(NativeObject* terrainData, HeightFieldUser& user) override
    {
        if (terrainData == data)
            linkedUser = &user;
    }
    bool GetTreeView(NativeObject* terrainData, TerrainTreeView& out) const override
    {
        if (terrainData != data)
            return false;
        // The view points straight into the vectors, so adding a prototype or tree afterwards can
        // leave it dangling.
        out.prototypeTemplateIds = prototypes.data();
        out.prototypeCount = uint32_t(prototypes.size());
        out.instances = trees.data();
        out.instanceCount = uint32_t(trees.size());
        return true;
    }
};

class TerrainColliderTest : public Physics3DFixture {
protected:
    // The classes have to be registered during engine startup, before the base SetUp returns;
    // adding the library later would be too late for MakeEntity.
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.libraries.push_back(TerrainColliderTestLibrary());
    }
    void SetUp() override
    {
        Physics3DFixture::SetUp();
        TerrainColliders::Initialise();
        // Any object would do as terrain data, since the fake only compares its address; a
        // material is at hand.
        terrain.data = ProduceObject(&PhysicsMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        SetTerrainManagerSlot(&terrain);
        // The old value is kept because the flag is global and would otherwise leak into other
        // tests.
        wasRunning = GetGlobalFlag();
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        SetGlobalFlag(wasRunning);
        // Released before the base fixture tears down, while the physics interface is still there
        // to take the height field back.
        terrain.Release();
        SetTerrainManagerSlot(nullptr);
        TerrainColliders::Shutdown();
        Physics3DFixture::TearDown();
    }

    // A terrain entity at the position whose collider points at the fake terrain's data.
    TerrainCollider* MakeTerrain(const Vector3f& position)
    {
        Entity* entity = MakeEntity("Terrain", position, {});
        // The collider is added through the interface, which gives it the terrain data at the same
        // time, so it has its data from the start.
        GetTerrainPhysicsInterface()->AddToTerrainEntity(*entity, terrain.data);
        return Get<TerrainCollider>(entity);
    }
    // A tree prototype: an inactive root (a stored prefab is never active in the scene) with a
    // child, active itself, carrying the colliders.
    int32_t MakePrototype(std::initializer_list<const char*> colliders, const Vector3f& childOffset = {0, 0, 0})
    {
        Entity* root = MakeEntity("Tree", {0, 0, 0}, {});
        Entity* child = MakeEntity("Trunk", childOffset, {});
        // The root is at the origin, so keeping the world pose makes childOffset the child's local
        // offset as well.
        Transform::SetParent(child->GetTransform(), root->GetTransform(), Transform::KeepWorldPose);
        Entity::AddComponentsByName(child, colliders);
        // Deactivated only after the colliders are added; the child's own active flag stays set.
        root->SetActive(false);
        // The template is known by its instance id, while trees refer to it by its index in this
        // list, which is returned.
        terrain.prototypes.push_back(root->GetInstanceId());
        return int32_t(terrain.prototypes.size() - 1);
    }
    void AddTree(float x, float z, int32_t prototype, float width = 1.0f, float height = 1.0f)
    {
        TreePlacement tree;
        // Positions are fractions of the terrain's size: 0.5 here is a height of 5 on a terrain 10
        // high.
        tree.position[0] = x;
        tree.position[1] = 0.5f;
        tree.position[2] = z;
        tree.widthScale = width;
        tree.heightScale = height;
        tree.prototypeIndex = prototype;
        terrain.trees.push_back(tree);
    }
    static uint32_t LiveTreeActors(const TerrainCollider& collider)
    {
        uint32_t count = 0;
        // A slot is null when no tree falls in its cell, so the slot count and the live count can
        // differ.
        for (uint32_t slot = 0; slot < collider.GetTreeActorSlotCount(); ++slot)
            count += collider.GetTreeActor(slot) != nullptr ? 1u : 0u;
        return count;
    }
    static bool HitHeight(const TerrainCollider& collider, float x, float z, float& y)
    {
        // Casts straight down from y = 100, above any terrain used here. On a miss y keeps its old
        // value, so the result must be checked before y is read.
        RayHitRecord hit;
        if (!collider.Raycast(Ray({x, 100.0f, z}, {0.0f, -1.0f, 0.0f}), hit, 1000.0f))
            return false;
        y = hit.point.y;
        return true;
    }

    FakeTerrain terrain;
    bool wasRunning = false;
};

}  // namespace

TEST_F(TerrainColliderTest, TheHeightFieldIsTheHeightmapAtTheTerrainsPosition)
{
    TerrainCollider* collider = MakeTerrain({10, 2, 20});
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(PhysicsSdk::GetGeometryKind(collider->GetShape()), PhysicsSdk::GeometryKind::HeightField);
    EXPECT_EQ(terrain.linkedUser, static_cast<HeightFieldUser*>(collider));
    float y = 0.0f;
    // Half the terrain's height of 10 above the terrain's own height of 2, over all its area.
    ASSERT_TRUE(HitHeight(*collider, 11.0f, 21.0f, y));
    EXPECT_NEAR(y, 7.0f, 1e-3f);
    // The terrain covers x 10 to 110 and z 20 to 120. This point is one unit inside the far
    // corner, and the miss below is one unit outside the near edge.
    ASSERT_TRUE(HitHeight(*collider, 109.0f, 119.0f, y));
    EXPECT_NEAR(y, 7.0f, 1e-3f);
    EXPECT_FALSE(HitHeight(*collider, 9.0f, 21.0f, y));
    // One over the size: 1 / 100 across and 1 / 10 up.
    EXPECT_FLOAT_EQ(collider->GetReciprocalSize().x, 0.01f);
    EXPECT_FLOAT_EQ(collider->GetReciprocalSize().y, 0.1f);
}

TEST_F(TerrainColliderTest, NoHeightFieldGivesNoShapeAndNoTreeActors)
{
    terrain.canMakeHeightField = false;
    AddTree(0.5f, 0.5f, MakePrototype({"BoxCollider"}));
    TerrainCollider* collider = MakeTerrain({0, 0, 0});
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetTreeActorSlotCount(), 0u);
    // With no height field the collider does not register as a user of the terrain data either.
    EXPECT_EQ(terrain.linkedUser, nullptr);
}

TEST_F(TerrainColliderTest, TreesShareTheActorsOfTheirGridCellsAtTheTerrainsPosition)
{
    const int32_t prototype = MakePrototype({"BoxCollider"}, {0, 1, 0});
    // A 10 by 10 lattice from 0.05 to 0.95, which puts trees in every cell of the grid.
    for (int32_t i = 0; i < 100; ++i)
        AddTree(float(i % 10) / 10.0f + 0.05f, float(i / 10) / 10.0f + 0.05f, prototype, 2.0f, 3.0f);
    const int32_t staticBefore = PhysicsSdk::GetStaticActorCount(Physics3D::GetScene());
    TerrainCollider* collider = MakeTerrain({5, 0, 7});
    // sqrt(100 / 10) is 3.16, which rounds to 3, hence nine cells.
    ASSERT_EQ(TerrainCollider::TreeGridSide(100), 3);
    ASSERT_EQ(collider->GetTreeActorSlotCount(), 9u);
    EXPECT_EQ(LiveTreeActors(*collider), 9u);
    // The terrain's own actor and the nine cells.
    EXPECT_EQ(PhysicsSdk::GetStaticActorCount(Physics3D::GetScene()), staticBefore + 10);
    int32_t shapes = 0;
    for (uint32_t slot = 0; slot < 9; ++slot) {
        PhysicsSdk::Actor* actor = collider->GetTreeActor(slot);
        const PhysicsSdk::Pose pose = PhysicsSdk::GetGlobalPose(actor);
        // Each cell's actor stands at the terrain's own position, not at its cell; where a tree
        // stands is held in its shape's local pose.
        EXPECT_FLOAT_EQ(pose.p.x, 5.0f);
        EXPECT_FLOAT_EQ(pose.p.z, 7.0f);
        shapes += PhysicsSdk::GetShapeCount(actor);
    }
    // One shape for each tree, so none was lost or put in two cells at a cell border.
    EXPECT_EQ(shapes, 100);

    // Tree 0 at (0.05, 0.5, 0.05) in cell 0: its box in terrain-local coordinates, the child's
    // offset scaled by the tree's height, the box by its width and height, and reporting the
    // terrain collider.
    PhysicsSdk::Shape* first = nullptr;
    PhysicsSdk::GetShapes(collider->GetTreeActor(0), &first, 1);
    ASSERT_NE(first, nullptr);
    const PhysicsSdk::Pose local = PhysicsSdk::GetLocalPose(first);
    EXPECT_NEAR(local.p.x, 5.0f, 1e-4f);
    // 0.5 of the height 10 gives 5, and the child's offset of 1 times the height scale of 3 gives
    // the other 3.
    EXPECT_NEAR(local.p.y, 5.0f + 3.0f, 1e-4f);
    EXPECT_NEAR(local.p.z, 5.0f, 1e-4f);
    const PhysicsSdk::Geometry geometry = PhysicsSdk::GetGeometry(first);
    EXPECT_EQ(geometry.kind, PhysicsSdk::GeometryKind::Box);
    // The unit box's half extent of 0.5 is scaled by width 2 to 1 and by height 3 to 1.5.
    EXPECT_FLOAT_EQ(geometry.halfExtents.x, 1.0f);
    EXPECT_FLOAT_EQ(geometry.halfExtents.y, 1.5f);
    // User data is an untyped pointer and the collider has more than one base, so the cast picks
    // the Collider address to compare with.
    EXPECT_EQ(PhysicsSdk::GetShapeUserData(first), static_cast<Collider*>(collider));
}

TEST_F(TerrainColliderTest, TreeGridSizes)
{
    struct Case {
        uint32_t trees;
        int32_t side;
    };
    // round(sqrt(trees / 10)), halves going up; too few trees give no cell at all.
    const Case cases[] = {{0, 0}, {2, 0}, {3, 1}, {22, 1}, {23, 2}, {100, 3}, {1000, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(TerrainCollider::TreeGridSide(c.trees), c.side) << c.trees;

    AddTree(0.5f, 0.5f, MakePrototype({"BoxCollider"}));
    TerrainCollider* collider = MakeTerrain({0, 0, 0});
    EXPECT_NE(collider->GetShape(), nullptr);
    // A single tree rounds to a grid of side 0, so it gets no actor although the terrain has its
    // shape.
    EXPECT_EQ(collider->GetTreeActorSlotCount(), 0u);
}

TEST_F(TerrainColliderTest, OnlyPrimitivePrototypeCollidersBecomeTreesAndOthersWarnOncePerGathering)
{
    // Both colliders sit on the same child, so each tree meets a usable one and a refused one.
    const int32_t prototype = MakePrototype({"BoxCollider", "MeshCollider"});
    // 30 trees give a side of 2, as sqrt(3) is 1.73. They all lie on the line z = 0.5, so some
    // cells stay empty, and the loop below skips null actors.
    for (int32_t i = 0; i < 30; ++i)
        AddTree(float(i) / 30.0f, 0.5f, prototype);
    ReportCapture reports;
    TerrainCollider* collider = MakeTerrain({0, 0, 0});
    // One warning for 30 trees that share the prototype, not one for each tree.
    EXPECT_EQ(reports.CountContaining({"box, capsule or sphere", "MeshCollider"}), 1u);
    int32_t shapes = 0;
    for (uint32_t slot = 0; slot < collider->GetTreeActorSlotCount(); ++slot)
        if (PhysicsSdk::Actor* actor = collider->GetTreeActor(slot)) {
            shapes += PhysicsSdk::GetShapeCount(actor);
            PhysicsSdk::Shape* shape = nullptr;
            PhysicsSdk::GetShapes(actor, &shape, 1);
            EXPECT_EQ(PhysicsSdk::GetGeometryKind(shape), PhysicsSdk::GeometryKind::Box);
        }
    // Only the box of each tree is made: 30 shapes, where taking the mesh as well would give 60.
    EXPECT_EQ(shapes, 30);
}

TEST_F(TerrainColliderTest, MovingTheTerrainMovesEverythingAndRotatingItChangesNothing)
{
    const int32_t prototype = MakePrototype({"SphereCollider"});
    // The trees run along the diagonal of a 2 by 2 grid, so the two cells off the diagonal have no
    // actor.
    for (int32_t i = 0; i < 40; ++i)
        AddTree(float(i) / 40.0f, float(i) / 40.0f, prototype);
    TerrainCollider* collider = MakeTerrain({0, 0, 0});
    Transform* transform = collider->GetEntity()->GetTransform();
    transform->SetPosition({3, 4, 5});
    float y = 0.0f;
    ASSERT_TRUE(HitHeight(*collider, 50.0f, 50.0f, y));
    // The new height of 4 plus the surface at 5.
    EXPECT_NEAR(y, 9.0f, 1e-3f);
    for (uint32_t slot = 0; slot < collider->GetTreeActorSlotCount(); ++slot)
        if (PhysicsSdk::Actor* actor = collider->GetTreeActor(slot)) {
            const PhysicsSdk::Pose pose = PhysicsSdk::GetGlobalPose(actor);
            EXPECT_FLOAT_EQ(pose.p.x, 3.0f);
            EXPECT_FLOAT_EQ(pose.p.y, 4.0f);
            EXPECT_FLOAT_EQ(pose.p.z, 5.0f);
        }

    // One radian about y, written as the sine and cosine of the half angle.
    transform->SetRotation(Quaternionf(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f)));
    const PhysicsSdk::Pose terrainPose = PhysicsSdk::GetGlobalPose(PhysicsSdk::GetActor(collider->GetShape()));
    // A w of 1 is the identity: the transform turns, but the actor does not.
    EXPECT_FLOAT_EQ(terrainPose.q.w, 1.0f);
    EXPECT_FLOAT_EQ(terrainPose.p.x, 3.0f);
    // The unrotated terrain covers x 3 to 103 and z 5 to 105, so this point is still on it. Had
    // the terrain turned by a radian about its corner, the ray would miss.
    ASSERT_TRUE(HitHeight(*collider, 100.0f, 100.0f, y));
    EXPECT_NEAR(y, 9.0f, 1e-3f);
}

TEST_F(TerrainColliderTest, TerrainChanged256DropsTheShapeAndTheTreesAndOtherFlagsDoNothing)
{
    const int32_t prototype = MakePrototype({"CapsuleCollider"});
    // Ten trees are a handy number: sqrt(10 / 10) is 1, so they share a single cell and one actor.
    for (int32_t i = 0; i < 10; ++i)
        AddTree(float(i) / 10.0f, 0.5f, prototype);
    TerrainCollider* collider = MakeTerrain({0, 0, 0});
    ASSERT_NE(collider->GetShape(), nullptr);
    ASSERT_EQ(LiveTreeActors(*collider), 1u);
    const int32_t staticWith = PhysicsSdk::GetStaticActorCount(Physics3D::GetScene());

    const TypeRecord* integer = GetNonObjectTypeRecord(NonObjectTypeId::Integer);
    // A change flag other than DropShapeChange, which must leave shape and trees alone.
    MessageData one = MessageData::Integer(integer, 1);
    collider->GetEntity()->SendMessage(TerrainChangedMessage, &one);
    EXPECT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(LiveTreeActors(*collider), 1u);

    MessageData drop = MessageData::Integer(integer, TerrainCollider::DropShapeChange);
    collider->GetEntity()->SendMessage(TerrainChangedMessage, &drop);
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetTreeActorSlotCount(), 0u);
    // Two static actors go: the terrain's own and the one tree cell.
    EXPECT_EQ(PhysicsSdk::GetStaticActorCount(Physics3D::GetScene()), staticWith - 2);
    // Dropping the shape also takes the collider off the list of height field users.
    EXPECT_FALSE(collider->IsLinked());

    // The heightmap's refresh makes it again.
    collider->RefreshShape(false);
    EXPECT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(LiveTreeActors(*collider), 1u);
}

TEST_F(TerrainColliderTest, TreesAreLeftOutWhenDisabledOrWhileNothingPlays)
{
    const int32_t prototype = MakePrototype({"BoxCollider"});
    for (int32_t i = 0; i < 10; ++i)
        AddTree(0.5f, 0.5f, prototype);
    // Cleared before the terrain is made, as the flag is looked at when trees are gathered.
    SetGlobalFlag(false);
    EXPECT_EQ(MakeTerrain({0, 0, 0})->GetTreeActorSlotCount(), 0u);
    SetGlobalFlag(true);
    TerrainCollider* collider = MakeTerrain({0, 0, 0});
    EXPECT_EQ(LiveTreeActors(*collider), 1u);
    collider->SetEnableTreeColliders(false);
    // The refresh makes the shape again with the switch off, so the terrain stays solid and only
    // the trees go.
    collider->RefreshShape(false);
    EXPECT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetTreeActorSlotCount(), 0u);
}

TEST_F(TerrainColliderTest, TreesOffTheNumberLineOrNamingNoPrototypeAreSkipped)
{
    const int32_t prototype = MakePrototype({"BoxCollider"});
    for (int32_t i = 0; i < 10; ++i)
        AddTree(0.5f, 0.5f, prototype);
    // Four trees are spoiled in four ways: a NaN position, an infinite width, an index past the
    // single prototype, and a negative index.
    terrain.trees[0].position[0] = std::nanf("");
    terrain.trees[1].widthScale = INFINITY;
    terrain.trees[2].prototypeIndex = 7;
    terrain.trees[3].prototypeIndex = -1;
    TerrainCollider* collider = MakeTerrain({0, 0, 0});
    ASSERT_EQ(LiveTreeActors(*collider), 1u);
    // The six sound trees of the ten remain; a bad one is skipped and does not stop those after
    // it.
    EXPECT_EQ(PhysicsSdk::GetShapeCount(collider->GetTreeActor(0)), 6);
}

TEST_F(TerrainColliderTest, HitTextureCoordinateIsThePointAcrossTheTerrain)
{
    TerrainCollider* collider = MakeTerrain({10, 0, -20});
    // The coordinate comes from the hit point, not from the pair passed in: (35 - 10) / 100 = 0.25
    // and (55 + 20) / 100 = 0.75. The point's height plays no part.
    const Vector2f uv = Collider::ComputeHitTextureCoord(collider, {0.3f, 0.3f}, {35.0f, 4.0f, 55.0f}, -1, 0);
    EXPECT_FLOAT_EQ(uv.x, 0.25f);
    EXPECT_FLOAT_EQ(uv.y, 0.75f);
}

TEST_F(TerrainColliderTest, TriggersAreRefusedWithAWarning)
{
    TerrainCollider* collider = MakeTerrain({0, 0, 0});
    // Opened after the terrain is made, so only reports from SetTrigger are counted.
    ReportCapture reports;
    collider->SetTrigger(true);
    EXPECT_EQ(reports.CountContaining({"cannot be triggers"}), 1u);
    // The refusal shows in the collider's own setting as well as in the flags of its shape.
    EXPECT_FALSE(collider->GetTrigger());
    EXPECT_EQ(PhysicsSdk::GetFlags(collider->GetShape()) & PhysicsSdk::ShapeTrigger, 0u);
}

TEST_F(TerrainColliderTest, DestroyingTheColliderReleasesItsTreesAndLeavesTheUserList)
{
    const int32_t prototype = MakePrototype({"BoxCollider"});
    for (int32_t i = 0; i < 10; ++i)
        AddTree(0.5f, 0.5f, prototype);
    const int32_t staticBefore = PhysicsSdk::GetStaticActorCount(Physics3D::GetScene());
    TerrainCollider* collider = MakeTerrain({0, 0, 0});
    // One actor for the terrain and one for the single cell; both have to go with the collider, or
    // they would stay in the scene with user data pointing at a destroyed object.
    EXPECT_EQ(PhysicsSdk::GetStaticActorCount(Physics3D::GetScene()), staticBefore + 2);
    DestroyObjectChecked(collider, true);
    EXPECT_EQ(PhysicsSdk::GetStaticActorCount(Physics3D::GetScene()), staticBefore);
}
