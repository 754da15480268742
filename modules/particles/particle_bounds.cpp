// The bounds of a particle system: measured from the particle positions, or predicted from the
// settings when the motion is a closed-form function of time, then widened by the largest
// particle size and the renderer's offset. Also the test for that closed form.

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "math/aabb_transform.h"
#include "modules/particles/particle_position_extent.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_renderer.h"

namespace {
// The two ends of the range lie in lanes 0 and 1; fmax picks the larger without relying on their
// order.
float LargestValue(const MinMaxCurve& curve)
{
    // _mm_store_ps needs an address that is a multiple of 16, hence the alignas.
    alignas(16) float range[4];
    _mm_store_ps(range, curve.FindValueRange());
    return std::fmax(range[0], range[1]);
}

void ValueRange(const MinMaxCurve& curve, float& low, float& high)
{
    alignas(16) float range[4];
    _mm_store_ps(range, curve.FindValueRange());
    low = std::fmin(range[0], range[1]);
    high = std::fmax(range[0], range[1]);
}

// The lanes from count up to the next multiple of four become copies of the last particle, so
// that four-lane loops need no tail and the copies add nothing to a minimum or maximum.
void PadLastGroup(ParticleData& data)
{
    const uint32_t count = data.ParticleCount();
    // This also catches an empty store, where count - 1 would wrap around.
    if (count % 4 == 0)
        return;
    const uint32_t last = count - 1;
    // With 5 particles, last is 4 and end is 8, so lanes 5 to 7 take the values of particle 4.
    // They exist in memory because capacity grows in steps of 32.
    const uint32_t end = (count + 3) & ~3u;
    auto pad = [&](ParticleStream& stream) {
        float* values = stream.Floats();
        for (uint32_t lane = count; lane < end; ++lane)
            values[lane] = values[last];
    };
    for (int axis = 0; axis < 3; ++axis) {
        pad(data.position[axis]);
        pad(data.velocity[axis]);
        pad(data.animatedVelocity[axis]);
    }
    // Without 3D size or 3D rotation only size x and rotation z are present, so only those are
    // written.
    for (int axis = 0; axis < (data.hasSize3D ? 3 : 1); ++axis)
        pad(data.size[axis]);
    for (int axis = data.hasRotation3D ? 0 : 2; axis < 3; ++axis)
        pad(data.rotation[axis]);
    pad(data.ageFraction);
}

void Include(Vector3f& low, Vector3f& high, const Vector3f& point)
{
    low = Vector3f(std::fmin(low.x, point.x), std::fmin(low.y, point.y), std::fmin(low.z, point.z));
    high = Vector3f(std::fmax(high.x, point.x), std::fmax(high.y, point.y), std::fmax(high.z, point.z));
}

// Folds four lanes into one in two steps: first neighbours are compared, then halves. Lanes 4, 1,
// 3, 2 become 1, 1, 2, 2, and then lane 0 holds 1.
float HorizontalMin(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2))));
}

float HorizontalMax(__m128 v)
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2))));
}

Vector3f Translation(const Matrix4x4f& m) { return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3)); }

// Leaves out the fourth column and v[3], so the matrix turns and scales a direction but does not
// shift it.
Vector3f Rotate(const Matrix4x4f& m, const float (&v)[4])
{
    return Vector3f(m.Get(0, 0) * v[0] + m.Get(0, 1) * v[1] + m.Get(0, 2) * v[2],
                    m.Get(1, 0) * v[0] + m.Get(1, 1) * v[1] + m.Get(1, 2) * v[2],
                    m.Get(2, 0) * v[0] + m.Get(2, 1) * v[1] + m.Get(2, 2) * v[2]);
}

// The minimum and maximum of the positions (and, for stretched billboards, of the tails
// behind them) over whole groups of four. The positions' part is skipped when the extent
// holds them already.
void MeasureParticles(const ParticleData& data, const ParticleRenderer* stretched, ParticlePositionExtent& extent,
                      bool positionsMeasured, Vector3f& low, Vector3f& high)
{
    // Whole groups are read, so PadLastGroup must have run first; otherwise stale lanes past the
    // count could widen the box.
    const uint32_t end = (data.ParticleCount() + 3) & ~3u;
    const float* positions[3] = {data.position[0].Floats(), data.position[1].Floats(), data.position[2].Floats()};
    for (uint32_t at = 0; !positionsMeasured && at < end; at += 4) {
        const __m128 group[3] = {_mm_load_ps(positions[0] + at), _mm_load_ps(positions[1] + at),
                                 _mm_load_ps(positions[2] + at)};
        extent.Include(group);
    }
    // The tails are merged into the same lanes as the positions, so an extent passed in by the
    // caller changes here.
    __m128* lows = extent.lows;
    __m128* highs = extent.highs;
    if (stretched != nullptr) {
        const __m128 lengthScale = _mm_set1_ps(stretched->settings.lengthScale);
        const __m128 velocityScale = _mm_set1_ps(stretched->settings.velocityScale);
        const float* sizes = data.size[0].Floats();
        for (uint32_t at = 0; at < end; at += 4) {
            __m128 v[3];
            for (int axis = 0; axis < 3; ++axis)
                v[axis] = _mm_add_ps(_mm_load_ps(data.velocity[axis].Floats() + at),
                                     _mm_load_ps(data.animatedVelocity[axis].Floats() + at));
            const __m128 q =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], v[0]), _mm_mul_ps(v[1], v[1])), _mm_mul_ps(v[2], v[2]));
            __m128 y = _mm_rsqrt_ps(q);
            // One Newton-Raphson step refines the rough reciprocal square root: for q = 4, an
            // estimate of 0.49 becomes 0.5 * 0.49 * (3 - 4 * 0.2401), about 0.4997.
            y = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), y),
                           _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(q, _mm_mul_ps(y, y))));
            // For a particle at rest y is infinite and the step above makes it NaN. The mask turns
            // k into 0 in such lanes, which puts the tail on the position itself.
            const __m128 moving = _mm_cmpgt_ps(q, _mm_set1_ps(ParticleSystem::StretchThreshold));
            const __m128 k = _mm_and_ps(
                moving, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(y, lengthScale), _mm_load_ps(sizes + at)), velocityScale));
            for (int axis = 0; axis < 3; ++axis) {
                // As y is 1 / speed, the tail lies lengthScale * size + velocityScale * speed
                // behind the particle. Speed 2, size 0.5, lengthScale 2 and velocityScale 0.1 give
                // k = 0.6 and a tail 1.2 behind.
                const __m128 tail = _mm_sub_ps(_mm_load_ps(positions[axis] + at), _mm_mul_ps(v[axis], k));
                lows[axis] = _mm_min_ps(lows[axis], tail);
                highs[axis] = _mm_max_ps(highs[axis], tail);
            }
        }
    }
    low = Vector3f(HorizontalMin(lows[0]), HorizontalMin(lows[1]), HorizontalMin(lows[2]));
    high = Vector3f(HorizontalMax(highs[0]), HorizontalMax(highs[1]), HorizontalMax(highs[2]));
}
}  // namespace

void ParticleSystem::ComputeBounds() { ComputeBoundsFrom(nullptr); }

void ParticleSystem::ComputeBounds(ParticlePositionExtent& measured) { ComputeBoundsFrom(&measured); }

// A non-null extent must already hold the positions of all groups, padding included; only
// stretched tails are then added to it. It is not read in active procedural mode or when there are
// no particles.
void ParticleSystem::ComputeBoundsFrom(ParticlePositionExtent* measured)
{
    const ParticleRenderer* renderer = GetRenderer();
    // Without a renderer the mode falls back to Billboard, so the stretched and mesh paths below
    // can use the renderer pointer without a test.
    const uint16_t mode = renderer != nullptr ? renderer->settings.renderMode : uint16_t(ParticleRenderer::Billboard);
    const bool stretched = mode == ParticleRenderer::StretchedBillboard;
    Vector3f low(ParticleSystemState::EmptyBoundsExtent, ParticleSystemState::EmptyBoundsExtent,
                 ParticleSystemState::EmptyBoundsExtent);
    Vector3f high = -low;
    PadLastGroup(*data);
    if (!state->proceduralMode || state->proceduralSuspended) {
        if (data->ParticleCount() > 0) {
            ParticlePositionExtent fresh(low, high);
            MeasureParticles(*data, stretched ? renderer : nullptr, measured != nullptr ? *measured : fresh,
                             measured != nullptr, low, high);
        } else {
            // With nothing to measure, the box shrinks to the system's origin in simulation space.
            // Without this the start values of low and high would end up in the bounds.
            low = high = main->IsWorldSpace() ? Translation(state->localToWorld) : Vector3f(0.0f, 0.0f, 0.0f);
        }
    } else {
        const float longest = LargestValue(initial->lifetime);
        float slowest = 0.0f;
        float fastest = 0.0f;
        // Both ends are needed because a speed may be negative: speeds -1 to 3 over a lifetime of
        // 2 reach from -2 to 6 along the emission axis.
        ValueRange(initial->speed, slowest, fastest);
        low = high = Vector3f(0.0f, 0.0f, 0.0f);
        if (shape.IsEnabled()) {
            MinMaxAABB reach;
            shape.ComputeEmissionBounds(reach, state->shapeScale, slowest * longest, fastest * longest);
            low = reach.min;
            high = reach.max;
        } else {
            const Vector3f axis(EmissionAxis[0], EmissionAxis[1], EmissionAxis[2]);
            // The box started at the origin, so it keeps the birth point even when both speeds
            // have the same sign.
            Include(low, high, axis * (slowest * longest));
            Include(low, high, axis * (fastest * longest));
        }
        float gravity[4];
        initial->GetGravity(gravity);
        // This is the distance 0.5 * g * t * t at the longest lifetime: g = -9.81, t = 2 and a
        // gravity scale of 1 give -19.62. Reading the scalar is enough because
        // ComputeProceduralMode accepts only a constant gravity scale.
        const float scale = 0.5f * longest * longest * initial->gravityScale.scalar;
        for (float& g : gravity)
            g *= scale;
        const Vector3f fall = main->IsWorldSpace() ? Vector3f(gravity[0], gravity[1], gravity[2])
                                                   : Rotate(state->worldToLocal, gravity);
        // A particle has not fallen at birth and has the whole fall only at the end, so the box
        // grows only towards the fall. A fall.y of -19.62 lowers low.y and leaves high.y alone.
        high = high + Vector3f(std::fmax(fall.x, 0.0f), std::fmax(fall.y, 0.0f), std::fmax(fall.z, 0.0f));
        low = low + Vector3f(std::fmin(fall.x, 0.0f), std::fmin(fall.y, 0.0f), std::fmin(fall.z, 0.0f));
        if (velocityByAge->IsEnabled()) {
            const MinMaxAABB carried = velocityByAge->GetBoundsExtent(state->worldToLocal, longest);
            // Displacements add up, so the smallest goes onto low and the largest onto high,
            // whatever the other motions do.
            low = low + carried.min;
            high = high + carried.max;
        }
        if (force->IsEnabled()) {
            const MinMaxAABB pushed = force->GetBoundsExtension(state->worldToLocal, longest);
            low = low + pushed.min;
            high = high + pushed.max;
        }
        if (stretched) {
            const float largestSize =
                initial->sizePerAxis != 0
                    ? std::fmax(LargestValue(initial->sizeX), std::fmax(LargestValue(initial->sizeY), LargestValue(initial->sizeZ)))
                    : LargestValue(initial->sizeX);
            float reach = renderer->settings.velocityScale;
            // The product with fastest below cancels this division, so the test is needed only to
            // keep very small speeds out of the divisor.
            if (fastest > StretchThreshold)
                reach += std::fabs(renderer->settings.lengthScale) * largestSize / fastest;
            const float side = fastest * reach * 0.5f;
            low = low - Vector3f(side, side, side);
            high = high + Vector3f(side, side, side);
        }
    }
    float margin = (data->hasSize3D ? std::fmax(LargestValue(initial->sizeX),
                                                std::fmax(LargestValue(initial->sizeY), LargestValue(initial->sizeZ)))
                                    : LargestValue(initial->sizeX)) *
                   SizeMarginFactor;
    // Sizes set by script do not come from the size curves, so the largest of them acts as a lower
    // limit.
    margin = std::fmax(margin, state->maxScriptParticleSize);
    // An extent of 0 leaves the margin alone instead of wiping it out.
    if (mode == ParticleRenderer::Meshes && renderer->settings.maxMeshExtent != 0.0f)
        margin *= renderer->settings.maxMeshExtent;
    // ComputeWorldBounds returns a world-space box without a transform, so the particle scale has
    // to enter here. The largest axis serves all three: margin 0.5 with scale (1, 2, 1) becomes 1.
    if (main->IsWorldSpace()) {
        const Vector3f& scale = state->particleScale;
        margin *= std::fmax(scale.x, std::fmax(scale.y, scale.z));
    }
    if (renderer != nullptr) {
        const Vector3f& offset = renderer->settings.pivot;
        // The offset may point either way, so its largest absolute component widens all sides. It
        // is added after the scaling and stays unscaled.
        margin += std::fmax(std::fabs(offset.x), std::fmax(std::fabs(offset.y), std::fabs(offset.z)));
    }
    state->boundsMin = low - Vector3f(margin, margin, margin);
    state->boundsMax = high + Vector3f(margin, margin, margin);
}

// Works from the stored corners, so ComputeBounds has to run first. Corners -1 and 3 on an axis
// give center 1 and extent 2.
AABB ParticleSystem::ComputeWorldBounds() const
{
    AABB box;
    box.center = (state->boundsMin + state->boundsMax) * 0.5f;
    box.extents = (state->boundsMax - state->boundsMin) * 0.5f;
    return main->IsWorldSpace() ? box : TransformAABB(box, state->localToWorld);
}

bool ParticleSystem::ComputeProceduralMode() const
{
    // Emission by distance depends on the path the emitter took, which no function of particle age
    // can give.
    if (main->simulationSpace != MainModule::LocalSpace || emission.rateOverDistance.scalar != 0.0f)
        return false;
    // Modules that depend on the particle's own history or on the world.
    const ParticleModule* const historyModules[] = {windZones, velocityLimit, angularVelocityBySpeed, collision,
                                                    trigger,   subEmitters,   curlNoise,              trail};
    for (const ParticleModule* module : historyModules)
        if (module->IsEnabled())
            return false;
    // The predicted fall in ComputeBoundsFrom reads only the scalar, which would be wrong for a
    // curve.
    if (initial->gravityScale.mode != MinMaxCurve::Constant)
        return false;
    if (force->IsEnabled() && !force->IsClosedForm())
        return false;
    if (angularVelocityByAge->IsEnabled()) {
        const AngularVelocityByAgeModule& spin = *angularVelocityByAge;
        // The z curve counts in either case, x and y only when the module works per axis.
        if (!spin.z.IsPolynomialCapable() ||
            (spin.perAxis != 0 && !(spin.x.IsPolynomialCapable() && spin.y.IsPolynomialCapable())))
            return false;
    }
    return !velocityByAge->IsEnabled() || velocityByAge->IsClosedForm();
}
