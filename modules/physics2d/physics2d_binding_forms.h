#pragma once
// The shapes every query binding shares: the script's filter arguments, the three forms of a
// hit query (the first hit into the script's record, all hits as a new array, the first of
// them into the script's array) and the three forms of an overlap (first collider, all of
// them, the first of them into the script's array).
//
// Main thread, the script runtime's.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/physics2d/physics2d_query.h"
#include "modules/physics2d/physics2d_script_classes.h"

class Collider2D;

namespace Physics2DBindingForms {

inline QueryFilter2D Filter(int32_t layerMask, float minDepth, float maxDepth)
{
    QueryFilter2D filter;
    filter.layerMask = static_cast<uint32_t>(layerMask);
    filter.minDepth = minDepth;
    filter.maxDepth = maxDepth;
    return filter;
}

// A miss leaves the script's record as it was.
template <class Query>
int32_t SingleHit(Query&& query, QueryHit2D* result)
{
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    if (query(hits) == 0)
        return 0;
    Physics2DScript::WriteHit(hits[0], *result);
    return 1;
}
template <class Query>
ScriptArrayPtr AllHits(Query&& query)
{
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    query(hits);
    return Physics2DScript::MakeQueryHit2DArray(hits.Data(), hits.Size());
}
// No query without capacity.
template <class Query>
int32_t HitsInto(Query&& query, ScriptArrayPtr results)
{
    const uint32_t capacity = Physics2DScript::HitCapacity(results);
    if (capacity == 0)
        return 0;
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    query(hits);
    const uint32_t count = hits.Size() < capacity ? hits.Size() : capacity;
    Physics2DScript::WriteHits(results, hits.Data(), count);
    return static_cast<int32_t>(count);
}

ScriptObjectPtr FirstOf(const DynamicArray<Collider2D*>& colliders);
// A new array of the collider class; a missing class raises.
ScriptArrayPtr AllOf(const DynamicArray<Collider2D*>& colliders);
// The query has collected every collider; the array keeps the first of them.
int32_t IntoArray(const DynamicArray<Collider2D*>& colliders, ScriptArrayPtr results);

}  // namespace Physics2DBindingForms
