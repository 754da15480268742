#pragma once
// The seam of the outside module that two binding groups reach: its availability test, the
// construction and release of its objects and two queries. The module reports a failure by
// filling the error text it is handed (empty on success). This platform has no such module:
// every slot is empty and the availability test answers false; tests put a fake module in.

#include <cstdint>

#include "core/containers/core_string.h"

struct ExternalModuleSlots {
    bool (*isAvailable)() = nullptr;
    // A new module object of the three values; null and the error text filled on failure (a
    // half-made object may still come back, and is released).
    void* (*createObject)(int32_t first, int32_t second, int32_t third, CoreString& error) = nullptr;
    // The object's release, its third virtual operation in the module.
    void (*releaseObject)(void* object) = nullptr;
    int32_t (*queryA)(int32_t first, int32_t second, int32_t third, CoreString& error) = nullptr;
    int32_t (*queryB)(int32_t value, const char* text, int32_t other, CoreString& error) = nullptr;
};

// The process's slots; empty until a module fills them.
ExternalModuleSlots& GetExternalModuleSlots();
