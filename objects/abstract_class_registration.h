#pragma once
// The registration of an abstract class without callbacks: the shared ReturnZero factory,
// flag 1, the empty namespace.

#include <cstdint>

#include "objects/type_record.h"
#include "objects/type_registry.h"

inline void RegisterAbstractClass(TypeRecord& record, const TypeRecord& base, const char* name,
                                  int32_t persistentId, int32_t size)
{
    ClassDescriptor descriptor;
    descriptor.base = &base;
    descriptor.factory = &ReturnZero;
    descriptor.name = name;
    descriptor.persistentId = persistentId;
    descriptor.size = size;
    descriptor.flags = ClassFlagAbstract;
    descriptor.record = &record;
    TypeRegistry::RegisterClass(descriptor);
}
