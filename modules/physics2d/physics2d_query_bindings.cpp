// Engine.Core.Physics2D: the settings' gravity, the layer matrix, collider pairs, and the ray,
// segment and overlap queries in their single, all and into-array forms. Scripts never pass an
// ignored collider and never ask for start-inside hits.

#include <cmath>

#include "core/containers/dynamic_array.h"
#include "modules/physics2d/physics2d_binding_forms.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/physics2d_script_classes.h"
#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/physics2d_query.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_array.h"
#include "scripting/script_core.h"

namespace {

using namespace Physics2DBindingForms;

// ---- Settings, layers and pairs ---------------------------------------------------------------

void GetGravity(Vector2f* result)
{
    // The result is written on both paths; without a settings object the script receives a
    // default-constructed vector.
    const Physics2DSettings* settings = Physics2DSettings::Get();
    *result = settings != nullptr ? settings->GetGravity() : Vector2f();
}

void SetGravity(const Vector2f* value)
{
    // Without a settings object the new value is dropped and the script gets no error.
    if (Physics2DSettings* settings = Physics2DSettings::Get())
        settings->SetGravity(*value);
}

void IgnoreLayerCollision(int32_t a, int32_t b, int32_t ignore)
{
    // The layer numbers go to the world as the script gave them, so any range rule is the world's
    // to keep. Without a world the call does nothing.
    if (Physics2DWorld* world = Physics2DWorld::Get())
        world->IgnoreLayerCollision(a, b, Binding::ToBool(ignore));
}

int32_t GetIgnoreLayerCollision(int32_t a, int32_t b)
{
    const Physics2DWorld* world = Physics2DWorld::Get();
    // The && binds tighter than the ?:, so the null test guards the call and the whole condition
    // picks 1 or 0. A missing world therefore answers 0, the same as a pair that is not ignored.
    return world != nullptr && world->GetIgnoreLayerCollision(a, b) ? 1 : 0;
}

void IgnoreCollision(ScriptObjectPtr a, ScriptObjectPtr b, int32_t ignore)
{
    if (Physics2DWorld* world = Physics2DWorld::Get())
        world->IgnoreCollision(Binding::ObjectOrNull<Collider2D>(a), Binding::ObjectOrNull<Collider2D>(b),
                               Binding::ToBool(ignore));
}

int32_t IsTouching(ScriptObjectPtr a, ScriptObjectPtr b)
{
    const Physics2DWorld* world = Physics2DWorld::Get();
    // As with the layer query, the world is tested first and its absence reads as not touching.
    return world != nullptr && world->IsTouching(Binding::ObjectOrNull<Collider2D>(a), Binding::ObjectOrNull<Collider2D>(b))
               ? 1
               : 0;
}

// ---- Casts -------------------------------------------------------------------------------------------

int32_t Raycast(const Vector2f* origin, const Vector2f* direction, float distance, int32_t layerMask, float minDepth,
                float maxDepth, QueryHit2D* result)
{
    // The hit lands in a native local first because the script's record holds an object reference
    // where the native hit holds a collider pointer; WriteHit does that conversion.
    QueryHit2D hit;
    // Capacity 1 is enough for the nearest hit, since the capped form sorts before it copies. The
    // answer is min(found, 1), so a ray through four colliders still gives 1.
    const uint32_t found =
        Physics2DQuery::CastRay(*origin, *direction, distance, Filter(layerMask, minDepth, maxDepth), false, &hit, 1);
    // On a miss the result is left untouched, so the caller has to go by the returned 0 and not by
    // the record's content.
    if (found == 0)
        return 0;
    Physics2DScript::WriteHit(hit, *result);
    return 1;
}

ScriptArrayPtr RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance, int32_t layerMask,
                          float minDepth, float maxDepth)
{
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    // The returned count is not needed because the array carries its own size. A miss goes on with
    // size 0 and asks for an array of no elements, not for null.
    Physics2DQuery::CastRay(*origin, *direction, distance, Filter(layerMask, minDepth, maxDepth), false, hits);
    return Physics2DScript::MakeQueryHit2DArray(hits.Data(), hits.Size());
}

int32_t RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, ScriptArrayPtr results, float distance,
                        int32_t layerMask, float minDepth, float maxDepth)
{
    // The length of the script's array is the cap. With 3 elements and 5 colliders on the ray, the
    // nearest 3 are written and 3 is returned; with 2 colliders, 2 is returned and the third
    // element keeps its old content.
    const uint32_t capacity = Physics2DScript::HitCapacity(results);
    if (capacity == 0)
        return 0;
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    // The capped CastRay writes through a bare pointer, so the buffer must already hold capacity
    // elements. A failed allocation answers 0, which the script can't tell from a miss.
    if (!hits.Resize(capacity))
        return 0;
    const uint32_t found = Physics2DQuery::CastRay(*origin, *direction, distance, Filter(layerMask, minDepth, maxDepth),
                                                   false, hits.Data(), capacity);
    // WriteHits does not compare the count with the array's length itself; it relies on found
    // never exceeding the capacity read from this same array.
    Physics2DScript::WriteHits(results, hits.Data(), found);
    return static_cast<int32_t>(found);
}

int32_t Linecast(const Vector2f* start, const Vector2f* end, int32_t layerMask, float minDepth, float maxDepth,
                 QueryHit2D* result)
{
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    // CastSegment has no capped form, so every hit is gathered even though one is wanted. They
    // come sorted by fraction, which makes hits[0] the one nearest the start; the zero test must
    // come before that access.
    if (Physics2DQuery::CastSegment(*start, *end, Filter(layerMask, minDepth, maxDepth), false, hits) == 0)
        return 0;
    Physics2DScript::WriteHit(hits[0], *result);
    return 1;
}

ScriptArrayPtr LinecastAll(const Vector2f* start, const Vector2f* end, int32_t layerMask, float minDepth, float maxDepth)
{
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    // The hits keep the order from start to end, so swapping the two points changes the order of
    // the script's array.
    Physics2DQuery::CastSegment(*start, *end, Filter(layerMask, minDepth, maxDepth), false, hits);
    return Physics2DScript::MakeQueryHit2DArray(hits.Data(), hits.Size());
}

// ---- Overlaps ------------------------------------------------------------------------------------------

template <class Query>
DynamicArray<Collider2D*> Collect(Query&& query)
{
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    // The query runs before Collect returns, so the lambdas passed in may capture their caller's
    // parameters and locals by reference.
    query(colliders);
    return colliders;
}

// The box between two corners, unturned.
void AreaBox(const Vector2f& a, const Vector2f& b, Vector2f& centre, Vector2f& size)
{
    // The corners may come in any order: (4, 1) and (0, 3) give centre (2, 2) and size (4, 2), and
    // so do the same two swapped.
    centre = (a + b) * 0.5f;
    // Without the absolute values, a first corner left of or below the second would give a
    // negative size.
    size = Vector2f(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

// Shared by the three point forms, which differ just in how they hand the list on. The same split
// serves the area and circle forms, so a change to the filtering here reaches all three at once.
DynamicArray<Collider2D*> PointColliders(const Vector2f* point, int32_t layerMask, float minDepth, float maxDepth)
{
    return Collect([&](DynamicArray<Collider2D*>& out) {
        Physics2DQuery::FindCollidersAtPoint(*point, Filter(layerMask, minDepth, maxDepth), out);
    });
}

DynamicArray<Collider2D*> AreaColliders(const Vector2f* a, const Vector2f* b, int32_t layerMask, float minDepth, float maxDepth)
{
    Vector2f centre;
    Vector2f size;
    AreaBox(*a, *b, centre, size);
    return Collect([&](DynamicArray<Collider2D*>& out) {
        // The angle is 0 because two corners describe only a box aligned with the axes.
        Physics2DQuery::FindCollidersInBox(centre, size, 0.0f, Filter(layerMask, minDepth, maxDepth), out);
    });
}

DynamicArray<Collider2D*> CircleColliders(const Vector2f* centre, float radius, int32_t layerMask, float minDepth,
                                          float maxDepth)
{
    return Collect([&](DynamicArray<Collider2D*>& out) {
        Physics2DQuery::FindCollidersInCircle(*centre, radius, Filter(layerMask, minDepth, maxDepth), out);
    });
}

ScriptObjectPtr OverlapPoint(const Vector2f* point, int32_t layerMask, float minDepth, float maxDepth)
{
    // The full list is gathered and sorted by depth before one entry is taken from it, so this
    // costs as much as the All form.
    return FirstOf(PointColliders(point, layerMask, minDepth, maxDepth));
}
ScriptArrayPtr OverlapPointAll(const Vector2f* point, int32_t layerMask, float minDepth, float maxDepth)
{
    return AllOf(PointColliders(point, layerMask, minDepth, maxDepth));
}
int32_t OverlapPointNonAlloc(const Vector2f* point, ScriptArrayPtr results, int32_t layerMask, float minDepth, float maxDepth)
{
    return IntoArray(PointColliders(point, layerMask, minDepth, maxDepth), results);
}

ScriptObjectPtr OverlapArea(const Vector2f* a, const Vector2f* b, int32_t layerMask, float minDepth, float maxDepth)
{
    return FirstOf(AreaColliders(a, b, layerMask, minDepth, maxDepth));
}
ScriptArrayPtr OverlapAreaAll(const Vector2f* a, const Vector2f* b, int32_t layerMask, float minDepth, float maxDepth)
{
    return AllOf(AreaColliders(a, b, layerMask, minDepth, maxDepth));
}
int32_t OverlapAreaNonAlloc(const Vector2f* a, const Vector2f* b, ScriptArrayPtr results, int32_t layerMask, float minDepth,
                            float maxDepth)
{
    return IntoArray(AreaColliders(a, b, layerMask, minDepth, maxDepth), results);
}

ScriptObjectPtr OverlapCircle(const Vector2f* centre, float radius, int32_t layerMask, float minDepth, float maxDepth)
{
    return FirstOf(CircleColliders(centre, radius, layerMask, minDepth, maxDepth));
}
ScriptArrayPtr OverlapCircleAll(const Vector2f* centre, float radius, int32_t layerMask, float minDepth, float maxDepth)
{
    return AllOf(CircleColliders(centre, radius, layerMask, minDepth, maxDepth));
}
int32_t OverlapCircleNonAlloc(const Vector2f* centre, float radius, ScriptArrayPtr results, int32_t layerMask,
                              float minDepth, float maxDepth)
{
    return IntoArray(CircleColliders(centre, radius, layerMask, minDepth, maxDepth), results);
}

// The function's name serves both as template argument and, turned into text and joined to the
// prefix, as the script-side name: Raycast is bound as "Engine.Core.Physics2D::Raycast". Renaming
// a function here therefore also changes the name it is bound under.
#define PHYSICS2D_CALL(function) BindNativeCall<&function>("Engine.Core.Physics2D::" #function)

// A function above is reachable from scripts only through its entry here. New entries go before
// the end mark, which closes the table.
const NativeCallBinding Calls[] = {
    PHYSICS2D_CALL(GetGravity),
    PHYSICS2D_CALL(SetGravity),
    PHYSICS2D_CALL(IgnoreLayerCollision),
    PHYSICS2D_CALL(GetIgnoreLayerCollision),
    PHYSICS2D_CALL(IgnoreCollision),
    PHYSICS2D_CALL(IsTouching),
    PHYSICS2D_CALL(Raycast),
    PHYSICS2D_CALL(RaycastAll),
    PHYSICS2D_CALL(RaycastNonAlloc),
    PHYSICS2D_CALL(Linecast),
    PHYSICS2D_CALL(LinecastAll),
    PHYSICS2D_CALL(OverlapPoint),
    PHYSICS2D_CALL(OverlapPointAll),
    PHYSICS2D_CALL(OverlapPointNonAlloc),
    PHYSICS2D_CALL(OverlapArea),
    PHYSICS2D_CALL(OverlapAreaAll),
    PHYSICS2D_CALL(OverlapAreaNonAlloc),
    PHYSICS2D_CALL(OverlapCircle),
    PHYSICS2D_CALL(OverlapCircleAll),
    PHYSICS2D_CALL(OverlapCircleNonAlloc),
    NativeCallBinding::EndMark(),
};

#undef PHYSICS2D_CALL

}  // namespace

// The one function here visible to other sources; the rest sits in the unnamed namespace and is
// reached through the table.
void Physics2DBindings::RegisterQueries() { RegisterNativeCallTable(Calls); }
