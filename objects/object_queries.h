#pragma once
// Queries over all live objects, by class. Each walks the whole InstanceIdMap once and tests
// the class index in each object's word against the record's range (one unsigned
// comparison). Results are appended in map order unless sorted; a query that finds nothing
// leaves the output as it was. Main thread, without the lock.
// InstanceIdMap::FindObjectsOfType (objects/instance_id_map.h) answers the objects.

#include <cstdint>
#include <initializer_list>

#include "core/containers/dynamic_array.h"

struct TypeRecord;

// The ids of the live objects of the record's class or one derived from it; sorted orders
// the appended ids ascending (run-time ids, which are negative, first).
void FindObjectIdsOfType(const TypeRecord& record, DynamicArray<int32_t>& out, bool sorted);

// The ids of the live objects whose class lies in the range of any of the records, each
// once, in map order; the list ends at its first null.
void FindObjectIdsOfAnyType(DynamicArray<int32_t>& out, std::initializer_list<const TypeRecord*> records);

// Replaces by 0 every id of the array that the map holds.
void ZeroLiveIds(int32_t* ids, uint32_t count);
