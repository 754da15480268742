#pragma once
// Internal to the 3D physics SDK layer: the records behind its handles and the Bullet
// conversions. Promises nothing to callers outside platform/physics3d/.

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "core/containers/dense_hash_map.h"
#include "core/memory/memory_label.h"
#include "core/memory/stl_allocator.h"
#include "platform/physics3d/physics_sdk.h"

// The double-precision build's flags (BT_USE_DOUBLE_PRECISION) would make every vector here
// the wrong size without a word from the compiler at the call sites.
static_assert(sizeof(btScalar) == 4, "the 3D physics layer needs Bullet's single-precision build");

namespace PhysicsSdk {

// What a collision object's user index says it is.
constexpr int ObjectIsActorBody = 1;
constexpr int ObjectIsSeparateShape = 2;

struct Foundation {
    ErrorReceiver* errors = nullptr;
    uint32_t errorMask = 0xFFFFFFFFu;
    Physics* physics = nullptr;
};

struct Material {
    Physics* owner = nullptr;
    float staticFriction = 0.0f;
    float dynamicFriction = 0.0f;
    float restitution = 0.0f;
    CombineMode frictionCombine = CombineMode::Average;
    CombineMode restitutionCombine = CombineMode::Average;
};

struct Cooking {
    Foundation* foundation = nullptr;
    CookingParameters parameters;
};

struct ControllerManager {
    Scene* scene = nullptr;
    bool controllersCollide = true;
    btAlignedObjectArray<Controller*> controllers;
};

struct Physics {
    Foundation* foundation = nullptr;
    btAlignedObjectArray<Material*> materials;
};

struct Shape {
    Actor* actor = nullptr;
    btCollisionShape* collision = nullptr;
    Geometry geometry;
    Material* material = nullptr;
    uint32_t flags = 0;
    FilterData simulationFilter;
    FilterData queryFilter;
    Pose localPose;
    float contactOffset = 0.02f;
    void* user = nullptr;
    uint32_t filterWrites = 0;
    // Shapes without simulation (triggers, query-only shapes) are objects of their own that
    // follow their actor; simulation shapes are children of the actor's compound.
    btCollisionObject* separate = nullptr;
    int compoundIndex = -1;
    int actorIndex = -1;  // in its actor's shape list
    // The other shape of each of its entries in the scene's pair table, so that forgetting a
    // shape's pairs visits its own entries, not the whole table.
    std::vector<Shape*, StlAllocator<Shape*, LabelPhysics3D>> partners;
    // Entries of the scene's touching table naming this shape: none to forget, no scan.
    int32_t touches = 0;
    // The last world bounds of a primitive shape and what they were found from: its frame and
    // its size. The bounds are a function of those alone, so an equal frame and size give them
    // back bit for bit.
    struct BoundsMemo {
        bool valid = false;
        float frame[12] = {};
        Geometry geometry;
        Vec3 minimum;
        Vec3 maximum;
    };
    BoundsMemo boundsMemo;
};

struct Joint {
    Physics* physics = nullptr;
    JointKind kind = JointKind::Fixed;
    Actor* actors[2] = {nullptr, nullptr};
    Pose frames[2];
    float breakForce = 3.4028234e38f;
    float breakTorque = 3.4028234e38f;
    uint32_t flags = 0;
    float preprocessing = 0.0f;
    void* user = nullptr;
    RevoluteLimit limit;
    uint32_t revoluteFlags = 0;
    float driveVelocity = 0.0f;
    float driveForceLimit = 3.4028234e38f;
    SixAxisMotion motions[SixAxisDofCount] = {};
    LinearLimit linearLimit;
    AngularLimitPair twistLimit;
    LimitCone swingLimit;
    DriveSettings drives[SixAxisDofCount];
    Pose drivePose;
    Vec3 driveLinearVelocity;
    Vec3 driveAngularVelocity;
    float projectionLinear = 1e10f;
    float projectionAngular = 3.14159265f;
    DistanceSettings distance;
    // The Bullet constraint while the joint is in a scene's world, and the scene.
    btTypedConstraint* constraint = nullptr;
    Scene* scene = nullptr;
    btJointFeedback feedback;
    bool breakReported = false;
    // The constraint in the world keeps its two bodies from colliding.
    bool keptApart = false;
    float stepDt = 0.02f;  // of the last step, for the drive's impulse
};

struct Actor {
    Physics* physics = nullptr;
    Scene* scene = nullptr;
    bool dynamic = false;
    void* user = nullptr;
    btRigidBody* body = nullptr;
    btCompoundShape* compound = nullptr;
    btAlignedObjectArray<Shape*> shapes;
    Pose centerOfMass;  // relative to the actor
    Vec3 inertia{1.0f, 1.0f, 1.0f};
    float mass = 1.0f;
    bool kinematic = false;
    bool hasTarget = false;
    Pose target;
    bool continuous = false;
    bool gravityDisabled = false;
    float maxAngularVelocity = 7.0f;
    float sleepThreshold = 0.005f;
    float contactReportThreshold = 3.4e38f;
    int32_t positionIterations = 4;
    int32_t velocityIterations = 1;
    // Changes wait here until the scene next needs its pairs (a step or a pair query), so that
    // a thousand shape edits cost one re-pairing and one bounds pass instead of a thousand.
    bool boundsStale = false;
    bool repairPending = false;
    bool listedPending = false;
    // Entries of the scene's pair table naming one of its shapes: none to forget, no pass.
    int32_t pairEntries = 0;
    // Its shapes that are objects of their own (triggers, query-only shapes).
    int32_t separateShapes = 0;
    // Joints with a slot naming this actor.
    btAlignedObjectArray<Joint*> joints;
    // The character controller that owns the actor, if one does.
    Controller* controller = nullptr;
};

using PairKey = std::pair<const Shape*, const Shape*>;
struct PairKeyHash {
    size_t operator()(const PairKey& key) const noexcept
    {
        // The table masks the low bits, which aligned addresses leave zero: mix them in.
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(key.first)) * 0x9E3779B97F4A7C15ull ^
                     uint64_t(reinterpret_cast<uintptr_t>(key.second));
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return static_cast<size_t>(h);
    }
};
// The filter looks a pair up inside the step for every overlap Bullet reports, which is most
// of its cost: the entries live in the bucket table itself, one memory access per look-up.
using PairTable = DenseHashMap<PairKey, uint32_t, PairKeyHash, LabelPhysics3D>;
// Keys no pair of real shapes has.
inline const PairKey EmptyPairKey{nullptr, nullptr};
inline const PairKey DeletedPairKey{nullptr, reinterpret_cast<const Shape*>(uintptr_t(1))};

class OverlapFilter final : public btOverlapFilterCallback {
public:
    explicit OverlapFilter(Scene* owner) : scene(owner) {}
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;

private:
    Scene* scene;
};

// A pair of shapes touching after the last step, in the order Bullet's manifold names them.
struct Touch {
    Shape* shapes[2] = {nullptr, nullptr};
    uint32_t stamp = 0;  // the step that last saw it touch
};
using TouchTable = DenseHashMap<PairKey, Touch, PairKeyHash, LabelPhysics3D>;

// A pair of shapes with points in the current report, while the report is gathered.
struct ReportPair {
    Shape* shapes[2] = {nullptr, nullptr};
    PairKey key;
    uint32_t pairFlags = 0;
    int32_t pointCount = 0;
    int32_t firstPoint = 0;
};
struct ReportScratch {
    ReportScratch()
    {
        index.set_empty_key(EmptyPairKey);
        index.set_deleted_key(DeletedPairKey);
    }
    btAlignedObjectArray<ReportPair> pairs;
    DenseHashMap<PairKey, int32_t, PairKeyHash, LabelPhysics3D> index;
    btAlignedObjectArray<ContactPoint> points;  // in manifold order
    btAlignedObjectArray<int32_t> pointPairs;    // the pair of each point
    btAlignedObjectArray<bool> moving;           // of each pair: an object of it moves
    btAlignedObjectArray<PairKey> lost;
    btAlignedObjectArray<TriggerPair> triggers;
    btAlignedObjectArray<ConstraintInfo> brokenJoints;
};

struct Scene {
    Scene()
    {
        pairs.set_empty_key(EmptyPairKey);
        pairs.set_deleted_key(DeletedPairKey);
        touching.set_empty_key(EmptyPairKey);
        touching.set_deleted_key(DeletedPairKey);
    }

    Physics* physics = nullptr;
    SceneDescription description;
    float bounceThreshold = 2.0f;
    SimulationEventReceiver* receiver = nullptr;
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    OverlapFilter* filter = nullptr;
    btAlignedObjectArray<Actor*> actors;
    // Actors with stale bounds or pairs, each once.
    btAlignedObjectArray<Actor*> pendingActors;
    PairTable pairs;
    bool stepBegun = false;
    // The event reports: the touching pairs and the steps that saw them, trigger pairs that
    // lost a shape or an actor since the last report, and the points of the report in progress.
    TouchTable touching;
    uint32_t stepStamp = 0;
    btAlignedObjectArray<TriggerPair> removedTriggerTouches;
    btAlignedObjectArray<ContactPoint> reportPoints;
    ReportScratch report;
    // The box walks of the scene queries keep their stack here, so that a query allocates
    // nothing once it has grown.
    btAlignedObjectArray<const btDbvtNode*> queryStack;
    // Joints whose constraint is in the world.
    btAlignedObjectArray<Joint*> joints;
};

// ---- Conversions ---------------------------------------------------------------------------

inline btVector3 ToBullet(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBullet(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBullet(const Pose& pose) { return btTransform(ToBullet(pose.q), ToBullet(pose.p)); }
inline Vec3 FromBullet(const btVector3& v) { return Vec3{v.x(), v.y(), v.z()}; }
inline Quat FromBullet(const btQuaternion& q) { return Quat{q.x(), q.y(), q.z(), q.w()}; }
inline Pose FromBullet(const btTransform& t) { return Pose{FromBullet(t.getRotation()), FromBullet(t.getOrigin())}; }

// ---- Shared between the layer's files --------------------------------------------------------

// Moves GetSceneChangeCount on; every change that a scene query's candidates depend on calls it.
void NoteSceneChange();

// A new Bullet shape for the geometry (the caller owns it).
btCollisionShape* MakeCollisionShape(const Geometry& geometry, float contactOffset);
// The Bullet shape of a height-field geometry (its terrain inside, placed so that the first
// sample lies at the origin), holding the height field until it goes.
btCollisionShape* MakeHeightFieldShape(const Geometry& geometry);
// The Bullet shape of a convex or triangle mesh geometry, holding its mesh until it goes; null
// without a mesh.
btCollisionShape* MakeMeshShape(const Geometry& geometry, float contactOffset);
// A convex mesh's volume under its scale; 0 for triangle meshes.
float MeshVolume(const Geometry& geometry);
// The exact ray test of one mesh geometry: the hull clipped by its planes, or the nearest
// triangle on either face (its face index the source triangle, with barycentric u and v).
bool RaycastMesh(const Geometry& geometry, const btTransform& frame, const btVector3& origin,
                 const btVector3& direction, float maxDistance, RaycastHit& hit);
// Whether GJK says the two convex shapes touch or overlap.
bool ConvexOverlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb);
// How far along any direction from the origin anything of the shape at its frame can lie.
float ReachOfShape(const btCollisionShape& shape, const btTransform& frame, const btVector3& origin);
// Whether the convex query touches any triangle of the concave shape at its frame.
bool ConcaveOverlap(const btConvexShape& query, const btTransform& queryFrame, const btConcaveShape& shape,
                    const btTransform& frame);
// The convex cast along the unit direction against the concave shape at its frame: the
// closest hit within distance, its point and normal (against the direction), and the triangle
// it met as the shape numbers them (-1 when unknown). A cast that starts touching is not seen
// here: callers test that first.
bool ConcaveSweep(const btConvexShape& cast, const btTransform& from, const btVector3& direction, float distance,
                  const btCollisionShape& shape, const btTransform& frame, QueryHit& hit, int32_t& triangle);
// Overlaps and sweeps of one triangle-mesh shape at its frame; a sweep that starts touching
// hits at distance 0, and a hit names the source triangle.
bool OverlapTriangleMesh(const btConvexShape& query, const btTransform& queryFrame, const btCollisionShape& shape,
                         const btTransform& frame);
bool SweepTriangleMesh(const btConvexShape& cast, const btTransform& from, const btVector3& direction, float distance,
                       const btCollisionShape& shape, const btTransform& frame, QueryHit& hit);
// Queries of one height-field shape at its frame (the shape's Bullet collision shape).
bool RaycastHeightField(const btCollisionShape& shape, const btTransform& frame, const btVector3& origin,
                        const btVector3& direction, float maxDistance, RaycastHit& hit);
bool OverlapHeightField(const btConvexShape& query, const btTransform& queryFrame, const btCollisionShape& shape,
                        const btTransform& frame);
// The distance along the unit direction at which the convex cast first meets the height
// field, with the point and normal; 0 when it starts touching.
bool SweepHeightField(const btConvexShape& cast, const btTransform& from, const btVector3& direction, float distance,
                      const btCollisionShape& shape, const btTransform& frame, QueryHit& hit);
// The actor's pose as Bullet's body frame (the centre-of-mass frame).
btTransform ActorToBody(const Actor& actor, const btTransform& actorPose);
// Re-lists the simulation shapes as compound children and moves the others to objects of
// their own; the actor re-pairs before its scene next needs pairs.
void RebuildCompound(Actor& actor);
// The compound's bounds are out of date; and with `repair`, the actor's pairs must be made
// again (Bullet makes a pair, and asks the filter, only when an object enters the world or its
// bounds first overlap another's). Both happen at the scene's next FlushPendingChanges.
void RequestRefresh(Actor& actor, bool repair);
// Sets Bullet's continuous-collision thresholds from the compound's bounds.
void ApplyContinuousCollision(Actor& actor);
// Brings the compound's bounds (and what follows from them) up to date when they are stale.
void RefreshBounds(Actor& actor);
// Does the refreshes requested since the last flush.
void FlushPendingChanges(Scene& scene);
// Takes the actor off its scene's pending list.
void CancelPendingChanges(Actor& actor);
// Places the separate shape objects at the actor's pose.
void PlaceSeparateShapes(Actor& actor);
// Puts the actor's objects into or out of its scene's world.
void AddToWorld(Actor& actor);
void RemoveFromWorld(Actor& actor);
// Drops the pair-table entries of a shape, or of every shape of an actor, through the
// shapes' partner lists.
void ForgetPairs(Scene& scene, Shape* shape);
void ForgetActorPairs(Scene& scene, const Actor& actor);
// Makes the joint's constraint again from its actors and frames (none without a scene).
void RebuildConstraint(Joint& joint);
// The Bullet constraints of the six-axis and distance joints, and the six-axis settings
// handed to a live constraint.
btTypedConstraint* MakeSixAxisConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                         const btTransform& frameB);
void ApplySixAxis(Joint& joint);
btTypedConstraint* MakeDistanceConstraint(Joint& joint, btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                          const btTransform& frameB);
// Takes the joint's constraint out of its world and frees it.
void DropConstraint(Joint& joint);
// An actor left its scene (its joints drop their constraints) or came in (they make them).
void ActorLeftScene(Actor& actor);
void ActorEnteredScene(Actor& actor);
// The actor is freed: the slots naming it become the world.
void ForgetActorJoints(Actor& actor);
// Before a step: the break forces as impulses over dt. After it: the newly broken joints.
void PrepareJointBreaks(Scene& scene, float dt);
void ReportJointBreaks(Scene& scene);
// Finds the touches that changed in the step and reports them to the scene's receiver.
void ReportEvents(Scene& scene);
// Drops the touching entries of a shape that leaves, or of every shape of an actor that
// leaves its scene; a trigger pair is reported lost with the removed flag at the next report.
void ForgetTouches(Scene& scene, const Shape& shape);
void ForgetActorTouches(Scene& scene, const Actor& actor);
// RaycastGeometry with the geometry's frame and the ray in Bullet's types.
bool RaycastGeometryAt(const Geometry& geometry, const btTransform& frame, const btVector3& origin,
                       const btVector3& direction, float maxDistance, RaycastHit& hit);
// Applies the actor's mass, inertia and kinematic state to its body.
void ApplyMassProperties(Actor& actor);

}  // namespace PhysicsSdk
