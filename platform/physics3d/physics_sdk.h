#pragma once
// The 3D physics SDK as the physics module sees it: a foundation, one physics object, scenes,
// actors, shapes and materials, over Bullet (single precision). The module reaches Bullet only
// through this header; nothing here names a Bullet type.
//
// What it owns: the foundation owns the physics object, the physics object its materials,
// each scene its actors, each actor its shapes. Releasing an owner releases what it holds.
// Every Bullet allocation goes through MemAlloc / MemFree under LabelPhysics3D with alignment
// 16; the hooks are set before the first Bullet object and stay for the process.
//
// Threads: everything is called on the main thread between steps, except that a scene's step
// runs inside one task handed to the scene's task dispatcher; the simulation filter and the
// allocator then run on whichever thread runs that task. No lock is taken.
//
// Where Bullet differs from the SDK the callers were written for (the approximations):
// - Bullet has one solver iteration count per scene; the per-actor counts are stored and
//   read back but do not change the solver.
// - Bullet has one friction value per contact: the dynamic friction is used, and the combine
//   modes of the two materials are applied in the contact-added callback (the larger mode
//   wins, as the numbering orders them: average, minimum, multiply, maximum).
// - Contact offsets become collision margins (boxes only: a sphere's or a capsule's margin is
//   its radius); rest offsets are always 0.
// - The bounce threshold is stored and read back; Bullet has none.
// - The simulation filter runs per pair of collision objects: a dynamic actor's simulation
//   shapes share one compound object, so its pair with another object is kept when any pair
//   of their shapes passes, with the union of the passing pairs' flags.
// - Sleeping uses Bullet's linear and angular thresholds, both the square root of twice the
//   SDK's energy threshold; the maximum angular velocity is enforced after each step.
// - Damping is Bullet's (clamped to 0 to 1 per second).

#include <cstdint>

#include "core/memory/memory_label.h"

// Label 35 in its 3D physics role: every allocation of the SDK layer and the 3D physics
// module's own objects.
constexpr MemoryLabel LabelPhysics3D = Label35;

namespace PhysicsSdk {

// ---- Value records ---------------------------------------------------------------------------

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct Quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
// Rotation first, then position, as the callers store poses.
struct Pose {
    Quat q;
    Vec3 p;
};

enum class GeometryKind : int32_t {
    Sphere = 0,
    Capsule = 2,  // along the shape's local x axis
    Box = 3,
    ConvexMesh = 4,
    TriangleMesh = 5,
    HeightField = 6,
};

struct Physics;
struct HeightField;
struct ConvexMesh;
struct TriangleMesh;

struct Geometry {
    GeometryKind kind = GeometryKind::Sphere;
    float radius = 0.0f;      // sphere, capsule
    float halfHeight = 0.0f;  // capsule: half the cylinder's length
    Vec3 halfExtents;         // box
    // Height field: sample (row r, column c) lies at (r x rowScale, sample x heightScale,
    // c x columnScale) in the shape's frame. Scales are taken by their size.
    HeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;
    // Convex and triangle meshes: the cooked mesh and the scale it is seen under, along the
    // shape's axes (a negative factor mirrors it).
    ConvexMesh* convexMesh = nullptr;
    TriangleMesh* triangleMesh = nullptr;
    Vec3 meshScale{1.0f, 1.0f, 1.0f};
};

// ---- Height fields -----------------------------------------------------------------------------
// A grid of 16-bit heights, rows along x and columns along z, for shapes on static or
// kinematic actors (Bullet's height-field terrain inside the shape). A height field is a
// surface: a ray or sweep meets it from either side, an overlap means touching its triangles.
// Shapes keep the height field they were made with until they go, even after its release.

struct HeightFieldDescription {
    int32_t rows = 0;
    int32_t columns = 0;
    const int16_t* samples = nullptr;  // rows x columns, row by row
};
// The largest count of rows or columns.
constexpr int32_t HeightFieldMaxSide = 8192;
// Null when either side has fewer than two samples or more than the largest side, or there
// are no samples.
HeightField* CreateHeightField(Physics* physics, const HeightFieldDescription& description);
void ReleaseHeightField(HeightField* heightField);
// Overwrites the block's samples, its first at (startRow, startColumn); false, nothing
// changed, when the block does not lie wholly inside the height field. The height range only
// grows, and shapes already made over the height field keep the range they were made with:
// their owners make them again to see heights beyond it.
bool ModifyHeightFieldSamples(HeightField* heightField, int32_t startRow, int32_t startColumn,
                              const HeightFieldDescription& block);
int32_t GetHeightFieldRows(const HeightField* heightField);
int32_t GetHeightFieldColumns(const HeightField* heightField);

// Shape flags.
constexpr uint32_t ShapeSimulation = 1;
constexpr uint32_t ShapeSceneQuery = 2;
constexpr uint32_t ShapeTrigger = 4;
constexpr uint32_t ShapeVisualisation = 8;

// Four words per shape. Word 1 holds a collider pointer, so it is pointer-sized; the other
// words keep their 32 bits.
struct FilterData {
    uint32_t word0 = 0;
    uintptr_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
};

// The shape attribute the simulation filter sees for a trigger.
constexpr uint32_t FilterAttributeTrigger = 0x20;
// The simulation filter's decisions.
constexpr uint32_t FilterKeep = 0;
constexpr uint32_t FilterSuppress = 2;

enum class ForceMode : int32_t { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 3 };
enum class CombineMode : int32_t { Average = 0, Minimum = 1, Multiply = 2, Maximum = 3 };

// Error classes the foundation reports.
constexpr int32_t ErrorDebugInfo = 1;
constexpr int32_t ErrorDebugWarning = 2;
constexpr int32_t ErrorPerfWarning = 128;
constexpr int32_t ErrorInvalidOperation = 8;

// ---- Callbacks the program supplies ------------------------------------------------------------

class ErrorReceiver {
public:
    virtual ~ErrorReceiver() = default;
    virtual void ReportError(int32_t code, const char* message, const char* file, int32_t line) = 0;
};

// A unit of a step. Run it once, then Release it.
class Task {
public:
    virtual ~Task() = default;
    virtual void Run() = 0;
    virtual void Release() = 0;
};

class TaskDispatcher {
public:
    virtual ~TaskDispatcher() = default;
    virtual void Submit(Task& task) = 0;
    virtual int32_t WorkerCount() const = 0;
};

// Decides one pair of shapes; writes the pair flags when it keeps the pair.
using SimulationFilter = uint32_t (*)(uint32_t attributes0, const FilterData& filter0, uint32_t attributes1,
                                      const FilterData& filter1, uint32_t& pairFlags);

// ---- Objects -------------------------------------------------------------------------------------

struct Foundation;
struct Physics;
struct Scene;
struct Actor;
struct Shape;
struct Material;
struct Cooking;
struct ControllerManager;
// A vehicle of wheels over one actor; its operations come with the wheel colliders.
struct Vehicle;
// A joint between two actors (or an actor and the world).
struct Joint;

// Where a creation is made to fail, for tests of the callers' failure paths.
enum class CreationStage : int32_t { None = 0, Foundation = 1, Physics = 2, Extensions = 3 };
void FailCreationAt(CreationStage stage);

// How many blocks Bullet has asked the hooks for since they were set (any thread).
uint64_t GetAllocationCount();
// Sets the allocation hooks (once per process) and makes the foundation; null on failure.
Foundation* CreateFoundation(ErrorReceiver* errors);
void ReleaseFoundation(Foundation* foundation);
// Errors with these classes are not reported: a mask bit set lets the class through.
void SetErrorLevelMask(Foundation* foundation, uint32_t mask);
// Hands an error to the receiver when the mask lets it through (Bullet itself raises none;
// the layer reports invalid operations this way).
void RaiseError(Foundation* foundation, int32_t code, const char* message, const char* file, int32_t line);

Physics* CreatePhysics(Foundation* foundation);
void ReleasePhysics(Physics* physics);
// The extensions' start and stop (nothing to do over Bullet but the failure seam).
bool InitialiseExtensions(Physics* physics);
void CloseExtensions(Physics* physics);

// ---- Cooking ---------------------------------------------------------------------------------
// The cooking object turns meshes into the cooked form the mesh shapes read; it carries the
// parameters of the next cooking, eleven 32-bit words in the callers' order.
struct CookingParameters {
    uint32_t targetPlatform = 0;  // 2 cooks for the other platform's layout
    float meshTolerance = 0.0f;   // length: the value a cook-and-create request replaces, and
                                  // how far an inflated hull grows
    float areaTolerance = 0.0f;   // length squared
    uint8_t meshOptions[4] = {};  // the first two bytes stay 0
    float toleranceLength = 0.0f;
    float toleranceMass = 0.0f;
    float toleranceSpeed = 0.0f;
    uint32_t preprocessing = 0;
    uint32_t welding = 0;
    float weldTolerance = 0.0f;
    float inflation = 0.0f;
};
static_assert(sizeof(CookingParameters) == 44, "eleven 32-bit words");

Cooking* CreateCooking(Foundation* foundation, const CookingParameters& parameters);
void ReleaseCooking(Cooking* cooking);
CookingParameters GetCookingParameters(const Cooking* cooking);
void SetCookingParameters(Cooking* cooking, const CookingParameters& parameters);

// The streams cooking writes to and mesh creation reads from. Write appends n bytes and
// answers how many it took; Read copies at most n bytes and answers how many it gave.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual uint32_t Write(const void* bytes, uint32_t n) = 0;
};
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual uint32_t Read(void* destination, uint32_t n) = 0;
};

// Convex description flags: compute the hull (always done here), and inflate it by the
// cooking parameters' mesh tolerance.
constexpr uint32_t ConvexComputeHull = 4;
constexpr uint32_t ConvexInflate = 8;
// The most vertices a cooked hull keeps.
constexpr uint32_t ConvexVertexLimitMost = 256;
struct ConvexMeshDescription {
    const void* points = nullptr;
    uint32_t pointStride = 12;
    uint32_t pointCount = 0;
    uint32_t flags = ConvexComputeHull;
    uint32_t vertexLimit = ConvexVertexLimitMost;
};

// Triangle description flags: the winding is reversed, the indices are 16-bit.
constexpr uint32_t TriangleFlipNormals = 1;
constexpr uint32_t TriangleSixteenBitIndices = 2;
struct TriangleMeshDescription {
    const void* points = nullptr;
    uint32_t pointStride = 12;
    uint32_t pointCount = 0;
    const void* triangles = nullptr;  // three indices each, 16-bit with TriangleSixteenBitIndices
    uint32_t triangleStride = 6;
    uint32_t triangleCount = 0;
    uint32_t flags = TriangleSixteenBitIndices;
};

// The cooked form is the layer's own, the same on every platform: a header {magic, version,
// kind, flags, vertex count, index count, remap count, hull count} of little-endian 32-bit
// words, then the vertices (three floats each), the 16-bit indices, the remap (per cooked
// triangle, the source triangle it came from) and the hull vertices (three floats each).
// Convex meshes keep their hull (Bullet's convex hull computer, at most the vertex limit);
// triangle meshes keep their non-degenerate triangles. No Bullet structure is stored.
constexpr uint32_t CookedMeshMagic = 0x4853454Du;  // "MESH"
constexpr uint32_t CookedMeshVersion = 1;
constexpr uint32_t CookedMeshHeaderBytes = 32;
// False when the description has no usable geometry (the convex form: fewer than four points
// off one plane); nothing is written then.
bool CookConvexMesh(Cooking* cooking, const ConvexMeshDescription& description, OutputStream& stream);
bool CookTriangleMesh(Cooking* cooking, const TriangleMeshDescription& description, OutputStream& stream);

// Meshes rebuilt from cooked bytes, read whole from the stream. The reader checks the magic,
// the version, the kind and every count against the bytes and every index against the vertex
// count; a bad stream gives null and one invalid-operation error through the foundation.
// Shapes keep the mesh they were made with until they go, even after its release.
ConvexMesh* CreateConvexMesh(Physics* physics, InputStream& stream);
TriangleMesh* CreateTriangleMesh(Physics* physics, InputStream& stream);
void ReleaseConvexMesh(ConvexMesh* mesh);
void ReleaseTriangleMesh(TriangleMesh* mesh);
int32_t GetConvexVertexCount(const ConvexMesh* mesh);
// The hull's volume at scale 1.
float GetConvexVolume(const ConvexMesh* mesh);
int32_t GetTriangleCount(const TriangleMesh* mesh);
// The source triangle of cooked triangle t, -1 outside the mesh.
int32_t GetTriangleSource(const TriangleMesh* mesh, int32_t t);
// How many meshes of each kind live (made and not yet freed), for tests.
int32_t GetLiveMeshCount();

// ---- Materials ---------------------------------------------------------------------------------

Material* CreateMaterial(Physics* physics, float staticFriction, float dynamicFriction, float restitution);
void ReleaseMaterial(Material* material);
// The materials in creation order; the first is the default material.
Material* GetFirstMaterial(Physics* physics);
int32_t GetMaterialCount(Physics* physics);
void SetDynamicFriction(Material* material, float value);
void SetStaticFriction(Material* material, float value);
void SetRestitution(Material* material, float value);
void SetFrictionCombine(Material* material, CombineMode mode);
void SetRestitutionCombine(Material* material, CombineMode mode);
float GetDynamicFriction(const Material* material);
float GetStaticFriction(const Material* material);
float GetRestitution(const Material* material);
CombineMode GetFrictionCombine(const Material* material);
CombineMode GetRestitutionCombine(const Material* material);

// ---- Simulation events -----------------------------------------------------------------------
// After each step FetchResults compares Bullet's contact manifolds with the previous step's
// touching pairs of shapes and reports what changed, for the pairs whose pair flags ask for
// it, to the scene's event receiver, on the calling thread. Two shapes touch while a point of
// their manifold lies within the sum of their contact offsets. A pair whose two actors both
// sleep or do not move keeps touching without a persists report.

// Pair flags: the events a pair reports, and contact points with them.
constexpr uint32_t PairNotifyTouchFound = 0x04;
constexpr uint32_t PairNotifyTouchPersists = 0x08;
constexpr uint32_t PairNotifyTouchLost = 0x10;
constexpr uint32_t PairNotifyContactPoints = 0x200;
// Contact pair header flags: an actor of the pair was removed from the scene.
constexpr uint32_t HeaderRemovedActor0 = 0x1;
constexpr uint32_t HeaderRemovedActor1 = 0x2;
// Contact and trigger pair flags: a shape of the pair was detached (the pointer is then a key
// only), and the pair's points carry solver impulses.
constexpr uint32_t PairRemovedShape0 = 0x1;
constexpr uint32_t PairRemovedShape1 = 0x2;
constexpr uint32_t PairHasImpulses = 0x20;
// Trigger pair statuses.
constexpr uint32_t TriggerTouchFound = 4;
constexpr uint32_t TriggerTouchLost = 16;

struct ContactPairHeader {
    Actor* actors[2] = {nullptr, nullptr};
    uint32_t flags = 0;
};

struct ContactPair {
    Shape* shapes[2] = {nullptr, nullptr};
    uint32_t events = 0;
    uint32_t flags = 0;
    int32_t pointCount = 0;
    int32_t firstPoint = 0;  // in the scene's point list of the current report
};

// One point of a pair: the normal points from the second shape towards the first; the
// separation is negative while the shapes overlap.
struct ContactPoint {
    Vec3 position;
    float separation = 0.0f;
    Vec3 normal;
    Vec3 impulse;
};

struct TriggerPair {
    Shape* triggerShape = nullptr;
    Shape* otherShape = nullptr;
    uint32_t status = 0;
    uint32_t flags = 0;
};

// A joint that broke in the step; user is the joint's user data.
struct ConstraintInfo {
    Joint* joint = nullptr;
    void* user = nullptr;
};

class SimulationEventReceiver {
public:
    virtual ~SimulationEventReceiver() = default;
    virtual void OnContact(const ContactPairHeader& header, const ContactPair* pairs, int32_t count) = 0;
    virtual void OnTrigger(const TriggerPair* pairs, int32_t count) = 0;
    virtual void OnJointBreak(const ConstraintInfo* constraints, int32_t count) = 0;
};

// Copies up to capacity points of a pair of the report in progress (inside OnContact only);
// answers how many were written.
int32_t ExtractContacts(const Scene* scene, const ContactPair& pair, ContactPoint* out, int32_t capacity);
// How many pairs of shapes the scene counts as touching (tests).
int32_t GetTouchingPairCount(const Scene* scene);

// ---- Scenes ----------------------------------------------------------------------------------

constexpr uint32_t SceneFlagActiveActors = 0x04;
constexpr uint32_t SceneFlagSwitchA = 0x10;
constexpr uint32_t SceneFlagSwitchB = 0x200;

struct SceneDescription {
    Vec3 gravity;
    uint32_t flags = 0;
    TaskDispatcher* dispatcher = nullptr;
    SimulationFilter filter = nullptr;
};

Scene* CreateScene(Physics* physics, const SceneDescription& description);
// Releases the scene and every actor still in it.
void ReleaseScene(Scene* scene);
uint32_t GetSceneFlags(const Scene* scene);
void SetGravity(Scene* scene, const Vec3& gravity);
Vec3 GetGravity(const Scene* scene);
void SetBounceThreshold(Scene* scene, float velocity);
float GetBounceThreshold(const Scene* scene);
void SetEventReceiver(Scene* scene, SimulationEventReceiver* receiver);
SimulationEventReceiver* GetEventReceiver(const Scene* scene);
int32_t GetDynamicActorCount(const Scene* scene);
int32_t GetStaticActorCount(const Scene* scene);
// Lists the dynamic actors in the scene into out (at most capacity); answers how many exist.
int32_t GetDynamicActors(const Scene* scene, Actor** out, int32_t capacity);
// Starts a step of dt seconds: one task on the scene's dispatcher (or run at once without
// one); completion runs and releases `completion` after the step.
void Simulate(Scene* scene, float dt, Task* completion);
// Completes the step begun by Simulate: trigger shapes follow their actors, angular
// velocities are capped. The caller waits for the completion task first; without a step
// begun this does nothing.
void FetchResults(Scene* scene);
// The flags the simulation filter gave a kept pair of shapes, 0 when the pair is not kept.
// Shape changes since the last step are applied first.
uint32_t GetPairFlags(Scene* scene, const Shape* shape0, const Shape* shape1);

// The character controllers of one scene live in its controller manager; releasing the
// manager releases them.
ControllerManager* CreateControllerManager(Scene* scene);
void ReleaseControllerManager(ControllerManager* manager);
Scene* GetControllerScene(const ControllerManager* manager);
int32_t GetControllerCount(const ControllerManager* manager);
// One switch for all the manager's controllers: while on, a move keeps a gap of the contact
// offset to what it meets (the default); off, it moves up to the surfaces themselves.
void SetControllerManagerSwitch(ControllerManager* manager, bool on);
bool GetControllerManagerSwitch(const ControllerManager* manager);


// ---- Actors ------------------------------------------------------------------------------------

Actor* CreateDynamicActor(Physics* physics, const Pose& pose);
Actor* CreateStaticActor(Physics* physics, const Pose& pose);
// Removes it from its scene first; its shapes go with it.
void ReleaseActor(Actor* actor);
bool IsDynamic(const Actor* actor);
void AddActor(Scene* scene, Actor* actor);
void RemoveActor(Actor* actor, bool wakeTouching);
Scene* GetScene(const Actor* actor);
void SetActorUserData(Actor* actor, void* user);
void* GetActorUserData(const Actor* actor);

Pose GetGlobalPose(const Actor* actor);
void SetGlobalPose(Actor* actor, const Pose& pose, bool wake);
// Dynamic actors only (the rest do nothing and answer zeros or false).
void SetKinematic(Actor* actor, bool kinematic);
bool IsKinematic(const Actor* actor);
void SetKinematicTarget(Actor* actor, const Pose& target);
bool GetKinematicTarget(const Actor* actor, Pose& target);
void SetContinuousCollision(Actor* actor, bool on);
bool GetContinuousCollision(const Actor* actor);
void SetGravityDisabled(Actor* actor, bool disabled);
bool IsGravityDisabled(const Actor* actor);
void SetMass(Actor* actor, float mass);
float GetMass(const Actor* actor);
void SetMassSpaceInertia(Actor* actor, const Vec3& inertia);
Vec3 GetMassSpaceInertia(const Actor* actor);
// The centre-of-mass frame relative to the actor.
void SetCenterOfMassPose(Actor* actor, const Pose& pose);
Pose GetCenterOfMassPose(const Actor* actor);
// Mass from the simulation shapes by volume at uniform density: mass, centre of mass (the
// given one, or computed when null) and principal inertia and its rotation.
void SetMassAndUpdateInertia(Actor* actor, float mass, const Vec3* centerOfMass);
// The same with a density: the mass follows from the shapes' volume.
void UpdateMassAndInertiaFromDensity(Actor* actor, float density);
void SetLinearVelocity(Actor* actor, const Vec3& velocity, bool wake);
Vec3 GetLinearVelocity(const Actor* actor);
void SetAngularVelocity(Actor* actor, const Vec3& velocity, bool wake);
Vec3 GetAngularVelocity(const Actor* actor);
void SetLinearDamping(Actor* actor, float damping);
float GetLinearDamping(const Actor* actor);
void SetAngularDamping(Actor* actor, float damping);
float GetAngularDamping(const Actor* actor);
void SetMaxAngularVelocity(Actor* actor, float velocity);
float GetMaxAngularVelocity(const Actor* actor);
void SetSolverIterations(Actor* actor, int32_t positionCount, int32_t velocityCount);
void GetSolverIterations(const Actor* actor, int32_t& positionCount, int32_t& velocityCount);
void SetSleepThreshold(Actor* actor, float threshold);
float GetSleepThreshold(const Actor* actor);
// The energy below which contacts are not reported; stored and read back.
void SetContactReportThreshold(Actor* actor, float threshold);
float GetContactReportThreshold(const Actor* actor);
bool IsSleeping(const Actor* actor);
void PutToSleep(Actor* actor);
void WakeUp(Actor* actor);
void AddForce(Actor* actor, const Vec3& force, ForceMode mode, bool wake);
void AddTorque(Actor* actor, const Vec3& torque, ForceMode mode, bool wake);
// A world force at a world point.
void AddForceAtPosition(Actor* actor, const Vec3& force, const Vec3& point, ForceMode mode, bool wake);
// A force in the actor's local frame at a local point.
void AddLocalForceAtLocalPosition(Actor* actor, const Vec3& force, const Vec3& point, ForceMode mode, bool wake);
Vec3 GetVelocityAtPosition(const Actor* actor, const Vec3& point);

int32_t GetShapeCount(const Actor* actor);
// Lists shapes from index `first` into out (at most capacity); answers how many were written.
int32_t GetShapes(const Actor* actor, Shape** out, int32_t capacity, int32_t first = 0);

// ---- Shapes ------------------------------------------------------------------------------------

Shape* CreateShape(Actor* actor, const Geometry& geometry, Material* material, uint32_t flags);
// Detaches the shape from its actor and frees it.
void DetachShape(Shape* shape, bool wake);
Actor* GetActor(const Shape* shape);
void SetShapeUserData(Shape* shape, void* user);
void* GetShapeUserData(const Shape* shape);
Geometry GetGeometry(const Shape* shape);
GeometryKind GetGeometryKind(const Shape* shape);
void SetGeometry(Shape* shape, const Geometry& geometry);
void SetFlags(Shape* shape, uint32_t flags);
uint32_t GetFlags(const Shape* shape);
void SetSimulationFilterData(Shape* shape, const FilterData& data);
FilterData GetSimulationFilterData(const Shape* shape);
void SetQueryFilterData(Shape* shape, const FilterData& data);
FilterData GetQueryFilterData(const Shape* shape);
void SetLocalPose(Shape* shape, const Pose& pose);
Pose GetLocalPose(const Shape* shape);
void SetMaterial(Shape* shape, Material* material);
Material* GetMaterial(const Shape* shape);
void SetContactOffset(Shape* shape, float offset);
float GetContactOffset(const Shape* shape);
void SetRestOffset(Shape* shape, float offset);
// How many times the shape's simulation filter data was written (the callers' re-filter
// requests; tests read it).
uint32_t GetFilterWriteCount(const Shape* shape);
// World bounds of the geometry at a pose, grown by (inflation - 1) of its size.
void ComputeBounds(const Geometry& geometry, const Pose& pose, float inflation, Vec3& minimum, Vec3& maximum);

// ---- Geometry queries ------------------------------------------------------------------------

// The distance an empty hit record starts with, and the longest ray a query follows.
constexpr float LargestHitDistance = 3.4028234e38f;

// What a ray query found. Barycentric u and v belong to triangle hits (0 otherwise); the face
// index is -1 except on triangle meshes.
struct RaycastHit {
    Shape* shape = nullptr;
    Vec3 position;
    Vec3 normal;
    float distance = LargestHitDistance;
    float u = 0.0f;
    float v = 0.0f;
    int32_t faceIndex = -1;
};

// The first point where a ray from origin along the unit direction meets the geometry at the
// pose, within maxDistance; false when it misses. A ray that starts inside the geometry hits
// at distance 0, its normal the reverse of the direction.
bool RaycastGeometry(const Geometry& geometry, const Pose& pose, const Vec3& origin, const Vec3& direction,
                     float maxDistance, RaycastHit& hit);

// ---- Scene queries -----------------------------------------------------------------------------
// Rays, sweeps and overlaps against a scene's shapes that have ShapeSceneQuery. Candidates come
// from Bullet's broadphase; each shape is then tested alone (rays exactly, overlaps and sweeps by
// GJK and Bullet's convex casts), so the filter sees every shape, compound children included.
// A query allocates nothing: its records live on the caller's stack and in the hit callback's
// touch buffer, and the broadphase walks keep their stacks in the scene. Main thread only.
// Triangle meshes and height fields are surfaces: rays meet their triangles exactly on either
// face, sweeps and overlaps meet them triangle by triangle (an overlap means touching a
// triangle). Convex meshes answer all three, rays exactly on the hull.

// Query flags: which actors, which filter stages, and how the search ends.
constexpr uint16_t QueryStatic = 1;
constexpr uint16_t QueryDynamic = 2;
constexpr uint16_t QueryPreFilter = 4;
constexpr uint16_t QueryPostFilter = 8;
constexpr uint16_t QueryAnyHit = 16;  // the first accepted hit is the blocking hit, and the search ends
constexpr uint16_t QueryNoBlock = 32; // blocking hits count as touching hits
// Hit-data flags: position, normal, distance and face index; bit 7 asks for hits on both faces
// of meshes (there are none on primitives).
constexpr uint32_t HitDataDefault = 15;
constexpr uint32_t HitDataBothFaces = 128;

enum class QueryHitType : int32_t { None = 0, Touch = 1, Block = 2 };

struct QueryFilterData {
    uint32_t words[4] = {0, 0, 0, 0};
    uint16_t flags = 0;
};

// A ray, sweep or overlap hit (overlaps have distance 0). A sweep that starts overlapping a
// shape hits it at distance 0 with the reverse of its direction as normal.
struct QueryHit {
    Shape* shape = nullptr;
    Actor* actor = nullptr;
    Vec3 position;
    Vec3 normal;
    float distance = LargestHitDistance;
    float u = 0.0f;
    float v = 0.0f;
    int32_t faceIndex = -1;
};

class QueryFilterCallback {
public:
    virtual ~QueryFilterCallback() = default;
    virtual QueryHitType PreFilter(const QueryFilterData& data, const Shape* shape, const Actor* actor) = 0;
    virtual QueryHitType PostFilter(const QueryFilterData& data, const QueryHit& hit) = 0;
};

// Receives touching hits in batches of at most maxTouches (the buffer it supplies), and the
// closest blocking hit, which ends the search beyond it: touches farther than it are dropped.
class HitCallback {
public:
    HitCallback(QueryHit* touchBuffer, int32_t capacity) : touches(touchBuffer), maxTouches(capacity) {}
    virtual ~HitCallback() = default;
    // Answers false to end the query.
    virtual bool ProcessTouches(const QueryHit* hits, int32_t count)
    {
        (void)hits;
        (void)count;
        return true;
    }
    virtual void Finish() {}

    QueryHit block;
    bool hasBlock = false;
    QueryHit* touches = nullptr;
    int32_t maxTouches = 0;
    int32_t touchCount = 0;
};

// Each answers whether anything was hit (a blocking hit or any touch).
bool Raycast(Scene* scene, const Vec3& origin, const Vec3& unitDirection, float distance, HitCallback& hits,
             uint32_t hitData, const QueryFilterData& data, QueryFilterCallback* filter);
bool Sweep(Scene* scene, const Geometry& geometry, const Pose& pose, const Vec3& unitDirection, float distance,
           HitCallback& hits, uint32_t hitData, const QueryFilterData& data, QueryFilterCallback* filter);
bool Overlap(Scene* scene, const Geometry& geometry, const Pose& pose, HitCallback& hits, const QueryFilterData& data,
             QueryFilterCallback* filter);
// A sweep of the geometry against one shape alone (its world pose from its actor), as Sweep
// tests each candidate; false when it misses within distance.
bool SweepAgainstShape(const Geometry& geometry, const Pose& pose, const Vec3& unitDirection, float distance,
                       const Shape* shape, QueryHit& hit);
// The world pose of a shape: its actor's pose times its local pose.
Pose GetShapeWorldPose(const Shape* shape);
// The world bounds of a shape where it is now, exactly as ComputeBounds gives them for its
// geometry at GetShapeWorldPose with an inflation of 1. A sphere, capsule or box that has
// neither moved nor changed size since it was last asked answers without rebuilding them.
void GetShapeBounds(const Shape* shape, Vec3& minimum, Vec3& maximum);
// A count that moves on whenever anything a scene query's candidates could come out
// differently for has changed in any scene: an actor, shape, pose, size, flag, filter word or
// user pointer, or the broadphase's trees (a step that moves or re-sorts them). Pending shape
// changes of the scene are applied first, as a query would. Equal counts mean that
// ForEachQueryShape would visit the same shapes in the same order with the same bounds.
uint64_t GetSceneChangeCount(Scene* scene);
// Every shape that an Overlap with these query flags hands to its filter (its kind queryable,
// static or dynamic as the flags ask), in the order of a broadphase walk, with the broadphase
// bounds of the object that holds it. A box walk meets exactly those of them whose object
// bounds meet its own (BroadphaseBoundsMeet), in the same order.
class QueryShapeVisitor {
public:
    virtual ~QueryShapeVisitor() = default;
    virtual void Visit(const Shape* shape, const Vec3& objectMinimum, const Vec3& objectMaximum) = 0;
};
void ForEachQueryShape(Scene* scene, uint16_t queryFlags, QueryShapeVisitor& visitor);
// The broadphase bounds an Overlap of the geometry at the pose walks with, and the broadphase's
// own test of two bounds.
void GetOverlapWalkBounds(const Geometry& geometry, const Pose& pose, Vec3& minimum, Vec3& maximum);
bool BroadphaseBoundsMeet(const Vec3& minimumA, const Vec3& maximumA, const Vec3& minimumB, const Vec3& maximumB);
// Sweeps every query shape of the actor (triggers left out) along the direction. The closest
// form writes the nearest blocking hit and the index of the actor's shape that made it.
bool SweepActorClosest(Actor* actor, Scene* scene, const Vec3& unitDirection, float distance, uint32_t hitData,
                       QueryHit& closest, int32_t& shapeIndex, const QueryFilterData& data,
                       QueryFilterCallback* filter);
// The multiple form writes up to capacity touching hits of all the shapes and answers how many;
// overflow says that more were found, and the blocking hit comes back as well.
int32_t SweepActorMultiple(Actor* actor, Scene* scene, const Vec3& unitDirection, float distance, uint32_t hitData,
                           QueryHit* touches, int32_t capacity, QueryHit& block, bool& blockingHit, bool& overflow,
                           const QueryFilterData& data, QueryFilterCallback* filter);

// ---- Character controllers ---------------------------------------------------------------------
// An upright capsule moved by displacements: the layer's own collide-and-slide over capsule
// sweeps of the scene (Bullet's kinematic character controller has another contract: it owns
// a ghost object and its own stepping). A move has three passes: up by the displacement's
// upward part plus the step offset (while it moves sideways), sideways with sliding along
// what it meets, and down by the downward part plus the step it rose. The down pass lands on
// a surface whose normal's up part is at least the slope cosine (flag below); a steeper one
// is a side. The capsule keeps the contact offset between itself and what it meets, and
// passes over shapes it starts inside (it never sticks in them). Sweeps, like the scene's,
// pass over triangle meshes. The controller owns a kinematic dynamic actor (in its manager's
// scene) with one capsule shape; positions are the capsule's centre, in double precision.

struct Controller;

struct DVec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// Collision flags of a move.
constexpr uint32_t ControllerSides = 1;
constexpr uint32_t ControllerAbove = 2;
constexpr uint32_t ControllerBelow = 4;

// A hit of a move: the shape met (null when it was another controller's), the other
// controller (null for a shape), the point and normal, the direction and length of the pass.
struct ControllerHit {
    Controller* controller = nullptr;
    Shape* shape = nullptr;
    Controller* other = nullptr;
    DVec3 position;
    Vec3 normal;
    Vec3 direction;
    float length = 0.0f;
};

class ControllerHitReceiver {
public:
    virtual ~ControllerHitReceiver() = default;
    virtual void OnShapeHit(const ControllerHit& hit) = 0;
    virtual void OnControllerHit(const ControllerHit& hit) = 0;
};

// Whether two controllers block each other.
class ControllerPairFilter {
public:
    virtual ~ControllerPairFilter() = default;
    virtual bool Collide(const Controller& a, const Controller& b) = 0;
};

struct CapsuleControllerDescription {
    DVec3 position;
    Vec3 upDirection{0.0f, 1.0f, 0.0f};
    float slopeLimit = 0.707f;  // the cosine of the steepest walkable slope
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float radius = 0.0f;
    float height = 0.0f;  // the cylinder between the caps
    int32_t climbingMode = 0;
    int32_t nonWalkableMode = 0;
    ControllerHitReceiver* hitReport = nullptr;
    Material* material = nullptr;
    void* user = nullptr;
    bool deletionListener = false;
};
// The descriptor's own test: finite values, a radius and height above 0, a contact offset
// above 0, a step offset and slope limit not negative, a unit-length up direction along y and
// a material.
bool IsValid(const CapsuleControllerDescription& description);
// Null when the description is not valid or the manager has no scene.
Controller* CreateCapsuleController(ControllerManager* manager, const CapsuleControllerDescription& description);
void ReleaseController(Controller* controller);
Actor* GetControllerActor(const Controller* controller);
void* GetControllerUserData(const Controller* controller);
DVec3 GetControllerPosition(const Controller* controller);
void SetControllerPosition(Controller* controller, const DVec3& position);
void SetControllerRadius(Controller* controller, float radius);
void SetControllerHeight(Controller* controller, float height);
float GetControllerRadius(const Controller* controller);
float GetControllerHeight(const Controller* controller);
void SetControllerStepOffset(Controller* controller, float offset);
float GetControllerStepOffset(const Controller* controller);
void SetControllerContactOffset(Controller* controller, float offset);
float GetControllerContactOffset(const Controller* controller);
float GetControllerSlopeLimit(const Controller* controller);
// Forgets what the last move found (the layer keeps nothing between moves; kept for callers).
void InvalidateControllerCache(Controller* controller);

struct ControllerMoveFilters {
    const FilterData* data = nullptr;  // word 0 and 1 go to the query's filter data
    QueryFilterCallback* filter = nullptr;
    uint16_t flags = QueryStatic | QueryDynamic | QueryPreFilter;
    ControllerPairFilter* pairFilter = nullptr;
};
// Moves the controller by the displacement; answers the collision flags. A move shorter than
// minDistance leaves the position. The hit receiver hears each hit during the move. Elapsed
// is the time since the last move; it is kept (GetControllerLastElapsed) and changes nothing.
uint32_t MoveController(Controller* controller, const Vec3& displacement, float minDistance, float elapsed,
                        const ControllerMoveFilters& filters);
float GetControllerLastElapsed(const Controller* controller);

// ---- Vehicles ------------------------------------------------------------------------------------
// A wheeled vehicle without a drive train over one dynamic actor: the layer's own, since
// Bullet's raycast vehicle has its own tire friction and no per-wheel tire callback. Each wheel
// slot has a suspension (a spring and damper along its travel direction, in the actor's
// frame), wheel data, a drive torque, a brake torque and a steer angle. Per step the
// suspension rays (the scene's ray queries, one per enabled wheel, through the caller's
// filter) find the ground; the update then turns each contact into a spring force along the
// actor's up (sprung mass times gravity plus spring times compression plus damper times the
// compression speed, never pulling) and tire forces from the slips through the vehicle's tire
// callback, applied as impulses to the actor at the wheel's force point and contact point, and
// spins the wheels. Sub-steps split the update below or above a forward speed.

constexpr int32_t VehicleMostWheels = 20;

struct WheelSuspension {
    float springStrength = 0.0f;
    float damperRate = 0.0f;
    float maxCompression = 0.0f;
    float maxDroop = 0.0f;
    float sprungMass = 0.0f;
};
struct WheelData {
    float radius = 0.0f;
    float width = 0.0f;
    float mass = 0.0f;
    float momentOfInertia = 0.0f;
    float dampingRate = 0.0f;
    float maxBrakeTorque = 0.0f;
};
// What the update found for one wheel.
struct WheelQueryResult {
    uint8_t inAir = 1;
    Actor* contactActor = nullptr;
    Shape* contactShape = nullptr;
    Vec3 contactPoint;
    Vec3 contactNormal;
    float suspensionCompression = 0.0f;
    float springForce = 0.0f;  // the mean over the update's sub-steps
    Vec3 longitudinalDirection;
    Vec3 lateralDirection;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float steerAngle = 0.0f;
    uint32_t surfaceType = 0xFFFFFFFFu;
    Pose localPose;
};
// One vehicle's result records, as the update takes them.
struct VehicleResults {
    WheelQueryResult* results = nullptr;
    uint32_t count = 0;
};

struct TireForceInput {
    const void* tireData = nullptr;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float radius = 0.0f;
    float load = 0.0f;
};
struct TireForceOutput {
    float wheelTorque = 0.0f;
    float longitudinalForce = 0.0f;
    float lateralForce = 0.0f;
    float aligningMoment = 0.0f;
};
using TireForceCallback = void (*)(const TireForceInput& input, TireForceOutput& output);
// The suspension rays' filter: the wheel's filter words and those of the shape the ray meets.
using WheelRayFilter = QueryHitType (*)(const FilterData& wheel, const FilterData& shape);

// Every slot starts disabled; null for a count outside 1 to VehicleMostWheels.
Vehicle* CreateVehicle(int32_t wheelCount);
void ReleaseVehicle(Vehicle* vehicle);
int32_t GetVehicleWheelCount(const Vehicle* vehicle);
// The actor the vehicle moves; set once the slots are configured.
void SetupVehicle(Vehicle* vehicle, Actor* actor);
Actor* GetVehicleActor(const Vehicle* vehicle);
// Wheels at rest: no spin, no angle, no compression speed.
void SetVehicleToRestState(Vehicle* vehicle);
void SetTireForceCallback(Vehicle* vehicle, TireForceCallback callback);
// The forward speed below which the update takes stepsBelow sub-steps, else stepsAbove.
void SetVehicleSubsteps(Vehicle* vehicle, float threshold, int32_t stepsBelow, int32_t stepsAbove);
void GetVehicleSubsteps(const Vehicle* vehicle, float& threshold, int32_t& stepsBelow, int32_t& stepsAbove);
// Copies slot i of `from` (its settings, not its spin) into slot i of `to`.
void CopyWheelSlot(Vehicle* to, const Vehicle* from, int32_t i);

void SetWheelEnabled(Vehicle* vehicle, int32_t wheel, bool enabled);
bool IsWheelDisabled(const Vehicle* vehicle, int32_t wheel);
void SetWheelSuspension(Vehicle* vehicle, int32_t wheel, const WheelSuspension& suspension);
WheelSuspension GetWheelSuspension(const Vehicle* vehicle, int32_t wheel);
void SetWheelData(Vehicle* vehicle, int32_t wheel, const WheelData& data);
WheelData GetWheelData(const Vehicle* vehicle, int32_t wheel);
// In the actor's frame: the travel direction (unit), the wheel centre at rest relative to the
// centre of mass, and the point the forces act on.
void SetWheelTravelDirection(Vehicle* vehicle, int32_t wheel, const Vec3& direction);
Vec3 GetWheelTravelDirection(const Vehicle* vehicle, int32_t wheel);
void SetWheelCentreOffset(Vehicle* vehicle, int32_t wheel, const Vec3& offset);
Vec3 GetWheelCentreOffset(const Vehicle* vehicle, int32_t wheel);
void SetWheelForceOffset(Vehicle* vehicle, int32_t wheel, const Vec3& offset);
Vec3 GetWheelForceOffset(const Vehicle* vehicle, int32_t wheel);
void SetWheelUserData(Vehicle* vehicle, int32_t wheel, void* user);
void* GetWheelUserData(const Vehicle* vehicle, int32_t wheel);
void SetWheelQueryFilter(Vehicle* vehicle, int32_t wheel, const FilterData& data);
FilterData GetWheelQueryFilter(const Vehicle* vehicle, int32_t wheel);
void SetWheelTireData(Vehicle* vehicle, int32_t wheel, const void* data);
const void* GetWheelTireData(const Vehicle* vehicle, int32_t wheel);
void SetWheelRotationSpeed(Vehicle* vehicle, int32_t wheel, float speed);
float GetWheelRotationSpeed(const Vehicle* vehicle, int32_t wheel);
void SetWheelRotationAngle(Vehicle* vehicle, int32_t wheel, float angle);
float GetWheelRotationAngle(const Vehicle* vehicle, int32_t wheel);
void SetWheelDriveTorque(Vehicle* vehicle, int32_t wheel, float torque);
float GetWheelDriveTorque(const Vehicle* vehicle, int32_t wheel);
void SetWheelBrakeTorque(Vehicle* vehicle, int32_t wheel, float torque);
float GetWheelBrakeTorque(const Vehicle* vehicle, int32_t wheel);
// Radians about the travel direction's reverse.
void SetWheelSteerAngle(Vehicle* vehicle, int32_t wheel, float angle);
float GetWheelSteerAngle(const Vehicle* vehicle, int32_t wheel);

// The masses each of `count` wheels at the offsets (relative to the centre of mass, gravity
// along y) carries of the total; false (nothing written) when the offsets cannot share it.
bool ComputeSprungMasses(int32_t count, const Vec3* offsets, float totalMass, float* out);
// The suspension rays of every enabled wheel of the vehicles, against the scene.
void VehicleSuspensionRaycasts(Scene* scene, Vehicle* const* vehicles, int32_t count, WheelRayFilter filter);
// One update of dt seconds of every vehicle, writing each wheel's result record.
void UpdateVehicles(float dt, const Vec3& gravity, Vehicle* const* vehicles, int32_t count,
                    const VehicleResults* results);

// ---- Joints ----------------------------------------------------------------------------------
// A joint ties actor slot 0 to actor slot 1 (null: the world) through a Bullet constraint made
// again whenever its actors change; each slot has a local frame relative to its actor (to the
// world for a null slot), whose x axis is the joint axis. A joint lives in the scene of its
// actors while one of them is in a scene. Releasing an actor clears the slots that name it.
//
// Breaking: before each step the break force becomes Bullet's breaking impulse (force x dt);
// a constraint Bullet disabled in the step is reported broken once, after the step. The break
// torque is stored and read back; Bullet has one threshold for all rows of a constraint.
//
// Six-axis joints run on Bullet's generic 6DOF spring constraint (rotation order x, y, z), and
// differ from the SDK the callers were written for in these ways:
// - The swing cone becomes two separate angle limits about y and z, so a diagonal swing may
//   reach both angles at once; the y angle stays below a quarter turn (Bullet's order x, y, z
//   cannot measure beyond it).
// - One linear limit distance bounds each limited linear axis on its own (a box, not a sphere).
// - Limit stiffness, damping, contact distance and bounce threshold are stored and read back;
//   Bullet's limits stay hard. Restitution becomes the limit's bounce.
// - A drive is Bullet's spring on its axis (stiffness, damping, the target pose's value for
//   the axis), plus Bullet's motor at the target velocity while the damping is positive, the
//   force limit capping only the motor. The slerp drive, while it has stiffness or damping,
//   drives all three angular axes as the twist and swing drives would; the target rotation
//   is taken apart into angles about x, y and z in that order.
// - Projection tolerances and the projection flag are stored and read back; Bullet does not
//   project.
// What the tests can show of these: the values each joint hands over, locked, limited and free
// axes holding or releasing a body, and a twist drive turning one to its target; what they
// cannot: a cone's reach on a diagonal, soft limits, projection, or a slerp drive's path.
// Distance joints are a one-row constraint of the layer's own along the line between the two
// anchors: rigid limits, or with the spring flag an explicit spring outside the range.

enum class JointKind : int32_t { Fixed = 0, Revolute = 1, Distance = 2, SixAxis = 261 };

// Constraint flags.
constexpr uint32_t ConstraintBroken = 1;
constexpr uint32_t ConstraintProjection = 6;
constexpr uint32_t ConstraintCollisionEnabled = 8;
constexpr uint32_t ConstraintVisualisation = 32;
constexpr uint32_t ConstraintNoPreprocessing = 512;
// Revolute flags.
constexpr uint32_t RevoluteLimitEnabled = 1;
constexpr uint32_t RevoluteDriveEnabled = 2;
constexpr uint32_t RevoluteDriveFreeSpin = 4;

Joint* CreateJoint(Physics* physics, JointKind kind, Actor* actor0, const Pose& frame0, Actor* actor1,
                   const Pose& frame1);
void ReleaseJoint(Joint* joint);
JointKind GetJointKind(const Joint* joint);
void SetJointActors(Joint* joint, Actor* actor0, Actor* actor1);
void GetJointActors(const Joint* joint, Actor*& actor0, Actor*& actor1);
void SetJointLocalPose(Joint* joint, int32_t slot, const Pose& pose);
Pose GetJointLocalPose(const Joint* joint, int32_t slot);
void SetJointBreakForce(Joint* joint, float force, float torque);
void GetJointBreakForce(const Joint* joint, float& force, float& torque);
// All flags but ConstraintBroken, which only Bullet sets.
void SetJointFlags(Joint* joint, uint32_t flags);
uint32_t GetJointFlags(const Joint* joint);
void SetJointUserData(Joint* joint, void* user);
void* GetJointUserData(const Joint* joint);
// The preprocessing setting is stored and read back; Bullet's solver has none.
void SetJointPreprocessing(Joint* joint, float value);
float GetJointPreprocessing(const Joint* joint);
// The force and torque the constraint applied to actor 0 in the last step.
void GetJointForce(const Joint* joint, Vec3& linear, Vec3& angular);

// Revolute joints: angles in radians about the frames' x axis.
struct RevoluteLimit {
    float lower = 0.0f;
    float upper = 0.0f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float contactDistance = 0.0f;
};
void SetRevoluteLimit(Joint* joint, const RevoluteLimit& limit);
RevoluteLimit GetRevoluteLimit(const Joint* joint);
void SetRevoluteFlags(Joint* joint, uint32_t flags);
uint32_t GetRevoluteFlags(const Joint* joint);
void SetRevoluteDrive(Joint* joint, float velocity, float forceLimit);
void GetRevoluteDrive(const Joint* joint, float& velocity, float& forceLimit);

// Six-axis joints: the degrees of freedom, their motions, limits and drives.
enum class SixAxisDof : int32_t { X = 0, Y = 1, Z = 2, Twist = 3, Swing1 = 4, Swing2 = 5 };
enum class SixAxisMotion : int32_t { Locked = 0, Limited = 1, Free = 2 };
enum class SixAxisDrive : int32_t { X = 0, Y = 1, Z = 2, Swing = 3, Twist = 4, Slerp = 5 };
constexpr int32_t SixAxisDofCount = 6;

// The fields every limit record starts with.
struct LimitParameters {
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
};
struct LinearLimit : LimitParameters {
    float value = 3.4028234e38f;
};
// Radians about the frames' x axis.
struct AngularLimitPair : LimitParameters {
    float upper = 1.5707964f;
    float lower = -1.5707964f;
};
// Half-angles in radians about the frames' y and z axes.
struct LimitCone : LimitParameters {
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
};
struct DriveSettings {
    float stiffness = 0.0f;
    float damping = 0.0f;
    float forceLimit = 3.4028234e38f;
    uint32_t flags = 0;
};

// Every motion starts locked.
void SetSixAxisMotion(Joint* joint, SixAxisDof dof, SixAxisMotion motion);
SixAxisMotion GetSixAxisMotion(const Joint* joint, SixAxisDof dof);
void SetSixAxisLinearLimit(Joint* joint, const LinearLimit& limit);
LinearLimit GetSixAxisLinearLimit(const Joint* joint);
void SetSixAxisTwistLimit(Joint* joint, const AngularLimitPair& limit);
AngularLimitPair GetSixAxisTwistLimit(const Joint* joint);
void SetSixAxisSwingLimit(Joint* joint, const LimitCone& limit);
LimitCone GetSixAxisSwingLimit(const Joint* joint);
void SetSixAxisDrive(Joint* joint, SixAxisDrive drive, const DriveSettings& settings);
DriveSettings GetSixAxisDrive(const Joint* joint, SixAxisDrive drive);
// The target pose of slot 1's frame relative to slot 0's, and the target velocities.
void SetSixAxisDrivePose(Joint* joint, const Pose& pose);
Pose GetSixAxisDrivePose(const Joint* joint);
void SetSixAxisDriveVelocity(Joint* joint, const Vec3& linear, const Vec3& angular);
void GetSixAxisDriveVelocity(const Joint* joint, Vec3& linear, Vec3& angular);
// Linear tolerance in length, angular in radians.
void SetProjectionTolerances(Joint* joint, float linear, float angular);
void GetProjectionTolerances(const Joint* joint, float& linear, float& angular);

// Distance joints: the distance between the anchors of the two slots.
constexpr uint32_t DistanceMaxEnabled = 2;
constexpr uint32_t DistanceMinEnabled = 4;
constexpr uint32_t DistanceSpringEnabled = 8;
struct DistanceSettings {
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    // How far the distance may leave the range before the joint acts.
    float tolerance = 0.025f;
    uint32_t flags = DistanceMaxEnabled;
};
void SetDistanceSettings(Joint* joint, const DistanceSettings& settings);
DistanceSettings GetDistanceSettings(const Joint* joint);

}  // namespace PhysicsSdk
