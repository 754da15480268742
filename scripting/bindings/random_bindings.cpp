// Engine.Core.Random: the scripts' draws from the process-wide generator state. The state is
// copied in and out whole, as the frame synchronisation copies it, so synchronised programs
// keep drawing the same sequence.
#include <cstring>

#include "core/log/report.h"
#include "math/random.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

RandomState& Global() { return *GetGlobalRandomState(); }

// Word x, the oldest: the seed itself only until the first draw.
int32_t GetSeed() { return static_cast<int32_t>(Global().x); }
void SetSeed(int32_t seed) { Random::InitState(Global(), static_cast<uint32_t>(seed)); }

void GetState(RandomState* out) { std::memcpy(out, &Global(), sizeof(RandomState)); }

// An all-zero state would yield only zeros for ever, so it is refused and the state kept.
void SetState(const RandomState* state)
{
    if (state->x == 0 && state->y == 0 && state->z == 0 && state->w == 0) {
        ReportAt("A random state of four zero words yields only zeros; the state is left as it was",
                 ReportMode::Warning);
        return;
    }
    std::memcpy(&Global(), state, sizeof(RandomState));
}

float GetValue() { return Random::NextFloat(Global()); }
float RangeFloat(float min, float max) { return Random::RangeFloat(Global(), min, max); }
int32_t RangeInt(int32_t min, int32_t max) { return Random::RangeInt(Global(), min, max); }
void GetInsideUnitSphere(Vector3f* out) { *out = Random::InsideUnitSphere(Global()); }
void GetInsideUnitCircle(Vector2f* out) { *out = Random::InsideUnitCircle(Global()); }
void GetOnUnitSphere(Vector3f* out) { *out = Random::OnUnitSphere(Global()); }

#define RANDOM_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.Random::" name)

const NativeCallBinding Calls[] = {
    RANDOM_ENTRY("GetSeed", GetSeed),
    RANDOM_ENTRY("SetSeed", SetSeed),
    RANDOM_ENTRY("GetState", GetState),
    RANDOM_ENTRY("SetState", SetState),
    RANDOM_ENTRY("GetValue", GetValue),
    RANDOM_ENTRY("RangeFloat", RangeFloat),
    RANDOM_ENTRY("RangeInt", RangeInt),
    RANDOM_ENTRY("GetInsideUnitSphere", GetInsideUnitSphere),
    RANDOM_ENTRY("GetInsideUnitCircle", GetInsideUnitCircle),
    RANDOM_ENTRY("GetOnUnitSphere", GetOnUnitSphere),
    NativeCallBinding::EndMark(),
};

#undef RANDOM_ENTRY

}  // namespace

void RandomBindings::Register() { RegisterNativeCallTable(Calls); }
