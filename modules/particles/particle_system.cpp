/*
 * Builds and tears down a particle system with its modules, moves it between playing, paused and
 * stopped, and answers messages from its entity, its transform and the mesh it emits from. The
 * flag needsRestart links the play states: Stop and Deactivate set it, Pause clears it, and Play
 * reads it to choose between a fresh start and a resume. Registering with the manager puts the
 * system into the frame step. The seed in main feeds the modules' generators, so it has to be
 * settled before they are seeded. Data and the modules drawing needs sit behind one reference
 * count and can outlive the system.
 */
#include "modules/particles/particle_system.h"

#include <xmmintrin.h>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "modules/particles/particle_allocation.h"
#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/render/particle_renderer.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"

namespace {
// The age at which the start delay curve is read.
constexpr float StartDelayEvaluationTime = 0.0f;

// Falls back to 0 without a time manager, so a stop can still be stamped.
double CurrentFrameTime()
{
    TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetFrameTime() : 0.0;
}

bool EntityIsActive(const Component& component)
{
    Entity* entity = component.GetEntity();
    return entity != nullptr && entity->IsActive();
}
}  // namespace

ParticleSystem::ParticleSystem(MemoryLabel label, CreateMode mode) : Component(label, mode)
{
    state = NewParticleObject<ParticleSystemState>();
    main = NewParticleObject<MainModule>();
    initial = NewParticleObject<InitialModule>();
    sizeByAge = NewParticleObject<ParticleSizeOverLifetime>();
    angularVelocityByAge = NewParticleObject<AngularVelocityByAgeModule>();
    colorOverLifetime = NewParticleObject<ColorOverLifetimeModule>();
    spriteFrame = NewParticleObject<ParticleTextureSheet>();
    velocityByAge = NewParticleObject<ParticleVelocityOverLifetime>();
    inheritVelocity = NewParticleObject<InheritVelocityModule>();
    force = NewParticleObject<ForceModule>();
    windZones = NewParticleObject<WindZoneModule>();
    velocityLimit = NewParticleObject<VelocityLimitModule>();
    curlNoise = NewParticleObject<CurlNoiseModule>();
    sizeBySpeed = NewParticleObject<ParticleSizeBySpeed>();
    angularVelocityBySpeed = NewParticleObject<AngularVelocityBySpeedModule>();
    colorBySpeed = NewParticleObject<ColorBySpeedModule>();
    collision = NewParticleObject<ParticleCollision>();
    trigger = NewParticleObject<ParticleTrigger>();
    subEmitters = NewParticleObject<ParticleSubEmitters>();
    lights = NewParticleObject<ParticleLightModule>();
    trail = NewParticleObject<ParticleTrails>();
    // The count inside data also covers the modules that OwnShare lists, so those objects leave
    // through the render share and not one by one.
    data = NewParticleObject<ParticleData>();
    // The mesh the shape emits from tells this system of its edits and its end.
    shape.meshUser.owner = this;
    state->boundsMin = Vector3f(0.0f, 0.0f, 0.0f);
    state->boundsMax = Vector3f(0.0f, 0.0f, 0.0f);
}

ParticleSystem::~ParticleSystem()
{
    // A system that goes while registered would leave the manager a dangling entry.
    if (ParticleManager* manager = ParticleManager::Get()) {
        // Jobs may still be working on a registered system, so the manager syncs before the entry
        // goes and before the modules below are freed.
        if (IsRegistered()) {
            manager->SyncBeforeAccess(false);
            Unregister();
        }
    }
    // The shape gives up its mesh data and its link to the mesh while the modules still exist;
    // after this the mesh has no owner pointer left to call back through.
    shape.EndEmission();
    shape.UnlinkFromMesh();
    DestroyModules();
}

void ParticleSystem::DestroyModules()
{
    // Needs the state, so it runs before the state is deleted.
    ParticleLightModule::ReleaseTemplate(*state);
    DeleteParticleObject(state);
    DeleteParticleObject(main);
    DeleteParticleObject(velocityByAge);
    DeleteParticleObject(inheritVelocity);
    DeleteParticleObject(force);
    DeleteParticleObject(windZones);
    DeleteParticleObject(velocityLimit);
    DeleteParticleObject(collision);
    DeleteParticleObject(curlNoise);
    DeleteParticleObject(trigger);
    DeleteParticleObject(subEmitters);
    DeleteParticleObject(lights);
    // These ten objects are released together through the share instead of deleted, because a
    // share handed out by TakeRenderShare may still be using them. The pointers are nulled
    // afterwards since the system has given up its hold, whether or not the objects live on.
    ParticleRenderShare share = OwnShare();
    ReleaseParticleRenderShare(share);
    data = nullptr;
    initial = nullptr;
    colorOverLifetime = nullptr;
    colorBySpeed = nullptr;
    angularVelocityByAge = nullptr;
    angularVelocityBySpeed = nullptr;
    sizeByAge = nullptr;
    sizeBySpeed = nullptr;
    spriteFrame = nullptr;
    trail = nullptr;
}

// Copies the pointers without counting a reference. A module added to the share has to be added
// here and nulled in DestroyModules too, and must not be deleted there.
ParticleRenderShare ParticleSystem::OwnShare() const
{
    ParticleRenderShare share;
    share.data = data;
    share.initial = initial;
    share.colorOverLifetime = colorOverLifetime;
    share.colorBySpeed = colorBySpeed;
    share.angularVelocityByAge = angularVelocityByAge;
    share.angularVelocityBySpeed = angularVelocityBySpeed;
    share.sizeByAge = sizeByAge;
    share.sizeBySpeed = sizeBySpeed;
    share.spriteFrame = spriteFrame;
    share.trail = trail;
    return share;
}

ParticleRenderShare ParticleSystem::TakeRenderShare()
{
    // Relaxed order is enough for taking a reference: the system already holds one, so the count
    // cannot reach zero meanwhile. Each share taken needs one matching release.
    data->refCount.fetch_add(1, std::memory_order_relaxed);
    return OwnShare();
}

ParticleRenderer* ParticleSystem::GetRenderer() const
{
    // Null without an entity or without a renderer on it, which can happen when EnsureRenderer
    // failed, so callers have to check.
    Entity* entity = GetEntity();
    if (entity == nullptr)
        return nullptr;
    return static_cast<ParticleRenderer*>(entity->QueryComponentByTypeRange(ParticleRenderer::typeRecord));
}

// ---- Object callbacks -------------------------------------------------------------------

void ParticleSystem::Reset()
{
    Component::Reset();
    // The defaults drop the held mesh data without releasing it.
    shape.EndEmission();
    EnsureRenderer();
    *main = MainModule();
    *initial = InitialModule();
    shape.ResetToDefaults();
    emission = EmissionModule();
    *sizeByAge = ParticleSizeOverLifetime();
    *angularVelocityByAge = AngularVelocityByAgeModule();
    *colorOverLifetime = ColorOverLifetimeModule();
    *spriteFrame = ParticleTextureSheet();
    *velocityByAge = ParticleVelocityOverLifetime();
    *inheritVelocity = InheritVelocityModule();
    *force = ForceModule();
    *windZones = WindZoneModule();
    *velocityLimit = VelocityLimitModule();
    *curlNoise = CurlNoiseModule();
    *sizeBySpeed = ParticleSizeBySpeed();
    *angularVelocityBySpeed = AngularVelocityBySpeedModule();
    *colorBySpeed = ColorBySpeedModule();
    collision->Reset();
    trigger->Reset();
    subEmitters->Reset();
    *lights = ParticleLightModule();
    lights->ReturnAllLights();
    *trail = ParticleTrails();
    // Drawn after main was replaced by its defaults, which would otherwise overwrite the new seed.
    // Without a manager the default seed stays.
    if (ParticleManager* manager = ParticleManager::Get())
        main->randomSeed = int32_t(manager->NextSeed());
}

void ParticleSystem::EnsureRenderer()
{
    // An existing renderer is kept, so repeated calls add at most one. A failure to add is
    // reported against this instance and the system carries on without a renderer.
    Entity* entity = GetEntity();
    if (entity == nullptr || entity->QueryComponentByTypeRange(ParticleRenderer::typeRecord) != nullptr)
        return;
    CoreString error;
    if (AddComponent(entity, ParticleRenderer::PersistentId, nullptr, &error) == nullptr) {
        const CoreString message = "A particle system could not add its renderer: " + error;
        ReportAt(message.c_str(), ReportMode::Error, GetInstanceId());
    }
}

void ParticleSystem::AfterFieldsRead()
{
    main->AfterTransfer();
    // A module node the read by name did not find was not read, but is clamped all the same.
    initial->AfterTransfer();
    shape.Validate();
    emission.AfterTransfer();
    inheritVelocity->AfterTransfer();
    force->AfterTransfer();
    velocityLimit->AfterTransfer();
    colorBySpeed->AfterTransfer();
    sizeBySpeed->Validate();
    trail->Validate();
    curlNoise->AfterTransfer();
    angularVelocityBySpeed->AfterTransfer();
    lights->AfterTransfer();
    collision->Validate();
    trigger->Validate();
    // Worked out after the modules have been clamped, so that it judges the values that will be
    // used. It stays suspended until OnLoaded activates the system or Play restarts it.
    state->proceduralMode = ComputeProceduralMode();
    state->proceduralSuspended = true;
    if (main->scalingMode != scalingModeBeforeRead)
        state->sendTransformChanged = true;
}

void ParticleSystem::OnLoaded(LoadMode mode)
{
    // An animated change of fields stops after the base call, so the generators are not reseeded
    // in the middle of playing. An in-place load reseeds and attaches the shape but leaves
    // matrices, play state and registration alone.
    Component::OnLoaded(mode);
    if (mode == LoadMode::FieldsAnimated)
        return;
    SeedOwnModules();
    shape.Attach(*this, uint32_t(main->randomSeed));
    if (!EntityIsActive(*this) || mode == LoadMode::InPlace)
        return;
    ComputeMatrices();
    state->maxScriptParticleSize = 0.0f;
    state->proceduralSuspended = false;
    state->keepRotation3D = false;
    state->keepSize3D = false;
    if (GetGlobalFlag() && main->playOnLoad != 0)
        Play(true);
    // Covers a system that was not started just above but already has particles or a playing
    // state: it still needs the frame step.
    if (data->ParticleCount() > 0 || state->IsPlaying())
        Register();
}

void ParticleSystem::Deactivate(DeactivateMode mode)
{
    Component::Deactivate(mode);
    // Running jobs have to finish before the particles are cleared under them.
    if (ParticleManager* manager = ParticleManager::Get())
        manager->SyncBeforeAccess(true);
    state->needsRestart = true;
    state->emissionStopped = true;
    state->stopTime = CurrentFrameTime();
    ClearParticles();
    state->playState = ParticleSystemState::Stopped;
    lights->ReturnAllLights();
    // After the clear, so that the bounds are those of an empty store.
    ComputeBounds();
    Unregister();
}

// ---- Play states ------------------------------------------------------------------------

float ParticleSystem::StartDelayValue()
{
    // The draw comes from the seed and not from a running generator, so asking again with the same
    // seed does not advance any other random sequence. The curve evaluates four lanes at once; all
    // four get the same inputs, and the first is the answer.
    const float random = ParticleRandom::ForUse(uint32_t(main->randomSeed), 0);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, main->startDelay.Eval4(_mm_set1_ps(StartDelayEvaluationTime), _mm_set1_ps(random)));
    return lanes[0];
}

void ParticleSystem::Play(bool allowPrewarm)
{
    if (!EntityIsActive(*this))
        return;
    ParticleManager* manager = ParticleManager::Get();
    // A child of a sub-emitter is only marked as playing and registered: its particles come from
    // the parent's records, so no start delay, prewarm or emission reset happens here. When it is
    // already playing the call does nothing.
    if (state->isSubEmitterChild) {
        if (!state->IsPlaying()) {
            state->playState = ParticleSystemState::Playing;
            state->needsRestart = true;
            Register();
            if (main->autoRandomSeed != 0 && manager != nullptr)
                main->randomSeed = int32_t(manager->NextSeed());
        }
        return;
    }
    if (state->needsRestart) {
        // The new seed has to come before the start delay, the emission state and ReseedModules,
        // which all read it. With autoRandomSeed off the seed stays, and a restart repeats the
        // same draws.
        if (main->autoRandomSeed != 0 && manager != nullptr)
            main->randomSeed = int32_t(manager->NextSeed());
        state->playState = ParticleSystemState::Playing;
        // With prewarm on, no start delay is drawn here, even when allowPrewarm is false and
        // Prewarm is skipped.
        if (main->prewarm == 0)
            state->startDelayRemaining = StartDelayValue();
        else if (allowPrewarm)
            Prewarm();
        state->time = 0.0f;
        state->loopCount = 0;
        state->proceduralSuspended = false;
        state->keepRotation3D = false;
        state->keepSize3D = false;
        state->proceduralMode = ComputeProceduralMode();
        state->timeAccumulator = 0.0f;
        state->emissionState.Reset(uint32_t(main->randomSeed));
        ReseedModules();
        state->needsRestart = false;
    }
    // Also reached without a restart: after Pause the time, loop count and generators are as they
    // were, and the system goes on from there.
    state->playState = ParticleSystemState::Playing;
    state->emissionStopped = false;
    state->firstUpdatePending = true;
    if (state->culled && state->proceduralMode && !state->proceduralSuspended) {
        // Still invisible: the renderer gets fresh bounds, the system stays out of the frame step.
        ComputeMatrices();
        ComputeBounds();
        if (ParticleRenderer* renderer = GetRenderer())
            renderer->SetBounds(ComputeWorldBounds());
        Cull();
        return;
    }
    Register();
}

void ParticleSystem::SeedOwnModules()
{
    // Each module seeds from main, so randomSeed has to hold its final value before this is
    // called.
    initial->SeedRandom(*main);
    shape.Reseed(uint32_t(main->randomSeed));
    lights->SeedRandom(*main);
    force->SeedRandom(*main);
    collision->ReseedFromSystem(*main);
    curlNoise->ResetScroll();
}

void ParticleSystem::ReseedModules()
{
    // Children are seeded from their own main, one level deep. Calling SeedOwnModules on them
    // instead of ReseedModules keeps a system that is its own child from recursing without end.
    SeedOwnModules();
    SubEmitterChildList children;
    subEmitters->CollectResolved(children);
    for (uint32_t i = 0; i < children.Count(); ++i)
        children[i].system->SeedOwnModules();
}

void ParticleSystem::Stop(bool stopEmittingOnly)
{
    state->needsRestart = true;
    state->emissionStopped = true;
    state->stopTime = CurrentFrameTime();
    // With particles left, the system keeps its play state and stopTime so that they can live out
    // their time. With none left, or on a full stop, ClearParticles sets stopTime back to 0.
    if (stopEmittingOnly && data->ParticleCount() > 0)
        return;
    ClearParticles();
    state->playState = ParticleSystemState::Stopped;
    lights->ReturnAllLights();
    ComputeBounds();
}

void ParticleSystem::Pause()
{
    // Keeps the particles and clears needsRestart, so the next Play resumes; only the frame step
    // is left.
    state->playState = ParticleSystemState::Paused;
    state->needsRestart = false;
    Unregister();
}

void ParticleSystem::Clear()
{
    ClearParticles();
    // A system that still emits keeps playing with an empty store. Once emission has stopped
    // nothing more would come, so it becomes stopped at once.
    if (state->emissionStopped) {
        state->playState = ParticleSystemState::Stopped;
        lights->ReturnAllLights();
    }
    ComputeBounds();
}

void ParticleSystem::ClearParticles()
{
    data->Resize(0);
    data->triggerLists.Clear();
    if (data->hasTriggerStateBits) {
        // Going down to 0 and back drops the old bits but keeps the count, as with 64 to 0 to 64;
        // a resize straight to the same count would leave them in place.
        const uint32_t bits = data->triggerStateBits.BitCount();
        data->triggerStateBits.Resize(0, false);
        data->triggerStateBits.Resize(bits, false);
    }
    state->pendingBatches.Resize(0);
    state->cullTime = 0.0;
    state->stopTime = 0.0;
}

void ParticleSystem::StopPlayedOut()
{
    state->playState = ParticleSystemState::Stopped;
    lights->ReturnAllLights();
    Unregister();
}

bool ParticleSystem::ScriptIsStopped() const
{
    // A culled system is out of the frame step, so playState can still say playing after its time
    // has run out; the expiry check covers that.
    return CulledAndExpired() || state->playState == ParticleSystemState::Stopped;
}

bool ParticleSystem::ScriptIsAlive() const
{
    if (CulledAndExpired())
        return false;
    // A stopped system still counts as alive while particles remain.
    return state->playState != ParticleSystemState::Stopped || data->ParticleCount() > 0;
}

// ---- Messages ---------------------------------------------------------------------------

ParticleSystem* ParticleSystem::FindRootSystem()
{
    ParticleSystem* root = this;
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    while (transform != nullptr && transform->GetParent() != nullptr) {
        Entity* parentEntity = transform->GetParent()->GetEntity();
        Component* parentSystem =
            parentEntity != nullptr ? parentEntity->QueryComponentByTypeRange(typeRecord) : nullptr;
        // The chain ends at the first parent without a system. With systems on A and C and a plain
        // entity B between them, the root found from C is C itself, not A.
        if (parentSystem == nullptr)
            break;
        root = static_cast<ParticleSystem*>(parentSystem);
        transform = transform->GetParent();
    }
    return root;
}

void ParticleSystem::SetPlayOnLoadRecursive(bool value)
{
    Entity* entity = GetEntity();
    if (entity == nullptr)
        return;
    DynamicArray<Component*> systems(LabelTempThread);
    // Gathers from the whole hierarchy, including systems below entities that have none, unlike
    // the walk in SetPlayOnLoadDownThroughSystems. Asking by this class's id is what makes the
    // cast below valid.
    entity->CollectComponentsOfClassIdInHierarchy(PersistentId, systems);
    for (Component* system : systems)
        static_cast<ParticleSystem*>(system)->main->playOnLoad = value ? 1 : 0;
}

namespace {

void SetPlayOnLoadDownThroughSystems(ParticleSystem& system, uint8_t value)
{
    system.GetMain().playOnLoad = value;
    Entity* entity = system.GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    for (uint32_t index = 0; index < transform->GetChildCount(); ++index) {
        Entity* childEntity = transform->GetChild(index)->GetEntity();
        Component* child =
            childEntity != nullptr ? childEntity->QueryComponentByTypeRange(ParticleSystem::typeRecord) : nullptr;
        // A child without a system ends its branch, so systems further down it keep their value.
        // This mirrors the upward walk of FindRootSystem, and both together cover one unbroken
        // group of systems.
        if (child != nullptr)
            SetPlayOnLoadDownThroughSystems(*static_cast<ParticleSystem*>(child), value);
    }
}

}  // namespace

void ParticleSystem::SetPlayOnLoadInGroup(bool value)
{
    SetPlayOnLoadDownThroughSystems(*FindRootSystem(), value ? 1 : 0);
}

void ParticleSystem::OnEmissionMeshChanged()
{
    // A running job may be reading the triangle cache, so it is joined before the cache is
    // rebuilt.
    if (ParticleManager* manager = ParticleManager::Get())
        manager->SyncBeforeAccess(false);
    shape.RebuildTriangleCache();
}

void ParticleSystem::OnEmissionMeshDeleted()
{
    if (ParticleManager* manager = ParticleManager::Get())
        manager->SyncBeforeAccess(false);
    shape.ForgetMesh();
}

void ParticleSystem::OnTransformChanged(uint32_t changeFlags)
{
    if (ParticleManager* manager = ParticleManager::Get())
        manager->SyncBeforeAccess(false);
    // After a change of parent the whole hierarchy takes the root's setting: a system with
    // playOnLoad 1 moved directly under one with 0 ends up at 0. A system that is its own root
    // passes its own value down instead.
    if ((changeFlags & ParentChangedFlag) != 0 && (changeFlags & ParentChangeExemptFlag) == 0) {
        ParticleSystem* root = FindRootSystem();
        root->SetPlayOnLoadRecursive(root->main->playOnLoad != 0);
    }
    // Handing the renderer fresh world bounds joins with the bounds. Recomputing the matrices
    // here would also move localToWorld before the next pre-update reads it as the previous
    // position, so a moved emitter would measure no motion.
}
