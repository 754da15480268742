// Engine.Core.Physics: the physics settings, layer and pair ignoring, and the texture
// coordinate of a hit. The getters read the physics manager's fields, so they answer before
// the SDK exists; without a manager they answer zero and the setters do nothing.

#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics_manager.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;
using Binding::ToBool;

// Fetched anew for each call and never kept, so the bindings follow a manager that is created or
// destroyed between calls.
PhysicsManager* Manager() { return PhysicsManager::Get(); }

// T is deduced from the fallback alone, and what the reader returns is converted to it. The
// literal's type therefore matters: with 0 in place of 0.0f, T would be int, and a contact offset
// of 0.01 would reach the script as 0.
template <class T, class Read>
T ReadOr(Read&& read, T fallback)
{
    PhysicsManager* manager = Manager();
    return manager != nullptr ? read(*manager) : fallback;
}

// Without a manager the value is dropped, not kept for later, and the script gets no sign of it.
template <class Write>
void WriteIf(Write&& write)
{
    if (PhysicsManager* manager = Manager())
        write(*manager);
}

// clang-format off
void GetGravity(Vector3f* result) { *result = ReadOr([](PhysicsManager& m) { return m.GetGravity(); }, Vector3f{0.0f, 0.0f, 0.0f}); }
// The lambda runs inside WriteIf, before this returns, so capturing the script's pointer by
// reference is sound. Without a manager the pointer isn't read.
void SetGravity(const Vector3f* value) { WriteIf([&](PhysicsManager& m) { m.SetGravity(*value); }); }
float GetDefaultContactOffset() { return ReadOr([](PhysicsManager& m) { return m.GetDefaultContactOffset(); }, 0.0f); }
// Passed on as given, as in the other numeric setters here: no clamping or range check happens on
// this side.
void SetDefaultContactOffset(float value) { WriteIf([&](PhysicsManager& m) { m.SetDefaultContactOffset(value); }); }
float GetBounceThreshold() { return ReadOr([](PhysicsManager& m) { return m.GetBounceThreshold(); }, 0.0f); }
void SetBounceThreshold(float value) { WriteIf([&](PhysicsManager& m) { m.SetBounceThreshold(value); }); }
// A setting the SDK no longer has: it reads 0 and takes nothing.
float GetInertSetting() { return 0.0f; }
// Neither half of this pair asks for the manager, so the answer is the same with and without one.
// Both stay in the table so that scripts declaring them still find a native call.
void SetInertSetting(float) {}
int32_t GetSolverIterationCount() { return ReadOr([](PhysicsManager& m) { return m.GetSolverIterationCount(); }, 0); }
void SetSolverIterationCount(int32_t value) { WriteIf([&](PhysicsManager& m) { m.SetSolverIterationCount(value); }); }
int32_t GetSolverVelocityIterationCount() { return ReadOr([](PhysicsManager& m) { return m.GetSolverVelocityIterationCount(); }, 0); }
void SetSolverVelocityIterationCount(int32_t value) { WriteIf([&](PhysicsManager& m) { m.SetSolverVelocityIterationCount(value); }); }
float GetSleepThreshold() { return ReadOr([](PhysicsManager& m) { return m.GetSleepThreshold(); }, 0.0f); }
void SetSleepThreshold(float value) { WriteIf([&](PhysicsManager& m) { m.SetSleepThreshold(value); }); }
// The false fallback makes T bool. Without a manager it is only a neutral answer and says nothing
// about the setting's real value.
bool GetQueriesHitTriggers() { return ReadOr([](PhysicsManager& m) { return m.GetQueriesHitTriggers(); }, false); }
// A script's bool arrives as an int32_t and is narrowed by ToBool, while results go back as a
// plain bool.
void SetQueriesHitTriggers(int32_t on) { WriteIf([&](PhysicsManager& m) { m.SetQueriesHitTriggers(ToBool(on)); }); }
bool GetQueriesHitBackfaces() { return ReadOr([](PhysicsManager& m) { return m.GetQueriesHitBackFaces(); }, false); }
// The script's spelling is Backfaces and the manager's is BackFaces. The bound name is taken from
// this function, so its spelling has to stay the script's.
void SetQueriesHitBackfaces(int32_t on) { WriteIf([&](PhysicsManager& m) { m.SetQueriesHitBackFaces(ToBool(on)); }); }
// One entry both starts and ends the ignoring of a pair, depending on the flag. The layer numbers
// aren't checked here.
void IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore) { WriteIf([&](PhysicsManager& m) { m.IgnoreLayerCollision(layer1, layer2, ToBool(ignore)); }); }
bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) { return ReadOr([&](PhysicsManager& m) { return m.GetIgnoreLayerCollision(layer1, layer2); }, false); }
// clang-format on

// Both colliders must be live, the second checked first.
void IgnoreCollision(ScriptObjectPtr first, ScriptObjectPtr second, int32_t ignore)
{
    // Both colliders are resolved outside WriteIf, so a destroyed one raises even when there is no
    // manager to tell.
    Collider& b = ThisOrThrow<Collider>(second);
    Collider& a = ThisOrThrow<Collider>(first);
    WriteIf([&](PhysicsManager& m) { m.IgnoreCollision(&a, &b, ToBool(ignore)); });
}

// The collider may be null; the point is the hit's, which the script side passes on.
void GetHitTextureCoord(Vector2f* result, ScriptObjectPtr collider, const Vector2f* barycentric,
                        const Vector3f* point, int32_t triangle, int32_t channel)
{
    *result = Collider::ComputeHitTextureCoord(Binding::ObjectOrNull<Collider>(collider), *barycentric, *point,
                                               triangle, channel);
}

// This table shares its script class with the scene query table, so a function name should appear
// in only one of the two.
#define PHYSICS_CALL(function) BindNativeCall<&function>("Engine.Core.Physics::" #function)

const NativeCallBinding Calls[] = {
    PHYSICS_CALL(GetGravity),
    PHYSICS_CALL(SetGravity),
    PHYSICS_CALL(GetDefaultContactOffset),
    PHYSICS_CALL(SetDefaultContactOffset),
    PHYSICS_CALL(GetBounceThreshold),
    PHYSICS_CALL(SetBounceThreshold),
    PHYSICS_CALL(GetInertSetting),
    PHYSICS_CALL(SetInertSetting),
    PHYSICS_CALL(GetSolverIterationCount),
    PHYSICS_CALL(SetSolverIterationCount),
    PHYSICS_CALL(GetSolverVelocityIterationCount),
    PHYSICS_CALL(SetSolverVelocityIterationCount),
    PHYSICS_CALL(GetSleepThreshold),
    PHYSICS_CALL(SetSleepThreshold),
    PHYSICS_CALL(GetQueriesHitTriggers),
    PHYSICS_CALL(SetQueriesHitTriggers),
    PHYSICS_CALL(GetQueriesHitBackfaces),
    PHYSICS_CALL(SetQueriesHitBackfaces),
    PHYSICS_CALL(IgnoreLayerCollision),
    PHYSICS_CALL(GetIgnoreLayerCollision),
    PHYSICS_CALL(IgnoreCollision),
    PHYSICS_CALL(GetHitTextureCoord),
    NativeCallBinding::EndMark(),
};

#undef PHYSICS_CALL

}  // namespace

// The end mark is part of the span: 22 calls make 23 entries.
std::span<const NativeCallBinding> Physics3DBindings::SettingEntries() { return Calls; }
