// Shapes: geometry, flags, filter words and poses, and the mass of an actor from its shapes.

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include <algorithm>
#include <cmath>

#include "core/memory/labelled_new.h"
#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

constexpr float Pi = 3.14159265358979f;

// The capsule is a cylinder of length 2 * halfHeight plus one whole sphere for its two caps:
// radius 0.5 and halfHeight 1 give about 1.571 + 0.524 = 2.094. A height field counts as zero, so
// it adds nothing to an actor's mass.
float Volume(const Geometry& geometry)
{
    const float r = geometry.radius;
    switch (geometry.kind) {
    case GeometryKind::Sphere: return 4.0f / 3.0f * Pi * r * r * r;
    case GeometryKind::Capsule: return Pi * r * r * (2.0f * geometry.halfHeight) + 4.0f / 3.0f * Pi * r * r * r;
    case GeometryKind::Box:
        return 8.0f * geometry.halfExtents.x * geometry.halfExtents.y * geometry.halfExtents.z;
    case GeometryKind::ConvexMesh:
    case GeometryKind::TriangleMesh: return MeshVolume(geometry);
    case GeometryKind::HeightField: return 0.0f;
    }
    return 0.0f;
}

// A box's margin lies inside its extents; it may not exceed the smallest half extent.
void ApplyMargin(btCollisionShape& shape, const Geometry& geometry, float contactOffset)
{
    // Other kinds keep the margin they were built with; in Bullet the margin of a sphere or
    // capsule is its radius, so writing a contact offset there would not suit them.
    if (geometry.kind != GeometryKind::Box)
        return;
    const Vec3& h = geometry.halfExtents;
    // A contact offset of 0.02 on a box with half extents 1, 0.01, 1 gives a margin of 0.01. A
    // negative offset gives 0.
    shape.setMargin(std::max(0.0f, std::min({contactOffset, h.x, h.y, h.z})));
}

// Does nothing for a shape without an object of its own, so callers need not check first. It reads
// the shape's actor and scene, which must still be valid here.
void DestroySeparate(Shape& shape)
{
    if (shape.separate == nullptr)
        return;
    // The world keeps a raw pointer to the object, so it must be taken out before the delete. An
    // object without a broadphase handle was not added, and is just freed.
    if (shape.actor->scene != nullptr && shape.separate->getBroadphaseHandle() != nullptr)
        shape.actor->scene->world->removeCollisionObject(shape.separate);
    delete shape.separate;
    shape.separate = nullptr;
    --shape.actor->separateShapes;
}

// Gives the shape a collision object outside the compound. The object is neither placed nor added
// to the world here: PlaceSeparateShapes sets its transform, and the requested refresh handles the
// world.
void MakeSeparate(Shape& shape)
{
    // An existing object is kept and pointed at the current collision shape, so separateShapes is
    // not raised twice for one shape.
    if (shape.separate != nullptr) {
        shape.separate->setCollisionShape(shape.collision);
        return;
    }
    btCollisionObject* object = new btCollisionObject();
    object->setCollisionShape(shape.collision);
    // Bullet still finds contacts for this object but applies no impulses from them.
    object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                              btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    object->setUserIndex(ObjectIsSeparateShape);
    // The user pointer holds the Shape, and the user index set above marks the object as this
    // sort.
    object->setUserPointer(&shape);
    shape.separate = object;
    ++shape.actor->separateShapes;
}

// Bullet's collision algorithms of a pair hold on to the shapes they were made for: before a
// shape is freed or replaced, the pairs of the object that carries it drop their algorithms
// (made again at the next step).
void DropPairAlgorithms(Actor& actor, Shape& shape)
{
    if (actor.scene == nullptr)
        return;
    // A simulated shape is carried by the actor's body through the compound, so the pairs of the
    // whole body lose their algorithms, not just those of this shape.
    btCollisionObject* object = shape.separate != nullptr ? shape.separate : actor.body;
    btBroadphaseProxy* proxy = object->getBroadphaseHandle();
    if (proxy != nullptr)
        actor.scene->world->getPairCache()->cleanProxyFromPairs(proxy, actor.scene->dispatcher);
}

}  // namespace

// Returns a new shape that the caller must delete. The result is not null, even when a mesh or
// height field could not be made.
btCollisionShape* MakeCollisionShape(const Geometry& geometry, float contactOffset)
{
    btCollisionShape* shape = nullptr;
    switch (geometry.kind) {
    case GeometryKind::Sphere: shape = new btSphereShape(geometry.radius); break;
    // The capsule lies along x, and Bullet's height is the distance between the cap centres:
    // radius 0.5 and halfHeight 1 give a height of 2 and a length of 3 from tip to tip.
    case GeometryKind::Capsule: shape = new btCapsuleShapeX(geometry.radius, 2.0f * geometry.halfHeight); break;
    case GeometryKind::Box: shape = new btBoxShape(ToBullet(geometry.halfExtents)); break;
    case GeometryKind::ConvexMesh:
    case GeometryKind::TriangleMesh: shape = MakeMeshShape(geometry, contactOffset); break;
    case GeometryKind::HeightField: shape = MakeHeightFieldShape(geometry); break;
    }
    // A sphere stands in when no shape came back, so that callers can use the result without a
    // check.
    if (shape == nullptr)
        shape = new btSphereShape(geometry.radius);
    ApplyMargin(*shape, geometry, contactOffset);
    return shape;
}

// Sorts the actor's shapes anew into two groups: simulated ones become compound children, the
// others get separate objects. Afterwards compoundIndex is a child's position in the compound, or
// -1 for a separate shape.
void RebuildCompound(Actor& actor)
{
    btCompoundShape& compound = *actor.compound;
    while (compound.getNumChildShapes() > 0)
        compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
    // Compound children are stored relative to the centre of mass pose, since a Bullet body has
    // its origin there. With the centre at x = 1 and no rotation, a shape at local x = 3 becomes a
    // child at x = 2.
    const btTransform shift = ToBullet(actor.centerOfMass).inverse();
    for (int i = 0; i < actor.shapes.size(); ++i) {
        Shape& shape = *actor.shapes[i];
        if ((shape.flags & ShapeSimulation) != 0) {
            // A shape that has just become simulated may still own a separate object, which must
            // not collide beside the compound child.
            DestroySeparate(shape);
            shape.compoundIndex = compound.getNumChildShapes();
            compound.addChildShape(shift * ToBullet(shape.localPose), shape.collision);
        } else {
            shape.compoundIndex = -1;
            MakeSeparate(shape);
        }
    }
    // Cached algorithms were made for the former children, so they are dropped before the next
    // step can use them.
    if (actor.scene != nullptr && actor.body->getBroadphaseHandle() != nullptr)
        actor.scene->world->getPairCache()->cleanProxyFromPairs(actor.body->getBroadphaseHandle(),
                                                                 actor.scene->dispatcher);
    actor.boundsStale = true;
    RequestRefresh(actor, true);
}

// Changes are gathered here and carried out together by FlushPendingChanges. With repair the actor
// is taken out of the world and added again; without it only its bounds are renewed. An actor
// outside a scene is not listed, but its boundsStale flag stays set.
void RequestRefresh(Actor& actor, bool repair)
{
    if (actor.scene == nullptr)
        return;
    NoteSceneChange();
    // A repair asked for earlier survives a later request without one.
    actor.repairPending = actor.repairPending || repair;
    // The flag keeps an actor from being listed twice, however many of its shapes change.
    if (!actor.listedPending) {
        actor.listedPending = true;
        actor.scene->pendingActors.push_back(&actor);
    }
}

// The compound's local box must be right before continuous collision is worked out again, hence
// the order of the two calls.
void RefreshBounds(Actor& actor)
{
    if (!actor.boundsStale)
        return;
    actor.boundsStale = false;
    actor.compound->recalculateLocalAabb();
    ApplyContinuousCollision(actor);
}

// Must run while actor.scene still points to the scene that lists the actor. boundsStale is left
// alone, so stale bounds are still recomputed by a later refresh.
void CancelPendingChanges(Actor& actor)
{
    actor.repairPending = false;
    if (!actor.listedPending)
        return;
    actor.listedPending = false;
    actor.scene->pendingActors.remove(&actor);
}

void FlushPendingChanges(Scene& scene)
{
    // The size is read again on every pass, so an actor listed while the loop runs is handled in
    // the same flush.
    for (int i = 0; i < scene.pendingActors.size(); ++i) {
        Actor& actor = *scene.pendingActors[i];
        // Cleared before the work, so that a request made during it can list the actor again.
        actor.listedPending = false;
        RefreshBounds(actor);
        if (actor.repairPending) {
            actor.repairPending = false;
            // The order matters: old pairs are forgotten while the actor is still in the world,
            // and separate shapes get their poses before the actor goes back in, so they enter at
            // the right place.
            ForgetActorPairs(scene, actor);
            RemoveFromWorld(actor);
            PlaceSeparateShapes(actor);
            AddToWorld(actor);
        } else if (actor.body->getBroadphaseHandle() != nullptr) {
            // No repair was asked for, so existing pairs stay and just the body's broadphase box
            // follows the new bounds.
            scene.world->updateSingleAabb(actor.body);
        }
    }
    scene.pendingActors.clear();
}

void PlaceSeparateShapes(Actor& actor)
{
    // Run for every actor after each step: most have no separate shape to visit.
    if (actor.separateShapes == 0)
        return;
    // The body's transform is that of the centre of mass; the inverse leads back to the actor's
    // origin. Without rotation, a body at x = 5 with its centre at 1 has its origin at 4, and a
    // shape at local 3 lands at 7.
    const btTransform pose = actor.body->getWorldTransform() * ToBullet(actor.centerOfMass).inverse();
    for (int i = 0; i < actor.shapes.size(); ++i) {
        Shape& shape = *actor.shapes[i];
        if (shape.separate == nullptr)
            continue;
        shape.separate->setWorldTransform(pose * ToBullet(shape.localPose));
        if (actor.scene != nullptr && shape.separate->getBroadphaseHandle() != nullptr)
            actor.scene->world->updateSingleAabb(shape.separate);
    }
}

// The shape belongs to its actor's list until DetachShape frees it. A null actor gives null, and
// nothing is allocated.
Shape* CreateShape(Actor* actor, const Geometry& geometry, Material* material, uint32_t flags)
{
    if (actor == nullptr)
        return nullptr;
    NoteSceneChange();
    Shape* shape = NewLabelled<Shape>(LabelPhysics3D);
    shape->actor = actor;
    shape->geometry = geometry;
    shape->material = material;
    shape->flags = flags;
    shape->collision = MakeCollisionShape(geometry, shape->contactOffset);
    // DetachShape finds the Shape behind a compound child through this pointer, so every new
    // collision shape must be given it.
    shape->collision->setUserPointer(shape);
    // Appended without rebuilding the compound (which grows its bounds as it goes), so that
    // many shapes on one actor stay linear.
    shape->actorIndex = actor->shapes.size();
    actor->shapes.push_back(shape);
    if ((flags & ShapeSimulation) != 0) {
        shape->compoundIndex = actor->compound->getNumChildShapes();
        actor->compound->addChildShape(ToBullet(actor->centerOfMass).inverse() * ToBullet(shape->localPose),
                                       shape->collision);
        // The bounds are right, but what follows from them (continuous collision) is not.
        actor->boundsStale = true;
    } else {
        MakeSeparate(*shape);
    }
    RequestRefresh(*actor, true);
    return shape;
}

// Removes the shape from its actor and frees it, so the caller's pointer is dead afterwards.
// Removal swaps in the last entry, which keeps it cheap but changes the order of the remaining
// shapes.
void DetachShape(Shape* shape, bool wake)
{
    if (shape == nullptr)
        return;
    NoteSceneChange();
    Actor& actor = *shape->actor;
    if (actor.scene != nullptr) {
        // Records of touches and pairs refer to the shape and must go while it still exists.
        ForgetTouches(*actor.scene, *shape);
        ForgetPairs(*actor.scene, shape);
        DropPairAlgorithms(actor, *shape);
    }
    if (shape->compoundIndex >= 0) {
        // Bullet moves the last child into the freed place.
        const int last = actor.compound->getNumChildShapes() - 1;
        // Looked up before the removal shifts the children. With four children and index 1
        // removed, child 3 moves to 1 and its Shape is told so. If the shape is itself the last
        // child, it merely rewrites its own index.
        Shape* moved = static_cast<Shape*>(actor.compound->getChildShape(last)->getUserPointer());
        actor.compound->removeChildShapeByIndex(shape->compoundIndex);
        moved->compoundIndex = shape->compoundIndex;
        actor.boundsStale = true;
    }
    DestroySeparate(*shape);
    // The last shape takes the freed place in the list as well.
    Shape* last = actor.shapes[actor.shapes.size() - 1];
    actor.shapes[shape->actorIndex] = last;
    last->actorIndex = shape->actorIndex;
    actor.shapes.pop_back();
    RequestRefresh(actor, true);
    // By now neither the compound, a separate object nor a cached algorithm refers to the
    // collision shape.
    delete shape->collision;
    DeleteLabelled(shape, LabelPhysics3D);
    if (wake)
        WakeUp(&actor);
}

Actor* GetActor(const Shape* shape) { return shape->actor; }
void SetShapeUserData(Shape* shape, void* user)
{
    NoteSceneChange();
    shape->user = user;
}
void* GetShapeUserData(const Shape* shape) { return shape->user; }
Geometry GetGeometry(const Shape* shape) { return shape->geometry; }
GeometryKind GetGeometryKind(const Shape* shape) { return shape->geometry.kind; }

namespace {

// Exact comparison: the smallest change in a compared field counts, and a NaN never equals itself,
// so such a geometry is built again.
bool SameGeometry(const Geometry& a, const Geometry& b)
{
    return a.kind == b.kind && a.radius == b.radius && a.halfHeight == b.halfHeight &&
           a.halfExtents.x == b.halfExtents.x && a.halfExtents.y == b.halfExtents.y &&
           a.halfExtents.z == b.halfExtents.z && a.heightField == b.heightField && a.heightScale == b.heightScale &&
           a.rowScale == b.rowScale && a.columnScale == b.columnScale;
}

}  // namespace

void SetGeometry(Shape* shape, const Geometry& geometry)
{
    // Loading re-applies every size: an unchanged one costs no new Bullet shape or pairing.
    if (SameGeometry(shape->geometry, geometry))
        return;
    NoteSceneChange();
    Actor& actor = *shape->actor;
    // Done while the old shape is still attached and alive, because the cached algorithms refer to
    // it.
    DropPairAlgorithms(actor, *shape);
    btCollisionShape* old = shape->collision;
    shape->geometry = geometry;
    shape->collision = MakeCollisionShape(geometry, shape->contactOffset);
    shape->collision->setUserPointer(shape);
    if (shape->compoundIndex >= 0) {
        // The child is edited in place, which keeps its transform and the indices of its
        // neighbours. Type and margin are copies held beside the pointer and must change with it.
        btCompoundShapeChild& child = actor.compound->getChildList()[shape->compoundIndex];
        child.m_childShape = shape->collision;
        child.m_childShapeType = shape->collision->getShapeType();
        child.m_childMargin = shape->collision->getMargin();
        actor.boundsStale = true;
    } else if (shape->separate != nullptr) {
        shape->separate->setCollisionShape(shape->collision);
    }
    // The pairs were filtered and sized for the old shape.
    RequestRefresh(actor, true);
    // Freed last, once the compound or the separate object points to the new shape.
    delete old;
}

void SetFlags(Shape* shape, uint32_t flags)
{
    NoteSceneChange();
    // The exclusive or leaves the bits that differ; just a change of ShapeSimulation moves the
    // shape between the compound and a separate object. Other flags are simply stored.
    const bool moved = ((shape->flags ^ flags) & ShapeSimulation) != 0;
    shape->flags = flags;
    if (moved)
        RebuildCompound(*shape->actor);
}

uint32_t GetFlags(const Shape* shape) { return shape->flags; }

void SetSimulationFilterData(Shape* shape, const FilterData& data)
{
    shape->simulationFilter = data;
    // Counts writes, not changes: setting equal data again also raises it.
    ++shape->filterWrites;
    // Existing pairs were filtered with the old words, so the actor is put through a repair.
    RequestRefresh(*shape->actor, true);
}

FilterData GetSimulationFilterData(const Shape* shape) { return shape->simulationFilter; }
void SetQueryFilterData(Shape* shape, const FilterData& data)
{
    NoteSceneChange();
    shape->queryFilter = data;
}
FilterData GetQueryFilterData(const Shape* shape) { return shape->queryFilter; }

void SetLocalPose(Shape* shape, const Pose& pose)
{
    NoteSceneChange();
    shape->localPose = pose;
    Actor& actor = *shape->actor;
    if (shape->compoundIndex >= 0) {
        const btTransform shift = ToBullet(actor.centerOfMass).inverse();
        // The last argument puts off Bullet's recalculation of the compound's bounds;
        // RefreshBounds does it once for all moved shapes.
        actor.compound->updateChildTransform(shape->compoundIndex, shift * ToBullet(pose), false);
        actor.boundsStale = true;
        // Moving a child leaves the filtering as it was, so no repair is needed.
        RequestRefresh(actor, false);
    } else {
        // A separate shape moves at once instead of waiting for the flush.
        PlaceSeparateShapes(actor);
    }
}

Pose GetLocalPose(const Shape* shape) { return shape->localPose; }
void SetMaterial(Shape* shape, Material* material) { shape->material = material; }
Material* GetMaterial(const Shape* shape) { return shape->material; }

void SetContactOffset(Shape* shape, float offset)
{
    shape->contactOffset = offset;
    ApplyMargin(*shape->collision, shape->geometry, offset);
}

float GetContactOffset(const Shape* shape) { return shape->contactOffset; }
void SetRestOffset(Shape*, float) {}
uint32_t GetFilterWriteCount(const Shape* shape) { return shape->filterWrites; }

// ---- Mass from shapes ----------------------------------------------------------------------

namespace {

// Works in two passes over the simulated shapes: the first sums volume and centre, the second
// builds the inertia tensor about that centre. Actors that are not dynamic are left untouched.
void SetMassFromShapes(Actor& actor, float mass, const Vec3* centerOfMass, bool fromDensity, float density)
{
    if (!actor.dynamic)
        return;
    float volume = 0.0f;
    btVector3 weighted(0, 0, 0);
    for (int i = 0; i < actor.shapes.size(); ++i) {
        const Shape& shape = *actor.shapes[i];
        if ((shape.flags & ShapeSimulation) == 0)
            continue;
        const float v = Volume(shape.geometry);
        volume += v;
        weighted += ToBullet(shape.localPose.p) * v;
    }
    if (fromDensity)
        mass = density * volume;
    // Without volume there is nothing to share the mass by, and the divisions below would fail.
    // The mass is stored while inertia and centre stay as they were.
    if (volume <= 0.0f) {
        actor.mass = mass;
        ApplyMassProperties(actor);
        return;
    }
    // Volumes 1 at x = 0 and 3 at x = 4 put the centre at x = 3, unless the caller names one.
    const btVector3 center = centerOfMass != nullptr ? ToBullet(*centerOfMass) : weighted / volume;
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < actor.shapes.size(); ++i) {
        const Shape& shape = *actor.shapes[i];
        if ((shape.flags & ShapeSimulation) == 0)
            continue;
        // Mass is shared out by volume, as for one uniform density: a mass of 8 over volumes 1 and
        // 3 gives 2 and 6.
        const float shapeMass = mass * Volume(shape.geometry) / volume;
        btVector3 local(0, 0, 0);
        shape.collision->calculateLocalInertia(shapeMass, local);
        const btMatrix3x3 rotation(ToBullet(shape.localPose.q));
        // Turns the shape's diagonal inertia from its own axes into the actor's: R * diag *
        // transpose(R).
        btMatrix3x3 own = rotation.scaled(local) * rotation.transpose();
        const btVector3 d = ToBullet(shape.localPose.p) - center;
        const float d2 = d.length2();
        // The parallel axis theorem moves the inertia to the common centre. A mass of 2 at a
        // distance of 3 along x adds 18 about y and z and nothing about x.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                own[r][c] += shapeMass * ((r == c ? d2 : 0.0f) - d[r] * d[c]);
        for (int r = 0; r < 3; ++r)
            tensor[r] += own[r];
    }
    btMatrix3x3 axes = btMatrix3x3::getIdentity();
    // Afterwards the tensor's diagonal holds the principal moments and the columns of axes their
    // directions.
    tensor.diagonalize(axes, 1e-5f, 20);
    // The eigenvectors may come out as a reflection, which no rotation represents.
    if (axes.determinant() < 0.0f)
        for (int r = 0; r < 3; ++r)
            axes[r][2] = -axes[r][2];
    btQuaternion rotation;
    axes.getRotation(rotation);
    actor.mass = mass;
    // These moments hold in the principal axes, so the rotation must go into the centre of mass
    // pose along with them. Flipping an axis above does not alter its moment.
    actor.inertia = Vec3{tensor[0][0], tensor[1][1], tensor[2][2]};
    SetCenterOfMassPose(&actor, Pose{FromBullet(rotation.normalized()), FromBullet(center)});
    ApplyMassProperties(actor);
}

}  // namespace

// A null centerOfMass means the volume-weighted centre of the simulated shapes.
void SetMassAndUpdateInertia(Actor* actor, float mass, const Vec3* centerOfMass)
{
    SetMassFromShapes(*actor, mass, centerOfMass, false, 0.0f);
}

void UpdateMassAndInertiaFromDensity(Actor* actor, float density)
{
    // The zero mass is a placeholder, replaced by density times volume.
    SetMassFromShapes(*actor, 0.0f, nullptr, true, density);
}

}  // namespace PhysicsSdk
