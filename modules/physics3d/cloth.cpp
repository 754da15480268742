/*
 * Simulates a skinned mesh as cloth: it builds an SDK cloth from the renderer's mesh, steers it
 * with the skinned pose and writes the result back into the vertex buffer. Create makes the
 * particles and keeps vertexToParticle as the link between render vertices and particles. From
 * then on LateUpdateWith sends the acceleration and moves the fade, OnSkinned sends pose,
 * constraints and collider spheres and remembers the output buffers, and WriteBack copies the
 * particles into them. Particles live in the root's rotated and translated space with its scale
 * baked in, so skinned vertices and colliders must be given in that space. Most setters store
 * their value at any time and reach the SDK only while sdkCloth exists; Create ends with
 * ApplySettings to catch up.
 */
#include "modules/physics3d/cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/services/cloth_interface.h"
#include "core/startup/global_run_flag.h"
#include "graphics/mesh/mesh.h"
#include "math/matrix3x3.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/cloth_system.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_mesh_geometry.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"

namespace {

PhysicsSdk::Vec3 ToSdk(const Vector3f& v) { return PhysicsSdk::Vec3{v.x, v.y, v.z}; }
Vector3f FromSdk(const PhysicsSdk::Vec3& v) { return Vector3f{v.x, v.y, v.z}; }

// The process-wide xorshift-128 state of the random acceleration.
uint32_t randomState[4] = {123456789u, 362436069u, 521288629u, 88675123u};
// Maps 23 random bits into [0, 1).
constexpr float RandomScale = 1.0f / 8388608.0f;

// The state is shared by all cloths, so the numbers one cloth gets depend on how many draws the
// others made before it. The three older words shift down and the new word is both stored and
// returned.
uint32_t NextDraw()
{
    const uint32_t t = randomState[0] ^ (randomState[0] << 11);
    randomState[0] = randomState[1];
    randomState[1] = randomState[2];
    randomState[2] = randomState[3];
    randomState[3] = randomState[3] ^ (randomState[3] >> 19) ^ t ^ (t >> 8);
    return randomState[3];
}

float DrawComponent(float amplitude)
{
    const float r = float(NextDraw() & 0x7FFFFFu) * RandomScale;
    return (1.0f - r) * amplitude + r * -amplitude;
}

// Gives null both for a dead reference and for a live object of another type, so callers need one
// test before using the pointer.
template <class T>
T* Resolve(const ObjectRef& reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(object) : nullptr;
}

// The stream is raw bytes at a caller-given stride, so the value is copied out instead of being
// read through a cast pointer.
Vector3f ReadVector(const uint8_t* at)
{
    Vector3f v;
    std::memcpy(&v, at, sizeof(v));
    return v;
}

}  // namespace

void Cloth::RegisterClass()
{
    RegisterNativeClass<Cloth, EnabledComponent>(
        "Cloth", NativeClassOptions{.flags = ClothConstants::RegistrationFlags, .classNamespace = "Cloth"});
}

Cloth::Cloth(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

Cloth::~Cloth()
{
    BehaviourUpdateList::Remove(&lateUpdateNode);
    ReleaseSdkCloth();
}

// ---- Lifecycle ---------------------------------------------------------------------------------

void Cloth::ResetSettings()
{
    // Only the fields change here. A live SDK cloth keeps its old values until ApplySettings or
    // the single setters send the new ones.
    bendStiffness = 0.0f;
    stretchStiffness = 1.0f;
    useTethers = 1;
    useGravity = 1;
    damping = 0.0f;
    externalAcceleration = randomAcceleration = Vector3f{0.0f, 0.0f, 0.0f};
    motionDragScale = ClothConstants::DefaultMotionDragScale;
    inertiaScale = 1.0f;
    friction = ClothConstants::DefaultFriction;
    collisionMassScale = 0.0f;
    continuousCollision = 1;
    virtualParticles = 1;
    solverFrequency = ClothConstants::DefaultSolverFrequency;
    sleepThreshold = ClothConstants::DefaultSleepThreshold;
}

void Cloth::Reset() { ResetSettings(); }

void Cloth::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    // Running the settings through their setters clamps the loaded numbers even when no SDK cloth
    // exists yet. If Create runs below, it applies them once more to the new cloth.
    ApplySettings();
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive() && IsEnabled()) {
        if (sdkCloth == nullptr)
            Create();
        else
            wakeRequest = 1;
    } else {
        Destroy();
    }
    // The count is set outright, not adjusted, so loading again cannot pile up pauses. It matches
    // ApplyPauseRule, where disabling adds one and enabling takes one away.
    pauseCount = IsEnabled() ? 0 : 1;
}

// Any non-zero count puts an awake cloth to sleep, and putToSleep records that the sleep was
// forced here. Only such a sleep is ended when the count returns to zero; a cloth that fell asleep
// by itself is left alone.
void Cloth::ApplyPauseRule(bool enabling)
{
    pauseCount += enabling ? -1 : 1;
    if (sdkCloth != nullptr && pauseCount != 0 && !PhysicsSdk::IsClothSleeping(sdkCloth)) {
        putToSleep = 1;
        PhysicsSdk::PutClothToSleep(sdkCloth);
    } else if (sdkCloth != nullptr && putToSleep != 0) {
        putToSleep = 0;
        PhysicsSdk::WakeCloth(sdkCloth);
    }
}

// Enabling restarts the fade from the skinned pose to the simulation. Disabling keeps the SDK
// cloth as far as this method goes and just pauses it, so on the next enable Create can return at
// once with the old cloth.
void Cloth::SetEnabled(bool value)
{
    if (IsEnabled() == value)
        return;
    EnabledComponent::SetEnabled(value);
    ApplyPauseRule(value);
    if (value) {
        fadeWeight = 0.0f;
        fadeTarget = 1.0f;
        fadeTime = ClothConstants::DefaultFadeTime;
        // Particles may be far from the mesh after a pause; this makes the next OnSkinned put them
        // back on the skinned vertices.
        teleport = 1;
        Create();
    }
}

void Cloth::SetEnabledFading(bool value, float time)
{
    // SetEnabled(true) writes its own fade target and time, so it must come before the two
    // assignments below. Fading out leaves the component enabled until LateUpdateWith finds both
    // weight and target at zero.
    if (value && !IsEnabled())
        SetEnabled(true);
    fadeTarget = value ? 1.0f : 0.0f;
    fadeTime = time;
}

void Cloth::AddToManager()
{
    if (BehaviourUpdateList* list = BehaviourUpdateList::GetLateUpdateList())
        list->Add(&lateUpdateNode, ExecutionOrder);
    teleport = 1;
}

void Cloth::RemoveFromManager() { BehaviourUpdateList::Remove(&lateUpdateNode); }

void Cloth::Deactivate(DeactivateMode mode)
{
    // The renderer must not name this cloth once its memory may go.
    if (SkinnedClothRenderers* renderers = GetSkinnedClothRenderers())
        if (void* renderer = FindRenderer(); renderer != nullptr && renderers->GetCloth(renderer) == this)
            renderers->SetCloth(renderer, nullptr);
    EnabledComponent::Deactivate(mode);
}

void Cloth::ReleaseSdkCloth()
{
    // The fabric is tested as well because Create can fail after cooking it, leaving a fabric with
    // no cloth. Clearing the pointers afterwards makes a repeated call do nothing.
    if (sdkCloth == nullptr && fabric == nullptr)
        return;
    ClothSystems::ReleaseOrQueue(sdkCloth, fabric);
    sdkCloth = nullptr;
    fabric = nullptr;
    clothScene = nullptr;
}

// ---- Root and renderer -----------------------------------------------------------------------------

void* Cloth::FindRenderer() const
{
    SkinnedClothRenderers* renderers = GetSkinnedClothRenderers();
    Entity* entity = GetEntity();
    return renderers != nullptr && entity != nullptr ? renderers->Find(*entity) : nullptr;
}

Transform* Cloth::GetRoot() const
{
    void* renderer = FindRenderer();
    return renderer != nullptr ? GetSkinnedClothRenderers()->GetRoot(renderer) : nullptr;
}

// The pose carries no scale, which is why Create multiplies the scale into the particle positions.
// Without a root the default pose is returned.
PhysicsSdk::Pose Cloth::RootPose() const
{
    Transform* root = GetRoot();
    if (root == nullptr)
        return PhysicsSdk::Pose{};
    const Vector3f p = root->GetPosition();
    const Quaternionf q = root->GetRotation();
    return PhysicsSdk::Pose{PhysicsSdk::Quat{q.x, q.y, q.z, q.w}, ToSdk(p)};
}

// Constraint spheres have a single radius, so an uneven scale is reduced to its mean: (1, 2, 3)
// gives 2. Without a root the factor is 1.
float Cloth::AverageRootScale() const
{
    Transform* root = GetRoot();
    const Vector3f s = root != nullptr ? root->GetWorldScaleDiagonal() : Vector3f{1.0f, 1.0f, 1.0f};
    return (s.x + s.y + s.z) / 3.0f;
}

// ---- Create and destroy -------------------------------------------------------------------------

void Cloth::Destroy()
{
    // The renderer's link is cleared only if it names this cloth, so another cloth that has taken
    // over the renderer keeps it. The zero counts also stop later passes from walking stale
    // particles.
    ReleaseSdkCloth();
    if (SkinnedClothRenderers* renderers = GetSkinnedClothRenderers())
        if (void* renderer = FindRenderer(); renderer != nullptr && renderers->GetCloth(renderer) == this)
            renderers->SetCloth(renderer, nullptr);
    particleCount = 0;
    renderVertexCount = 0;
}

// Does nothing while a cloth exists, so a rebuild must call Destroy first, as OnSkinned does. Each
// early return below leaves sdkCloth null, and the frame methods treat that as no simulation.
void Cloth::Create()
{
    if (sdkCloth != nullptr)
        return;
    Destroy();
    SkinnedClothRenderers* renderers = GetSkinnedClothRenderers();
    void* renderer = FindRenderer();
    if (renderer == nullptr) {
        ReportAt("Cloth needs a skinned mesh renderer on the same game object", ReportMode::Error, GetInstanceId());
        return;
    }
    renderers->SetCloth(renderer, this);
    Mesh* rendererMesh = renderers->GetMesh(renderer);
    if (rendererMesh == nullptr)
        return;
    Transform* root = renderers->GetRoot(renderer);
    if (root == nullptr)
        return;
    const Vector3f scale = root->GetWorldScaleDiagonal();
    if (std::fabs(scale.x) < ClothConstants::ScaleMinimum || std::fabs(scale.y) < ClothConstants::ScaleMinimum ||
        std::fabs(scale.z) < ClothConstants::ScaleMinimum) {
        ReportAt("The cloth's scale is zero: no cloth is simulated", ReportMode::Warning, GetInstanceId());
        return;
    }
    previousRootPosition = root->GetPosition();
    // A zero id means no mesh has been recorded yet, and the coefficients already held are then
    // kept for the first mesh.
    if (mesh.instanceId != 0 &&
        (mesh.instanceId != rendererMesh->GetInstanceId() ||
         (renderVertexCount != 0 && renderVertexCount != rendererMesh->GetVertexCount())))
        coefficients.ClearAndFree();
    mesh.instanceId = rendererMesh->GetInstanceId();

    DynamicArray<Vector3f> positions(ParticlesLabel);
    if (!ExtractPhysicsMeshGeometry(*rendererMesh, positions, triangles, vertexToParticle)) {
        ReportAt("The cloth could not read its mesh's vertices and triangles", ReportMode::Error, GetInstanceId());
        return;
    }
    particleCount = positions.Size();
    renderVertexCount = vertexToParticle.Size();

    // Degenerate triangles never reach the fabric: each is overwritten by the last one.
    for (uint32_t t = 0; t + 3 <= triangles.Size();) {
        const uint16_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a == b || b == c || a == c) {
            // t does not advance after the overwrite, because the triangle moved in may be
            // degenerate too. With nine indices and a bad triangle at 0, indices 6 to 8 move to 0
            // to 2, the size becomes 6 and position 0 is tested again. If the bad triangle is the
            // last one, it is copied onto itself and cut off.
            const uint32_t last = triangles.Size() - 3;
            triangles[t] = triangles[last];
            triangles[t + 1] = triangles[last + 1];
            triangles[t + 2] = triangles[last + 2];
            triangles.Resize(last);
        } else {
            t += 3;
        }
    }

    // The pairing must see the final triangle list, so it comes after the removal above.
    PairClothTriangles(triangles.begin(), triangles.Size(), particleCount, normalTriangles);
    // The normals read one position past the last particle; the slack is reserved here, once,
    // so the per-frame pass never grows the array.
    if (!particlePositions.Reserve(particleCount + ClothNormalsPositionsSlack) ||
        !particlePositions.Resize(particleCount)) {
        ReportAt("The cloth's particles could not be stored", ReportMode::Error, GetInstanceId());
        particleCount = 0;
        renderVertexCount = 0;
        return;
    }
    // These positions are still unscaled and serve the first normals; the loop further down
    // replaces them with scaled ones.
    for (uint32_t i = 0; i < particleCount; ++i)
        particlePositions[i] = positions[i];
    ComputeNormals();

    PhysicsSdk::ClothScene* scene = ClothSystems::GetClothScene();
    if (scene == nullptr)
        return;
    const Vector3f worldGravity = FromSdk(PhysicsSdk::GetClothSceneGravity(scene));
    // The particles are in the root's space, so the world gravity is turned by the inverse root
    // rotation before the cooker gets it.
    const Vector3f localGravity = Quaternionf::RotateVector(Conjugate(root->GetRotation()), worldGravity);

    // Coefficients already present stay with their particle index, a surplus is cut off, and
    // missing ones get the default value.
    const uint32_t oldCount = coefficients.Size();
    coefficients.Resize(particleCount);
    for (uint32_t i = oldCount; i < particleCount; ++i)
        coefficients[i] = ClothCoefficient{};

    const Matrix3x3 scaleMatrix = root->GetWorldScaleMatrix();
    DynamicArray<PhysicsSdk::ClothParticle> particles(ParticlesLabel);
    particles.Resize(particleCount);
    hasFixedParticles = 0;
    bool anyFree = false;
    for (uint32_t i = 0; i < particleCount; ++i) {
        particlePositions[i] = scaleMatrix.MultiplyVector(positions[i]);
        // A particle with maxDistance 0 gets weight 0 and is held in place; one with 0.1 gets
        // weight 1 and moves. This is decided here alone, so changing a coefficient between zero
        // and non-zero later needs a new Create to alter the weight.
        const bool free = coefficients[i].maxDistance > 0.0f;
        particles[i] = PhysicsSdk::ClothParticle{ToSdk(particlePositions[i]), free ? 1.0f : 0.0f};
        anyFree |= free;
        if (!free)
            hasFixedParticles = 1;
    }
    if (!anyFree) {
        ReportAt("Every particle of the cloth is fixed (maxDistance 0): no cloth is simulated", ReportMode::Log,
                 GetInstanceId());
        return;
    }
    fabric = PhysicsSdk::CookClothFabric(Physics3D::GetSdk(), particles.begin(), particleCount, triangles.begin(),
                                         triangles.Size() / 3, ToSdk(localGravity));
    if (fabric == nullptr) {
        ReportAt("The cloth's fabric could not be cooked", ReportMode::Error, GetInstanceId());
        return;
    }
    sdkCloth = PhysicsSdk::CreateCloth(Physics3D::GetSdk(), PhysicsSdk::Pose{}, fabric, particles.begin());
    if (sdkCloth == nullptr) {
        // The fabric was cooked already and would otherwise stay behind without an owner.
        ReleaseSdkCloth();
        ReportAt("The cloth could not be created", ReportMode::Error, GetInstanceId());
        return;
    }
    // This needs a non-null sdkCloth, otherwise it returns without sending spheres or capsules.
    UpdateColliders();
    PhysicsSdk::SetClothUserData(sdkCloth, this);
    PhysicsSdk::AddCloth(scene, sdkCloth);
    clothScene = scene;
    // Buffers remembered for an earlier cloth must not be written to; WriteBack stays idle until
    // OnSkinned hands over new ones.
    outputPositions = outputNormals = nullptr;
    outputStride = 0;
    UpdateBounds();
    // The setters had nowhere to send their values until now. The virtual particles also need the
    // cleaned triangles, and the tethers need hasFixedParticles.
    ApplySettings();
}

void Cloth::UpdateBounds()
{
    PhysicsSdk::Vec3 low, high;
    PhysicsSdk::GetClothWorldBounds(sdkCloth, 0.0f, low, high);
    SetBoundsFrom(low, high);
}

void Cloth::SetBoundsFrom(const PhysicsSdk::Vec3& low, const PhysicsSdk::Vec3& high)
{
    // A unit of room on every side of the particles.
    const Vector3f grow{1.0f, 1.0f, 1.0f};
    // Particle bounds from (0, 0, 0) to (2, 4, 6) grow to (-1, -1, -1) and (3, 5, 7), giving
    // centre (1, 2, 3) and extents (2, 3, 4).
    const Vector3f minimum = FromSdk(low) - grow, maximum = FromSdk(high) + grow;
    bounds = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// ---- Per frame -------------------------------------------------------------------------------------

void Cloth::LateUpdate()
{
    // Without a time manager both values are zero: the drag vanishes and a fade with a non-zero
    // time stands still.
    const TimeManager* time = TimeManager::Get();
    LateUpdateWith(time != nullptr ? time->GetActiveDelta() : 0.0f,
                   time != nullptr ? time->GetFrameSet().inverseDelta : 0.0f);
}

void Cloth::LateUpdateWith(float delta, float inverseDelta)
{
    if (sdkCloth != nullptr) {
        Vector3f a = externalAcceleration + NextRandom(randomAcceleration);
        Transform* root = GetRoot();
        const Vector3f p = root != nullptr ? root->GetPosition() : previousRootPosition;
        if (hasFixedParticles != 0) {
            // The difference is previous minus current, so v points against the motion, and the
            // drag grows with the square of the speed. A root that moves 0.5 along x at an inverse
            // delta of 10 gives v = -5 and adds -25 times motionDragScale. A cloth with no fixed
            // particles skips this.
            const Vector3f v = (previousRootPosition - p) * inverseDelta;
            a = a + v * Magnitude(v) * motionDragScale;
        }
        previousRootPosition = p;
        PhysicsSdk::SetClothExternalAcceleration(sdkCloth, ToSdk(a));
    }
    // This test runs before the fade step, so a cloth that reaches zero is disabled one update
    // later. With fadeTime 0.5 and delta 0.25 the weight goes 1, 0.5, 0 and the third update
    // disables it. The min and max below land exactly on the target, which these equality tests
    // rely on.
    if (fadeWeight == 0.0f && fadeTarget == 0.0f) {
        SetEnabled(false);
    } else if (fadeWeight != fadeTarget) {
        if (fadeTime == 0.0f)
            fadeWeight = fadeTarget;
        else if (fadeWeight > fadeTarget)
            fadeWeight = std::max(fadeTarget, fadeWeight - delta / fadeTime);
        else
            fadeWeight = std::min(fadeTarget, fadeWeight + delta / fadeTime);
    }
    // A paused cloth is not woken by a changed setting. The request is dropped either way, since
    // ApplyPauseRule wakes the cloth itself when the pause ends.
    if (sdkCloth != nullptr && wakeRequest != 0 && putToSleep == 0)
        PhysicsSdk::WakeCloth(sdkCloth);
    wakeRequest = 0;
}

// Takes the skinned vertices as the target of the simulation. The buffers are kept by pointer, not
// copied, so they must stay valid and writable until WriteBack has run.
void Cloth::OnSkinned(uint8_t* positions, uint8_t* normals, uint32_t stride)
{
    SkinnedClothRenderers* renderers = GetSkinnedClothRenderers();
    void* renderer = FindRenderer();
    Mesh* rendererMesh = renderer != nullptr ? renderers->GetMesh(renderer) : nullptr;
    Mesh* current = Resolve<Mesh>(mesh);
    // Triangles, particle map and counts all belong to one mesh; if the renderer now shows
    // another, or its vertex count changed, everything is rebuilt before the stream is read.
    if (rendererMesh != current || (current != nullptr && renderVertexCount != current->GetVertexCount())) {
        Destroy();
        Create();
    }
    if (sdkCloth == nullptr || positions == nullptr)
        return;
    const uint32_t vertexCount = std::min(renderVertexCount, vertexToParticle.Size());
    const PhysicsSdk::Pose pose = RootPose();
    PhysicsSdk::SetClothTargetPose(sdkCloth, pose);

    // While the global flag is off this runs on every call, so the cloth simply follows the
    // skinned mesh.
    if (teleport != 0 || !GetGlobalFlag()) {
        teleport = 0;
        DynamicArray<PhysicsSdk::ClothParticle> particles(ParticlesLabel);
        particles.Resize(particleCount);
        // The particles are read first because they also carry the weights; only the positions are
        // replaced. The pose is then set directly and the inertia cleared, so the jump does not
        // turn into motion of the cloth.
        PhysicsSdk::ReadClothParticles(sdkCloth, particles.begin());
        for (uint32_t i = 0; i < vertexCount; ++i)
            particles[vertexToParticle[i]].position = ToSdk(ReadVector(positions + size_t(i) * stride));
        PhysicsSdk::WriteClothParticles(sdkCloth, particles.begin(), particles.begin());
        PhysicsSdk::SetClothGlobalPose(sdkCloth, pose);
        PhysicsSdk::ClearClothInertia(sdkCloth);
    }

    const float average = AverageRootScale();
    DynamicArray<PhysicsSdk::ClothSphere> spheres(ParticlesLabel);
    spheres.Resize(particleCount);
    bool constrained = false;
    // Gives a defined sphere to a particle that no vertex refers to. Where several vertices share
    // one particle, the last one sets its centre below.
    for (uint32_t k = 0; k < particleCount; ++k)
        spheres[k] = PhysicsSdk::ClothSphere{PhysicsSdk::Vec3{}, coefficients[k].maxDistance};
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const uint16_t k = vertexToParticle[i];
        spheres[k].centre = ToSdk(ReadVector(positions + size_t(i) * stride));
        const float maxDistance = coefficients[k].maxDistance;
        spheres[k].radius = maxDistance;
        // Only real limits are scaled: a maxDistance of 0.5 under an average scale of 2 becomes 1.
        // Values at or above Unconstrained are passed on as they are.
        if (maxDistance < ClothConstants::Unconstrained) {
            spheres[k].radius = maxDistance * average;
            constrained = true;
        }
    }
    // A fade needs the constraints even when no particle is limited, because WriteBack takes the
    // skinned positions from their centres. Once the weight is 1 and nothing is limited they are
    // removed.
    if (constrained || fadeWeight != 1.0f)
        PhysicsSdk::SetClothMotionConstraints(sdkCloth, spheres.begin());
    else if (PhysicsSdk::HasClothMotionConstraints(sdkCloth))
        PhysicsSdk::ClearClothMotionConstraints(sdkCloth);

    bool separated = false;
    if (normals != nullptr) {
        const Mesh* source = Resolve<Mesh>(mesh);
        const float e = source != nullptr ? Magnitude(source->GetBounds().extents) : 0.0f;
        DynamicArray<PhysicsSdk::ClothSphere> separation(ParticlesLabel);
        separation.Resize(particleCount);
        for (uint32_t k = 0; k < particleCount; ++k)
            separation[k] = PhysicsSdk::ClothSphere{PhysicsSdk::Vec3{}, 0.0f};
        for (uint32_t i = 0; i < vertexCount; ++i) {
            const uint16_t k = vertexToParticle[i];
            // The sphere sits behind the skin along the normal, and its surface starts
            // sphereDistance behind the vertex. At scale 1 with a unit normal, maxDistance 0.5, e
            // = 4 and sphereDistance 0.1, r is 1 and the centre is 1.1 away, so the gap is 0.1.
            // The mesh's extent e keeps huge distances from making huge spheres.
            const float r = std::min(coefficients[k].maxDistance * 2.0f, e);
            const float u = coefficients[k].sphereDistance + r;
            const Vector3f centre = FromSdk(spheres[k].centre) - ReadVector(normals + size_t(i) * stride) * u;
            separation[k] = PhysicsSdk::ClothSphere{ToSdk(centre), r};
            if (u < ClothConstants::Unconstrained) {
                separation[k].radius = r * average;
                separated = true;
            }
        }
        if (separated)
            PhysicsSdk::SetClothSeparationConstraints(sdkCloth, separation.begin());
    }
    // This also covers a call without normals, where constraints left from an earlier call would
    // otherwise stay in force.
    if (!separated && PhysicsSdk::HasClothSeparationConstraints(sdkCloth))
        PhysicsSdk::ClearClothSeparationConstraints(sdkCloth);

    outputPositions = positions;
    outputNormals = normals;
    outputStride = stride;
    // Colliders move between frames, so the spheres are sent again. The capsules are index pairs
    // into this list and are not resent, so the order must stay the one UpdateColliders used.
    GatherColliderSpheres();
    if (!collisionSpheres.Empty())
        PhysicsSdk::SetClothCollisionSpheres(sdkCloth, reinterpret_cast<const PhysicsSdk::ClothSphere*>(collisionSpheres.begin()),
                                             collisionSpheres.Size());
}

// Nothing is written unless OnSkinned supplied a buffer and the cloth is still enabled. The size
// checks guard the raw copies below, which trust particleCount and renderVertexCount.
void Cloth::WriteBack()
{
    if (outputPositions == nullptr || sdkCloth == nullptr || !IsEnabled())
        return;
    const uint32_t vertexCount = vertexToParticle.Size();
    if (particlePositions.Size() != particleCount || PhysicsSdk::GetClothParticleCount(sdkCloth) != particleCount ||
        vertexCount != renderVertexCount)
        return;
    // The layer took the positions and the bounds in one walk when the particles last moved.
    PhysicsSdk::Vec3 low, high;
    const float* simulated = PhysicsSdk::ReadClothPositions(sdkCloth, low, high);
    SetBoundsFrom(low, high);
    Vector3f* positions = particlePositions.begin();
    const float w = fadeWeight;
    if (w != 1.0f && PhysicsSdk::HasClothMotionConstraints(sdkCloth)) {
        DynamicArray<PhysicsSdk::ClothSphere> constraints(ParticlesLabel);
        constraints.Resize(particleCount);
        PhysicsSdk::ReadClothMotionConstraints(sdkCloth, constraints.begin());
        for (uint32_t k = 0; k < particleCount; ++k) {
            // The constraint centres are the skinned positions sent by OnSkinned. At w = 0.25 a
            // particle lies a quarter of the way from its skinned to its simulated position.
            const Vector3f p{simulated[3 * k], simulated[3 * k + 1], simulated[3 * k + 2]};
            positions[k] = p * w + FromSdk(constraints[k].centre) * (1.0f - w);
        }
    } else {
        static_assert(sizeof(Vector3f) == 3 * sizeof(float), "the particles are packed floats");
        std::memcpy(static_cast<void*>(positions), simulated, sizeof(Vector3f) * particleCount);
    }
    // The vertex buffer is walked once, after the normals, for both streams. The buffer's bytes
    // may alias anything, so the walk reads the cloth's fields into locals first.
    const uint16_t* particleOf = vertexToParticle.begin();
    uint8_t* const outPositions = outputPositions;
    uint8_t* const outNormals = outputNormals;
    const size_t stride = outputStride;
    if (outNormals == nullptr) {
        for (uint32_t i = 0; i < vertexCount; ++i)
            std::memcpy(outPositions + i * stride, &positions[particleOf[i]], sizeof(Vector3f));
        return;
    }
    // Normals come from the blended positions, so they must be computed after the fade has been
    // mixed in.
    ComputeNormals();
    const Vector3f* normals = particleNormals.begin();
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const uint16_t k = particleOf[i];
        std::memcpy(outPositions + i * stride, &positions[k], sizeof(Vector3f));
        std::memcpy(outNormals + i * stride, &normals[k], sizeof(Vector3f));
    }
}

// Works on particlePositions as they stand and on the triangle pairing made by Create, so both
// must be current. If the slack is missing, the normals are resized but not recomputed.
void Cloth::ComputeNormals()
{
    particleNormals.Resize(particleCount);
    // Create reserved the slack the normals read past the last particle.
    if (particlePositions.Capacity() < particleCount + ClothNormalsPositionsSlack)
        return;
    normalSums.Resize(particleCount);
    ComputeClothNormals(particlePositions.begin(), particleCount, normalTriangles, normalSums.begin(),
                        particleNormals.begin());
}

// Call this after moving the root by a jump: the SDK pose and the drag's reference point both take
// the new place, so neither sees the jump as speed.
void Cloth::ClearTransformMotion()
{
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothGlobalPose(sdkCloth, RootPose());
    if (Transform* root = GetRoot())
        previousRootPosition = root->GetPosition();
}

// Three draws are made on every call, in the order z, y, x; changing the order would give
// different values for the same state.
Vector3f Cloth::NextRandom(const Vector3f& amplitude)
{
    Vector3f out;
    out.z = DrawComponent(amplitude.z);
    out.y = DrawComponent(amplitude.y);
    out.x = DrawComponent(amplitude.x);
    return out;
}

// ---- Colliders -------------------------------------------------------------------------------------

void Cloth::UpdateColliders()
{
    if (sdkCloth == nullptr)
        return;
    resolvedSpheres.Resize(0);
    capsules.Resize(0);
    resolvedSpheres.Reserve(2 * (capsuleColliders.Size() + sphereColliders.Size()));
    // Returns the index of a sphere already listed, or the current size, which is the index it
    // gets if it is appended next.
    const auto place = [this](const ObjectRef& reference) -> uint32_t {
        for (uint32_t i = 0; i < resolvedSpheres.Size(); ++i)
            if (resolvedSpheres[i].instanceId == reference.instanceId)
                return i;
        return resolvedSpheres.Size();
    };
    for (const ClothSpherePair& pair : sphereColliders) {
        uint32_t i1 = place(pair.first);
        const bool firstLive = Resolve<SphereShapeCollider>(pair.first) != nullptr;
        if (pair.first.instanceId != 0 && firstLive && i1 == resolvedSpheres.Size())
            resolvedSpheres.PushBack(pair.first);
        uint32_t i2 = place(pair.second);
        const bool secondLive = Resolve<SphereShapeCollider>(pair.second) != nullptr;
        if (pair.second.instanceId != 0 && secondLive && i2 == resolvedSpheres.Size())
            resolvedSpheres.PushBack(pair.second);
        // A pair of two different live spheres forms a capsule between them; otherwise the live
        // ones act as plain spheres. The pairs (A, B) and (B, C) list A, B, C once each and give
        // the capsules 0-1 and 1-2.
        if (firstLive && secondLive && pair.first.instanceId != pair.second.instanceId)
            capsules.PushBack(Capsule{i1, i2});
    }
    // Each live capsule collider adds two spheres after all the listed ones. With three listed
    // spheres the first capsule uses 3 and 4 and the next uses 5 and 6.
    uint32_t k = resolvedSpheres.Size();
    for (const ObjectRef& capsule : capsuleColliders) {
        if (Resolve<CapsuleShapeCollider>(capsule) == nullptr)
            continue;
        capsules.PushBack(Capsule{k, k + 1});
        k += 2;
    }
    // The spheres go to the SDK before the capsules, because a capsule names its two ends by
    // sphere index.
    GatherColliderSpheres();
    PhysicsSdk::SetClothCollisionSpheres(sdkCloth, reinterpret_cast<const PhysicsSdk::ClothSphere*>(collisionSpheres.begin()),
                                         collisionSpheres.Size());
    for (const Capsule& capsule : capsules)
        PhysicsSdk::AddClothCollisionCapsule(sdkCloth, capsule.first, capsule.second);
}

void Cloth::GatherColliderSpheres()
{
    collisionSpheres.Resize(0);
    Transform* root = GetRoot();
    const Vector3f rootPosition = root != nullptr ? root->GetPosition() : Vector3f{0.0f, 0.0f, 0.0f};
    const Quaternionf toLocal = root != nullptr ? Conjugate(root->GetRotation()) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // Undoes the root's position and then its rotation. Scale is left in, matching the particles.
    const auto local = [&](const Vector3f& world) { return Quaternionf::RotateVector(toLocal, world - rootPosition); };
    for (const ObjectRef& reference : resolvedSpheres) {
        SphereShapeCollider* sphere = Resolve<SphereShapeCollider>(reference);
        Entity* entity = sphere != nullptr ? sphere->GetEntity() : nullptr;
        if (entity == nullptr || entity->GetTransform() == nullptr)
            continue;
        Transform* transform = entity->GetTransform();
        collisionSpheres.PushBack(CollisionSphere{local(transform->TransformPoint(sphere->GetCenter())),
                                                  sphere->GetScaledRadius(transform->GetWorldScaleDiagonal())});
    }
    for (const ObjectRef& reference : capsuleColliders) {
        CapsuleShapeCollider* capsule = Resolve<CapsuleShapeCollider>(reference);
        Entity* entity = capsule != nullptr ? capsule->GetEntity() : nullptr;
        if (entity == nullptr || entity->GetTransform() == nullptr)
            continue;
        Transform* transform = entity->GetTransform();
        const CapsuleShapeCollider::Dimensions size = capsule->GetScaledDimensions(transform->GetWorldScaleDiagonal());
        const Vector3f centre = transform->TransformPoint(capsule->GetCenter());
        // The collider's direction rotation is applied first and the entity's rotation after it,
        // which turns the local x axis into the capsule's world axis. The two spheres then sit at
        // the cap centres: a cylinder length of 1 puts them 0.5 to either side.
        const Vector3f axis = Quaternionf::RotateVector(transform->GetRotation() * capsule->GetDirectionRotation(),
                                                        Vector3f{1.0f, 0.0f, 0.0f});
        const float h = std::max(size.cylinderLength, 0.0f);
        collisionSpheres.PushBack(CollisionSphere{local(centre + axis * (h * 0.5f)), size.radius});
        collisionSpheres.PushBack(CollisionSphere{local(centre - axis * (h * 0.5f)), size.radius});
    }
}

// ---- Settings ----------------------------------------------------------------------------------------

void Cloth::ApplySettings()
{
    SetBendStiffness(bendStiffness);
    SetStretchStiffness(stretchStiffness);
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothTether(sdkCloth, useTethers != 0 && hasFixedParticles != 0 ? 1.0f : 0.0f, 1.0f);
    SetUseGravity(useGravity != 0);
    SetDamping(damping);
    SetInertiaScale(inertiaScale);
    SetFriction(friction);
    SetCollisionMassScale(collisionMassScale);
    SetContinuousCollision(continuousCollision != 0);
    SetVirtualParticles(virtualParticles != 0);
    SetSolverFrequency(solverFrequency);
    SetSleepThreshold(sleepThreshold);
}

void Cloth::SetBendStiffness(float value)
{
    bendStiffness = std::clamp(value, 0.0f, 1.0f);
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothPhaseStiffness(sdkCloth, PhysicsSdk::ClothPhase::Bending, bendStiffness);
}

void Cloth::SetStretchStiffness(float value)
{
    // A negative value or a NaN fails the test and is stored as 0; a value above 1 is stored as 1.
    stretchStiffness = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    if (sdkCloth != nullptr) {
        PhysicsSdk::SetClothPhaseStiffness(sdkCloth, PhysicsSdk::ClothPhase::StretchVertical, stretchStiffness);
        PhysicsSdk::SetClothPhaseStiffness(sdkCloth, PhysicsSdk::ClothPhase::StretchHorizontal, stretchStiffness);
    }
}

void Cloth::SetUseTethers(bool value)
{
    // The wish is stored as given, but without a fixed particle to hang from the stiffness sent is
    // 0.
    useTethers = value ? 1 : 0;
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothTether(sdkCloth, useTethers != 0 && hasFixedParticles != 0 ? 1.0f : 0.0f, 1.0f);
}

void Cloth::SetDamping(float value)
{
    damping = std::clamp(value, 0.0f, 1.0f);
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothDamping(sdkCloth, PhysicsSdk::Vec3{damping, damping, damping});
}

void Cloth::SetUseGravity(bool value)
{
    useGravity = value ? 1 : 0;
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothGravityDisabled(sdkCloth, !value);
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    if (value == externalAcceleration)
        return;
    // Nothing is sent here: LateUpdateWith reads the field on its next run. The wake request is
    // needed because a sleeping cloth would not respond to the new value.
    externalAcceleration = value;
    wakeRequest = 1;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (value == randomAcceleration)
        return;
    randomAcceleration = value;
    wakeRequest = 1;
}

void Cloth::SetMotionDragScale(float value)
{
    if (value == motionDragScale)
        return;
    motionDragScale = value;
    wakeRequest = 1;
}

void Cloth::SetInertiaScale(float value)
{
    inertiaScale = value;
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothInertiaScale(sdkCloth, value);
}

void Cloth::SetFriction(float value)
{
    friction = std::clamp(value, 0.0f, 1.0f);
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothFriction(sdkCloth, friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    collisionMassScale = std::max(value, 0.0f);
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothCollisionMassScale(sdkCloth, collisionMassScale);
}

void Cloth::SetContinuousCollision(bool value)
{
    continuousCollision = value ? 1 : 0;
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothSweptContact(sdkCloth, value);
}

void Cloth::SetVirtualParticles(bool value)
{
    virtualParticles = value ? 1 : 0;
    if (sdkCloth == nullptr)
        return;
    DynamicArray<uint32_t> entries(ParticlesLabel);
    if (value) {
        // Each triangle gives one virtual particle of four entries: its three corners and a zero,
        // the index of the single weight triple passed below. Six triangle indices make eight
        // entries and two virtual particles. When switched off the list is empty and a count of 0
        // is sent.
        entries.Resize(triangles.Size() / 3 * 4);
        for (uint32_t t = 0, e = 0; t + 3 <= triangles.Size(); t += 3, e += 4) {
            entries[e] = triangles[t];
            entries[e + 1] = triangles[t + 1];
            entries[e + 2] = triangles[t + 2];
            entries[e + 3] = 0;
        }
    }
    const float w = ClothConstants::VirtualParticleWeight;
    PhysicsSdk::SetClothVirtualParticles(sdkCloth, entries.Size() / 4, entries.begin(), PhysicsSdk::Vec3{w, w, w});
}

void Cloth::SetSolverFrequency(float value)
{
    // The floor of 1 keeps zero and negative frequencies away from the solver.
    solverFrequency = std::max(value, 1.0f);
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothSolverFrequency(sdkCloth, solverFrequency);
}

void Cloth::SetSleepThreshold(float value)
{
    sleepThreshold = std::max(value, 0.0f);
    if (sdkCloth != nullptr)
        PhysicsSdk::SetClothSleepVelocity(sdkCloth, sleepThreshold);
}

bool Cloth::SetCoefficients(const ClothCoefficient* buffer, uint32_t count)
{
    // Copies as much as both sides hold and reports whether the counts agreed: ten values for
    // eight particles fill all eight and return false. A null buffer copies nothing. New distances
    // take effect at the next OnSkinned, which reads the array afresh.
    const uint32_t copied = std::min(count, coefficients.Size());
    if (buffer != nullptr)
        for (uint32_t i = 0; i < copied; ++i)
            coefficients[i] = buffer[i];
    return count == coefficients.Size();
}

void Cloth::SetCapsuleColliders(const DynamicArray<ObjectRef>& colliders)
{
    // The references are copied, so the caller's array may go afterwards. The list is stored even
    // without an SDK cloth, and Create then picks it up.
    capsuleColliders.Resize(colliders.Size());
    for (uint32_t i = 0; i < colliders.Size(); ++i)
        capsuleColliders[i] = colliders[i];
    UpdateColliders();
}

void Cloth::SetSphereColliders(const DynamicArray<ClothSpherePair>& pairs)
{
    sphereColliders.Resize(pairs.Size());
    for (uint32_t i = 0; i < pairs.Size(); ++i)
        sphereColliders[i] = pairs[i];
    // The sphere indices depend on both collider lists, so a change to either one resolves them
    // all again.
    UpdateColliders();
}
