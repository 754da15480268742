// The frame step of one particle system: registration, the main-thread preparation before
// its update job, the update itself (sub-steps, aging, motion, compaction) and the
// main-thread post-update.

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics2d_interface.h"
#include "core/services/physics3d_module_interface.h"
#include "math/vector2.h"
#include "modules/particles/particle_compaction.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_manager.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_renderer.h"
#include "modules/particles/sub_emission.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"

namespace {
// A sub-step below this simulates nothing, bounds included.
constexpr float MinimumStep = 1.0e-6f;
// A backlog above the first threshold is worked off in steps of a second, one above the
// second threshold in steps of SecondLargeStep, until it falls back below.
constexpr float FirstBacklogThreshold = 10.0f;
constexpr float FirstLargeStep = 1.0f;
constexpr float SecondBacklogThreshold = 1.0f;
constexpr float SecondLargeStep = 0.1f;
constexpr float SecondStepLimit = 0.1f;
// The persistent ids of the rigid bodies whose velocity the emitter inherits.
constexpr int32_t RigidBody3DClassId = 54;
constexpr int32_t RigidBody2DClassId = 50;

Vector3f Translation(const Matrix4x4f& matrix)
{
    return Vector3f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3));
}

// A body on the entity itself wins over one on its parents.
Component* FindBody(Entity& entity, int32_t classId)
{
    if (Component* body = entity.GetComponentByClassId(classId, nullptr))
        return body;
    return entity.GetComponentInParents(classId);
}

// The velocity of the entity's rigid body through the physics interfaces; false without one.
bool BodyVelocity(Entity& entity, Vector3f& velocity, Component*& bodyOut)
{
    // 3D physics is asked first. A kinematic 3D body does not end the search: control falls
    // through to the 2D interface. When neither yields a moving body, the two output arguments are
    // left unwritten, so callers must test the result first.
    if (Physics3DModuleInterface* physics = GetPhysics3DInterface()) {
        if (Component* body = FindBody(entity, RigidBody3DClassId)) {
            if (!physics->IsBodyKinematic(*body)) {
                float linear[3];
                physics->GetBodyVelocity(linear, *body);
                velocity = Vector3f(linear[0], linear[1], linear[2]);
                bodyOut = body;
                return true;
            }
        }
    }
    if (Physics2DInterface* physics = Get2DPhysicsInterface()) {
        if (Component* body = FindBody(entity, RigidBody2DClassId)) {
            if (!physics->IsRigidBodyKinematic(*body)) {
                Vector2f planar;
                physics->GetRigidBodyVelocity(planar, *body);
                velocity = Vector3f(planar.x, planar.y, 0.0f);
                bodyOut = body;
                return true;
            }
        }
    }
    return false;
}
}  // namespace

// ---- Registration -----------------------------------------------------------------------

void ParticleSystem::Register()
{
    if (managerIndex >= 0)
        return;
    ParticleManager* manager = ParticleManager::Get();
    if (manager == nullptr)
        return;
    manager->Add(*this);
    // Room is reserved only for a system the manager has accepted; without a manager nothing is
    // allocated and a later call can try again.
    data->Reserve(RegistrationReserve());
}

void ParticleSystem::Unregister()
{
    if (managerIndex < 0)
        return;
    if (ParticleManager* manager = ParticleManager::Get())
        manager->Remove(*this);
    // Reset even when the manager is already gone, since an index of 0 or more makes Register
    // return early.
    managerIndex = -1;
}

// ---- Main thread, before the job ---------------------------------------------------------

void ParticleSystem::PreUpdate(float deltaTime, bool fixedStep)
{
    // Must come before ComputeMatrices, which overwrites localToWorld. Update takes the difference
    // of the two positions as the emitter's movement over the frame.
    state->previousPosition = Translation(state->localToWorld);
    ComputeMatrices();
    SampleBodyVelocity();
    if (subEmitters->IsEnabled()) {
        const uint32_t children = PrepareSubEmitterContexts();
        const uint32_t births = state->subEmitterKindCounts[SubEmission::Birth];
        if (births > 0)
            data->SetSubEmitterStreamCount(std::min(births, ParticleData::MaxSubEmitterStreams));
        // The record buffer is allocated here at its full estimated size for the job to append to.
        // With an estimate of 0 the pointer stays null and the capacity 0. PostUpdate spawns from
        // the records and then frees them.
        if (children > 0) {
            const uint32_t records = EstimateSubEmissionRecords(deltaTime, fixedStep, children);
            if (records > 0)
                state->subEmissions = static_cast<SubEmissionRecord*>(MemAlloc(
                    sizeof(SubEmissionRecord) * records, alignof(SubEmissionRecord), LabelTempThread, 0, __FILE__, __LINE__));
            state->subEmissionCount = 0;
            state->subEmissionCapacity = state->subEmissions != nullptr ? records : 0u;
        }
    }
    // Needs the worldToLocal that ComputeMatrices has just written.
    if (shape.IsEnabled())
        shape.PrepareEmission(state->worldToLocal);
    if (windZones->IsEnabled())
        WindZoneModule::CollectZones(*state);
    if (lights->IsEnabled())
        lights->Prepare(*state);
    if (collision->IsEnabled())
        collision->BuildPlanes(*main, *state);
}

void ParticleSystem::ComputeMatrices()
{
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    // Emission from a renderer's mesh follows that renderer, with the hierarchy's scale: the
    // mesh is placed by its renderer's full matrix.
    const bool followsRenderer = shape.FollowsRenderer();
    if (followsRenderer)
        if (Transform* source = shape.RendererTransform())
            transform = source;
    // Without a transform the matrices and scales of the previous frame stay in force.
    if (transform == nullptr)
        return;
    Matrix4x4f matrix;
    // The modes differ in where scale ends up. With a parent scaled by 2 and the entity by 3,
    // unrotated, hierarchy scaling puts 6 in the matrix and in particleScale, and local scaling
    // puts 3 in both, dropping the parent's. The default keeps the matrix and the particles
    // unscaled and hands the 6 to shapeScale alone.
    switch (followsRenderer ? int32_t(MainModule::HierarchyScaling) : main->scalingMode) {
    case MainModule::HierarchyScaling:
        state->shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        matrix = transform->GetLocalToWorldMatrix();
        state->particleScale = transform->GetWorldScaleDiagonal();
        break;
    case MainModule::LocalScaling: {
        const Vector3f localScale = transform->GetLocalScale();
        state->particleScale = localScale;
        state->shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        matrix = transform->GetLocalToWorldMatrixNoScale();
        matrix.Scale(localScale);
        break;
    }
    default:
        state->particleScale = Vector3f(1.0f, 1.0f, 1.0f);
        matrix = transform->GetLocalToWorldMatrixNoScale();
        state->shapeScale = transform->GetWorldScaleDiagonal();
        break;
    }
    state->emissionMatrix = matrix;
    state->localToWorld = matrix;
    Transform* customSpace = main->simulationSpace == MainModule::CustomSpace ? main->CustomSpaceTransform() : nullptr;
    // In a custom space the particles live relative to that transform, so its matrix becomes
    // localToWorld, and emissionMatrix leads from the emitter into that space. With the custom
    // transform at x = 10 and the emitter at x = 12, both unrotated and unscaled, emission is
    // offset by 2. If no transform is set, the emitter's own matrix serves for both.
    if (customSpace != nullptr) {
        const Matrix4x4f custom = customSpace->GetLocalToWorldMatrix();
        Matrix4x4f inverse;
        Matrix4x4f::InvertFull(custom, inverse);
        Matrix4x4f::Multiply(inverse, matrix, state->emissionMatrix);
        state->localToWorld = custom;
    }
    state->emitterRotation = Matrix3x3::FromQuaternion(transform->GetLocalRotation());
    // Inverted last, because the custom space may have replaced localToWorld.
    Matrix4x4f::InvertFull(state->localToWorld, state->worldToLocal);
}

void ParticleSystem::SampleBodyVelocity()
{
    Entity* entity = GetEntity();
    Vector3f velocity;
    Component* body = nullptr;
    // Clearing the flag also marks the sampled positions as stale, so the next successful sample
    // starts afresh.
    if (entity == nullptr || !main->IsWorldSpace() || !BodyVelocity(*entity, velocity, body)) {
        state->hasBodyVelocity = false;
        return;
    }
    Entity* bodyEntity = body->GetEntity();
    Transform* bodyTransform = bodyEntity != nullptr ? bodyEntity->GetTransform() : nullptr;
    const Vector3f position =
        bodyTransform != nullptr ? Translation(bodyTransform->GetLocalToWorldMatrix()) : Vector3f(0.0f, 0.0f, 0.0f);
    state->bodyVelocity = velocity;
    // On a first sample the previous position equals the current one, which makes the body's
    // movement 0 instead of a jump from an old place. This must be read before bodyPosition and
    // hasBodyVelocity are overwritten below.
    state->bodyPreviousPosition =
        state->firstUpdatePending || !state->hasBodyVelocity ? position : state->bodyPosition;
    state->bodyPosition = position;
    state->hasBodyVelocity = true;
}

// Matches the optional particle streams to the modules enabled now. It runs on each update before
// any sub-step, since the passes and Integrate choose their work by these flags.
void ParticleSystem::ConfigureStreams()
{
    ParticleRenderer* renderer = GetRenderer();
    if (renderer != nullptr && renderer->settings.renderMode == ParticleRenderer::Meshes && !data->hasRotationAxis)
        data->EnableRotationAxis();
    const bool angularModules = angularVelocityByAge->IsEnabled() || angularVelocityBySpeed->IsEnabled();
    if (angularModules && !data->hasAngularVelocity)
        data->EnableAngularVelocity();
    if (inheritVelocity->NeedsBirthVelocity() && !data->hasBirthEmitterVelocity)
        data->EnableBirthEmitterVelocity();
    if (!trail->IsEnabled())
        data->hasPointHistory = false;
    else if (!data->hasPointHistory)
        data->EnablePointHistory();
    if (lights->IsEnabled() && !data->hasLightBits)
        data->EnableLightBits();
    // Of the modules, the angular-velocity ones and the shape's alignment ask for three-axis
    // rotations so far; scripts keep three-axis sizes and rotations otherwise.
    if (!state->keepSize3D)
        data->hasSize3D = false;
    const bool needsRotation3D = (angularVelocityByAge->IsEnabled() && angularVelocityByAge->perAxis != 0) ||
                                 (angularVelocityBySpeed->IsEnabled() && angularVelocityBySpeed->perAxis != 0) ||
                                 (shape.IsEnabled() && shape.alignToDirection != 0);
    // Three-axis rotation is dropped only when neither a module nor a script asks for it;
    // Integrate then turns particles about the last axis alone.
    if (needsRotation3D && !data->hasRotation3D)
        data->EnableRotation3D();
    else if (!needsRotation3D && !state->keepRotation3D)
        data->hasRotation3D = false;
}

// ---- The update job ----------------------------------------------------------------------

void ParticleSystem::UpdateJob(void* system)
{
    // The job takes no arguments of its own, so frameDeltaTime and collisionBudget must be set on
    // the system before it is scheduled. Flags of 0 select the variable step and the full
    // simulation.
    ParticleSystem& self = *static_cast<ParticleSystem*>(system);
    self.Update(self.frameDeltaTime, 0, self.collisionBudget);
}

void ParticleSystem::Update(float deltaTime, uint32_t flags, int32_t budget)
{
    // Rounds the budget up to a multiple of four: 5 becomes 8, and 8 stays 8.
    state->collisionBudget = (budget + 3) & ~3;
    if (state->firstUpdatePending) {
        // PreUpdate took the previous position from a matrix that may never have been computed.
        // Starting from the current one gives a first movement of 0 rather than a leap from the
        // origin.
        state->previousPosition = Translation(state->localToWorld);
        if (state->time == 0.0f && state->cullTime == 0.0)
            state->startDelayRemaining = StartDelayValue();
        state->firstUpdatePending = false;
    }
    // The lower limit on deltaTime keeps the divisions below from blowing up. In a shorter update,
    // or while not playing, the last emitter velocity is kept.
    if (state->IsPlaying() && deltaTime > kParticleMinimumDelta) {
        if (main->IsWorldSpace()) {
            const Vector3f moved = Translation(state->localToWorld) - state->previousPosition;
            if (state->hasBodyVelocity) {
                const Vector3f bodyMoved = state->bodyPosition - state->bodyPreviousPosition;
                // The body's own velocity plus the emitter's movement relative to the body. If in
                // 0.5 seconds the emitter moves 3 and a body with velocity 4 moves 2, the result
                // is 4 + (3 - 2) / 0.5 = 6.
                state->emitterVelocity = state->bodyVelocity + (moved - bodyMoved) / deltaTime;
            } else {
                state->emitterVelocity = moved / deltaTime;
            }
        } else {
            state->emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        }
    }
    // Cleared ahead of the early return below, so the events of the last update do not survive
    // even when this one simulates nothing.
    data->collisionEvents.Clear();
    if (collision->IsEnabled())
        collision->PlanesToLocal(*main, *state);
    ConfigureStreams();
    const float scaled = deltaTime * std::fmax(main->simulationSpeed, 0.0f);
    const float step = ComputeSubStep(scaled, flags);
    // Written as a negated comparison so that a NaN step returns as well. A simulation speed of 0
    // or less also ends here when the step follows the scaled time.
    if (!(step >= MinimumStep))
        return;
    if (state->IsPlaying()) {
        state->timeAccumulator += scaled;
        // Emission by distance is done once for the whole update, before the sub-steps, from the
        // emitter velocity found above. The end of the interval wraps when looping and stops at
        // the duration otherwise.
        if (!state->emissionStopped && emission.IsEnabled() && emission.rateOverDistance.scalar > 0.0f) {
            float end = state->time + scaled;
            end = main->looping != 0 ? std::fmod(end, main->duration) : std::fmin(end, main->duration);
            const Vector3f& v = state->emitterVelocity;
            const float velocity[3] = {v.x, v.y, v.z};
            const uint32_t n =
                emission.ComputeDistanceEmission(state->emissionState, velocity, state->time, scaled, main->duration);
            EmitParticles(state->time, end, scaled, n, n, 0.0f);
        }
        StepLoop(step, flags);
        // In closed form StepLoop only records and ages batches; the particles are made from them
        // here, once all steps are done.
        if ((flags & ProceduralUpdate) != 0)
            EmitProceduralBatches();
    }
    ComputeBounds();
}

float ParticleSystem::ComputeSubStep(float scaledDelta, uint32_t flags)
{
    const TimeManager* time = TimeManager::Get();
    if (time == nullptr)
        return scaledDelta;
    // With a fixed step, the time that does not fill a step waits in the accumulator: 0.05 at a
    // step of 0.02 runs two steps and leaves 0.01 for the next update.
    if ((flags & 1u) != 0)
        return time->GetFixedDeltaTime();
    const float maximum = time->GetMaximumParticleDeltaTime();
    // Splits the time into equal steps no longer than the maximum: 0.1 with a maximum of 0.03
    // gives ceil(3.33) = 4 steps of 0.025. A maximum of 0 or less turns the split off.
    if (scaledDelta > maximum && maximum > 0.0f)
        return scaledDelta / std::ceil(scaledDelta / maximum);
    return scaledDelta;
}

void ParticleSystem::StepLoop(float step, uint32_t flags)
{
    // Read once before the loop, because the time moves on within it: in the step where the delay
    // runs out and in those after it.
    const bool delayAtZero = state->time == 0.0f;
    float x = step;
    while (state->timeAccumulator >= step) {
        if (state->timeAccumulator > FirstBacklogThreshold) {
            // A large step is taken only if the duration is at least as long, because
            // AdvancePlaybackTime takes off a single duration per step.
            if (x <= FirstLargeStep && main->duration >= FirstLargeStep)
                x = FirstLargeStep;
        } else if (state->timeAccumulator > SecondBacklogThreshold) {
            if (x <= SecondStepLimit && main->duration >= SecondStepLimit)
                x = SecondLargeStep;
        } else {
            x = step;
        }
        float t0 = state->time;
        if (state->startDelayRemaining == 0.0f)
            AdvancePlaybackTime(*state, *main, x);
        float t1 = state->time;
        // The number of steps of this length still to come after this one: 0.1 / 0.025 - 1 = 3.
        // The floor of 0 absorbs rounding.
        const float stepsAhead = std::fmax(state->timeAccumulator / x - 1.0f, 0.0f);
        if (main->looping == 0 && state->time >= main->duration)
            EndCycle();
        // Existing particles are moved and culled before this step's emission, so what is emitted
        // below has not been through these three calls.
        if ((flags & ProceduralUpdate) == 0) {
            const float dt[4] = {x, x, x, x};
            RunPass1(0, data->ParticleCount(), dt);
            Integrate(0, x);
            RunPass2(0, x);
        } else {
            for (EmissionBatch& batch : state->pendingBatches)
                batch.age += x;
        }
        if (!state->emissionStopped) {
            float m = x;
            if (delayAtZero && state->startDelayRemaining > 0.0f) {
                state->startDelayRemaining -= x;
                // The part of the step left once the delay is used up: a delay of 0.03 in a step
                // of 0.05 leaves 0.02 to emit for. While the delay lasts this is 0 and nothing is
                // emitted.
                m = std::fmax(-state->startDelayRemaining, 0.0f);
                state->startDelayRemaining = std::fmax(state->startDelayRemaining, 0.0f);
                // The part of the step after the delay ran out plays: the cycle starts
                // there, so that its first interval has the length it emits for.
                if (m > 0.0f) {
                    t0 = state->time;
                    AdvancePlaybackTime(*state, *main, m);
                    t1 = state->time;
                }
            }
            if (m > 0.0f && emission.IsEnabled()) {
                uint32_t rateCount = 0;
                const uint32_t n =
                    emission.ComputeEmission(state->emissionState, rateCount, t0, t1, main->duration);
                if ((flags & ProceduralUpdate) != 0)
                    RecordBatch(t0, t1, m, rateCount, n);
                else
                    EmitParticles(t0, t1, m, rateCount, n, stepsAhead);
            }
        }
        state->timeAccumulator -= x;
        // The wind's spherical zones test the bounds in the next sub-step.
        if ((flags & ProceduralUpdate) == 0 && state->timeAccumulator >= x && windZones->IsEnabled())
            ComputeBounds();
    }
}

// A system that does not loop stays at its duration, so StepLoop calls this again in later steps.
// The state therefore turns to Stopped only in a step that finds no particles left; until then the
// remaining ones live on without new emission.
void ParticleSystem::EndCycle()
{
    state->needsRestart = true;
    state->emissionStopped = true;
    TimeManager* time = TimeManager::Get();
    state->stopTime = time != nullptr ? time->GetFrameTime() : 0.0;
    if (data->ParticleCount() == 0) {
        ClearParticles();
        state->playState = ParticleSystemState::Stopped;
        lights->ReturnAllLights();
        ComputeBounds();
    }
}

void ParticleSystem::RunPass1(uint32_t first, uint32_t end, const float (&dt)[4])
{
    const bool clearAngular = angularVelocityByAge->IsEnabled() || angularVelocityBySpeed->IsEnabled();
    // Starts at a multiple of four, so 6 becomes 4, to match the groups of four the particles are
    // processed in.
    first &= ~3u;
    // The order of the calls is part of the result. Gravity comes first and is told whether an
    // angular module will run; the velocity limit comes after velocity, noise, force and wind, and
    // so works on what they left behind.
    initial->UpdateGravity(*main, *state, *data, first, end, dt, clearAngular);
    const __m128 flipChance = _mm_set1_ps(initial->flipChance);
    if (angularVelocityByAge->IsEnabled())
        angularVelocityByAge->Update(*data, first, end, flipChance);
    if (velocityByAge->IsEnabled())
        velocityByAge->Update(*main, *state, *data, first, end);
    if (curlNoise->IsEnabled() && end > first)
        curlNoise->Update(*main, *data, first, end, state->time, dt);
    if (inheritVelocity->IsEnabled())
        inheritVelocity->Update(*main, *state, *data, first, end);
    if (force->IsEnabled())
        force->Update(*main, *state, *data, first, end, dt);
    if (windZones->IsEnabled())
        windZones->Update(*main, *state, *data, first, end, dt);
    if (velocityLimit->IsEnabled())
        velocityLimit->Update(*main, *state, *data, first, end, dt);
    if (angularVelocityBySpeed->IsEnabled())
        angularVelocityBySpeed->Update(*data, first, end, flipChance);
}

// Runs after Integrate, which may have removed particles, so the count is read afresh here.
void ParticleSystem::RunPass2(uint32_t first, float dt)
{
    if (subEmitters->IsEnabled()) {
        const float steps[4] = {dt, dt, dt, dt};
        subEmitters->EmitBirth(*main, *state, *data, first, data->ParticleCount(), steps);
    }
    if (collision->IsEnabled())
        collision->Update(*main, *state, *data, first, dt);
    if (trigger->IsEnabled())
        trigger->Update(*main, *state, *data, first, dt);
    if (lights->IsEnabled())
        lights->Update(*main, *state, *data, *this);
    // With the trail module off, any points still stored are dropped, so a trail enabled later
    // does not start from old ones.
    if (trail->IsEnabled())
        trail->Update(*main, *state, *data, first, dt);
    else if (data->pointHistory.particles > 0)
        data->pointHistory.ResetAll();
}

void ParticleSystem::Integrate(uint32_t first, float dt)
{
    const uint32_t count = data->ParticleCount();
    float* ages = data->ageFraction.Floats();
    const float* inverseLifetimes = data->inverseStartLifetime.Floats();
    const __m128 ageStep = _mm_set1_ps(dt * kParticleAgeUnit);
    const __m128 maxAge = _mm_set1_ps(kParticleMaxAgeFraction);
    const __m128 step = _mm_set1_ps(dt);
    float* positions[3] = {data->position[0].Floats(), data->position[1].Floats(), data->position[2].Floats()};
    const float* velocities[3] = {data->velocity[0].Floats(), data->velocity[1].Floats(),
                                  data->velocity[2].Floats()};
    const float* animated[3] = {data->animatedVelocity[0].Floats(), data->animatedVelocity[1].Floats(),
                                data->animatedVelocity[2].Floats()};
    const bool keepsTrails = KeepsDeadTrails();
    // Particles already dead that wait for their trail are stopped before the move below, so they
    // stay where they died.
    if (keepsTrails)
        StopDeadTrailParticles(first);
    // The aligned loads and stores handle whole groups of four. With 5 particles, elements 0 to 7
    // are written, so the streams need room up to the next multiple of four.
    for (uint32_t index = first & ~3u; index < count; index += 4) {
        const __m128 age = _mm_add_ps(_mm_load_ps(ages + index),
                                      _mm_mul_ps(ageStep, _mm_load_ps(inverseLifetimes + index)));
        _mm_store_ps(ages + index, _mm_min_ps(age, maxAge));
        for (int axis = 0; axis < 3; ++axis) {
            const __m128 velocity =
                _mm_add_ps(_mm_load_ps(velocities[axis] + index), _mm_load_ps(animated[axis] + index));
            _mm_store_ps(positions[axis] + index,
                         _mm_add_ps(_mm_load_ps(positions[axis] + index), _mm_mul_ps(velocity, step)));
        }
    }
    // Plain compaction will do unless a dead particle may have to stay for its trail or needs a
    // death sub-emitter; those cases must be decided particle by particle.
    if (keepsTrails || state->subEmitterKindCounts[SubEmission::Death] > 0)
        KillOneByOne(first, keepsTrails);
    else
        KillDeadParticles(*data, first);
    if (!data->hasAngularVelocity)
        return;
    // Read again because the removal above may have shrunk the store; only the survivors are
    // turned.
    const uint32_t remaining = data->ParticleCount();
    const int firstAxis = data->hasRotation3D ? 0 : 2;
    for (int axis = firstAxis; axis < 3; ++axis) {
        float* rotation = data->rotation[axis].Floats();
        const float* spin = data->angularVelocity[axis].Floats();
        for (uint32_t index = first & ~3u; index < remaining; index += 4)
            _mm_store_ps(rotation + index,
                         _mm_add_ps(_mm_load_ps(rotation + index), _mm_mul_ps(_mm_load_ps(spin + index), step)));
    }
}

bool ParticleSystem::KeepsDeadTrails() const
{
    return trail->IsEnabled() && trail->dieWithParticles == 0 && data->hasPointHistory;
}

bool ParticleSystem::HoldsTrail(uint32_t index) const
{
    const PointHistory& history = data->pointHistory;
    // The history may cover fewer particles than the store, so the index is checked before it is
    // used; a particle beyond it holds no trail.
    return index < history.particles && history.used[index] > 0;
}

void ParticleSystem::StopDeadTrailParticles(uint32_t first)
{
    const uint32_t count = data->ParticleCount();
    const float* ages = data->ageFraction.Floats();
    for (uint32_t index = first; index < count; ++index) {
        if (!(ages[index] > kParticleEndOfLife) || !HoldsTrail(index))
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            data->velocity[axis].Floats()[index] = 0.0f;
            data->animatedVelocity[axis].Floats()[index] = 0.0f;
        }
    }
}

void ParticleSystem::KillOneByOne(uint32_t first, bool keepTrails)
{
    const bool deathChildren = state->subEmitterKindCounts[SubEmission::Death] > 0;
    uint32_t count = data->ParticleCount();
    const float* ages = data->ageFraction.Floats();
    // A particle moved in from the end is tested again at the same index.
    for (uint32_t index = first; index < count;) {
        // A dead particle is passed over while it still holds trail points, and is removed in a
        // later step once they are gone.
        if (!(ages[index] > kParticleEndOfLife) || (keepTrails && HoldsTrail(index))) {
            ++index;
            continue;
        }
        if (deathChildren) {
            // This call is relied on to lower count, because index does not advance here.
            SubEmission::KillWithDeathEmitters(*main, *state, *data, index, count);
        } else {
            // The last particle fills the gap: with 5 particles and index 1 dead, number 4 is
            // copied to 1 and the count becomes 4. Particle order is therefore not kept.
            data->CopyParticle(index, count - 1);
            --count;
        }
    }
    data->Resize(count);
    // The first call, before aging, could not see particles that reached their end in this very
    // step; this one stops them.
    if (keepTrails)
        StopDeadTrailParticles(first);
}

// ---- Main thread, after the job ------------------------------------------------------------

void ParticleSystem::PostUpdate()
{
    shape.EndEmission();
    ParticleCollision::ReleasePlanes(*state);
    // Scripts may change particles in these messages, so the trail vertices and the world bounds
    // are worked out afterwards.
    DispatchEvents();
    if (trail->IsEnabled())
        trail->CountVertices(*data);
    // Must come before FreeSubEmitters, which frees the records it spawns from.
    if (state->subEmissionCount > 0)
        SpawnSubEmissions();
    state->FreeSubEmitters();
    ParticleLightModule::ReleaseTemplate(*state);
    if (lights->IsEnabled())
        if (ParticleManager* manager = ParticleManager::Get())
            manager->RegisterLightCulling();
    WindZoneModule::ReleaseZones(*state);
    if (ParticleRenderer* renderer = GetRenderer())
        renderer->SetBounds(ComputeWorldBounds());
    if (!state->sendTransformChanged)
        return;
    // Cleared before sending, so that a request made by a receiver is kept for the next
    // post-update.
    state->sendTransformChanged = false;
    Entity* entity = GetEntity();
    if (Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr)
        Transform::SendTransformChanged(transform, ScalingChangedFlag);
}

// ---- Playback time -----------------------------------------------------------------------

void ParticleSystem::AdvancePlaybackTime(ParticleSystemState& state, const MainModule& main, float step)
{
    state.time += step;
    // Sub-emissions already recorded in this update age along with the later steps.
    for (uint32_t i = 0; i < state.subEmissionCount; ++i)
        state.subEmissions[i].progress += step;
    if (main.looping != 0) {
        // With a duration of 5, a time of 5.1 becomes 0.1 and counts one loop, while exactly 5 is
        // left as it is. Only one duration is taken off.
        if (state.time > main.duration) {
            ++state.loopCount;
            state.time -= main.duration;
        }
    } else if (state.time > main.duration) {
        // Clamping to exactly the duration is what lets the test in StepLoop end the cycle.
        state.time = main.duration;
    }
}

float ParticleSystem::WrapTimeToDuration(const MainModule& main, float time)
{
    // Unlike AdvancePlaybackTime this removes any number of whole cycles, 12 becoming 2 at a
    // duration of 5, and turns exactly 5 into 0. Without looping the time is returned unclamped.
    return main.looping != 0 ? std::fmod(time, main.duration) : time;
}
