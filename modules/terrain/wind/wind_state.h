#pragma once
// WindState: the simulation behind vegetation wind. Given a target wind (a direction and a
// strength from 0 to 1) it moves its current direction and strength towards the target over
// timed transitions, adds random gusts, advances ten oscillator phases at rates that depend on
// the effective strength, and writes sixty output floats (fifteen four-float wind vectors) that
// renderers hand to their shaders.
//
// The parameters are read as p[0..336] and f[0..27] (WindParameters). A curve is ten floats
// sampled over the effective strength S: curve k is p[k..k+9].
//
// The state is one flat block without pointers: a renderer's wind instance starts as a byte
// copy of its asset's state, and the outputs go into a property sheet in one piece.
//
// Threads: main thread only. WindGustRandom is one process-wide generator without a lock.

#include <cstdint>
#include <limits>
#include <type_traits>

#include "math/random.h"
#include "math/vector3.h"

// ---- Parameters -------------------------------------------------------------------------------

struct WindParameters {
    static constexpr int32_t FloatCount = 337;
    static constexpr int32_t FlagCount = 28;
    static constexpr int32_t CurveSamples = 10;

    // The groups of the stored form (the asset's nodes) by their first index.
    static constexpr int32_t CurveSet3Size = 33;
    static constexpr int32_t CurveSet5Size = 56;
    static constexpr int32_t CurveSet3First[2] = {126, 159};
    static constexpr int32_t CurveSet5First[2] = {192, 248};

    // ---- The roles of the indices -------------------------------------------------------------
    static constexpr int32_t StrengthChangeTime = 0;
    static constexpr int32_t DirectionChangeTime = 1;
    static constexpr int32_t BendVerticalOffset = 2;
    static constexpr int32_t BendScale = 3;
    static constexpr int32_t OscillatorRateCurves = 4;  // curve 4 + 10 k for oscillator k
    static constexpr int32_t Vector1ZDivisor = 104;
    static constexpr int32_t Vector1W = 105;
    static constexpr int32_t GustChance = 326;
    static constexpr int32_t GustStrengthEnds = 327;  // 327 and 328
    static constexpr int32_t GustHoldEnds = 329;      // 329 and 330
    static constexpr int32_t GustRiseScale = 331;
    static constexpr int32_t GustFallScale = 332;
    static constexpr int32_t BendOffset = 333;  // 333 to 335
    static constexpr int32_t BendLengthScale = 336;

    // The defaults chosen for the values the design leaves open.
    static constexpr float DefaultStrengthChangeTime = 1.0f;
    static constexpr float DefaultDirectionChangeTime = 2.0f;
    static constexpr float DefaultVector1ZDivisor = 4.0f;
    static constexpr float DefaultVector1W = 0.5f;
    static constexpr float DefaultGroupA = 1.0f;
    static constexpr float DefaultGroupB = 0.5f;
    static constexpr float DefaultGroupC = 1.0f;
    static constexpr float DefaultGroupE = 0.5f;
    static constexpr float DefaultVector14Z = 1.0f;
    static constexpr float DefaultCarried = 1.0f;
    static constexpr float DefaultGustHoldLongest = 2.0f;

    float p[FloatCount];
    uint8_t f[FlagCount];

    // Every parameter at its default.
    void Construct();
};

static_assert(std::is_trivially_copyable_v<WindParameters>, "wind parameters are copied as bytes");
static_assert(sizeof(WindParameters) == 337 * 4 + 28, "337 floats and 28 flags, nothing between");

// ---- The process-wide gust generator ----------------------------------------------------------

namespace WindGustRandom {

// The engine's xorshift128 words (math/random.h), seeded as seed 0 is.
using State = RandomState;

// Turns the low 23 bits of a draw into 0..1, both ends included.
inline constexpr float DrawScale = 1.0f / float((1u << 23) - 1);

// One draw in 0..1 from the words (0, 1, 1812433254, 1900727103) at start-up.
float Draw();
// The generator's words, for a test that draws to put them back afterwards.
State GetState();
void SetState(const State& state);
// Back to the start-up words.
void Reseed();

}  // namespace WindGustRandom

// ---- The state --------------------------------------------------------------------------------

struct WindState {
    static constexpr int32_t OscillatorCount = 10;
    static constexpr int32_t VectorCount = 15;
    static constexpr int32_t OutputCount = VectorCount * 4;

    // lastTime before the first update: the next update's dt is 0.
    static constexpr double UnsetTime = -std::numeric_limits<double>::infinity();
    // Maps S = 1 onto the last of a curve's ten samples.
    static constexpr float StrengthToSample = 9.0f;
    // How close direction and strength must be to their targets to count as arrived.
    static constexpr float Tolerance = 1e-4f;
    // g(r, q) = 10 q / r is 0 for r below this.
    static constexpr float RateThreshold = 1e-4f;
    // The gust chance scale K (a start when r1 > 1 - p[326] K).
    static constexpr float GustChanceScale = 1.0f;
    // The steepness k of the gust curve s(u) = 1 / (1 + exp(k (1 - 2 u))).
    static constexpr double GustSteepness = 8.0;

    // The output vector each phase stands in: vector index and component.
    static constexpr int32_t PhaseOutputs[OscillatorCount] = {4 * 1 + 0,  4 * 2 + 0,  4 * 2 + 2,  4 * 8 + 0,
                                                              4 * 9 + 0,  4 * 10 + 2, 4 * 11 + 0, 4 * 12 + 0,
                                                              4 * 13 + 2, 4 * 14 + 0};

    WindParameters parameters;
    float strength;
    Vector3f direction;
    double lastTime;
    bool gustEnabled;
    float gust;
    double gustTarget;
    double gustRiseEnd;
    double gustNext;
    double gustStart;
    double gustStartValue;
    double gustHoldEnd;
    float targetStrength;
    double strengthStartTime;
    double strengthEndTime;
    float strengthStart;
    Vector3f targetDirection;
    Vector3f midDirection;
    double directionStartTime;
    double directionEndTime;
    Vector3f directionStart;
    float increments[OscillatorCount];
    float phases[OscillatorCount];
    float outputs[OutputCount];

    // Parameters at their defaults, direction (1, 0, 0), everything else 0 but gustStartValue
    // (1) and lastTime (unset); gusts off.
    void Construct();
    // Starts the direction and the strength transitions towards a new target, from the time of
    // the last update.
    void SetTarget(const Vector3f& newDirection, float newStrength);
    // One step at time now. Disabled, the outputs take their rest values and the simulation
    // stays as it is.
    void Update(bool enabled, double now);
    void UpdateGust(double now, double dt);
    bool IsTransitioning() const;
    void SetLastTime(double time) { lastTime = time; }
    void CopyParameters(const WindState& source) { parameters = source.parameters; }

    // The curve at first sampled at effective strength s (clamped to the last sample).
    float Sample(int32_t first, float s) const;
    const float* Vector(int32_t index) const { return outputs + 4 * index; }

private:
    void WriteRestOutputs();
    void WriteOutputs(float s);
};

static_assert(std::is_trivially_copyable_v<WindState>, "a wind state is copied as bytes");
static_assert(std::is_standard_layout_v<WindState>, "a wind state is one flat block");
