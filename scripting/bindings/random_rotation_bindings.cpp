// Engine.Core.Random's two rotations, drawn from the process-wide generator state.
#include "math/random.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

// Both rotations draw from the state that the other random calls use, so the order of calls in a
// script decides which values each one gets.
void GetRotationUniform(Quaternionf* out) { *out = Random::UniformRotation(*GetGlobalRandomState()); }
void GetRotation(Quaternionf* out) { *out = Random::RotationFromCube(*GetGlobalRandomState()); }

// These entries extend the script class Engine.Core.Random from a table of their own, so their
// names must not repeat one bound elsewhere.
const NativeCallBinding Calls[] = {
    BindNativeCall<&GetRotationUniform>("Engine.Core.Random::GetRotationUniform"),
    BindNativeCall<&GetRotation>("Engine.Core.Random::GetRotation"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void RandomRotationBindings::Register() { RegisterNativeCallTable(Calls); }
