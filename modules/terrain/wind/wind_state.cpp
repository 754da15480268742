/*
 * Simulates wind over time and turns it into sixty shader floats. SetTarget only records the
 * start, end and duration of a transition; Update then evaluates direction and strength at the
 * given time, after letting UpdateGust move the gust. Strength plus gust, clamped to 0..1, is the
 * effective strength at which the parameter curves are sampled, both for the oscillator rates that
 * advance the phases and for WriteOutputs. Transitions start at the time of the last update, so
 * the order of SetTarget and Update matters. Gusts of all states draw from one shared generator,
 * so updating one state changes the random numbers the next one gets.
 */
#include "modules/terrain/wind/wind_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- Parameters -------------------------------------------------------------------------------

void WindParameters::Construct()
{
    // Curves and flags have no default below and stay 0. With rate curves of 0 the phases stand
    // still, and with a gust chance of 0 no gust starts.
    std::memset(this, 0, sizeof(*this));
    p[StrengthChangeTime] = DefaultStrengthChangeTime;
    p[DirectionChangeTime] = DefaultDirectionChangeTime;
    p[BendScale] = 1.0f;
    p[Vector1ZDivisor] = DefaultVector1ZDivisor;
    p[Vector1W] = DefaultVector1W;
    // Each group is three curves of ten samples followed by three single values, so the first
    // group's singles are p[156] to p[158].
    for (const int32_t first : CurveSet3First) {
        p[first + 30] = DefaultGroupA;
        p[first + 31] = DefaultGroupB;
        p[first + 32] = DefaultGroupA;
    }
    // Each group is five curves followed by six single values: p[242] to p[247] for the first.
    // WriteOutputs reads the first and the last of the six.
    for (const int32_t first : CurveSet5First) {
        const float scalars[6] = {DefaultGroupC, 1.0f, 1.0f, DefaultGroupA, DefaultGroupE, 1.0f};
        for (int32_t index = 0; index < 6; ++index)
            p[first + 50 + index] = scalars[index];
    }
    p[314] = DefaultVector14Z;
    p[315] = 1.0f;
    for (int32_t index = 316; index <= 325; ++index)
        p[index] = DefaultCarried;
    // Must follow the loop, which has just set these four to 1.
    p[321] = p[322] = p[324] = p[325] = 0.5f;
    p[GustStrengthEnds] = 0.5f;
    p[GustStrengthEnds + 1] = 1.0f;
    p[GustHoldEnds] = 1.0f;
    p[GustHoldEnds + 1] = DefaultGustHoldLongest;
    p[GustRiseScale] = 1.0f;
    p[GustFallScale] = 1.0f;
}

// ---- The gust generator -----------------------------------------------------------------------

namespace WindGustRandom {

namespace {

constexpr State SeededState()
{
    State state{};
    Random::InitState(state, 0);
    return state;
}

// Main-thread state shared by every wind state (see the header).
State generator = SeededState();

}  // namespace

// Each call advances the shared generator, so adding, dropping or reordering draws changes every
// later gust.
float Draw() { return float(Random::NextUInt(generator) & RandomState4::FloatMantissaMask) * DrawScale; }

State GetState() { return generator; }

void SetState(const State& state) { generator = state; }

void Reseed() { generator = SeededState(); }

}  // namespace WindGustRandom

// ---- The state --------------------------------------------------------------------------------

namespace {

float Smoothstep(float a) { return a * a * (3.0f - 2.0f * a); }

Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// A zero vector stays zero.
Vector3f NormaliseOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    // Written as a negated comparison so that a NaN length also gives the zero vector.
    if (!(length > 0.0f))
        return Vector3f();
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

double LerpDouble(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

void WindState::Construct()
{
    *this = WindState{};
    parameters.Construct();
    direction = Vector3f(1.0f, 0.0f, 0.0f);
    targetDirection = Vector3f(1.0f, 0.0f, 0.0f);
    midDirection = Vector3f(1.0f, 0.0f, 0.0f);
    directionStart = Vector3f(1.0f, 0.0f, 0.0f);
    gustStartValue = 1.0;
    lastTime = UnsetTime;
    gustEnabled = false;
}

// Interpolates linearly between neighbouring samples. For s = 0.5, c is 4.5, so the result is the
// mean of samples 4 and 5. Below 0 or NaN gives the first sample, 1 and above the last.
float WindState::Sample(int32_t first, float s) const
{
    const float c = s * StrengthToSample;
    int32_t i = 0;
    int32_t j = 0;
    float t = 0.0f;
    // Checked before the conversion: a NaN or an out-of-range c has no integer part.
    if (!(c >= 0.0f)) {
        i = j = 0;
    } else if (c >= float(WindParameters::CurveSamples - 1)) {
        i = j = WindParameters::CurveSamples - 1;
    } else {
        i = int32_t(c);
        j = i + 1;
        t = c - float(i);
    }
    const float* curve = parameters.p + first;
    return curve[j] * t + curve[i] * (1.0f - t);
}

// The direction and strength transitions are timed separately, and a part whose target is
// unchanged is not restarted, so repeated calls with the same target are harmless to a running
// transition. A direction is expected to have unit length: the angle measure below assumes it, and
// Update normalises what it reaches.
void WindState::SetTarget(const Vector3f& newDirection, float newStrength)
{
    const double start = lastTime;
    const float* p = parameters.p;
    if (Vector3f::NotEqual(newDirection, targetDirection)) {
        targetDirection = newDirection;
        directionStart = direction;
        const float dot = direction.x * newDirection.x + direction.y * newDirection.y + direction.z * newDirection.z;
        // d is 0 for the same direction and 1 for the opposite one, so a turn takes between half
        // and all of the change time. A right angle gives d = 0.5 and 0.75 of it: 1.5 with the
        // default of 2.
        const float d = 1.0f - (dot + 1.0f) * 0.5f;
        directionStartTime = start;
        directionEndTime = start + double(p[WindParameters::DirectionChangeTime] * (0.5f * (1.0f - d) + d));
        // The blend runs through this midpoint. Between opposite directions it is zero, so after
        // normalising the old direction holds for the first half and the new one for the second,
        // with zero exactly between.
        midDirection = NormaliseOrZero(Vector3f((direction.x + newDirection.x) * 0.5f,
                                                (direction.y + newDirection.y) * 0.5f,
                                                (direction.z + newDirection.z) * 0.5f));
    }
    if (newStrength != targetStrength) {
        strengthStartTime = start;
        strengthStart = strength;
        // The same rule for strength: from 0.2 to 0.6, e is 0.4 and the transition takes 0.7 of
        // the change time.
        const float e = std::fabs(newStrength - strength);
        strengthEndTime = start + double(p[WindParameters::StrengthChangeTime] * (0.5f * (1.0f - e) + e));
        targetStrength = newStrength;
    }
}

// Tests the values, not the end times. A nonzero target that is not of unit length is never
// reached, because Update normalises the direction.
bool WindState::IsTransitioning() const
{
    return std::fabs(direction.x - targetDirection.x) > Tolerance ||
           std::fabs(direction.y - targetDirection.y) > Tolerance ||
           std::fabs(direction.z - targetDirection.z) > Tolerance || std::fabs(strength - targetStrength) > Tolerance;
}

void WindState::Update(bool enabled, double now)
{
    // Before the first update lastTime is minus infinity; without this case dt would be infinite
    // and spoil the phases.
    const double dt = lastTime == UnsetTime ? 0.0 : now - lastTime;
    // Stored even when disabled, so the disabled span is not added to the phases on the next
    // enabled update. Transitions use absolute times and do run on meanwhile.
    lastTime = now;
    if (!enabled) {
        WriteRestOutputs();
        return;
    }
    // Runs first, so it works with the strength of the previous update and the new gust counts in
    // this step. Switched off, the last gust value stays and is still added below.
    if (gustEnabled)
        UpdateGust(now, dt);

    double a = 1.0;
    if (directionEndTime != directionStartTime)
        a = std::clamp((now - directionStartTime) / (directionEndTime - directionStartTime), 0.0, 1.0);
    const float af = float(a);
    // Half smoothstep, half linear, so the turn does not start from a standstill. For a = 0.25, k
    // is 0.078 + 0.125 = 0.203, which is about 0.41 of the way to the midpoint.
    const float k = 0.5f * Smoothstep(af) + 0.5f * af;
    direction = k < 0.5f ? Lerp(directionStart, midDirection, 2.0f * k)
                         : Lerp(midDirection, targetDirection, 2.0f * (k - 0.5f));
    direction = NormaliseOrZero(direction);

    // Equal times, as after Construct, leave b at 0 and the strength at strengthStart, while the
    // direction above takes its end point.
    double b = 0.0;
    if (strengthEndTime != strengthStartTime)
        b = std::clamp((now - strengthStartTime) / (strengthEndTime - strengthStartTime), 0.0, 1.0);
    strength = strengthStart + (targetStrength - strengthStart) * Smoothstep(float(b));

    const float s = std::clamp(strength + gust, 0.0f, 1.0f);
    for (int32_t oscillator = 0; oscillator < OscillatorCount; ++oscillator) {
        increments[oscillator] =
            float(double(Sample(WindParameters::OscillatorRateCurves + 10 * oscillator, s)) * dt);
        // Phases add up without wrapping. The rate may change with s at each step, so the phase
        // has to be accumulated and cannot be computed from now.
        phases[oscillator] += increments[oscillator];
    }
    WriteOutputs(s);
}

void WindState::UpdateGust(double now, double dt)
{
    const float* p = parameters.p;
    const double s0 = strength;
    // A gust may start once the last one has faded, or replace one that is being held; never
    // during a rise or a fall.
    const bool mayStart = now > gustNext || (now > gustRiseEnd && now < gustHoldEnd);
    if (mayStart) {
        const double r1 = WindGustRandom::Draw();
        // With dt above 0 it cancels out, so the chance applies per update: a chance of 0.01 needs
        // r1 above 0.99. With dt 0 nothing starts.
        if (dt * double(p[WindParameters::GustChance]) * double(GustChanceScale) > dt * (1.0 - r1)) {
            gustStart = now;
            gustStartValue = gust;
            const double r2 = WindGustRandom::Draw();
            const double low = p[WindParameters::GustStrengthEnds];
            const double high = p[WindParameters::GustStrengthEnds + 1];
            // r2 runs from the high end to the low end, and the cap keeps strength plus gust
            // within 1. With ends 0.5 and 1, r2 = 0.5 gives 0.75, but strength 0.6 limits it to
            // 0.4.
            gustTarget = std::min(high + (low - high) * r2, 1.0 - s0);
            const double e = std::fabs(gustTarget - s0);
            // For target 0.4 and strength 0.6, d is 0.6 of the change time. The rise then takes d
            // to 2 d and the fall 2 d to 3 d, each before its scale.
            const double d = double(p[WindParameters::StrengthChangeTime]) * (0.5 * (1.0 - e) + e);
            const double r3 = WindGustRandom::Draw();
            const double riseScale =
                gustTarget > double(gust) ? p[WindParameters::GustRiseScale] : p[WindParameters::GustFallScale];
            gustRiseEnd = now + LerpDouble(2.0 * d, d, r3) * riseScale;
            const double r4 = WindGustRandom::Draw();
            gustHoldEnd = gustRiseEnd + LerpDouble(p[WindParameters::GustHoldEnds + 1], p[WindParameters::GustHoldEnds], r4);
            const double r5 = WindGustRandom::Draw();
            gustNext = gustHoldEnd + LerpDouble(3.0 * d, 2.0 * d, r5) * double(p[WindParameters::GustFallScale]);
        }
    }
    // Only close to 0 and 1 at the ends: about 0.0003 at u = 0 and 0.9997 at u = 1.
    const auto curve = [](double u) { return 1.0 / (1.0 + std::exp(GustSteepness * (1.0 - 2.0 * u))); };
    double value = gust;
    if (now < gustRiseEnd) {
        const double u = (now - gustStart) / (gustRiseEnd - gustStart);
        // Between gustRiseEnd and gustHoldEnd neither branch runs, and the gust keeps the value of
        // its last step.
        value = LerpDouble(gustStartValue, gustTarget, curve(u));
    } else if (now > gustHoldEnd && gustNext > 0.0 && gustNext > gustHoldEnd) {
        const double u = (now - gustHoldEnd) / (gustNext - gustHoldEnd);
        value = gustTarget * (1.0 - (curve(u) + u) / 2.0);
    }
    gust = std::clamp(float(value), 0.0f, 1.0f);
}

void WindState::WriteRestOutputs()
{
    // Only the outputs change; the phases are kept, so they continue from where they were once
    // wind is enabled again.
    std::memset(outputs, 0, sizeof(outputs));
    outputs[0] = 1.0f;
    outputs[4 + 2] = 1.0f;
    outputs[4 + 3] = 1.0f;
    outputs[4 * 8 + 2] = 1.0f;
    outputs[4 * 11 + 2] = 1.0f;
    outputs[4 * 14 + 3] = 1.0f;
}

// Fills all sixty outputs. The ten indices skipped in the assignments, such as 4, 8 and 10, are
// those of PhaseOutputs and are written by the loop at the end.
void WindState::WriteOutputs(float s)
{
    const float* p = parameters.p;
    float* o = outputs;
    // The curve groups, each read from its first index.
    constexpr int32_t set3a = WindParameters::CurveSet3First[0];
    constexpr int32_t set3b = WindParameters::CurveSet3First[1];
    constexpr int32_t set5a = WindParameters::CurveSet5First[0];
    constexpr int32_t set5b = WindParameters::CurveSet5First[1];
    const auto rate = [&](int32_t curve, float q) {
        const float r = Sample(curve, s);
        // The threshold avoids dividing by a rate of 0 or nearly 0. With q = 1 and r = 2 the
        // result is 5.
        return r < RateThreshold ? 0.0f : 10.0f * q / r;
    };
    const auto scale = [&](int32_t flag) { return parameters.f[flag] != 0 ? p[WindParameters::BendLengthScale] : 1.0f; };

    o[0] = direction.x;
    o[1] = direction.y;
    o[2] = direction.z;
    o[3] = s;
    o[5] = Sample(106, s);
    o[6] = p[WindParameters::Vector1ZDivisor] == 0.0f ? 1.0f : 1.0f / p[WindParameters::Vector1ZDivisor];
    o[7] = p[WindParameters::Vector1W];
    o[9] = Sample(set3a, s);
    o[11] = Sample(set3b, s);
    o[12] = p[set3a + 31];
    o[13] = p[set3a + 32];
    o[14] = p[set3b + 31];
    o[15] = p[set3b + 32];
    o[16] = Sample(set3a + 20, s);
    o[17] = Sample(set3b + 20, s);
    o[18] = 0.0f;
    o[19] = 0.0f;

    // The vertical offset tilts the direction before normalising, while the bend offset is added
    // after scaling and so can change both direction and length. The result is stored as a unit
    // vector with its length in the fourth component.
    const Vector3f n = NormaliseOrZero(Vector3f(direction.x, direction.y + p[WindParameters::BendVerticalOffset], direction.z));
    const float bend = p[WindParameters::BendLengthScale] * p[WindParameters::BendScale];
    const Vector3f m(n.x * bend + p[WindParameters::BendOffset], n.y * bend + p[WindParameters::BendOffset + 1],
                     n.z * bend + p[WindParameters::BendOffset + 2]);
    const float length = Magnitude(m);
    if (length > 0.0f) {
        o[20] = m.x / length;
        o[21] = m.y / length;
        o[22] = m.z / length;
        o[23] = length;
    } else {
        o[20] = o[21] = o[22] = o[23] = 0.0f;
    }

    o[24] = Sample(116, s);
    o[25] = Sample(set3a + 10, s) * scale(3);
    o[26] = Sample(set3b + 10, s) * scale(9);
    o[27] = 0.0f;
    o[28] = p[set3a + 30];
    o[29] = p[set3b + 30];
    o[30] = 0.0f;
    o[31] = 0.0f;
    o[33] = Sample(set5a, s);
    o[34] = p[set5a + 55];
    o[35] = 0.0f;
    o[37] = Sample(set5a + 10, s);
    o[38] = Sample(set5a + 20, s);
    o[39] = Sample(set5a + 30, s);
    o[40] = Sample(set5a + 40, s);
    // Curve 54 is the rate of oscillator 5, whose phase goes to the next output, 42. Likewise
    // curve 84 belongs to oscillator 8 and output 54.
    o[41] = rate(54, p[set5a + 50]);
    o[43] = 0.0f;
    o[45] = Sample(set5b, s);
    o[46] = p[set5b + 55];
    o[47] = 0.0f;
    o[49] = Sample(set5b + 10, s);
    o[50] = Sample(set5b + 20, s);
    o[51] = Sample(set5b + 30, s);
    o[52] = Sample(set5b + 40, s);
    o[53] = rate(84, p[set5b + 50]);
    o[55] = 0.0f;
    o[57] = Sample(304, s);
    o[58] = p[314];
    o[59] = p[315];
    for (int32_t oscillator = 0; oscillator < OscillatorCount; ++oscillator)
        o[PhaseOutputs[oscillator]] = phases[oscillator];
}
