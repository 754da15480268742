#pragma once
// Registers a test class's record with a base, as a class registration function does.

#include <cstdint>

#include "objects/type_registry.h"

inline void RegisterRecord(TypeRecord& record, const TypeRecord* base, const char* name, int32_t persistentId,
                           ObjectFactory factory = nullptr, uint32_t flags = 0, uint8_t isExcluded = 0,
                           int32_t size = 64)
{
    ClassDescriptor descriptor;
    descriptor.base = base;
    descriptor.factory = factory;
    descriptor.name = name;
    descriptor.persistentId = persistentId;
    descriptor.size = size;
    descriptor.flags = flags;
    descriptor.isExcluded = isExcluded;
    descriptor.record = &record;
    TypeRegistry::RegisterClass(descriptor);
}
