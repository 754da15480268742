#pragma once
// PhysicsScriptClasses: the managed classes of the 3D module's script side, looked up once in
// the core script assembly and dropped before every reload of the script assemblies (through
// the script bridge's class-cache lists): the collision object and its contact point, the
// character controller's hit object and the raycast hit record. A missing class stays null (the
// collision, controller hit and hit classes are reported once per build); a native call that
// would make an object or array of it raises a script exception instead of handing the null
// class to the runtime, and a message argument of it is null.
//
// The hit copies of the bindings: a hit reaches a script with its collider as the collider's
// wrapper, so managed memory never holds a native collider address.
//
// Main thread, the script runtime's.

#include <cstddef>
#include <cstdint>

#include "math/vector3.h"
#include "modules/physics3d/ray_hit_record.h"
#include "platform/script_runtime/script_runtime_handles.h"

// A hit as scripts hold it: point, normal, triangle index, distance, barycentric u and v, then
// the reference of the collider's wrapper.
struct ScriptRayHit {
    uint8_t values[40];
    void* collider;
};
static_assert(sizeof(ScriptRayHit) == 48 && offsetof(ScriptRayHit, collider) == 40,
              "the script hit record is 40 bytes of values and a reference");
static_assert(sizeof(RayHitRecord) == sizeof(ScriptRayHit) && offsetof(RayHitRecord, collider) == 40,
              "the native and the script hit record share one layout");

struct PhysicsScriptClasses {
    static constexpr const char* Namespace = "Engine.Core";
    static constexpr const char* CollisionClassName = "Collision";
    static constexpr const char* ContactPointClassName = "ContactPoint";
    static constexpr const char* ControllerHitClassName = "CharacterContact";
    static constexpr const char* HitClassName = "RaycastHit";

    ScriptClassPtr collisionClass = nullptr;
    ScriptClassPtr contactPointClass = nullptr;
    ScriptClassPtr controllerHitClass = nullptr;
    ScriptClassPtr hitClass = nullptr;
    // The array class of hitClass, so that each new hit array skips the runtime's look-up.
    ScriptClassPtr hitArrayClass = nullptr;

    // The cache, built on first use (and registered with the bridge's class caches then).
    static const PhysicsScriptClasses& Get();
    static void Build();
    static void Free();
};

// A contact point as scripts hold it.
struct ScriptContactPoint {
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderId;
    int32_t otherColliderId;
    float separation;
};
static_assert(sizeof(ScriptContactPoint) == 36 && offsetof(ScriptContactPoint, separation) == 32,
              "the script contact point is 36 bytes");

struct ControllerHitMessageData;

namespace PhysicsScript {
// One hit into a script's record on its stack.
void WriteHit(const RayHitRecord& hit, ScriptRayHit& record);
// Copies the hits into the first elements of a script's hit array (no more than it holds).
void WriteHits(ScriptArrayPtr array, const RayHitRecord* hits, uint32_t count);
// A new array of count hits. Inside native calls only: a missing class raises.
ScriptArrayPtr MakeRayHitRecordArray(const RayHitRecord* hits, uint32_t count);
// The hit object of one controller hit; null without its class or a runtime.
ScriptObjectPtr MakeControllerHitObject(const ControllerHitMessageData& data);
}  // namespace PhysicsScript
