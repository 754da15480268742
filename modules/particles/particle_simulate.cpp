// Moving a particle system through time faster than the frame clock: simulate-with-time
// (after a restart only the last stretch that can still hold live particles is stepped),
// pre-warm, the closed-form regeneration of recorded batches, and culling with its catch-up.

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "modules/particles/particle_compaction.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_renderer.h"
#include "runtime/time_manager.h"

namespace {
double CurrentFrameTime()
{
    TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetFrameTime() : 0.0;
}

// PrepareSimulateFromTime uses this as a divisor and as a loop step, so the fallback without a
// time manager must not be zero.
float FixedDelta()
{
    TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

// The systems on the current chain of sub-emitter children, innermost first.
struct ChainLink {
    // Links live on the stack of the recursive calls, and each points to its caller's link, so a
    // chain is valid only until the call that made it returns.
    const ParticleSystem* system;
    const ChainLink* parent;
    bool Holds(const ParticleSystem* other) const
    {
        for (const ChainLink* link = this; link != nullptr; link = link->parent)
            if (link->system == other)
                return true;
        return false;
    }
};
}  // namespace

// ---- Simulate with time ------------------------------------------------------------------

void ParticleSystem::SimulateWithTime(float t, uint32_t flags)
{
    // Without a restart, the system simply steps t from where it stands. With one, it is reseeded,
    // stopped and played, placed at a computed start time and stepped from there. Both ways end
    // paused and unregistered, except when the preparation fails, which leaves the system stopped.
    const uint32_t fixedStep = flags & SimulateFixedStep;
    if ((flags & SimulateRestart) == 0) {
        state->playState = ParticleSystemState::Playing;
        SimulateStep(t, fixedStep);
    } else {
        ReseedModules();
        Stop(false);
        Play(false);
        // The first update's bookkeeping is done here: its start-delay draw would otherwise
        // undo the delay this simulation absorbs below.
        if (state->firstUpdatePending) {
            // Column 3 holds the translation. Starting from the current position means the first
            // step measures no jump from an old one.
            state->previousPosition =
                Vector3f(state->localToWorld.Get(0, 3), state->localToWorld.Get(1, 3), state->localToWorld.Get(2, 3));
            state->firstUpdatePending = false;
        }
        // A looping system is first brought to its state at time 0 (a = 0), and then t itself is
        // stepped in a second call.
        const bool loopsAhead = main->looping != 0 && t != 0.0f;
        float a = t;
        if (loopsAhead) {
            a = 0.0f;
        } else if (state->time == 0.0f && state->startDelayRemaining > 0.0f) {
            // The start delay uses up time first. A delay of 2 with t = 5 gives -3, so a = 3 and
            // no delay is left; with t = 1, a = 0 and a delay of 1 remains.
            state->startDelayRemaining -= t;
            a = std::fmax(-state->startDelayRemaining, 0.0f);
            state->startDelayRemaining = std::fmax(state->startDelayRemaining, 0.0f);
        }
        float s = 0.0f;
        if (!PrepareSimulateFromTime(s, a)) {
            Stop(false);
            return;
        }
        // Only the step over the prepared window may use the closed form; the looping step after
        // it gets just the fixed-step flag.
        uint32_t updateFlags = fixedStep;
        if (state->proceduralMode && !state->proceduralSuspended)
            updateFlags |= ProceduralUpdate;
        SimulateStep(s, updateFlags);
        if (loopsAhead)
            SimulateStep(t, fixedStep);
    }
    state->playState = ParticleSystemState::Paused;
    state->needsRestart = false;
    Unregister();
}

void ParticleSystem::SimulateStep(float t, uint32_t updateFlags)
{
    PreUpdate(t, (updateFlags & SimulateFixedStep) != 0);
    Update(t, updateFlags, 0);
    PostUpdate();
}

// Chooses where a restarted simulation begins, so that only the stretch that can still hold live
// particles is stepped. Sets the system time and the emission accumulator, and returns in s how
// long to step. False means a non-looping system is already over, or the time is too large for
// float steps.
bool ParticleSystem::PrepareSimulateFromTime(float& s, float a)
{
    const float dtF = FixedDelta();
    const float lifetime = initial->lifetime.LargestValue();
    const float duration = main->duration;
    if (main->looping == 0 && a > duration + lifetime)
        return false;
    const float chained = subEmitters->IsEnabled() ? LongestLifetimeWithSubEmitters(lifetime) : 0.0f;
    const float window = std::fmax(lifetime, chained);
    // The part of a that is no whole fixed step goes into the stepped window. With a = 4.25, a
    // step of 0.5 and a window of 2, r = 0.25, s = 2.25 and start = 2.
    const float r = std::fmod(a, dtF);
    s = window + r;
    float start = a - window - r;
    // Without pre-warm nothing exists before time 0. For a = 1, a window of 2 and r = 0, start
    // goes from -1 to 0 and s from 2 to 1.
    if (main->prewarm == 0) {
        start = std::fmax(start, 0.0f);
        s = std::fmin(s, a);
    }
    // At simulation speed 2, a window of 3 is stepped as 1.5. The lower limit keeps a speed of 0
    // from dividing by zero.
    s /= std::fmax(main->simulationSpeed, MinimumSimulationSpeed);
    const float skipped = std::fabs(start);
    const bool startedNegative = start < 0.0f;
    // Moves a negative start forward by whole durations: with a duration of 5, both -2 and -7
    // become 3.
    if (startedNegative)
        start += std::ceil(-start / duration) * duration;
    state->time = std::fmod(start, duration);

    // The emission counters advance over the skipped time without spawning, in fixed steps.
    const float end = start + skipped;
    // Far from zero, adding a small step to a float changes nothing: 1048576 + 0.02 is still
    // 1048576, and the loop below would not end. The negated form also catches NaN.
    if (!(start + dtF > start) || !(end + dtF > end)) {
        const CoreString message = "A particle system cannot simulate that far ahead: " + CoreString(GetName()) +
                                   " would step past the precision of its time";
        ReportAt(message.c_str(), ReportMode::Error, NativeObject::InstanceIdOrZero(this));
        return false;
    }
    // The replay works on its own state, of which only the accumulator is kept.
    EmissionState replay;
    replay.Reset(uint32_t(main->randomSeed));
    const float still[3] = {0.0f, 0.0f, 0.0f};
    // The small margin keeps a rounding error in c from adding one step too many.
    for (float c = start; end > c + kParticleMinimumDelta; c += dtF) {
        if (!emission.IsEnabled())
            continue;
        // Both ends are wrapped, so t1 can be smaller than t0: with a duration of 5 and a step of
        // 0.02, c = 4.99 gives about 4.99 and 0.01.
        const float t0 = std::fmod(c, duration);
        const float t1 = std::fmod(c + dtF, duration);
        // The emitter counts as standing still during the replay, hence the zero movement.
        emission.ComputeDistanceEmission(replay, still, t0, dtF, duration);
        uint32_t rateCount = 0;
        emission.ComputeEmission(replay, rateCount, t0, t1, duration);
    }
    // After a negative start the accumulator is mirrored: 0.3 becomes 0.7, plus the small margin.
    state->emissionState.accumulator =
        (startedNegative ? 1.0f - replay.accumulator : replay.accumulator) + kParticleMinimumDelta;
    return true;
}

float ParticleSystem::LongestLifetimeWithSubEmitters(float base) const
{
    // The chain starts with this system, so a child list that leads back to it is skipped too.
    const ChainLink chain{this, nullptr};
    return LongestLifetimeOnChain(base, &chain);
}

// Each child already on the chain is skipped: a list that leads back to an earlier system
// would otherwise recurse without end.
float ParticleSystem::LongestLifetimeOnChain(float base, const void* chainLink) const
{
    const ChainLink& chain = *static_cast<const ChainLink*>(chainLink);
    SubEmitterChildList children;
    subEmitters->CollectResolved(children);
    float result = 0.0f;
    for (uint32_t i = 0; i < children.Count(); ++i) {
        const ParticleSystem* child = children[i].system;
        if (chain.Holds(child))
            continue;
        const float c = base + child->initial->lifetime.LargestValue();
        const ChainLink link{child, &chain};
        result = std::fmax(result, std::fmax(c, child->LongestLifetimeOnChain(c, &link)));
    }
    return result;
}

// With t = 0 the start falls before time 0 and wraps into the loop: a lifetime of 2 and a duration
// of 5, without sub-emitters and at speed 1, begin at 3 and step 2. The system is left paused, so
// the caller has to resume it.
void ParticleSystem::Prewarm()
{
    if (main->prewarm != 0 && main->looping != 0)
        SimulateWithTime(0.0f, SimulateFixedStep | SimulateRestart);
}

// ---- Closed-form simulation ----------------------------------------------------------------

void ParticleSystem::RecordBatch(float t0, float t1, float m, uint32_t rateCount, uint32_t n)
{
    (void)t0;
    // Summed in 64 bits, so that many large batches cannot wrap the total.
    uint64_t pending = 0;
    for (const EmissionBatch& batch : state->pendingBatches)
        pending += batch.count;
    const uint64_t maximum = uint64_t(std::max(initial->maxParticleCount, 0));
    // Only the room left under the maximum is recorded. With 95 pending, a maximum of 100 and n =
    // 10, k is 5, and a rate count of 8 is cut to 5 as well.
    const uint32_t k = pending < maximum ? uint32_t(std::min<uint64_t>(n, maximum - pending)) : 0u;
    if (k == 0)
        return;
    const EmissionBatch batch{t1, 0.0f, state->emissionState.accumulator, state->emissionState.spacing * m, k,
                              std::min(rateCount, k)};
    state->pendingBatches.PushBack(batch);
}

// Rebuilds the store from the recorded batches: start values first, then position and velocity
// computed directly for each particle's age instead of stepped. Whatever the store held before is
// overwritten. Batches at the end with no live particles are dropped on the way.
void ParticleSystem::EmitProceduralBatches()
{
    DynamicArray<EmissionBatch>& batches = state->pendingBatches;
    if (batches.Empty())
        return;
    Matrix4x4f frame;
    frame.SetIdentity();
    if (main->IsWorldSpace())
        frame = state->emissionMatrix;
    alignas(16) float gravity[4];
    initial->GetGravity(gravity);
    const float scale = initial->gravityScale.scalar;
    float g[3] = {gravity[0] * scale, gravity[1] * scale, gravity[2] * scale};
    // In local space gravity is turned into the system's axes. It is a direction, so the matrix's
    // translation is left out.
    if (!main->IsWorldSpace()) {
        const Matrix4x4f& toLocal = state->worldToLocal;
        const float world[3] = {g[0], g[1], g[2]};
        for (int row = 0; row < 3; ++row)
            g[row] = toLocal.Get(row, 0) * world[0] + toLocal.Get(row, 1) * world[1] + toLocal.Get(row, 2) * world[2];
    }

    uint64_t total = 0;
    for (const EmissionBatch& batch : batches)
        total += batch.count;
    // The cap lies far enough below the 32-bit limit that count + 3 cannot wrap. The three extra
    // elements are room for the last group of four.
    const uint32_t count = uint32_t(std::min<uint64_t>(total, 0xFFFFFFF0u));
    data->Reserve(count + 3);
    data->Resize(count);
    // Each batch's particles from `spans[i - 1].end` (0 for the first) to `spans[i].end`, and
    // the batch's time over the duration, which its start speed is read at.
    struct BatchSpan {
        uint32_t end;
        float u;
    };
    DynamicArray<BatchSpan> spans(LabelTempThread);
    spans.Resize(batches.Size());
    uint32_t running = 0;
    for (uint32_t i = 0; i < batches.Size(); ++i) {
        // `running` advances by the particles each batch really places, so count is only an upper
        // bound and the store is cut to `running` afterwards.
        initial->InitBatch(*main, *data, frame, state->emitterVelocity, batches[i], running);
        spans[i] = BatchSpan{running, InitialModule::NormalisedTime(batches[i].time, *main)};
    }
    data->Resize(running);
    if (shape.IsEnabled())
        shape.Emit(*data, ParticleShape::FrameOf(frame.data, state->shapeScale), 0, running, true);
    // Ends of 10, 14 and 14 give running = 14; the third batch starts at 14, so two batches are
    // kept. An empty batch ahead of one with live particles stays: ends of 0 and 5 keep both.
    uint32_t firstEmpty = batches.Size();
    for (uint32_t i = 0; i < batches.Size(); ++i) {
        const uint32_t first = i == 0 ? 0u : spans[i - 1].end;
        if (first == running) {
            firstEmpty = i;
            break;
        }
    }
    // Every batch from the first empty one on holds no live particle (the running index only
    // grows), so dropping them in one cut is the same as removing them one by one.
    batches.Resize(firstEmpty);
    if (lights->IsEnabled())
        lights->MarkNewParticles(*data, 0, running);

    // Position and velocity at the particle's age: the start speed along the direction the
    // start values left in `velocity`, and gravity.
    float* ages = data->ageFraction.Floats();
    const float* inverses = data->inverseStartLifetime.Floats();
    const uint32_t* seeds = data->randomSeed.Words();
    float* positions[3] = {data->position[0].Floats(), data->position[1].Floats(), data->position[2].Floats()};
    float* velocities[3] = {data->velocity[0].Floats(), data->velocity[1].Floats(), data->velocity[2].Floats()};
    // A constant start speed reads neither the batch's time nor the particle's random value.
    const bool speedVaries = initial->speed.mode != MinMaxCurve::Constant;
    const __m128 constantSpeed = _mm_set1_ps(initial->speed.scalar);
    uint32_t batchIndex = 0;
    for (uint32_t at = 0; at < running; at += 4) {
        __m128 speed = constantSpeed;
        if (speedVaries) {
            alignas(16) float u[4];
            for (uint32_t lane = 0; lane < 4; ++lane) {
                // Particles lie in batch order, so the index only moves forward. With ends of 3
                // and 10, lanes 0 to 2 read the first batch and lane 3 the second. Lanes past the
                // last particle use 0.
                while (batchIndex < firstEmpty && at + lane >= spans[batchIndex].end)
                    ++batchIndex;
                u[lane] = batchIndex < firstEmpty ? spans[batchIndex].u : 0.0f;
            }
            speed = initial->speed.Eval4(_mm_load_ps(u), ParticleRandom::ForUse4(seeds + at, StartSpeedSeedOffset));
        }
        // Turns the stored age fraction back into seconds. Half of kParticleAgeUnit at a start
        // lifetime of 4 is 0.5 / 0.25 = 2.
        const __m128 age = _mm_div_ps(_mm_load_ps(ages + at),
                                      _mm_mul_ps(_mm_load_ps(inverses + at), _mm_set1_ps(kParticleAgeUnit)));
        const __m128 halfAgeSquared = _mm_mul_ps(_mm_set1_ps(0.5f), _mm_mul_ps(age, age));
        for (int axis = 0; axis < 3; ++axis) {
            // Until here `velocity` holds only a direction. With speed 5 straight up, age 2 and
            // gravity -10, the particle moves 10 - 20 = -10 and its velocity becomes 5 - 20 = -15.
            const __m128 launch = _mm_mul_ps(speed, _mm_load_ps(velocities[axis] + at));
            const __m128 pull = _mm_set1_ps(g[axis]);
            const __m128 moved = _mm_add_ps(_mm_mul_ps(age, launch), _mm_mul_ps(pull, halfAgeSquared));
            _mm_store_ps(positions[axis] + at, _mm_add_ps(_mm_load_ps(positions[axis] + at), moved));
            _mm_store_ps(velocities[axis] + at, _mm_add_ps(launch, _mm_mul_ps(pull, age)));
        }
    }
    // Dead particles may go only now: the spans find a particle's batch by its index, and an
    // earlier removal would shift the indices.
    KillDeadParticles(*data, 0);
    if (angularVelocityByAge->IsEnabled())
        angularVelocityByAge->IntegrateAtSpawn(*data, _mm_set1_ps(initial->flipChance));
    if (velocityByAge->IsEnabled())
        velocityByAge->ApplyAtEmission(*main, *state, *data, 0, data->ParticleCount());
    if (force->IsEnabled())
        force->ApplyClosedForm(*main, *state, *data);
}

// ---- Culling ---------------------------------------------------------------------------------

void ParticleSystem::Cull()
{
    if (!GetGlobalFlag())
        return;
    state->culled = true;
    // The catch-up and the alive test both measure the time spent culled from here.
    state->cullTime = CurrentFrameTime();
    Unregister();
}

void ParticleSystem::OnRendererInvisible()
{
    ParticleRenderer* renderer = GetRenderer();
    if (renderer == nullptr || renderer->GetSceneIndex() == -1)
        return;
    // Only a system in procedural mode is culled, as its particles can be regenerated from
    // batches. Script calls that set proceduralSuspended therefore also keep the system from being
    // culled here.
    if (!state->culled && state->proceduralMode && !state->proceduralSuspended)
        Cull();
}

// Ends culling and makes up the missed time. A system that expired meanwhile is stopped instead of
// simulated.
void ParticleSystem::OnRendererVisible()
{
    if (!state->culled)
        return;
    state->culled = false;
    // `culled` is already false here, so IsAlive() only checks the play state; expiry is tested
    // separately below.
    if (!IsAlive() || !GetGlobalFlag())
        return;
    const double now = CurrentFrameTime();
    if (!IsAliveAt(now)) {
        Stop(false);
        return;
    }
    const bool emissionStopped = state->emissionStopped;
    const double stopTime = state->stopTime;
    float elapsed = float(now - state->cullTime);
    // Culled at 10, stopped at 12 and visible at 15 gives 2 seconds with emission and 3 without,
    // as long as nothing is wrapped to the duration.
    if (stopTime > state->cullTime) {
        // Emission stopped while culled: emit up to the stop, then only simulate.
        state->emissionStopped = false;
        const float d = WrapTimeToDuration(*main, float(stopTime - state->cullTime));
        SimulateWithTime(d, SimulateFixedStep);
        state->emissionStopped = true;
        elapsed -= d;
    }
    SimulateWithTime(WrapTimeToDuration(*main, elapsed), SimulateFixedStep);
    // SimulateWithTime leaves the system paused, so it has to be played again. The saved stop flag
    // and time go back after that, so a system stopped earlier stays stopped.
    Play(true);
    state->emissionStopped = emissionStopped;
    state->stopTime = stopTime;
}

// ---- Alive tests -----------------------------------------------------------------------------

bool ParticleSystem::IsAliveAt(double t) const
{
    const double lifetime = initial->lifetime.scalar;
    if (main->looping == 0 && t - state->cullTime + state->time > lifetime + main->duration)
        return false;
    if (state->emissionStopped && t - state->stopTime > lifetime)
        return false;
    return true;
}

bool ParticleSystem::IsAlive() const
{
    if (state->culled && !IsAliveAt(CurrentFrameTime()))
        return false;
    // A paused system therefore does not count as alive.
    return state->playState == ParticleSystemState::Playing;
}

bool ParticleSystem::IsEmitting() const { return !state->emissionStopped && IsAlive(); }

bool ParticleSystem::CulledAndExpired() const { return state->culled && !IsAliveAt(CurrentFrameTime()); }
