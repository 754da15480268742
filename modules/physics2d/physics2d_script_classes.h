#pragma once
// Physics2DClassCache: the managed classes of the 2D module's script side, looked up once in
// the core script assembly and dropped before every reload of the script assemblies (through
// the script bridge's class-cache lists): the collision record handed to collision messages
// and its contact element, the hit record of the queries and the vector element of point
// arrays. A missing class is reported once per build and stays null; the callers then make no
// array and hand out null.
//
// The array builders and the hit copies of the bindings: a hit reaches a script only through
// ScriptWrapper::Refresh, so managed memory never holds a native collider address.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "math/vector2.h"
#include "modules/physics2d/query_hit2d.h"
#include "platform/script_runtime/script_runtime_handles.h"
#include "scripting/script_wrapper.h"

static_assert(sizeof(QueryHit2D) == sizeof(RayHitRecord2D) && offsetof(QueryHit2D, collider) == offsetof(RayHitRecord2D, object),
              "the native and the script hit record share one layout");

struct Physics2DClassCache {
    static constexpr const char* Namespace = "Engine.Core";
    static constexpr const char* CollisionClassName = "Collision2D";
    static constexpr const char* ContactClassName = "ContactPoint2D";
    static constexpr const char* HitClassName = "QueryHit2D";
    static constexpr const char* VectorClassName = "Vector2f";

    ScriptClassPtr collisionClass = nullptr;
    ScriptClassPtr contactClass = nullptr;
    ScriptClassPtr hitClass = nullptr;
    ScriptClassPtr vectorClass = nullptr;

    // The cache, built on first use (and registered with the bridge's class caches then).
    static const Physics2DClassCache& Get();
    static void Build();
    static void Free();
};

namespace Physics2DScript {
// A new array of count hit records, each copied and its collider turned into its managed
// object. Inside native calls only: a missing class raises.
ScriptArrayPtr MakeQueryHit2DArray(const QueryHit2D* hits, uint32_t count);
// Copies the hits into the first elements of a script's hit array.
void WriteHits(ScriptArrayPtr array, const QueryHit2D* hits, uint32_t count);
// One hit into a script's record on its stack.
void WriteHit(const QueryHit2D& hit, QueryHit2D& record);
// A new array of count points read with the stride in bytes; a null source gives an empty one.
ScriptArrayPtr MakeVector2Array(const Vector2f* first, uint32_t count, uint32_t stride);
// The hit array's length, 0 for null.
uint32_t HitCapacity(ScriptArrayPtr array);
}  // namespace Physics2DScript
