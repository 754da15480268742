#pragma once
// The SDK layer's cloth: a cloth scene of its own, fabrics cooked from a welded triangle mesh,
// and cloth actors made from a fabric. Nothing here names a Bullet type.
//
// Frames: a cloth has a pose (its root's world position and rotation); its particles, motion
// and separation constraints, collision spheres and virtual particles are given and read in
// that pose's frame. The scene's gravity and the external acceleration are in world terms.
//
// What Bullet does: the cloth scene is a btSoftRigidDynamicsWorld of its own; each cloth is a
// btSoftBody whose nodes are the particles (mass 1, or 0 for a fixed particle), with one link
// per fabric edge (the stretch stiffness) and one per pair of triangles sharing an edge, between
// the two opposite particles (the bend stiffness). Bullet integrates gravity and the external
// acceleration, damps, and solves the links for as many iterations per step as the solver
// frequency gives for the step's length (at least one).
//
// What the layer adds, as position clamps after each soft-body solve, in the cloth's frame and
// in this order: the motion constraints (a particle stays inside its sphere), the separation
// constraints (it stays outside its sphere), the collision spheres and the capsules between two
// of them, the virtual particles (each listed triangle's weighted centre is pushed out of the
// spheres, its three particles moved alike), then the tethers (a free particle stays within
// the tether limit times its rest distance from the nearest fixed particle, scaled by the
// tether stiffness). A clamped particle's velocity becomes its move over the step. Fixed
// particles follow the pose: moving the target pose moves every free particle by the pose's
// motion times (1 - inertia scale). Friction scales the tangential velocity of particles the
// collision spheres push. Sleep is only what the caller asks: a sleeping cloth does not move.
// The collision mass scale, the swept-contact flag and the sleep velocity are stored and read
// back; Bullet's soft bodies have no equivalent here.
//
// What it owns: a fabric and a cloth belong to their caller (a cloth keeps its fabric's data
// of its own, so the fabric may go first); a scene lists the cloths added to it and forgets them
// when it goes, without releasing them. Releasing a cloth takes it out of its scene.
//
// Threads: the caller's thread; no two calls on one scene or its cloths at once.

#include <cstdint>

#include "platform/physics3d/physics_sdk.h"

namespace PhysicsSdk {

struct ClothScene;
struct ClothFabric;
struct Cloth;

// A particle: its position and inverse mass (0: fixed).
struct ClothParticle {
    Vec3 position;
    float inverseMass = 0.0f;
};
static_assert(sizeof(ClothParticle) == 16, "particles are given with a 16-byte stride");

// A constraint or collision sphere.
struct ClothSphere {
    Vec3 centre;
    float radius = 0.0f;
};
static_assert(sizeof(ClothSphere) == 16, "spheres are given with a 16-byte stride");

// The stiffness phases of a fabric.
enum class ClothPhase : int32_t { StretchVertical = 1, StretchHorizontal = 2, Bending = 3 };

// ---- Scenes ----------------------------------------------------------------------------------
ClothScene* CreateClothScene(Physics* physics, const Vec3& gravity);
void ReleaseClothScene(ClothScene* scene);
void SetClothSceneGravity(ClothScene* scene, const Vec3& gravity);
Vec3 GetClothSceneGravity(const ClothScene* scene);
// Advances every awake cloth of the scene by dt seconds (dt > 0).
void SimulateClothScene(ClothScene* scene, float dt);
// Whether a step is running (between the start and the end of SimulateClothScene), any thread.
bool IsClothSceneStepping(const ClothScene* scene);
int32_t GetClothCount(const ClothScene* scene);
// Copies up to capacity cloths, in the order they were added; answers how many.
int32_t GetCloths(const ClothScene* scene, Cloth** out, int32_t capacity);

// ---- Fabrics ---------------------------------------------------------------------------------
// Null when there are no particles, no free particle, a triangle naming a particle past the
// count, or a non-finite position. Degenerate triangles (two equal indices) give no links.
ClothFabric* CookClothFabric(Physics* physics, const ClothParticle* particles, uint32_t particleCount,
                             const uint16_t* triangles, uint32_t triangleCount, const Vec3& gravity);
void ReleaseClothFabric(ClothFabric* fabric);
uint32_t GetClothFabricLinkCount(const ClothFabric* fabric);

// ---- Cloths ----------------------------------------------------------------------------------
// A cloth at the pose from the fabric's links and these particles (as many as the fabric has).
Cloth* CreateCloth(Physics* physics, const Pose& pose, const ClothFabric* fabric, const ClothParticle* particles);
void ReleaseCloth(Cloth* cloth);
void AddCloth(ClothScene* scene, Cloth* cloth);
void SetClothUserData(Cloth* cloth, void* user);
void* GetClothUserData(const Cloth* cloth);
uint32_t GetClothParticleCount(const Cloth* cloth);
// The rest length of each link and its particles (tests).
uint32_t GetClothLinkCount(const Cloth* cloth);
void GetClothLink(const Cloth* cloth, uint32_t link, uint32_t& first, uint32_t& second, float& restLength);

void ReadClothParticles(const Cloth* cloth, ClothParticle* out);
// The write-back's read: the particles' positions in the cloth's frame (three floats each, as
// many as the cloth has), owned by the cloth and valid until the particles next move, and their
// world bounds (zero for none). The layer takes both in one walk whenever the particles move
// (creation, the end of a step, the particle and pose writes).
const float* ReadClothPositions(const Cloth* cloth, Vec3& worldMinimum, Vec3& worldMaximum);
// Overwrites the current and previous positions (their inverse masses stay).
void WriteClothParticles(Cloth* cloth, const ClothParticle* current, const ClothParticle* previous);

// The pose the next step moves the cloth to (with inertia); the pose now, particles carried
// along (no inertia); forgetting the motion of the pose so far.
void SetClothTargetPose(Cloth* cloth, const Pose& pose);
void SetClothGlobalPose(Cloth* cloth, const Pose& pose);
Pose GetClothGlobalPose(const Cloth* cloth);
void ClearClothInertia(Cloth* cloth);

// One sphere per particle, or none.
void SetClothMotionConstraints(Cloth* cloth, const ClothSphere* spheres);
void ClearClothMotionConstraints(Cloth* cloth);
bool HasClothMotionConstraints(const Cloth* cloth);
void ReadClothMotionConstraints(const Cloth* cloth, ClothSphere* out);
void SetClothSeparationConstraints(Cloth* cloth, const ClothSphere* spheres);
void ClearClothSeparationConstraints(Cloth* cloth);
bool HasClothSeparationConstraints(const Cloth* cloth);

// Replaces the collision spheres; capsules naming a sphere past the new count go.
void SetClothCollisionSpheres(Cloth* cloth, const ClothSphere* spheres, uint32_t count);
uint32_t GetClothCollisionSphereCount(const Cloth* cloth);
// A capsule between two collision spheres; a pair already listed or naming a missing sphere
// is ignored.
void AddClothCollisionCapsule(Cloth* cloth, uint32_t first, uint32_t second);
uint32_t GetClothCollisionCapsuleCount(const Cloth* cloth);
// Four words per virtual particle {a, b, c, weight entry}; count of them; one weight entry.
void SetClothVirtualParticles(Cloth* cloth, uint32_t count, const uint32_t* indices, const Vec3& weights);
uint32_t GetClothVirtualParticleCount(const Cloth* cloth);

void SetClothPhaseStiffness(Cloth* cloth, ClothPhase phase, float stiffness);
float GetClothPhaseStiffness(const Cloth* cloth, ClothPhase phase);
void SetClothTether(Cloth* cloth, float stiffness, float limit);
void SetClothDamping(Cloth* cloth, const Vec3& damping);
void SetClothGravityDisabled(Cloth* cloth, bool disabled);
void SetClothInertiaScale(Cloth* cloth, float scale);
void SetClothFriction(Cloth* cloth, float friction);
void SetClothCollisionMassScale(Cloth* cloth, float scale);
void SetClothSweptContact(Cloth* cloth, bool swept);
void SetClothSolverFrequency(Cloth* cloth, float frequency);
float GetClothSolverFrequency(const Cloth* cloth);
void SetClothSleepVelocity(Cloth* cloth, float velocity);
void SetClothExternalAcceleration(Cloth* cloth, const Vec3& acceleration);
void PutClothToSleep(Cloth* cloth);
void WakeCloth(Cloth* cloth);
bool IsClothSleeping(const Cloth* cloth);
// World bounds of the particles, grown by inflation on every side.
void GetClothWorldBounds(const Cloth* cloth, float inflation, Vec3& minimum, Vec3& maximum);

}  // namespace PhysicsSdk
