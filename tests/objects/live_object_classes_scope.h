#pragma once
// The object store's stored classes played by the live objects themselves, for a test's scope:
// each id's stored class is its object's class, as the store answers it for a file's objects.
// The slot the test found is put back when the scope ends, also when an assertion ends the
// test early.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "objects/object_store_slots.h"

struct LiveObjectClassesScope {
    LiveObjectClassesScope() : saved(GetObjectStoreSlots().TypeRecordsOfIds)
    {
        GetObjectStoreSlots().TypeRecordsOfIds = [](const int32_t* ids, uint32_t count,
                                                    DynamicArray<const TypeRecord*>& out) {
            for (uint32_t index = 0; index < count; ++index) {
                NativeObject* object = ObjectRef::Dereference(ids[index]);
                out.PushBack(object != nullptr ? object->GetTypeRecord() : nullptr);
            }
        };
    }
    ~LiveObjectClassesScope() { GetObjectStoreSlots().TypeRecordsOfIds = saved; }
    LiveObjectClassesScope(const LiveObjectClassesScope&) = delete;
    LiveObjectClassesScope& operator=(const LiveObjectClassesScope&) = delete;

    decltype(ObjectStoreSlots::TypeRecordsOfIds) saved;
};
