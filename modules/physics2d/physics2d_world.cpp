/*
 * Keeps the process's one 2D engine world and ties it to the frame loop, to scene components and
 * to other modules. Creating the holder builds the engine world with a static ground body, then
 * fills two frame hooks that forward to the published world; destroying it clears the hooks before
 * taking down what they use. Rigid bodies, effectors and breakable joints are threaded into
 * intrusive lists through nodes they carry themselves. Collision rules sit in the settings and in
 * a set of ignored pairs, and some changes to them also re-filter existing shapes.
 */
#include "modules/physics2d/physics2d_world.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/effector2d.h"
#include "modules/physics2d/joint_component2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/physics2d_query.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/query_hit2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"

namespace {

// The same name is used to fill the hooks and to clear them, which is how Destroy removes both
// with one call.
constexpr const char* HookFiller = "Physics2D";

// Set by Create and reset by Destroy. The static getters and both hooks read it without a lock, so
// they belong on the same thread.
Physics2DWorldHolder* holder = nullptr;

void FixedStepHook()
{
    // The order of the tests matters: holder is checked before its world is read, and an inactive
    // frame ends the hook before either.
    if (!GetFrameActiveFlag() || holder == nullptr || holder->world == nullptr)
        return;
    holder->world->FixedStep();
}

void PosesHook()
{
    if (!GetFrameActiveFlag() || holder == nullptr || holder->world == nullptr)
        return;
    holder->world->InterpolateBodies();
}

}  // namespace

// ---- Holder ------------------------------------------------------------------------------------

void Physics2DWorldHolder::Create()
{
    // A repeated call leaves the existing holder and its engine world untouched.
    if (holder != nullptr)
        return;
    void* storage = MemAlloc(sizeof(Physics2DWorldHolder), 16, Label35, 0);
    if (storage == nullptr)
        return;
    holder = new (storage) Physics2DWorldHolder();
    // The world is taken from the interface slot, not created here, and Destroy merely drops this
    // pointer. The cast is unchecked, so whatever fills the slot must be a Physics2DWorld.
    holder->world = static_cast<Physics2DWorld*>(Get2DPhysicsInterface());
    // The engine world starts with the default gravity; the settings' value is read when
    // ResetIfEmpty rebuilds it.
    holder->CreateEngineWorld(Vector2f(0.0f, DefaultGravityY2D));
    FrameHookTable& hooks = FrameHookTable::Get();
    hooks.FillHook(FrameHookSlot::Physics2DStep, &FixedStepHook, HookFiller);
    hooks.FillHook(FrameHookSlot::Physics2DPoses, &PosesHook, HookFiller);
}

void Physics2DWorldHolder::Destroy()
{
    if (holder == nullptr)
        return;
    // The hooks go first, so that no frame can call into a holder that is partly torn down.
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    holder->DestroyEngineWorld();
    holder->world = nullptr;
    // The holder was built by placement new in MemAlloc storage, so its destructor is called by
    // hand and the memory returned under the label it was taken with.
    holder->~Physics2DWorldHolder();
    MemFree(holder, Label35);
    holder = nullptr;
}

Physics2DWorldHolder* Physics2DWorldHolder::Get() { return holder; }

// If the allocation fails, engineWorld and groundBody stay null, and the getters report that to
// their callers.
void Physics2DWorldHolder::CreateEngineWorld(const Vector2f& gravity)
{
    void* storage = MemAlloc(sizeof(World2D), 16, LabelPhysics2D, 0);
    if (storage == nullptr)
        return;
    engineWorld = new (storage) World2D(gravity);
    // The engine world receives the addresses of two holder members, so the holder must neither
    // move nor be freed before DestroyEngineWorld has run.
    engineWorld->InstallObserver(&contacts);
    engineWorld->InstallFilter(&filter);
    BodyDefinition2D ground;
    ground.type = BodyKind2D::Static;
    ground.awake = false;
    groundBody = engineWorld->AddBody(ground);
}

void Physics2DWorldHolder::DestroyEngineWorld()
{
    if (engineWorld == nullptr)
        return;
    // The ground body belongs to the engine world and has to be removed while that world still
    // exists.
    if (groundBody != nullptr)
        engineWorld->RemoveBody(groundBody);
    groundBody = nullptr;
    engineWorld->~World2D();
    MemFree(engineWorld, LabelPhysics2D);
    engineWorld = nullptr;
    // Clearing comes after the world's destructor, so contacts recorded during the teardown are
    // dropped too.
    contacts.Clear();
}

void Physics2DWorldHolder::ResetIfEmpty()
{
    if (holder == nullptr || holder->engineWorld == nullptr)
        return;
    World2D& world = *holder->engineWorld;
    Body2D* ground = holder->groundBody;
    // The ground body accounts for one, so a count of 1 passes, while a single further body makes
    // it 2 and keeps the world.
    if (world.bodyCount > 1 || world.jointCount != 0)
        return;
    // A body count of 1 is not enough: collider parts or a joint may still hang on the ground body
    // itself, and a rebuild would destroy them.
    if (ground != nullptr && (ground->partCount != 0 || ground->firstJoint != nullptr))
        return;
    const Physics2DSettings* settings = Physics2DSettings::Get();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, DefaultGravityY2D);
    // From here on the local world reference and ground pointer refer to destroyed objects and
    // must not be used.
    holder->DestroyEngineWorld();
    holder->CreateEngineWorld(gravity);
}

// ---- World -------------------------------------------------------------------------------------

Physics2DWorld::Physics2DWorld() : colliderClasses(Label35)
{
    // A list head must be initialised before the first append or emptiness test, so this covers
    // the 64 buckets and the three single lists.
    for (ListNode& bucket : depthBuckets)
        bucket.InitEmptyHead();
    effectors.InitEmptyHead();
    breakableJoints.InitEmptyHead();
    interpolated.InitEmptyHead();
    // The collider classes are gathered once, so a class registered later would be missing when
    // SetColliderTransformMessages walks this array.
    TypeRegistry::FindDerivedRecords(Collider2D::typeRecord, colliderClasses, 1);
}

Physics2DWorld::~Physics2DWorld()
{
    // The nodes live inside components that may outlast the world. Unlinking them one by one
    // leaves none pointing at a freed list head.
    for (ListNode& bucket : depthBuckets) {
        while (!bucket.IsEmptyHead())
            ListNode::Unlink(*bucket.Next());
    }
    for (ListNode* list : {&effectors, &breakableJoints, &interpolated}) {
        while (!list->IsEmptyHead())
            ListNode::Unlink(*list->Next());
    }
}

void Physics2DWorld::AddEffector(Effector2D& effector) { ListNode::Append(effectors, effector.worldLink.node); }
void Physics2DWorld::RemoveEffector(Effector2D& effector) { ListNode::Unlink(effector.worldLink.node); }
void Physics2DWorld::AddBreakableJoint(JointComponent2D& joint) { ListNode::Append(breakableJoints, joint.breakableLink.node); }
void Physics2DWorld::RemoveBreakableJoint(JointComponent2D& joint) { ListNode::Unlink(joint.breakableLink.node); }

Physics2DWorld* Physics2DWorld::Get() { return holder != nullptr ? holder->world : nullptr; }
World2D* Physics2DWorld::GetEngineWorld() { return holder != nullptr ? holder->engineWorld : nullptr; }
Body2D* Physics2DWorld::GetGroundBody() { return holder != nullptr ? holder->groundBody : nullptr; }
ContactTracker2D* Physics2DWorld::GetContacts() { return holder != nullptr ? &holder->contacts : nullptr; }

void Physics2DWorld::AddRigidBody(RigidBody2D& body)
{
    // A body without an entity is filed at depth 0, among the roots.
    int32_t depth = 0;
    if (Entity* entity = body.GetEntity())
        depth = Transform::GetDepth(entity->GetTransform());
    // BucketOf caps the depth: 12 goes to bucket 12, while 63 and 70 both share bucket 63. The
    // depth is read at this moment, so a later change in the hierarchy does not move the body by
    // itself.
    ListNode::Append(depthBuckets[BucketOf(depth)], body.BucketLink().node);
    interpolationDirty = true;
}

void Physics2DWorld::RemoveRigidBody(RigidBody2D& body)
{
    ListNode::Unlink(body.BucketLink().node);
    // The body can sit in two lists at once, its depth bucket and the interpolated list, so both
    // nodes are unlinked.
    ListNode::Unlink(body.Pose().link.node);
    interpolationDirty = true;
}

void Physics2DWorld::IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore)
{
    Physics2DSettings* settings = Physics2DSettings::Get();
    if (settings == nullptr)
        return;
    // The settings change first, so the rule is stored even without an engine world, and is in
    // place before the parts are re-filtered.
    settings->SetIgnoreLayerCollision(layerA, layerB, ignore);
    World2D* world = GetEngineWorld();
    if (world == nullptr)
        return;
    for (Body2D* body = world->firstBody; body != nullptr; body = body->next) {
        // A body with no owner, or whose owner has no entity, has no layer to compare and is
        // skipped.
        RigidBody2D* rigidBody = static_cast<RigidBody2D*>(body->owner);
        if (rigidBody == nullptr || rigidBody->GetEntity() == nullptr)
            continue;
        const int32_t layer = rigidBody->GetEntity()->GetLayer();
        // The layer compared is that of the rigid body's entity. For layers 8 and 9, a body on 9
        // is re-filtered and one on 10 is left alone.
        if (layer != layerA && layer != layerB)
            continue;
        for (BodyPart2D* part = body->partList; part != nullptr; part = part->next)
            part->ApplyFilterChange();
    }
}

bool Physics2DWorld::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    const Physics2DSettings* settings = Physics2DSettings::Get();
    return settings != nullptr && settings->GetIgnoreLayerCollision(layerA, layerB);
}

void Physics2DWorld::SetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    if (Physics2DSettings* settings = Physics2DSettings::Get())
        settings->SetLayerCollisionMask(layer, mask);
}

uint32_t Physics2DWorld::GetLayerCollisionMask(int32_t layer) const
{
    const Physics2DSettings* settings = Physics2DSettings::Get();
    // Without settings the mask has all bits set, which agrees with GetIgnoreLayerCollision
    // answering false in that case.
    return settings != nullptr ? settings->GetLayerCollisionMask(layer) : 0xFFFFFFFFu;
}

void Physics2DWorld::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    // Pairs are stored by instance id, not by pointer. The result tells whether the set changed,
    // so ignoring the same pair twice re-filters the shapes just once.
    const bool changed = ignore ? ignoredPairs.Insert(a->GetInstanceId(), b->GetInstanceId())
                                : ignoredPairs.Erase(a->GetInstanceId(), b->GetInstanceId());
    if (!changed)
        return;
    a->RefilterShapes();
    b->RefilterShapes();
}

bool Physics2DWorld::GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return ignoredPairs.Contains(a->GetInstanceId(), b->GetInstanceId());
}

void Physics2DWorld::ForgetCollider(const Collider2D& collider) { ignoredPairs.Forget(collider.GetInstanceId()); }

bool Physics2DWorld::IsTouching(const Collider2D* collider, const Collider2D* other) const
{
    if (collider == nullptr || other == nullptr || collider == other || holder == nullptr)
        return false;
    return holder->contacts.IsTouching(*collider, *other);
}

bool Physics2DWorld::IsTouchingLayers(const Collider2D* collider, uint32_t mask) const
{
    if (collider == nullptr || holder == nullptr)
        return false;
    return holder->contacts.IsTouchingLayers(*collider, mask);
}

void Physics2DWorld::SetColliderTransformMessages(bool on)
{
    MessageTable& table = MessageTable::Get();
    for (const TypeRecord* record : colliderClasses) {
        // A negative class index has no slot in the message table; cast to unsigned, -1 would
        // become 4294967295.
        if (record->classIndex >= 0)
            table.SetHandlerBit(static_cast<uint32_t>(record->classIndex), TransformChangedMessage.id, on);
    }
    colliderMessagesOn = on;
}

// ---- Interface ---------------------------------------------------------------------------------

bool Physics2DWorld::IntersectRay3D(const Vector3f& origin, const Vector3f& direction, float distance,
                                    uint32_t layerMask, QueryHit2D& hit)
{
    return Physics2DQuery::IntersectRay3D(origin, direction, distance, layerMask, hit);
}

Entity* Physics2DWorld::RaycastEntity(const Vector3f& origin, const Vector3f& direction, float distance,
                                      uint32_t layerMask)
{
    QueryHit2D hit;
    return IntersectRay3D(origin, direction, distance, layerMask, hit) ? GetHitEntity(hit) : nullptr;
}

Entity* Physics2DWorld::GetHitEntity(const QueryHit2D& hit)
{
    Collider2D* collider = hit.collider;
    if (collider == nullptr)
        return nullptr;
    // The attached body's entity wins over the collider's own, so a hit on a collider placed on a
    // child entity reports the entity that carries the rigid body.
    if (RigidBody2D* body = collider->GetAttachedRigidbody(false))
        return body->GetEntity();
    return collider->GetEntity();
}

// Results are packed from the front, so they do not line up with the ids: if the second of three
// ids is not found, the third one's collider lands in slot 1 and the result is 2. The output array
// needs room for count entries, and a repeated id writes its collider again.
int32_t Physics2DWorld::ResolveTriggerColliders(const int32_t* instanceIds, Component** outColliders, int32_t count)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr || instanceIds == nullptr || outColliders == nullptr)
        return 0;
    int32_t written = 0;
    for (int32_t index = 0; index < count; ++index) {
        NativeObject* object = map->Find(instanceIds[index]);
        if (object == nullptr)
            continue;
        Entity* entity = nullptr;
        // An id may name an entity or one of its components; both lead to the entity, which
        // supplies at most one collider per id.
        if (object->IsDerivedFrom(Entity::typeRecord))
            entity = static_cast<Entity*>(object);
        else if (object->IsDerivedFrom(Component::typeRecord))
            entity = static_cast<Component*>(object)->GetEntity();
        if (entity == nullptr)
            continue;
        if (Component* collider = entity->QueryComponentByTypeRange(Collider2D::typeRecord))
            outColliders[written++] = collider;
    }
    return written;
}

void Physics2DWorld::GetRigidBodyVelocity(Vector2f& out, Component& rigidBody)
{
    // The interface accepts any component, so the type is tested before the cast, and anything but
    // a RigidBody2D yields a default-constructed vector.
    out = rigidBody.IsDerivedFrom(RigidBody2D::typeRecord) ? static_cast<RigidBody2D&>(rigidBody).GetVelocity()
                                                           : Vector2f();
}

bool Physics2DWorld::IsRigidBodyKinematic(Component& rigidBody)
{
    return rigidBody.IsDerivedFrom(RigidBody2D::typeRecord) &&
           static_cast<RigidBody2D&>(rigidBody).GetBodyType() == BodyType2D::Kinematic;
}
