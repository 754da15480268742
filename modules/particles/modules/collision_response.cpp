// The collision response: what each hit of an update does to its particle. The curves are
// read four hits at a time; the per-hit arithmetic is scalar, its sums and products formed in
// double precision and each intermediate vector stored as floats, so that the result does not
// depend on how the compiler schedules it.

#include <cmath>
#include <xmmintrin.h>

#include "modules/particles/modules/collision_module.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/particle_space.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system_state.h"
#include "modules/particles/sub_emission.h"

namespace {
// Turns the update's collision records into changes of position, velocity and age. Respond first
// draws the curve factors for all records, then handles them one by one: it drops hits the step
// does not reach, ages or kills the particle, mirrors its offset and velocity about the plane,
// spawns the children and adds the event. Records hold contact and normal in simulation space,
// like the particle streams, and only the event is moved to world space. The factors are matched
// to records by index, so both must keep the same order.
Vector3f ToVector(const ParticleVector3& v) { return Vector3f(v.x, v.y, v.z); }

// Widening the first factor of each product makes the products and their sum double.
double DotD(const Vector3f& a, const Vector3f& b)
{
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// a + n * s, each component in double.
Vector3f AddScaled(const Vector3f& a, const Vector3f& n, double s)
{
    return Vector3f(float(a.x + n.x * s), float(a.y + n.y * s), float(a.z + n.z * s));
}

Vector3f Scaled(const Vector3f& a, double s) { return Vector3f(float(a.x * s), float(a.y * s), float(a.z * s)); }

Vector3f Read3(const ParticleStream* streams, uint32_t i)
{
    return Vector3f(streams[0].Floats()[i], streams[1].Floats()[i], streams[2].Floats()[i]);
}

void Write3(ParticleStream* streams, uint32_t i, const Vector3f& v)
{
    streams[0].Floats()[i] = v.x;
    streams[1].Floats()[i] = v.y;
    streams[2].Floats()[i] = v.z;
}

// The keep factors and losses of every hit, one random draw per curve per group of four.
struct ResponseFactors {
    explicit ResponseFactors(uint32_t n)
        : bounceKeep(LabelTempThread), loss(LabelTempThread), dampenKeep(LabelTempThread)
    {
        // EvaluateFactors stores whole groups of four, so the arrays are rounded up: five hits
        // need eight slots, or the second store would run past the end.
        const uint32_t padded = ParticleData::Pad4(n);
        bounceKeep.Resize(padded);
        loss.Resize(padded);
        dampenKeep.Resize(padded);
    }
    DynamicArray<float> bounceKeep;
    DynamicArray<float> loss;
    DynamicArray<float> dampenKeep;
};

// Every curve is read at age 0, so only the random blend varies its value. The draws go bounce,
// loss, dampen within each group, and a partly filled group still takes all three: five hits make
// two groups and six draws. Changing the order or number of draws changes every later result of
// the stream.
void EvaluateFactors(ResponseFactors& factors, const ParticleCollisionParams& params, RandomState4& random,
                     uint32_t n)
{
    const __m128 base = _mm_set1_ps(ParticleCollision::ResponseBase);
    const __m128 ages = _mm_setzero_ps();
    float blend[RandomState4::LaneCount];
    for (uint32_t k = 0; k < n; k += 4) {
        random.NextFloat(blend);
        _mm_storeu_ps(factors.bounceKeep.Data() + k,
                      _mm_sub_ps(base, params.bounceCurve->Eval4(ages, _mm_loadu_ps(blend))));
        random.NextFloat(blend);
        _mm_storeu_ps(factors.loss.Data() + k, params.lifetimeLossCurve->Eval4(ages, _mm_loadu_ps(blend)));
        random.NextFloat(blend);
        _mm_storeu_ps(factors.dampenKeep.Data() + k,
                      _mm_sub_ps(base, params.dampenCurve->Eval4(ages, _mm_loadu_ps(blend))));
    }
}

// The cached plane's contact moved onto this step, or false when the step does not cross it.
bool CrossesCachedPlane(const Vector3f& p, const Vector3f& v, const Vector3f& normal, float step, Vector3f& contact)
{
    // Rebuilds the step from the end position. With normal (0,1,0), end y -0.5, velocity y -10 and
    // step 0.1, the motion is -1 and the previous y 0.5.
    const Vector3f motion = Scaled(v, step);
    const Vector3f previous(p.x - motion.x, p.y - motion.y, p.z - motion.z);
    const float crossing = float(DotD(normal, motion));
    // Motion along the plane or out of it is no hit. The epsilon also keeps the division below
    // away from zero.
    if (std::fabs(crossing) < ParticleCollision::CrossingEpsilon || crossing >= 0.0f)
        return false;
    // The share of the step covered at the plane: for a plane at y 0 and the step above, (0 - 0.5)
    // / -1 = 0.5.
    const float fraction = float((DotD(normal, contact) - DotD(normal, previous)) / crossing);
    if (fraction < 0.0f || fraction > ParticleCollision::UnitValue)
        return false;
    // The cached contact belongs to another particle's path or a longer sweep, so it is replaced
    // by the point on this path. On a false return it stays untouched.
    contact = AddScaled(previous, motion, fraction);
    return true;
}
}  // namespace

void ParticleCollision::Respond(const DynamicArray<ParticleCollisionRecord>& records, const MainModule& main,
                                ParticleSystemState& state, ParticleData& data, const ParticleCollisionParams& params,
                                RandomState4& random, float step)
{
    const uint32_t n = records.Size();
    const uint32_t countBefore = data.ParticleCount();
    ResponseFactors factors(n);
    EvaluateFactors(factors, params, random, n);
    float* ages = data.ageFraction.Floats();
    const uint32_t collisionChildren = state.subEmitterKindCounts[SubEmission::Collision];
    // Counting down with the test before the decrement keeps the unsigned index valid, also for no
    // records. If a particle has two records, the second one handled reads the position and
    // velocity written by the first.
    for (uint32_t k = n; k-- > 0;) {
        const ParticleCollisionRecord& record = records[k];
        const uint32_t i = record.particleIndex;
        const Vector3f p = Read3(data.position, i);
        const Vector3f va = Read3(data.animatedVelocity, i);
        const Vector3f stored = Read3(data.velocity, i);
        const Vector3f v(stored.x + va.x, stored.y + va.y, stored.z + va.z);
        const Vector3f normal = ToVector(record.normal);
        Vector3f contact = ToVector(record.contact);
        // With the cache on, even fresh query hits need this check, because their sweeps are not
        // limited to the particle's step.
        if (params.cache != nullptr && !CrossesCachedPlane(p, v, normal, step, contact))
            continue;

        const double age = double(ages[i]) + double(factors.loss[k]) * AgeLimit;
        const float speedSq = float(DotD(v, v));
        // Speed is compared squared and before the bounce, with the animated velocity included.
        // Age 0.9 with loss 0.2 gives 1.1 and kills; exactly 1 does not.
        if (age > AgeLimit || speedSq < params.minKillSpeedSq || speedSq > params.maxKillSpeedSq)
            ages[i] = float(AgeLimit + KillMargin);
        else
            ages[i] = float(age);

        const Vector3f d(p.x - contact.x, p.y - contact.y, p.z - contact.z);
        // Mirrors the part of the step beyond the contact, which brings a particle from behind the
        // plane to its front, then scales it by the dampening.
        const Vector3f e = Scaled(AddScaled(d, normal, DotD(d, normal) * ReflectionFactor), factors.dampenKeep[k]);
        const Vector3f w = Scaled(AddScaled(v, normal, DotD(v, normal) * ReflectionFactor), factors.dampenKeep[k]);
        const Vector3f eOut = AddScaled(e, normal, -(DotD(normal, e) * factors.bounceKeep[k]));
        // Removes all but the bounce share of the normal part. Velocity (1,-4,0) on an upward
        // normal with dampen 0.25 and bounce 0.5 mirrors to (1,4,0), scales to (0.75,3,0) and ends
        // as (0.75,1.5,0).
        const Vector3f wOut = AddScaled(w, normal, -(DotD(normal, w) * factors.bounceKeep[k]));
        Write3(data.position, i, Vector3f(float(double(contact.x) + eOut.x), float(double(contact.y) + eOut.y),
                                          float(double(contact.z) + eOut.z)));
        // The animated velocity is added again wherever the total is formed, so it is taken out
        // before storing.
        Write3(data.velocity, i, Vector3f(float(double(wOut.x) - va.x), float(double(wOut.y) - va.y),
                                          float(double(wOut.z) - va.z)));

        for (uint32_t c = 0; c < collisionChildren; ++c) {
            // Every child of a step starts from the same seed: the seed word is not advanced.
            EmissionState emission;
            emission.Reset(state.emissionState.random.x);
            SubEmission::Spawn(emission, main, state, data, SubEmission::Collision, c, i, ChildSpawnTime,
                               ChildSpawnTime, UnitValue);
        }

        // Children are already spawned here, so a hit without a collider id still has them but
        // records no event.
        if (!data.recordCollisionEvents || record.colliderId == 0)
            continue;
        Vector3f point = contact;
        Vector3f eventNormal = normal;
        // The event reports the velocity before the bounce.
        Vector3f velocity = v;
        if (!main.IsWorldSpace()) {
            point = ParticleSpace::TransformPoint(state.localToWorld, point);
            eventNormal = ParticleSpace::TransformVector(state.localToWorld, eventNormal);
            velocity = ParticleSpace::TransformVector(state.localToWorld, velocity);
        }
        ParticleCollisionEvent event;
        ParticleCollisionEvent::Make(event, {point.x, point.y, point.z}, {eventNormal.x, eventNormal.y, eventNormal.z},
                                     {velocity.x, velocity.y, velocity.z}, record.colliderId, record.bodyId);
        data.collisionEvents.Add(event);
    }
    // Spawning received the same particle data, so the count is set back to its value on entry.
    data.Resize(countBefore);
}
