/*
 * Checks how 2D colliders turn their settings into engine parts, and when those parts are rebuilt.
 * The tests create entities with colliders and rigid bodies, change materials, sizes, hierarchy or
 * scale, and then read the resulting parts, shapes and attached body. A rebuild replaces the
 * parts, so shapes are fetched again after a change, and an unchanged part pointer serves as proof
 * that no rebuild took place. Colliders without a rigid body hang on the shared ground body, and
 * degenerate shapes yield no parts at all.
 */
#include "modules/physics2d/primitive_colliders2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/chain_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"
#include "objects/object_destruction.h"
#include "serialize/object_copy.h"
#include "tests/support/report_capture.h"

namespace {

class Colliders2DTest : public Physics2DComponentsTest {
protected:
    // Reset gives the new object its default values before the two setters run. The setters clamp,
    // so a material can end up with other numbers than those passed in.
    static PhysicsMaterial2D* NewMaterial(float friction, float bounciness)
    {
        auto* material = static_cast<PhysicsMaterial2D*>(
            ProduceObject(&PhysicsMaterial2D::typeRecord, 0, Label50, CreateMode::Normal));
        material->Reset();
        material->SetFriction(friction);
        material->SetBounciness(bounciness);
        return material;
    }
    static ObjectRef RefOf(const NativeObject* object) { return ObjectRef{object->GetInstanceId()}; }
    // Indexes the part list without a check, so the collider must have built that part. The
    // reference is good until the next rebuild.
    static const Shape2D& ShapeOf(Entity* entity, uint32_t part = 0) { return *Get<Collider2D>(entity)->GetParts()[part]->shape; }
};

TEST_F(Colliders2DTest, FrictionComesFromTheColliderThenTheBodyThenTheSettingsThenTheDefault)
{
    Entity* entity = Make("box", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    Collider2D* collider = Get<Collider2D>(entity);
    EXPECT_EQ(collider->GetFriction(), DefaultFriction2D);
    EXPECT_EQ(collider->GetBounciness(), 0.0f);

    PhysicsMaterial2D* project = NewMaterial(0.1f, 0.2f);
    settings->SetDefaultMaterial(RefOf(project));
    // After a change in the settings the collider is told to take its material again. The body's
    // SetMaterial and the collider's SetSharedMaterial below need no such call.
    collider->ApplyMaterial();
    EXPECT_FLOAT_EQ(collider->GetFriction(), 0.1f);

    PhysicsMaterial2D* bodyMaterial = NewMaterial(0.3f, 0.4f);
    Get<RigidBody2D>(entity)->SetMaterial(RefOf(bodyMaterial));
    EXPECT_FLOAT_EQ(collider->GetFriction(), 0.3f);
    EXPECT_FLOAT_EQ(collider->GetBounciness(), 0.4f);

    PhysicsMaterial2D* own = NewMaterial(0.5f, 0.6f);
    collider->SetSharedMaterial(RefOf(own));
    // Reads the part itself, to show that the chosen values have reached the engine and not just
    // the collider's getters.
    EXPECT_FLOAT_EQ(collider->GetParts()[0]->friction, 0.5f);
    EXPECT_FLOAT_EQ(collider->GetParts()[0]->restitution, 0.6f);

    // A changed material reaches existing parts only at the next rebuild.
    own->SetFriction(-1.0f);
    // The negative value is clamped to 0 in the material, while the part keeps the 0.5 it was
    // built with.
    EXPECT_EQ(own->GetFriction(), 0.0f);
    EXPECT_FLOAT_EQ(collider->GetFriction(), 0.5f);
    // The trigger flag is changed for the rebuild it causes, which picks up the material's new
    // friction of 0.
    collider->SetIsTrigger(true);
    EXPECT_EQ(collider->GetFriction(), 0.0f);
    own->SetBounciness(MaterialMaximum2D * 2.0f);
    EXPECT_EQ(own->GetBounciness(), MaterialMaximum2D);
}

TEST_F(Colliders2DTest, DensityAppliesOnlyToAutomaticMassDynamicBodies)
{
    Entity* entity = Make("box", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    RigidBody2D* rigidBody = Get<RigidBody2D>(entity);
    Collider2D* collider = Get<Collider2D>(entity);
    rigidBody->SetBodyType(BodyType2D::Kinematic);
    // Capturing starts after the switch to kinematic, so the single report counted below can come
    // from SetDensity alone. The refused call leaves the density at its default of 1.
    ReportCapture reports;
    collider->SetDensity(5.0f);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(reports.Reports()[0].context, collider->GetInstanceId());
    EXPECT_EQ(collider->GetDensity(), 1.0f);

    // Both conditions are now met, a dynamic body and automatic mass, so the density is accepted.
    // The mass follows at once: area 1 x 1 times density 4 is 4, in the component and in the
    // engine's body.
    rigidBody->SetBodyType(BodyType2D::Dynamic);
    rigidBody->SetAutoMass(true);
    collider->SetDensity(4.0f);
    EXPECT_EQ(collider->GetDensity(), 4.0f);
    EXPECT_NEAR(rigidBody->GetMass(), 4.0f, 1e-4f) << "a unit box of density 4";
    EXPECT_NEAR(rigidBody->GetBody()->mass, 4.0f, 1e-4f);
}

TEST_F(Colliders2DTest, ABodylessColliderLivesOnTheGroundAndFollowsItsRigidBodyThroughTheHierarchy)
{
    Entity* loose = Make("loose", {3, 4, 0}, {"CircleCollider2D"});
    Collider2D* circle = Get<Collider2D>(loose);
    EXPECT_EQ(circle->GetAttachedBody(), Physics2DWorld::GetGroundBody());
    // On the ground body the shape's position is the entity's world position.
    EXPECT_EQ(static_cast<const CircleShape2D&>(ShapeOf(loose)).position, Vector2f(3, 4));

    Entity* parent = Make("parent", {10, 0, 0}, {"RigidBody2D"});
    Entity* child = Make("child", {11, 0, 0}, {"BoxCollider2D"});
    Collider2D* box = Get<Collider2D>(child);
    ASSERT_EQ(box->GetAttachedBody(), Physics2DWorld::GetGroundBody());
    // The child keeps its world x of 11 under a parent at 10, which leaves it one unit to the
    // right of its new body.
    Transform::SetParent(child->GetTransform(), parent->GetTransform(), Transform::KeepWorldPose);
    EXPECT_EQ(box->GetAttachedBody(), Get<RigidBody2D>(parent)->GetBody()) << "re-parenting moves the parts at once";

    // Moving the body's entity does not rebuild its colliders; scaling does.
    const BodyPart2D* part = box->GetParts()[0];
    parent->GetTransform()->SetPosition(Vector3f(20, 5, 0));
    EXPECT_EQ(box->GetParts()[0], part);
    EXPECT_EQ(Get<RigidBody2D>(parent)->GetPosition(), Vector2f(20, 5));
    // Fetches the part on each call, because the scaling below replaces it. Vertices are relative
    // to the body, so the child's offset of 1 plus half its width of 0.5 gives 1.5; with the
    // body's entity scaled by 2, both double and give 3.
    const auto widest = [&] {
        const auto& polygon = static_cast<const PolygonShape2D&>(*box->GetParts()[0]->shape);
        float x = 0.0f;
        for (int32_t i = 0; i < polygon.count; ++i)
            x = std::max(x, polygon.vertices[i].x);
        return x;
    };
    EXPECT_NEAR(widest(), 1.5f, 1e-4f) << "the child sits one unit right of its body";
    parent->GetTransform()->SetLocalScale(Vector3f(2, 2, 1));
    EXPECT_NEAR(widest(), 3.0f, 1e-4f) << "scaling the body's entity rebuilds its colliders";

    DestroyObjectChecked(Get<RigidBody2D>(parent), false);
    EXPECT_EQ(box->GetAttachedBody(), Physics2DWorld::GetGroundBody()) << "back on the ground without the body";
}

TEST_F(Colliders2DTest, ShapesFollowTheirSizesAndDegenerateOnesBuildNothing)
{
    Entity* boxEntity = Make("box", {0, 0, 0}, {"BoxCollider2D"});
    auto* box = static_cast<BoxCollider2D*>(Get<Collider2D>(boxEntity));
    // A width of 0 is raised to the minimum size, yet that is still too narrow to keep four
    // separate corners. The collider then has no parts and reports NoShape, until a usable size
    // builds it again.
    box->SetSize(Vector2f(0.0f, 5.0f));
    EXPECT_EQ(box->GetSize(), Vector2f(MinimumSize2D, 5.0f));
    EXPECT_EQ(box->GetShapeStatus(), ShapeStatus2D::NoShape) << "corners closer than the weld distance";
    EXPECT_TRUE(box->GetParts().Empty());
    box->SetSize(Vector2f(2.0f, 1.0f));
    ASSERT_EQ(box->GetParts().Size(), 1u);
    const auto& polygon = static_cast<const PolygonShape2D&>(ShapeOf(boxEntity));
    EXPECT_EQ(polygon.count, 4);
    EXPECT_EQ(polygon.radius, settings->GetPolygonSkinRadius());

    struct CircleCase {
        Vector3f scale;
        float radius;
    };
    // The radius is 0.5 times the larger absolute scale of x and y: for (2, 3) and (-2, 3) that is
    // 0.5 x 3 = 1.5, for (-4, 1) it is 0.5 x 4 = 2. Scale is set before the collider is added, so
    // the first build already sees it.
    for (const CircleCase& c : {CircleCase{{2, 3, 1}, 1.5f}, CircleCase{{-2, 3, 1}, 1.5f}, CircleCase{{-4, 1, 1}, 2.0f}}) {
        Entity* entity = Entity::CreateWithComponents("circle", {"Transform"});
        entity->GetTransform()->SetLocalScale(c.scale);
        Entity::AddComponentsByName(entity, {"CircleCollider2D"});
        EXPECT_FLOAT_EQ(ShapeOf(entity).radius, c.radius) << c.scale.x << " " << c.scale.y;
    }

    Entity* edgeEntity = Make("edge", {0, 0, 0}, {"EdgeCollider2D"});
    auto* edge = static_cast<EdgeCollider2D*>(Get<Collider2D>(edgeEntity));
    const Vector2f twice[3] = {{0, 0}, {0, 0}, {1, 0}};
    ASSERT_TRUE(edge->SetPoints(twice, 3));
    EXPECT_EQ(ShapeOf(edgeEntity).ChildCount(), 1) << "A, A, B is one segment";
    // SetPoints accepts these points and returns true although they lie too close together to form
    // a segment; the failure shows in the shape status. A single point is refused outright with
    // false.
    const Vector2f close[3] = {{0, 0}, {0.0001f, 0}, {0.0002f, 0.0001f}};
    ASSERT_TRUE(edge->SetPoints(close, 3));
    EXPECT_EQ(edge->GetShapeStatus(), ShapeStatus2D::NoShape);
    EXPECT_TRUE(edge->GetParts().Empty());
    EXPECT_FALSE(edge->SetPoints(twice, 1));

    Entity* capsuleEntity = Make("capsule", {0, 0, 0}, {"CapsuleCollider2D"});
    auto* capsule = static_cast<CapsuleCollider2D*>(Get<Collider2D>(capsuleEntity));
    // For a square size the radius takes half the width and leaves no length between the two end
    // centres. They are kept the minimum size apart instead of coinciding.
    capsule->SetSize(Vector2f(1, 1));
    const auto& vertical = static_cast<const CapsuleShape2D&>(ShapeOf(capsuleEntity));
    EXPECT_FLOAT_EQ(vertical.radius, 0.5f);
    EXPECT_NEAR(std::fabs(vertical.vertex2.y - vertical.vertex1.y), MinimumSize2D, 1e-6f);
    // Lying flat at 2 by 1, the radius is half the height, 0.5, and the centres sit at ±(1 - 0.5)
    // = ±0.5. The shape is fetched anew because both setters change it.
    capsule->SetSize(Vector2f(2, 1));
    capsule->SetDirection(CapsuleCollider2D::Direction::Horizontal);
    const auto& horizontal = static_cast<const CapsuleShape2D&>(ShapeOf(capsuleEntity));
    EXPECT_FLOAT_EQ(horizontal.radius, 0.5f);
    EXPECT_NEAR(horizontal.vertex1.x, -0.5f, 1e-6f);
    EXPECT_NEAR(horizontal.vertex2.x, 0.5f, 1e-6f);
    EXPECT_NEAR(horizontal.vertex1.y, 0.0f, 1e-6f);
}

TEST_F(Colliders2DTest, ABodylessColliderAnswersItsTransformAndQueriesStopAtTheParts)
{
    // The entity starts inactive, so the collider has no parts. Its bounds shrink to a point at
    // the transform, z included, and even a query at that very point finds nothing.
    Entity* entity = Entity::CreateWithComponentsAndFlags("off", false, 0, {"Transform", "BoxCollider2D"});
    entity->GetTransform()->SetPosition(Vector3f(1, 2, 3));
    Collider2D* collider = Get<Collider2D>(entity);
    const AABB bounds = collider->GetBounds();
    EXPECT_EQ(bounds.center, Vector3f(1, 2, 3));
    EXPECT_EQ(bounds.extents, Vector3f());
    EXPECT_FALSE(collider->OverlapPoint(Vector2f(1, 2)));

    entity->Activate();
    EXPECT_TRUE(collider->OverlapPoint(Vector2f(1.2f, 2.2f)));
    const AABB built = collider->GetBounds();
    EXPECT_NEAR(built.center.x, 1.0f, 1e-5f);
    EXPECT_EQ(built.center.z, 3.0f);
    // The bounds may reach past the unit box, so half its width is a lower limit here and not an
    // exact value.
    EXPECT_GE(built.extents.x, 0.5f);
}

TEST_F(Colliders2DTest, NonFiniteOffsetsAndSizesAreRepairedByTheConsistencyCheck)
{
    Entity* entity = Make("box", {0, 0, 0}, {"BoxCollider2D"});
    auto* box = static_cast<BoxCollider2D*>(Get<Collider2D>(entity));
    // One bad component resets the whole vector: the finite 1 in y is dropped too.
    box->SetOffset(Vector2f(NAN, 1.0f));
    EXPECT_EQ(box->GetOffset(), Vector2f());
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *box, FieldList::CopyingBetweenObjects));
    // The stream after the owner: enabled (aligned to 4), density, material (12), trigger
    // bytes (aligned to 4), the offset, then the size.
    const float bad[4] = {INFINITY, 2.0f, NAN, 3.0f};
    // Overwrites the last four floats of the stream, the offset and then the size. This depends on
    // the size being the last thing written, so a field added after it would shift the target.
    std::memcpy(bytes.Data() + bytes.Size() - sizeof(bad), bad, sizeof(bad));
    ASSERT_TRUE(ReadObjectFromBuffer(*box, bytes, FieldList::CopyingBetweenObjects));
    box->AfterRead();
    // Offset (infinity, 2) falls back to zero and size (NaN, 3) to the default (1, 1), again as
    // whole vectors.
    EXPECT_EQ(box->GetOffset(), Vector2f());
    EXPECT_EQ(box->GetSize(), Vector2f(1, 1));
}

}  // namespace
