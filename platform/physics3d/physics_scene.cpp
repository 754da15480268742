// Scenes: the Bullet world, the simulation filter and its pair table, the material combine
// callback and the step.

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/memory/labelled_new.h"
#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

// One counter for all scenes, so a change in one also moves the count that the others report.
std::atomic<uint64_t> sceneChanges{1};

// Bullet's broadphase, telling NoteSceneChange of every change to its trees: each proxy made,
// dropped or given new bounds, and a pair pass that re-sorts or restages them.
class CountingBroadphase final : public btDbvtBroadphase {
public:
    // The count moves for each new proxy, before Bullet inserts its leaf.
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override
    {
        NoteSceneChange();
        return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                             collisionFilterMask, dispatcher);
    }
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override
    {
        NoteSceneChange();
        btDbvtBroadphase::destroyProxy(proxy, dispatcher);
    }
    // Counted on each call, even when the new bounds equal the old ones; no comparison is made
    // here.
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override
    {
        NoteSceneChange();
        btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
    }
    // A pass runs at every step and often leaves the trees alone, so the layout is compared before
    // and after, and the count moves only on a difference.
    void calculateOverlappingPairs(btDispatcher* dispatcher) override
    {
        const TreeShape before = Layout();
        btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
        if (!(Layout() == before))
            NoteSceneChange();
    }
    void resetPool(btDispatcher* dispatcher) override
    {
        NoteSceneChange();
        btDbvtBroadphase::resetPool(dispatcher);
    }

private:
    // What a pass changes when it re-sorts a tree (its optimisation path moves on with every
    // leaf it re-inserts) or moves leaves from one tree to the other.
    struct TreeShape {
        // Index 0 and 1 follow Bullet's two trees, the one for moving proxies and the one for
        // settled ones. Roots are compared by address only.
        const btDbvtNode* roots[2];
        int leaves[2];
        unsigned paths[2];
        bool operator==(const TreeShape& other) const
        {
            for (int i = 0; i < 2; ++i)
                if (roots[i] != other.roots[i] || leaves[i] != other.leaves[i] || paths[i] != other.paths[i])
                    return false;
            return true;
        }
    };
    TreeShape Layout() const
    {
        TreeShape layout{};
        for (int i = 0; i < 2; ++i) {
            layout.roots[i] = m_sets[i].m_root;
            layout.leaves[i] = m_sets[i].m_leaves;
            layout.paths[i] = m_sets[i].m_opath;
        }
        return layout;
    }
};

// With 0.2 and 0.6, Minimum gives 0.2, Multiply 0.12, Maximum 0.6 and Average 0.4. A value outside
// the enumeration also ends at the average.
float Combine(CombineMode mode, float a, float b)
{
    switch (mode) {
    case CombineMode::Minimum: return std::min(a, b);
    case CombineMode::Multiply: return a * b;
    case CombineMode::Maximum: return std::max(a, b);
    case CombineMode::Average: break;
    }
    return (a + b) * 0.5f;
}

// The wrapper's shape is the child that was hit when the body is a compound, so the material is
// that of the touching part. Null when no Shape is attached or it has no material.
const Material* MaterialOf(const btCollisionObjectWrapper* wrapper)
{
    const Shape* shape = static_cast<const Shape*>(wrapper->getCollisionShape()->getUserPointer());
    return shape != nullptr ? shape->material : nullptr;
}

// Bullet has one friction and one restitution per contact point: they take the dynamic
// friction and the restitution of the two shapes' materials under the larger combine mode.
bool CombineMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                      const btCollisionObjectWrapper* wrapper1, int, int)
{
    const Material* a = MaterialOf(wrapper0);
    const Material* b = MaterialOf(wrapper1);
    // Without both materials the point keeps the friction and restitution that Bullet combined
    // itself.
    if (a == nullptr || b == nullptr)
        return true;
    // The larger mode is the one with the higher enumerator value, so the order of CombineMode
    // decides which wins, and reordering it would change contacts.
    const CombineMode friction = std::max(a->frictionCombine, b->frictionCombine);
    const CombineMode restitution = std::max(a->restitutionCombine, b->restitutionCombine);
    point.m_combinedFriction = Combine(friction, a->dynamicFriction, b->dynamicFriction);
    point.m_combinedRestitution = Combine(restitution, a->restitution, b->restitution);
    return true;
}

// At most one of the two is set; both stay null for an object that is neither an actor's body nor
// a separate shape.
struct ObjectShapes {
    Actor* actor = nullptr;
    Shape* single = nullptr;  // a separate shape object
};

// The user index tells what type the user pointer has, so it must be checked before the cast.
ObjectShapes ShapesOf(const btCollisionObject* object)
{
    ObjectShapes shapes;
    if (object->getUserIndex() == ObjectIsActorBody)
        shapes.actor = static_cast<Actor*>(object->getUserPointer());
    else if (object->getUserIndex() == ObjectIsSeparateShape)
        shapes.single = static_cast<Shape*>(object->getUserPointer());
    return shapes;
}

// A kinematic actor is dynamic too, but it follows its targets, so it counts as not moved here.
bool MovesBySimulation(const Actor* actor)
{
    return actor->dynamic && !actor->kinematic;
}

// The step as one task on the scene's dispatcher.
class StepTask final : public Task {
public:
    // Simulate fills these anew before each step.
    Scene* scene = nullptr;
    float dt = 0.0f;
    Task* completion = nullptr;

    void Run() override
    {
        // With 0 substeps allowed Bullet takes a variable step: one step of exactly dt, with no
        // remainder carried over to the next call. A dt of about zero makes no step.
        scene->world->stepSimulation(dt, 0, dt);
        if (completion != nullptr) {
            // Run only after the world has stepped, on whichever thread ran this task.
            completion->Run();
            completion->Release();
        }
    }
    // Nothing to free, since Simulate submits a static object.
    void Release() override {}
};

}  // namespace

// Bullet asks this when two proxies' bounds begin to overlap. Besides answering, it records the
// flags of each kept shape pair in the scene's table, so the method changes the scene although it
// is const.
bool OverlapFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    const ObjectShapes first = ShapesOf(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
    const ObjectShapes second = ShapesOf(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
    // A separate shape stands for the actor that owns it, so the test below also stops it from
    // pairing with its own actor's body.
    Actor* firstActor = first.actor != nullptr ? first.actor : (first.single != nullptr ? first.single->actor : nullptr);
    Actor* secondActor =
        second.actor != nullptr ? second.actor : (second.single != nullptr ? second.single->actor : nullptr);
    if (firstActor == nullptr || secondActor == nullptr || firstActor == secondActor)
        return false;
    // Bodies that a joint keeps from colliding would be dropped by the dispatcher all the same:
    // a chain's neighbours, whose bounds overlap at every step, skip the filter and the table.
    const auto* object0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    if (!object0->checkCollideWith(static_cast<const btCollisionObject*>(proxy1->m_clientObject)))
        return false;
    // Two bodies that the simulation does not move make no contacts (triggers still pair).
    if (first.actor != nullptr && second.actor != nullptr && !MovesBySimulation(first.actor) &&
        !MovesBySimulation(second.actor))
        return false;
    // With no filter every remaining pair is kept, but nothing enters the table, so GetPairFlags
    // gives 0 for it.
    if (scene->description.filter == nullptr)
        return true;

    // A body without shapes (a rigid body whose colliders all went) pairs with nothing; its
    // empty shape list has no first element to point at.
    const int firstCount = first.single != nullptr ? 1 : first.actor->shapes.size();
    const int secondCount = second.single != nullptr ? 1 : second.actor->shapes.size();
    if (firstCount == 0 || secondCount == 0)
        return false;
    // A separate shape is treated as an array of one, so the same loops serve bodies and single
    // shapes.
    Shape* const* firstShapes = first.single != nullptr ? &first.single : &first.actor->shapes[0];
    Shape* const* secondShapes = second.single != nullptr ? &second.single : &second.actor->shapes[0];

    bool kept = false;
    for (int i = 0; i < firstCount; ++i) {
        Shape* a = firstShapes[i];
        // A body's shape with a negative index has no place in its compound, so the body does not
        // answer for it. A separate shape object is judged whatever its index.
        if (first.single == nullptr && a->compoundIndex < 0)
            continue;
        for (int j = 0; j < secondCount; ++j) {
            Shape* b = secondShapes[j];
            if (second.single == nullptr && b->compoundIndex < 0)
                continue;
            // Reset for every pair, so flags that the filter set for one pair cannot leak into the
            // next.
            uint32_t pairFlags = 0;
            const uint32_t attributesA = (a->flags & ShapeTrigger) != 0 ? FilterAttributeTrigger : 0;
            const uint32_t attributesB = (b->flags & ShapeTrigger) != 0 ? FilterAttributeTrigger : 0;
            if (scene->description.filter(attributesA, a->simulationFilter, attributesB, b->simulationFilter,
                                          pairFlags) != FilterKeep)
                continue;
            // One kept shape pair is enough to keep the objects together, but the loops go on so
            // that each kept pair gets its entry.
            kept = true;
            // The key puts the lower address first, so a pair is found whichever proxy came first.
            // GetPairFlags and ForgetPairs order it the same way.
            const auto [entry, added] = scene->pairs.insert({a < b ? PairKey(a, b) : PairKey(b, a), pairFlags});
            if (added) {
                // Counts and partner lists grow only with a new entry. ForgetPairs undoes exactly
                // these four changes, so the two places must stay in step.
                ++a->actor->pairEntries;
                ++b->actor->pairEntries;
                a->partners.push_back(b);
                b->partners.push_back(a);
            } else {
                entry->second = pairFlags;
            }
        }
    }
    return kept;
}

Scene* CreateScene(Physics* physics, const SceneDescription& description)
{
    if (physics == nullptr)
        return nullptr;
    // A scene made where a released one was must not take its queries' remembered answers.
    NoteSceneChange();
    // A global of Bullet's, shared by all worlds. Bullet calls it only for contacts where an
    // object carries the custom material callback flag.
    gContactAddedCallback = &CombineMaterials;
    Scene* scene = NewLabelled<Scene>(LabelPhysics3D);
    scene->physics = physics;
    scene->description = description;
    scene->configuration = new btDefaultCollisionConfiguration();
    scene->dispatcher = new btCollisionDispatcher(scene->configuration);
    scene->broadphase = new CountingBroadphase();
    scene->solver = new btSequentialImpulseConstraintSolver();
    scene->world = new btDiscreteDynamicsWorld(scene->dispatcher, scene->broadphase, scene->solver,
                                               scene->configuration);
    scene->filter = NewLabelled<OverlapFilter>(LabelPhysics3D, scene);
    // The pair cache keeps only the pointer, so the filter has to outlive the broadphase that owns
    // the cache.
    scene->world->getPairCache()->setOverlapFilterCallback(scene->filter);
    scene->world->setGravity(ToBullet(description.gravity));
    return scene;
}

void ReleaseScene(Scene* scene)
{
    if (scene == nullptr)
        return;
    // The loop ends only because ReleaseActor takes the actor out of this list. Going from the
    // back avoids relying on indices that shift.
    while (scene->actors.size() > 0)
        ReleaseActor(scene->actors[scene->actors.size() - 1]);
    // The world goes first, as its destructor still uses the broadphase and the dispatcher. The
    // configuration follows the dispatcher, which uses its pools, and the filter goes once the
    // pair cache is gone.
    delete scene->world;
    delete scene->solver;
    delete scene->broadphase;
    delete scene->dispatcher;
    delete scene->configuration;
    DeleteLabelled(scene->filter, LabelPhysics3D);
    DeleteLabelled(scene, LabelPhysics3D);
}

uint32_t GetSceneFlags(const Scene* scene) { return scene->description.flags; }

void SetGravity(Scene* scene, const Vec3& gravity)
{
    // Kept in the description as well, since GetGravity answers from there and not from Bullet.
    scene->description.gravity = gravity;
    scene->world->setGravity(ToBullet(gravity));
}

Vec3 GetGravity(const Scene* scene) { return scene->description.gravity; }
void SetBounceThreshold(Scene* scene, float velocity) { scene->bounceThreshold = velocity; }
float GetBounceThreshold(const Scene* scene) { return scene->bounceThreshold; }
void SetEventReceiver(Scene* scene, SimulationEventReceiver* receiver) { scene->receiver = receiver; }
SimulationEventReceiver* GetEventReceiver(const Scene* scene) { return scene->receiver; }

int32_t GetDynamicActorCount(const Scene* scene)
{
    int32_t count = 0;
    for (int i = 0; i < scene->actors.size(); ++i)
        count += scene->actors[i]->dynamic ? 1 : 0;
    return count;
}

// Whatever is not dynamic is static, and kinematic actors fall on the dynamic side: 10 actors with
// 7 dynamic give 3.
int32_t GetStaticActorCount(const Scene* scene)
{
    return scene->actors.size() - GetDynamicActorCount(scene);
}

// Returns the full count even when it exceeds capacity: with 12 dynamic actors and room for 8 it
// writes 8 and returns 12. A capacity of 0 writes nothing and just counts.
int32_t GetDynamicActors(const Scene* scene, Actor** out, int32_t capacity)
{
    int32_t count = 0;
    for (int i = 0; i < scene->actors.size(); ++i) {
        if (!scene->actors[i]->dynamic)
            continue;
        if (count < capacity)
            out[count] = scene->actors[i];
        ++count;
    }
    return count;
}

void Simulate(Scene* scene, float dt, Task* completion)
{
    // Waiting changes go in first, so the step sees the actors and shapes as the caller last set
    // them.
    FlushPendingChanges(*scene);
    NoteSceneChange();
    // A kinematic body moves to its target over the step: Bullet takes the velocity from the
    // distance between the last interpolation frame and the new world frame.
    for (int i = 0; i < scene->actors.size(); ++i) {
        Actor& actor = *scene->actors[i];
        // The target is a pose of the actor, while Bullet wants the frame of the body, hence the
        // conversion.
        if (actor.dynamic && actor.kinematic && actor.hasTarget)
            actor.body->setWorldTransform(ActorToBody(actor, ToBullet(actor.target)));
    }
    PrepareJointBreaks(*scene, dt);
    static StepTask task;
    task.scene = scene;
    task.dt = dt;
    task.completion = completion;
    // Set before the task is handed over. It says that a step was begun, not that it has ended;
    // the completion task signals the end.
    scene->stepBegun = true;
    if (scene->description.dispatcher != nullptr)
        scene->description.dispatcher->Submit(task);
    else
        task.Run();
}

void FetchResults(Scene* scene)
{
    // A second call after the same step does nothing, so its events are reported once.
    if (!scene->stepBegun)
        return;
    scene->stepBegun = false;
    NoteSceneChange();
    for (int i = 0; i < scene->actors.size(); ++i) {
        Actor& actor = *scene->actors[i];
        // A target lasts for one step; a kinematic actor without a new one is not moved by the
        // next Simulate.
        actor.hasTarget = false;
        if (actor.dynamic && !actor.kinematic) {
            const btVector3 angular = actor.body->getAngularVelocity();
            const btScalar length = angular.length();
            // Scales the vector to the limit and keeps its axis: a speed of 20 with a limit of 5
            // is multiplied by 0.25. The test for a positive length keeps the division away from
            // zero.
            if (length > actor.maxAngularVelocity && length > 0.0f)
                actor.body->setAngularVelocity(angular * (actor.maxAngularVelocity / length));
        }
        // Separate shapes are objects of their own in the world, so they are brought along after
        // the body has moved.
        PlaceSeparateShapes(actor);
    }
    // Reported after the loop, when every actor has its limited velocity and its shapes in place.
    ReportEvents(*scene);
    ReportJointBreaks(*scene);
}

// A result of 0 can mean an unknown pair or a pair whose filter set no flags.
uint32_t GetPairFlags(Scene* scene, const Shape* shape0, const Shape* shape1)
{
    FlushPendingChanges(*scene);
    const PairKey key = shape0 < shape1 ? PairKey(shape0, shape1) : PairKey(shape1, shape0);
    const auto found = scene->pairs.find(key);
    return found != scene->pairs.end() ? found->second : 0;
}

// Walks the shape's own partner list, so the cost follows its pairs and not the size of the table.
// The shape must still have its actor, whose count is lowered here.
void ForgetPairs(Scene& scene, Shape* shape)
{
    for (Shape* partner : shape->partners) {
        const auto entry = scene.pairs.find(shape < partner ? PairKey(shape, partner) : PairKey(partner, shape));
        if (entry != scene.pairs.end()) {
            --shape->actor->pairEntries;
            --partner->actor->pairEntries;
            scene.pairs.erase(entry);
        }
        auto& back = partner->partners;
        // Removal moves the last element into the gap, so partner lists have no lasting order. The
        // list changed here is the partner's, never the one being walked, since shapes of one
        // actor do not pair.
        const auto self = std::find(back.begin(), back.end(), shape);
        if (self != back.end()) {
            *self = back.back();
            back.pop_back();
        }
    }
    // Cleared only now, because the loop above iterates over it.
    shape->partners.clear();
}

void ForgetActorPairs(Scene& scene, const Actor& actor)
{
    // An actor with no entries has no partners to look through, so its shapes are skipped.
    if (actor.pairEntries == 0)
        return;
    for (int i = 0; i < actor.shapes.size(); ++i)
        ForgetPairs(scene, actor.shapes[i]);
}

// Relaxed order is enough for the count itself, but it publishes no other memory to a thread that
// reads it.
void NoteSceneChange() { sceneChanges.fetch_add(1, std::memory_order_relaxed); }

uint64_t GetSceneChangeCount(Scene* scene)
{
    // Changes still waiting are applied first, so the returned count includes them. A null scene
    // just reads the counter.
    if (scene != nullptr)
        FlushPendingChanges(*scene);
    return sceneChanges.load(std::memory_order_relaxed);
}

void ComputeBounds(const Geometry& geometry, const Pose& pose, float inflation, Vec3& minimum, Vec3& maximum)
{
    btCollisionShape* shape = MakeCollisionShape(geometry, 0.0f);
    btVector3 low, high;
    shape->getAabb(ToBullet(pose), low, high);
    // The shape was made only to be measured and belongs to this function.
    delete shape;
    // The inflation is a factor on the size about the centre: 1 changes nothing, and 1.1 on a box
    // 2 wide adds 0.1 on each side, making 2.2. Below 1 the bounds shrink.
    const btVector3 grow = (high - low) * (0.5f * (inflation - 1.0f));
    minimum = FromBullet(low - grow);
    maximum = FromBullet(high + grow);
}

}  // namespace PhysicsSdk
