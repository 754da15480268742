// The further script calls of 2D physics: the circle and box casts in their three forms, the
// settings' solver and query values, the layer tests, and materials made and tuned by scripts.

#include "core/containers/dynamic_array.h"
#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/physics2d_binding_forms.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/physics2d_query.h"
#include "modules/physics2d/physics2d_script_classes.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/physics_material2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/native_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;
using namespace Physics2DBindingForms;

// Packs the arguments into a callable that runs the cast when given a hit array, so the three
// circle forms share one query and differ only in how they deliver the hits. The capture copies
// the pointers origin and direction, not the vectors behind them, so the callable must be used up
// within the script call that made it. The return type is deduced, which is why the definition has
// to stand above its users.
auto CircleQuery(const Vector2f* origin, float radius, const Vector2f* direction, float distance, int32_t layerMask,
                 float minDepth, float maxDepth)
{
    return [=](DynamicArray<QueryHit2D>& hits) {
        return Physics2DQuery::CastCircle(*origin, radius, *direction, distance, Filter(layerMask, minDepth, maxDepth), hits);
    };
}
// The box counterpart of CircleQuery, with the same limit: origin, size and direction are captured
// as pointers and read only when the callable runs.
auto BoxQuery(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance,
              int32_t layerMask, float minDepth, float maxDepth)
{
    return [=](DynamicArray<QueryHit2D>& hits) {
        return Physics2DQuery::CastBox(*origin, *size, angle, *direction, distance, Filter(layerMask, minDepth, maxDepth),
                                       hits);
    };
}

// The parameters stand in the order the script side passes them, and the result comes last as an
// out pointer. Changing the order here means changing the script declaration too.
int32_t CircleCast(const Vector2f* origin, float radius, const Vector2f* direction, float distance, int32_t layerMask,
                   float minDepth, float maxDepth, QueryHit2D* result)
{
    return SingleHit(CircleQuery(origin, radius, direction, distance, layerMask, minDepth, maxDepth), result);
}
ScriptArrayPtr CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction, float distance,
                             int32_t layerMask, float minDepth, float maxDepth)
{
    return AllHits(CircleQuery(origin, radius, direction, distance, layerMask, minDepth, maxDepth));
}
// Here results stands before distance, unlike in the other two forms. The arguments are put back
// into the common order when CircleQuery is called.
int32_t CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction, ScriptArrayPtr results,
                           float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    return HitsInto(CircleQuery(origin, radius, direction, distance, layerMask, minDepth, maxDepth), results);
}
int32_t BoxCast(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance,
                int32_t layerMask, float minDepth, float maxDepth, QueryHit2D* result)
{
    return SingleHit(BoxQuery(origin, size, angle, direction, distance, layerMask, minDepth, maxDepth), result);
}
ScriptArrayPtr BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                          float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    return AllHits(BoxQuery(origin, size, angle, direction, distance, layerMask, minDepth, maxDepth));
}
// As with the circle, results comes ahead of distance, and a swap of neighbouring float arguments
// such as minDepth and maxDepth would compile without a word.
int32_t BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                        ScriptArrayPtr results, float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    return HitsInto(BoxQuery(origin, size, angle, direction, distance, layerMask, minDepth, maxDepth), results);
}

// ---- Settings and layers ------------------------------------------------------------------------

Physics2DSettings* Settings() { return Physics2DSettings::Get(); }

// Answers 0 when there are no settings, so a script can read the value before the settings exist.
int32_t GetVelocityIterations() { return Settings() != nullptr ? Settings()->GetVelocitySolverIterations() : 0; }
// Without settings the value is dropped; it is not kept for later.
void SetVelocityIterations(int32_t count)
{
    if (Settings() != nullptr)
        Settings()->SetVelocitySolverIterations(count);
}
int32_t GetPositionIterations() { return Settings() != nullptr ? Settings()->GetPositionSolverIterations() : 0; }
void SetPositionIterations(int32_t count)
{
    if (Settings() != nullptr)
        Settings()->SetPositionSolverIterations(count);
}
// The conditional covers the whole && expression, so the answer is 1 only when settings exist and
// the flag is on. Flags cross the script boundary as int32_t, 0 or 1.
int32_t GetQueriesHitTriggers() { return Settings() != nullptr && Settings()->GetQueriesIncludeTriggers() ? 1 : 0; }
// The script's integer goes through ToBool before it reaches the settings.
void SetQueriesHitTriggers(int32_t on)
{
    if (Settings() != nullptr)
        Settings()->SetQueriesIncludeTriggers(Binding::ToBool(on));
}
int32_t GetQueriesStartInColliders() { return Settings() != nullptr && Settings()->GetQueriesDetectStartInside() ? 1 : 0; }
void SetQueriesStartInColliders(int32_t on)
{
    if (Settings() != nullptr)
        Settings()->SetQueriesDetectStartInside(Binding::ToBool(on));
}
// Scripts have signed masks and the world unsigned ones. The cast keeps the bits: -1 from a script
// becomes 0xFFFFFFFF, which names all 32 layers.
void SetLayerCollisionMask(int32_t layer, int32_t mask)
{
    if (Physics2DWorld* world = Physics2DWorld::Get())
        world->SetLayerCollisionMask(layer, static_cast<uint32_t>(mask));
}
// The opposite cast to the setter's, so a mask of all layers reads back as -1. Without a world the
// answer is 0, the same as a layer that collides with nothing.
int32_t GetLayerCollisionMask(int32_t layer)
{
    const Physics2DWorld* world = Physics2DWorld::Get();
    return world != nullptr ? static_cast<int32_t>(world->GetLayerCollisionMask(layer)) : 0;
}
// The collider is an argument here and not the object the call is made on, so it goes through
// ObjectOrNull and not ThisOrThrow, and a null result is passed on to the world.
int32_t IsTouchingLayers(ScriptObjectPtr collider, int32_t mask)
{
    const Physics2DWorld* world = Physics2DWorld::Get();
    return world != nullptr && world->IsTouchingLayers(Binding::ObjectOrNull<Collider2D>(collider), static_cast<uint32_t>(mask))
               ? 1
               : 0;
}
// The member form asks the collider itself, so it has no check for a missing world of its own.
int32_t Collider_IsTouchingLayers(ScriptObjectPtr self, int32_t mask)
{
    return ThisOrThrow<Collider2D>(self).IsTouchingLayers(static_cast<uint32_t>(mask)) ? 1 : 0;
}
int32_t Body_IsTouchingLayers(ScriptObjectPtr self, int32_t mask)
{
    return ThisOrThrow<RigidBody2D>(self).IsTouchingLayers(static_cast<uint32_t>(mask)) ? 1 : 0;
}
void Collider_SetDensity(ScriptObjectPtr self, float value) { ThisOrThrow<Collider2D>(self).SetDensity(value); }

// ---- Materials ------------------------------------------------------------------------------------

// The script's new material object is bound to a new native material of the given name.
void Material_Create(ScriptObjectPtr self, ScriptStringArg name)
{
    // When no object can be produced the function returns early and the script object stays
    // without a native material.
    NativeObject* material = ProduceObject(&PhysicsMaterial2D::typeRecord, 0, Label50, CreateMode::Normal);
    if (material == nullptr)
        return;
    // The material is reset and awakened before it is named, and it is tied to the script object
    // last, so the script never holds a material that is only partly set up.
    NativeObject::ResetAndAwake(material);
    // ToStdString makes a temporary that lives to the end of this statement, so the character
    // pointer is good for this call only.
    material->SetName(name.ToStdString().c_str());
    ScriptObject::GetOrCreateWrapperLocked(self, material);
}
// The four accessors pass values straight through; any clamping is left to the material.
float Material_GetFriction(ScriptObjectPtr self) { return ThisOrThrow<PhysicsMaterial2D>(self).GetFriction(); }
void Material_SetFriction(ScriptObjectPtr self, float value) { ThisOrThrow<PhysicsMaterial2D>(self).SetFriction(value); }
float Material_GetBounciness(ScriptObjectPtr self) { return ThisOrThrow<PhysicsMaterial2D>(self).GetBounciness(); }
void Material_SetBounciness(ScriptObjectPtr self, float value) { ThisOrThrow<PhysicsMaterial2D>(self).SetBounciness(value); }

// Neighbouring literals are joined at compile time: CALL("Physics2D", "BoxCast", BoxCast) binds
// the name Engine.Core.Physics2D::BoxCast. Both names must therefore be string literals, and the
// function must not be overloaded, because its address is a template argument.
#define CALL(managedClass, member, function) BindNativeCall<&function>("Engine.Core." managedClass "::" member)

// The strings are the names scripts are bound by, so renaming a C++ function is free but changing
// a string breaks its script call. Calls that take self are listed under their own class, the
// others under Physics2D. New entries go above the end mark.
const NativeCallBinding Calls[] = {
    CALL("Physics2D", "CircleCast", CircleCast),
    CALL("Physics2D", "CircleCastAll", CircleCastAll),
    CALL("Physics2D", "CircleCastNonAlloc", CircleCastNonAlloc),
    CALL("Physics2D", "BoxCast", BoxCast),
    CALL("Physics2D", "BoxCastAll", BoxCastAll),
    CALL("Physics2D", "BoxCastNonAlloc", BoxCastNonAlloc),
    CALL("Physics2D", "GetVelocityIterations", GetVelocityIterations),
    CALL("Physics2D", "SetVelocityIterations", SetVelocityIterations),
    CALL("Physics2D", "GetPositionIterations", GetPositionIterations),
    CALL("Physics2D", "SetPositionIterations", SetPositionIterations),
    CALL("Physics2D", "GetQueriesHitTriggers", GetQueriesHitTriggers),
    CALL("Physics2D", "SetQueriesHitTriggers", SetQueriesHitTriggers),
    CALL("Physics2D", "GetQueriesStartInColliders", GetQueriesStartInColliders),
    CALL("Physics2D", "SetQueriesStartInColliders", SetQueriesStartInColliders),
    CALL("Physics2D", "SetLayerCollisionMask", SetLayerCollisionMask),
    CALL("Physics2D", "GetLayerCollisionMask", GetLayerCollisionMask),
    CALL("Physics2D", "IsTouchingLayers", IsTouchingLayers),
    CALL("Collider2D", "IsTouchingLayers", Collider_IsTouchingLayers),
    CALL("Collider2D", "SetDensity", Collider_SetDensity),
    CALL("RigidBody2D", "IsTouchingLayers", Body_IsTouchingLayers),
    CALL("PhysicsMaterial2D", "Create", Material_Create),
    CALL("PhysicsMaterial2D", "GetFriction", Material_GetFriction),
    CALL("PhysicsMaterial2D", "SetFriction", Material_SetFriction),
    CALL("PhysicsMaterial2D", "GetBounciness", Material_GetBounciness),
    CALL("PhysicsMaterial2D", "SetBounciness", Material_SetBounciness),
    NativeCallBinding::EndMark(),
};

#undef CALL

}  // namespace

// The table has internal linkage, so this member function is the way for the rest of the module to
// have these calls registered.
void Physics2DBindings::RegisterMore() { RegisterNativeCallTable(Calls); }
