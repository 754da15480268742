#pragma once
// Internals of the type registry, for its own sources and tests; promise nothing.

#include <cstdint>
#include <vector>

#include "core/base/rw_lock.h"
#include "core/containers/dense_hash_map.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "core/memory/stl_allocator.h"
#include "objects/type_registry.h"
#include "objects/type_registry_hashes.h"

struct ClassCallbacks {
    ClassCallback initialise;
    ClassCallback postInitialise;
    ClassCallback cleanup;
};

struct TypeRegistryState {
    using ByIdMap = DenseHashMap<int32_t, TypeRecord*, ClassIdHash, LabelMessages>;
    using ByNameMap = DenseHashMap<const char*, TypeRecord*, ClassNameHash, LabelMessages, ClassNameEqual>;
    static constexpr int32_t EmptyIdKey = -1;

    TypeRegistryState();
    ~TypeRegistryState();

    uint32_t maxPersistentId = 0;
    DynamicArray<ClassRange> rangeById{LabelTypeRecords};
    DynamicArray<ClassRange> rangeByNonObjectId{LabelTypeRecords};
    // recordsByIndex: the number of numbered classes, then the record of each class index.
    uint32_t numberedClassCount = 0;
    TypeRecord* recordsByIndex[TypeRegistry::MaxClassCount] = {};
    // Indexed by persistent id; an entry is non-zero only for a class that passed a callback.
    std::vector<ClassCallbacks, StlAllocator<ClassCallbacks, LabelMessages>> callbacks;
    ByNameMap byName;
    ByIdMap byId;
    RWLock placeholderLock;
    ByIdMap placeholders;  // under placeholderLock; the records are owned (label 50)
};

// The registry's state, null outside ObjectSystem::Startup .. Teardown.
TypeRegistryState* GetTypeRegistryState();
