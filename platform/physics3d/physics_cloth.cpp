/*
 * Simulates cloth as Bullet soft bodies made of links alone, and adds limits and colliders of its
 * own after the solve. CookClothFabric turns a triangle mesh into links, rest lengths and tethers;
 * CreateCloth builds a body from them, and AddCloth puts it into a scene. SimulateClothScene then
 * runs three phases in order: StepCloth moves each waking cloth to its target pose, Bullet solves
 * the links, and ClampAfterSolve applies the limits and refreshes the readers' copy. Nodes live in
 * world space, while constraints, colliders and fixed particles are in the cloth's frame, so
 * cloth.pose ties the two together.
 */
#include "platform/physics3d/physics_cloth.h"

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "core/memory/labelled_new.h"
#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

template <class T>
using LayerVector = std::vector<T, StlAllocator<T, LabelPhysics3D>>;

// The members depend on each other in declaration order: the dispatcher takes the configuration,
// and the world takes all four before it. They are destroyed in reverse, so the world goes first.
struct ClothScene {
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btVector3 gravity{0.0f, -9.81f, 0.0f};
    LayerVector<Cloth*> cloths;
    // Published with release and read with acquire, so a thread that sees the flag drop after a
    // step also sees what that step wrote.
    std::atomic<bool> stepping{false};
};

struct ClothLink {
    uint32_t first = 0;
    uint32_t second = 0;
    float rest = 0.0f;
};

struct ClothFabric {
    LayerVector<ClothLink> stretch;
    LayerVector<ClothLink> bend;
    // Per particle: the nearest fixed particle at rest and the distance to it (-1: none).
    LayerVector<int32_t> tetherAnchor;
    LayerVector<float> tetherLength;
    uint32_t particleCount = 0;
};

// Holds indices into the cloth's spheres, not shapes of its own. Setting a shorter sphere list
// drops the capsules that would point past its end.
struct ClothCapsule {
    uint32_t first = 0;
    uint32_t second = 0;
};

struct Cloth {
    ClothScene* scene = nullptr;
    void* user = nullptr;
    // Its own world info, so that each cloth has its own gravity and external acceleration.
    btSoftBodyWorldInfo info;
    btSoftBody* body = nullptr;
    btSoftBody::Material* stretchMaterial = nullptr;
    btSoftBody::Material* bendMaterial = nullptr;
    // Stretch links come first in the body's link array, so indices below this count are stretch
    // links and the rest are bend links.
    int32_t stretchLinkCount = 0;
    btTransform pose = btTransform::getIdentity();
    // The pose wanted at the end of the next step; StepCloth copies it into pose.
    btTransform target = btTransform::getIdentity();
    // The fixed particles' positions in the cloth's frame.
    LayerVector<btVector3> fixedLocal;
    LayerVector<int32_t> tetherAnchor;
    LayerVector<float> tetherLength;
    LayerVector<ClothSphere> motion;
    LayerVector<ClothSphere> separation;
    LayerVector<ClothSphere> spheres;
    LayerVector<ClothCapsule> capsules;
    // Groups of four: three particle indices and a fourth value that the clamps skip over.
    LayerVector<uint32_t> virtualParticles;
    btVector3 virtualWeights{1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f};
    float stiffness[3] = {1.0f, 1.0f, 0.0f};
    float tetherStiffness = 0.0f;
    float tetherLimit = 1.0f;
    float inertiaScale = 1.0f;
    float friction = 0.0f;
    float collisionMassScale = 0.0f;
    float solverFrequency = 300.0f;
    float sleepVelocity = 0.0f;
    bool swept = false;
    bool gravityDisabled = false;
    bool sleeping = false;
    btVector3 externalAcceleration{0.0f, 0.0f, 0.0f};
    // The particle data readers see, laid out as the write-back wants it: positions in the
    // cloth's frame (three floats each) and the world bounds, taken in one walk over the nodes
    // whenever the nodes move (creation, the end of a step, the particle and pose writes).
    LayerVector<float> readPositions;
    btVector3 readLow{0.0f, 0.0f, 0.0f};
    btVector3 readHigh{0.0f, 0.0f, 0.0f};
    // The step's scratch: the particles in the cloth's frame and whether a collider pushed them.
    LayerVector<btVector3> clampLocal;
    LayerVector<uint8_t> clampPushed;
};

namespace {

void RefreshParticleRead(Cloth& cloth)
{
    const btTransform toLocal = cloth.pose.inverse();
    const btSoftBody::tNodeArray& nodes = cloth.body->m_nodes;
    const int32_t count = nodes.size();
    cloth.readPositions.resize(size_t(count) * 3);
    float* out = cloth.readPositions.data();
    btVector3 low(0, 0, 0), high(0, 0, 0);
    // Starting from the first node keeps the origin out of the box; zeros are used only when there
    // are no nodes.
    if (count > 0)
        low = high = nodes[0].m_x;
    for (int32_t i = 0; i < count; ++i) {
        const btVector3& world = nodes[i].m_x;
        low.setMin(world);
        high.setMax(world);
        const btVector3 local = toLocal * world;
        out[3 * i] = local.x();
        out[3 * i + 1] = local.y();
        out[3 * i + 2] = local.z();
    }
    cloth.readLow = low;
    cloth.readHigh = high;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Distance(const Vec3& a, const Vec3& b) { return ToBullet(a).distance(ToBullet(b)); }

// Gravity and the external acceleration act through the cloth's own world info.
void UpdateAcceleration(Cloth& cloth)
{
    // A cloth outside a scene has no gravity but still feels its external acceleration.
    const btVector3 gravity = cloth.gravityDisabled || cloth.scene == nullptr ? btVector3(0, 0, 0) : cloth.scene->gravity;
    cloth.info.m_gravity = gravity + cloth.externalAcceleration;
}

void ApplyStiffness(Cloth& cloth)
{
    // The two stretch values share one material, so the weaker decides: 0.8 and 0.5 give 0.5.
    const float stretch = std::clamp(std::min(cloth.stiffness[0], cloth.stiffness[1]), 0.0f, 1.0f);
    // The floor keeps the division below finite, so a stiffness of 0 means very soft links rather
    // than none.
    cloth.stretchMaterial->m_kLST = std::max(stretch, 1e-4f);
    cloth.bendMaterial->m_kLST = std::max(std::clamp(cloth.stiffness[2], 0.0f, 1.0f), 1e-4f);
    for (int32_t l = 0; l < cloth.body->m_links.size(); ++l) {
        btSoftBody::Link& link = cloth.body->m_links[l];
        // Bullet's solver divides by this cached value and does not reread the material, so it
        // must be made again after each change. Two particles of inverse mass 1 at stiffness 0.5
        // give 4, twice the value at full stiffness and so half the correction per iteration.
        link.m_c0 = (link.m_n[0]->m_im + link.m_n[1]->m_im) / link.m_material->m_kLST;
    }
}

// Moves p out of the sphere; answers whether it moved.
bool PushOut(btVector3& p, const btVector3& centre, float radius)
{
    const btVector3 d = p - centre;
    const float length2 = d.length2();
    // Written so that a NaN distance counts as outside. A point exactly on the surface, or a
    // sphere of radius 0, gives no push.
    if (!(length2 < radius * radius))
        return false;
    const float length = std::sqrt(length2);
    // Scales the offset to the radius: a point at distance 1 in a sphere of radius 2 ends at
    // distance 2. At the centre there is no direction to follow, so the point goes straight up the
    // cloth's y axis.
    p = length > 1e-6f ? centre + d * (radius / length) : centre + btVector3(0, radius, 0);
    return true;
}

void KeepInside(btVector3& p, const ClothSphere& sphere)
{
    const btVector3 centre = ToBullet(sphere.centre);
    const btVector3 d = p - centre;
    // A radius of 0 or less pins the particle to the centre. The division is sound because a point
    // outside has a length above 0.
    const float radius = std::max(sphere.radius, 0.0f);
    const float length2 = d.length2();
    if (length2 > radius * radius)
        p = centre + d * (radius / std::sqrt(length2));
}

// The point of the segment between the capsule's sphere centres nearest to p and the radius
// there (capsules taper linearly between their two radii).
void NearestOnCapsule(const ClothSphere& a, const ClothSphere& b, const btVector3& p, btVector3& centre, float& radius)
{
    const btVector3 pa = ToBullet(a.centre);
    const btVector3 axis = ToBullet(b.centre) - pa;
    const float length2 = axis.length2();
    // Projects p onto the axis and clamps to the two ends; with both centres in one place the
    // first is used. At t = 0.25 between radii 1 and 3 the radius is 1.5.
    const float t = length2 > 0.0f ? std::clamp((p - pa).dot(axis) / length2, 0.0f, 1.0f) : 0.0f;
    centre = pa + axis * t;
    radius = a.radius + (b.radius - a.radius) * t;
}

bool Collide(const Cloth& cloth, btVector3& p)
{
    // The pushes run one after another on the same point, so each collider sees what those before
    // it left.
    bool moved = false;
    for (const ClothSphere& sphere : cloth.spheres)
        moved |= PushOut(p, ToBullet(sphere.centre), sphere.radius);
    for (const ClothCapsule& capsule : cloth.capsules) {
        btVector3 centre;
        float radius = 0.0f;
        NearestOnCapsule(cloth.spheres[capsule.first], cloth.spheres[capsule.second], p, centre, radius);
        moved |= PushOut(p, centre, radius);
    }
    return moved;
}

// The clamps after Bullet's solve, on the particles in the cloth's frame.
void ApplyClamps(Cloth& cloth, LayerVector<btVector3>& local, LayerVector<uint8_t>& pushed)
{
    btSoftBody::tNodeArray& nodes = cloth.body->m_nodes;
    const size_t count = local.size();
    // The order sets the priority, because each clamp starts from the result of the last: motion
    // limit, separation, colliders, then virtual particles and tethers. Fixed particles are passed
    // over throughout, since the pose alone moves them.
    for (size_t i = 0; i < count; ++i) {
        if (nodes[int(i)].m_im == 0.0f)
            continue;
        btVector3& p = local[i];
        if (!cloth.motion.empty())
            KeepInside(p, cloth.motion[i]);
        if (!cloth.separation.empty())
            PushOut(p, ToBullet(cloth.separation[i].centre), cloth.separation[i].radius);
        pushed[i] = Collide(cloth, p) ? 1 : 0;
    }
    if (!cloth.spheres.empty()) {
        for (size_t v = 0; v + 4 <= cloth.virtualParticles.size(); v += 4) {
            const uint32_t a = cloth.virtualParticles[v], b = cloth.virtualParticles[v + 1],
                           c = cloth.virtualParticles[v + 2];
            if (a >= count || b >= count || c >= count)
                continue;
            // The weighted point stands in for the triangle's inside, where a small collider could
            // slip between the corners.
            btVector3 centre = local[a] * cloth.virtualWeights.x() + local[b] * cloth.virtualWeights.y() +
                               local[c] * cloth.virtualWeights.z();
            const btVector3 before = centre;
            if (Collide(cloth, centre)) {
                const btVector3 shift = centre - before;
                for (uint32_t k : {a, b, c})
                    if (nodes[int(k)].m_im != 0.0f)
                        local[k] += shift;
            }
        }
    }
    if (cloth.tetherStiffness > 0.0f) {
        for (size_t i = 0; i < count; ++i) {
            // Anchors are fixed particles, which no clamp moves, so the result does not depend on
            // the order of this loop.
            const int32_t anchor = cloth.tetherAnchor[i];
            if (anchor < 0 || nodes[int(i)].m_im == 0.0f)
                continue;
            const btVector3 d = local[i] - local[size_t(anchor)];
            const float limit = cloth.tetherLength[i] * cloth.tetherLimit;
            const float length = d.length();
            // Takes back a share of the excess: at rest length 2, limit 1.1 and stiffness 0.5, a
            // particle 3.2 away is 1.0 beyond 2.2 and moves in to 2.7.
            if (length > limit && length > 0.0f)
                local[i] -= d * ((length - limit) / length * cloth.tetherStiffness);
        }
    }
}

void StepCloth(Cloth& cloth, float dt)
{
    btSoftBody::tNodeArray& nodes = cloth.body->m_nodes;
    const int32_t count = nodes.size();
    // The pose's motion: free particles keep (inertia scale) of it, fixed ones all of it.
    const btTransform motion = cloth.target * cloth.pose.inverse();
    const float carried = 1.0f - cloth.inertiaScale;
    for (int32_t i = 0, f = 0; i < count; ++i) {
        btSoftBody::Node& node = nodes[i];
        if (node.m_im == 0.0f) {
            // Fixed nodes are met in the same order in which CreateCloth stored them, so f steps
            // through fixedLocal alongside. Setting both positions alike leaves no displacement
            // between them.
            node.m_x = node.m_q = cloth.target * cloth.fixedLocal[size_t(f++)];
            continue;
        }
        if (carried != 0.0f) {
            // Moves the particle along by the share the inertia scale leaves: for a pose shift of
            // 2 and a scale of 0.75 that is 0.5, and the rest shows up as lag. The current and
            // previous positions shift together, so no speed is added.
            const btVector3 shift = (motion * node.m_x - node.m_x) * carried;
            node.m_x += shift;
            node.m_q += shift;
        }
    }
    cloth.pose = cloth.target;
    // Longer steps get more solver passes, and at least one: at frequency 300, a dt of 0.01 gives
    // 3 and a dt of 0.001 gives 1.
    cloth.body->m_cfg.piterations = std::max(1, int(std::ceil(cloth.solverFrequency * dt)));
}

void ClampAfterSolve(Cloth& cloth, float dt)
{
    btSoftBody::tNodeArray& nodes = cloth.body->m_nodes;
    const size_t count = size_t(nodes.size());
    // StepCloth has already made pose equal to target, so the limits are applied in the frame the
    // cloth has reached.
    const btTransform toLocal = cloth.pose.inverse();
    LayerVector<btVector3>& local = cloth.clampLocal;
    LayerVector<uint8_t>& pushed = cloth.clampPushed;
    // The scratch buffers stay with the cloth, so steps after the first need not allocate. The
    // flags must be cleared, as fixed particles are never written by ApplyClamps.
    local.resize(count);
    pushed.assign(count, 0);
    for (size_t i = 0; i < count; ++i)
        local[i] = toLocal * nodes[int(i)].m_x;
    ApplyClamps(cloth, local, pushed);
    // The walk that writes the clamped particles back also takes the readers' copy and bounds.
    cloth.readPositions.resize(count * 3);
    float* read = cloth.readPositions.data();
    btVector3 low(0, 0, 0), high(0, 0, 0);
    if (count > 0)
        low = high = nodes[0].m_x;
    for (size_t i = 0; i < count; ++i) {
        btSoftBody::Node& node = nodes[int(i)];
        if (node.m_im != 0.0f) {
            const btVector3 world = cloth.pose * local[i];
            if (world != node.m_x) {
                node.m_x = world;
                // The velocity is rebuilt from the distance actually covered, so a clamped
                // particle does not go on pressing against its limit. The division relies on dt
                // being above 0, which SimulateClothScene checks.
                node.m_v = (node.m_x - node.m_q) / dt;
                // Even full friction takes only half the velocity; 0.4 leaves a factor of 0.8. It
                // acts on particles that a collider pushed themselves, not on those moved through
                // a virtual particle.
                if (pushed[i] != 0)
                    node.m_v *= 1.0f - std::clamp(cloth.friction, 0.0f, 1.0f) * 0.5f;
            }
        }
        low.setMin(node.m_x);
        high.setMax(node.m_x);
        read[3 * i] = local[i].x();
        read[3 * i + 1] = local[i].y();
        read[3 * i + 2] = local[i].z();
    }
    cloth.readLow = low;
    cloth.readHigh = high;
    // The nodes were moved after Bullet's step, so its bounds have to be made again.
    cloth.body->updateBounds();
}

}  // namespace

// ---- Scenes ----------------------------------------------------------------------------------

ClothScene* CreateClothScene(Physics* physics, const Vec3& gravity)
{
    if (physics == nullptr)
        return nullptr;
    ClothScene* scene = NewLabelled<ClothScene>(LabelPhysics3D);
    scene->gravity = ToBullet(gravity);
    scene->world.setGravity(scene->gravity);
    return scene;
}

void ReleaseClothScene(ClothScene* scene)
{
    if (scene == nullptr)
        return;
    // The cloths are not freed: each is taken out of the world and lives on without a scene, still
    // to be released by its owner.
    for (Cloth* cloth : scene->cloths) {
        scene->world.removeSoftBody(cloth->body);
        cloth->scene = nullptr;
        UpdateAcceleration(*cloth);
    }
    DeleteLabelled(scene, LabelPhysics3D);
}

void SetClothSceneGravity(ClothScene* scene, const Vec3& gravity)
{
    scene->gravity = ToBullet(gravity);
    scene->world.setGravity(scene->gravity);
    for (Cloth* cloth : scene->cloths)
        UpdateAcceleration(*cloth);
}

Vec3 GetClothSceneGravity(const ClothScene* scene) { return FromBullet(scene->gravity); }

void SimulateClothScene(ClothScene* scene, float dt)
{
    // The negated test also turns away a NaN step.
    if (scene == nullptr || !(dt > 0.0f))
        return;
    scene->stepping.store(true, std::memory_order_release);
    for (Cloth* cloth : scene->cloths) {
        // A sleeping cloth stays where it is: out of the world for the step.
        if (cloth->sleeping)
            scene->world.removeSoftBody(cloth->body);
        else
            StepCloth(*cloth, dt);
    }
    // With 0 substeps Bullet advances by exactly dt in a single step, which is the dt that
    // StepCloth and ClampAfterSolve count on.
    scene->world.stepSimulation(dt, 0, dt);
    for (Cloth* cloth : scene->cloths) {
        // Put back after the step, so that between steps each cloth in the list is also in the
        // world, as ReleaseCloth and AddCloth expect.
        if (cloth->sleeping)
            scene->world.addSoftBody(cloth->body);
        else
            ClampAfterSolve(*cloth, dt);
    }
    scene->stepping.store(false, std::memory_order_release);
}

bool IsClothSceneStepping(const ClothScene* scene)
{
    return scene != nullptr && scene->stepping.load(std::memory_order_acquire);
}

int32_t GetClothCount(const ClothScene* scene) { return scene != nullptr ? int32_t(scene->cloths.size()) : 0; }

int32_t GetCloths(const ClothScene* scene, Cloth** out, int32_t capacity)
{
    // A null scene or a negative capacity gives 0, and out is then not touched.
    const int32_t count = std::min(GetClothCount(scene), std::max(capacity, 0));
    for (int32_t i = 0; i < count; ++i)
        out[i] = scene->cloths[size_t(i)];
    return count;
}

// ---- Fabrics ---------------------------------------------------------------------------------

ClothFabric* CookClothFabric(Physics* physics, const ClothParticle* particles, uint32_t particleCount,
                             const uint16_t* triangles, uint32_t triangleCount, const Vec3& gravity)
{
    (void)gravity;  // Bullet needs no rest direction: the links keep their rest lengths.
    if (physics == nullptr || particles == nullptr || particleCount == 0)
        return nullptr;
    bool anyFree = false;
    for (uint32_t i = 0; i < particleCount; ++i) {
        if (!Finite(particles[i].position) || !std::isfinite(particles[i].inverseMass))
            return nullptr;
        // At least one particle must be able to move; a mesh of fixed particles alone is refused.
        anyFree |= particles[i].inverseMass > 0.0f;
    }
    if (!anyFree)
        return nullptr;
    for (uint32_t i = 0; i < triangleCount * 3; ++i)
        if (triangles[i] >= particleCount)
            return nullptr;

    // Edges, each with the particles opposite it in the triangles that share it.
    using EdgeKey = std::pair<uint32_t, uint32_t>;
    std::map<EdgeKey, LayerVector<uint32_t>, std::less<EdgeKey>,
             StlAllocator<std::pair<const EdgeKey, LayerVector<uint32_t>>, LabelPhysics3D>>
        edges;
    for (uint32_t t = 0; t < triangleCount; ++t) {
        // A triangle that repeats a corner has no area and would yield an edge from a particle to
        // itself, so it is skipped.
        const uint32_t v[3] = {triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]};
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            continue;
        for (int e = 0; e < 3; ++e) {
            const uint32_t a = v[e], b = v[(e + 1) % 3];
            // The smaller index goes first, so that both triangles find the same entry whichever
            // way round they run.
            edges[{std::min(a, b), std::max(a, b)}].push_back(v[(e + 2) % 3]);
        }
    }
    ClothFabric* fabric = NewLabelled<ClothFabric>(LabelPhysics3D);
    fabric->particleCount = particleCount;
    // For a square cut into (0,1,2) and (0,2,3) this gives five stretch links. Edge 0-2 has
    // particles 1 and 3 opposite it, so the pair gets one bend link, which resists folding along
    // the edge.
    for (const auto& [edge, opposite] : edges) {
        fabric->stretch.push_back({edge.first, edge.second, Distance(particles[edge.first].position, particles[edge.second].position)});
        for (size_t i = 0; i + 1 < opposite.size(); ++i)
            for (size_t j = i + 1; j < opposite.size(); ++j)
                if (opposite[i] != opposite[j])
                    fabric->bend.push_back({opposite[i], opposite[j],
                                            Distance(particles[opposite[i]].position, particles[opposite[j]].position)});
    }
    // Compares each free particle with each fixed one, so the cost grows with the product of the
    // two counts. Of equally near ones the lowest index wins.
    fabric->tetherAnchor.assign(particleCount, -1);
    fabric->tetherLength.assign(particleCount, 0.0f);
    for (uint32_t i = 0; i < particleCount; ++i) {
        if (particles[i].inverseMass == 0.0f)
            continue;
        float best = std::numeric_limits<float>::max();
        for (uint32_t k = 0; k < particleCount; ++k)
            if (particles[k].inverseMass == 0.0f) {
                const float d = Distance(particles[i].position, particles[k].position);
                if (d < best) {
                    best = d;
                    fabric->tetherAnchor[i] = int32_t(k);
                }
            }
        if (fabric->tetherAnchor[i] >= 0)
            fabric->tetherLength[i] = best;
    }
    return fabric;
}

void ReleaseClothFabric(ClothFabric* fabric)
{
    if (fabric != nullptr)
        DeleteLabelled(fabric, LabelPhysics3D);
}

uint32_t GetClothFabricLinkCount(const ClothFabric* fabric)
{
    return fabric != nullptr ? uint32_t(fabric->stretch.size() + fabric->bend.size()) : 0;
}

// ---- Cloths ----------------------------------------------------------------------------------

Cloth* CreateCloth(Physics* physics, const Pose& pose, const ClothFabric* fabric, const ClothParticle* particles)
{
    if (physics == nullptr || fabric == nullptr || particles == nullptr)
        return nullptr;
    Cloth* cloth = NewLabelled<Cloth>(LabelPhysics3D);
    // Set up before the body is made, because the body keeps a pointer to this info.
    cloth->info.m_sparsesdf.Initialize();
    cloth->pose = cloth->target = ToBullet(pose);
    const uint32_t count = fabric->particleCount;
    LayerVector<btVector3> positions(count);
    LayerVector<btScalar> masses(count);
    // The array needs as many particles as the fabric was cooked with. The positions and masses
    // come from here, the links and tethers from the fabric, so the order of particles must agree.
    for (uint32_t i = 0; i < count; ++i) {
        positions[i] = cloth->pose * ToBullet(particles[i].position);
        // Bullet takes masses and inverts them itself. For it a mass of 0 means fixed, just as an
        // inverse mass of 0 does here.
        masses[i] = particles[i].inverseMass > 0.0f ? 1.0f / particles[i].inverseMass : 0.0f;
        if (masses[i] == 0.0f)
            cloth->fixedLocal.push_back(ToBullet(particles[i].position));
    }
    cloth->body = new btSoftBody(&cloth->info, int(count), positions.data(), masses.data());
    // Only the links: no rigid-body or self collisions, no aerodynamics.
    cloth->body->m_cfg.collisions = 0;
    cloth->body->m_cfg.kDP = 0.0f;
    cloth->stretchMaterial = cloth->body->appendMaterial();
    cloth->bendMaterial = cloth->body->appendMaterial();
    // The last argument turns off the check for duplicates. That keeps link l of the body matched
    // to entry l of the fabric's lists, on which the rest lengths below depend.
    for (const ClothLink& link : fabric->stretch)
        cloth->body->appendLink(int(link.first), int(link.second), cloth->stretchMaterial, false);
    cloth->stretchLinkCount = int32_t(fabric->stretch.size());
    for (const ClothLink& link : fabric->bend)
        cloth->body->appendLink(int(link.first), int(link.second), cloth->bendMaterial, false);
    // Rest lengths from the fabric, not from where the particles were handed in.
    const auto rest = [&](size_t l) {
        return l < fabric->stretch.size() ? fabric->stretch[l].rest : fabric->bend[l - fabric->stretch.size()].rest;
    };
    // Bullet takes rest lengths from the positions at its first solve unless its constants are
    // made now; then the fabric's lengths replace them.
    cloth->body->updateConstants();
    // Adding links raises this flag; left up, the first step would measure the rest lengths again
    // and overwrite those set below.
    cloth->body->m_bUpdateRtCst = false;
    for (int32_t l = 0; l < cloth->body->m_links.size(); ++l) {
        btSoftBody::Link& link = cloth->body->m_links[l];
        link.m_rl = rest(size_t(l));
        // The solver works with the squared length, so both must change together.
        link.m_c1 = link.m_rl * link.m_rl;
    }
    cloth->tetherAnchor = fabric->tetherAnchor;
    cloth->tetherLength = fabric->tetherLength;
    // Comes after updateConstants, which fills the same link values from the material.
    ApplyStiffness(*cloth);
    UpdateAcceleration(*cloth);
    RefreshParticleRead(*cloth);
    return cloth;
}

void ReleaseCloth(Cloth* cloth)
{
    if (cloth == nullptr)
        return;
    // Leaves the world and the list first, or the next step would walk over a deleted cloth.
    if (ClothScene* scene = cloth->scene) {
        scene->world.removeSoftBody(cloth->body);
        scene->cloths.erase(std::find(scene->cloths.begin(), scene->cloths.end(), cloth));
    }
    // The body points into the cloth's info, so it goes before the cloth.
    delete cloth->body;
    DeleteLabelled(cloth, LabelPhysics3D);
}

void AddCloth(ClothScene* scene, Cloth* cloth)
{
    // Adding to the scene it is already in does nothing; adding to another one moves the cloth
    // there.
    if (scene == nullptr || cloth == nullptr || cloth->scene == scene)
        return;
    if (cloth->scene != nullptr) {
        cloth->scene->world.removeSoftBody(cloth->body);
        cloth->scene->cloths.erase(std::find(cloth->scene->cloths.begin(), cloth->scene->cloths.end(), cloth));
    }
    cloth->scene = scene;
    scene->cloths.push_back(cloth);
    scene->world.addSoftBody(cloth->body);
    // The world's addition hands the body the world's info; each cloth keeps its own.
    cloth->body->m_worldInfo = &cloth->info;
    cloth->info.m_broadphase = &scene->broadphase;
    cloth->info.m_dispatcher = &scene->dispatcher;
    // The new scene may have a different gravity.
    UpdateAcceleration(*cloth);
}

void SetClothUserData(Cloth* cloth, void* user) { cloth->user = user; }
void* GetClothUserData(const Cloth* cloth) { return cloth->user; }
uint32_t GetClothParticleCount(const Cloth* cloth) { return uint32_t(cloth->body->m_nodes.size()); }
uint32_t GetClothLinkCount(const Cloth* cloth) { return uint32_t(cloth->stretchLinkCount); }

void GetClothLink(const Cloth* cloth, uint32_t link, uint32_t& first, uint32_t& second, float& restLength)
{
    const btSoftBody::Link& l = cloth->body->m_links[int(link)];
    // Links point at their nodes; the distance from the first node is the particle's index.
    first = uint32_t(l.m_n[0] - &cloth->body->m_nodes[0]);
    second = uint32_t(l.m_n[1] - &cloth->body->m_nodes[0]);
    restLength = l.m_rl;
}

void ReadClothParticles(const Cloth* cloth, ClothParticle* out)
{
    const btTransform toLocal = cloth->pose.inverse();
    const btSoftBody::tNodeArray& nodes = cloth->body->m_nodes;
    // Computed from the nodes at each call, and out needs room for each particle.
    // ReadClothPositions hands out the copy kept from the last refresh instead.
    for (int32_t i = 0; i < nodes.size(); ++i)
        out[i] = ClothParticle{FromBullet(toLocal * nodes[i].m_x), nodes[i].m_im};
}

const float* ReadClothPositions(const Cloth* cloth, Vec3& worldMinimum, Vec3& worldMaximum)
{
    worldMinimum = FromBullet(cloth->readLow);
    worldMaximum = FromBullet(cloth->readHigh);
    // Points into the cloth's own buffer: the contents change with the next step or write, and the
    // pointer ends with the cloth.
    return cloth->readPositions.data();
}

void WriteClothParticles(Cloth* cloth, const ClothParticle* current, const ClothParticle* previous)
{
    btSoftBody::tNodeArray& nodes = cloth->body->m_nodes;
    // Both arrays are read for each particle, so neither may be null. The inverse masses in them
    // are ignored: a fixed particle stays fixed.
    for (int32_t i = 0, f = 0; i < nodes.size(); ++i) {
        nodes[i].m_x = cloth->pose * ToBullet(current[i].position);
        nodes[i].m_q = cloth->pose * ToBullet(previous[i].position);
        nodes[i].m_v.setZero();
        if (nodes[i].m_im == 0.0f)
            cloth->fixedLocal[size_t(f++)] = ToBullet(current[i].position);
    }
    cloth->body->updateBounds();
    RefreshParticleRead(*cloth);
}

// Only noted here; the next step moves the cloth and lets its particles feel the motion, unlike
// SetClothGlobalPose.
void SetClothTargetPose(Cloth* cloth, const Pose& pose) { cloth->target = ToBullet(pose); }

void SetClothGlobalPose(Cloth* cloth, const Pose& pose)
{
    const btTransform next = ToBullet(pose);
    // Carries the whole cloth along rigidly, so its shape does not change. Velocities are only
    // turned, which means the jump itself adds no speed.
    const btTransform motion = next * cloth->pose.inverse();
    btSoftBody::tNodeArray& nodes = cloth->body->m_nodes;
    for (int32_t i = 0; i < nodes.size(); ++i) {
        nodes[i].m_x = motion * nodes[i].m_x;
        nodes[i].m_q = motion * nodes[i].m_q;
        nodes[i].m_v = motion.getBasis() * nodes[i].m_v;
    }
    // The target moves as well, or the next step would pull the cloth back to the old one.
    cloth->pose = cloth->target = next;
    cloth->body->updateBounds();
    RefreshParticleRead(*cloth);
}

Pose GetClothGlobalPose(const Cloth* cloth) { return FromBullet(cloth->pose); }

void ClearClothInertia(Cloth* cloth)
{
    btSoftBody::tNodeArray& nodes = cloth->body->m_nodes;
    for (int32_t i = 0; i < nodes.size(); ++i) {
        nodes[i].m_q = nodes[i].m_x;
        nodes[i].m_v.setZero();
    }
    // Also gives up a target that was set but not yet stepped to.
    cloth->target = cloth->pose;
}

void SetClothMotionConstraints(Cloth* cloth, const ClothSphere* spheres)
{
    // Needs one sphere per particle, in the cloth's frame: the clamps look them up by particle
    // index.
    cloth->motion.assign(spheres, spheres + cloth->body->m_nodes.size());
}
void ClearClothMotionConstraints(Cloth* cloth) { cloth->motion.clear(); }
bool HasClothMotionConstraints(const Cloth* cloth) { return !cloth->motion.empty(); }
void ReadClothMotionConstraints(const Cloth* cloth, ClothSphere* out)
{
    // Copies as many spheres as are set, so nothing is written when there are none.
    std::copy(cloth->motion.begin(), cloth->motion.end(), out);
}
void SetClothSeparationConstraints(Cloth* cloth, const ClothSphere* spheres)
{
    cloth->separation.assign(spheres, spheres + cloth->body->m_nodes.size());
}
void ClearClothSeparationConstraints(Cloth* cloth) { cloth->separation.clear(); }
bool HasClothSeparationConstraints(const Cloth* cloth) { return !cloth->separation.empty(); }

void SetClothCollisionSpheres(Cloth* cloth, const ClothSphere* spheres, uint32_t count)
{
    cloth->spheres.assign(spheres, spheres + count);
    // Keeps the rule that Collide indexes by: both ends of a capsule exist. Shrinking from 4
    // spheres to 2 drops a capsule 1-3 and keeps 0-1.
    std::erase_if(cloth->capsules, [count](const ClothCapsule& c) { return c.first >= count || c.second >= count; });
}
uint32_t GetClothCollisionSphereCount(const Cloth* cloth) { return uint32_t(cloth->spheres.size()); }

void AddClothCollisionCapsule(Cloth* cloth, uint32_t first, uint32_t second)
{
    const uint32_t count = uint32_t(cloth->spheres.size());
    // The spheres must be set first, since a capsule naming one that is not there is ignored. A
    // repeat in the same order is ignored as well, while 1-0 counts as different from 0-1.
    if (first >= count || second >= count || first == second)
        return;
    for (const ClothCapsule& c : cloth->capsules)
        if (c.first == first && c.second == second)
            return;
    cloth->capsules.push_back({first, second});
}
uint32_t GetClothCollisionCapsuleCount(const Cloth* cloth) { return uint32_t(cloth->capsules.size()); }

void SetClothVirtualParticles(Cloth* cloth, uint32_t count, const uint32_t* indices, const Vec3& weights)
{
    cloth->virtualParticles.assign(indices, indices + size_t(count) * 4);
    cloth->virtualWeights = ToBullet(weights);
}
uint32_t GetClothVirtualParticleCount(const Cloth* cloth) { return uint32_t(cloth->virtualParticles.size() / 4); }

void SetClothPhaseStiffness(Cloth* cloth, ClothPhase phase, float stiffness)
{
    // Phase values 1 to 3 map to slots 0 to 2; other values are ignored here and read back as 0.
    const int32_t index = int32_t(phase) - 1;
    if (index < 0 || index > 2)
        return;
    cloth->stiffness[index] = stiffness;
    ApplyStiffness(*cloth);
}

float GetClothPhaseStiffness(const Cloth* cloth, ClothPhase phase)
{
    const int32_t index = int32_t(phase) - 1;
    return index >= 0 && index <= 2 ? cloth->stiffness[index] : 0.0f;
}

void SetClothTether(Cloth* cloth, float stiffness, float limit)
{
    cloth->tetherStiffness = std::clamp(stiffness, 0.0f, 1.0f);
    // A factor of at least 1 means that a tether never pulls a particle closer than its rest
    // distance.
    cloth->tetherLimit = std::max(limit, 1.0f);
}

void SetClothDamping(Cloth* cloth, const Vec3& damping)
{
    // Bullet has one damping value for the body, so the three axes are averaged: (0.3, 0, 0)
    // becomes 0.1.
    cloth->body->m_cfg.kDP = std::clamp((damping.x + damping.y + damping.z) / 3.0f, 0.0f, 1.0f);
}

void SetClothGravityDisabled(Cloth* cloth, bool disabled)
{
    cloth->gravityDisabled = disabled;
    UpdateAcceleration(*cloth);
}

void SetClothInertiaScale(Cloth* cloth, float scale) { cloth->inertiaScale = std::clamp(scale, 0.0f, 1.0f); }
void SetClothFriction(Cloth* cloth, float friction) { cloth->friction = friction; }
void SetClothCollisionMassScale(Cloth* cloth, float scale) { cloth->collisionMassScale = scale; }
void SetClothSweptContact(Cloth* cloth, bool swept) { cloth->swept = swept; }
void SetClothSolverFrequency(Cloth* cloth, float frequency) { cloth->solverFrequency = std::max(frequency, 1.0f); }
float GetClothSolverFrequency(const Cloth* cloth) { return cloth->solverFrequency; }
void SetClothSleepVelocity(Cloth* cloth, float velocity) { cloth->sleepVelocity = velocity; }

void SetClothExternalAcceleration(Cloth* cloth, const Vec3& acceleration)
{
    // A NaN or infinity here would spread to each free node in the next step, so the whole vector
    // is replaced by zero.
    cloth->externalAcceleration = Finite(acceleration) ? ToBullet(acceleration) : btVector3(0, 0, 0);
    UpdateAcceleration(*cloth);
}

// Takes effect at the next step, which then leaves the cloth out, so its pose and readers' copy
// stay as they are.
void PutClothToSleep(Cloth* cloth) { cloth->sleeping = true; }
void WakeCloth(Cloth* cloth) { cloth->sleeping = false; }
bool IsClothSleeping(const Cloth* cloth) { return cloth->sleeping; }

void GetClothWorldBounds(const Cloth* cloth, float inflation, Vec3& minimum, Vec3& maximum)
{
    // Walks the nodes as they are now rather than using the bounds kept for ReadClothPositions.
    const btSoftBody::tNodeArray& nodes = cloth->body->m_nodes;
    btVector3 low(0, 0, 0), high(0, 0, 0);
    for (int32_t i = 0; i < nodes.size(); ++i) {
        if (i == 0) {
            low = high = nodes[i].m_x;
        } else {
            low.setMin(nodes[i].m_x);
            high.setMax(nodes[i].m_x);
        }
    }
    const btVector3 grow(inflation, inflation, inflation);
    minimum = FromBullet(low - grow);
    maximum = FromBullet(high + grow);
}

}  // namespace PhysicsSdk
