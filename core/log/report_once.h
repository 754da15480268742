#pragma once
// ReportOnce: reports at most once per (message, mode, context instance id).
//
// Usage: `ReportOnce(message, mode, contextInstanceId);` reports unless the same key was
// reported since the last ReportOnce::Clear. The registry lives from
// PriorityInitTable::RunInits (its entry creates it) to PriorityInitTable::RunCleanups;
// without a registry every call reports. Callable from any thread: the registry is
// guarded by its own lock (an unguarded ordered set would be corrupted by concurrent
// inserts). Texts are kept under Label66, set nodes under Label70.

#include <cstdint>

#include "core/containers/lazy_global.h"

class ReportOnceRegistry;

class ReportOnce {
public:
    // Constructing a ReportOnce is the report.
    ReportOnce(const char* message, uint32_t mode, int32_t contextInstanceId);

    // Empties the registry (scene-change clean-up): every key reports again.
    static void Clear();

    // The registry's start-up and shut-down functions in the priority initialisation
    // table; holder is the registry's LazyGlobal<ReportOnceRegistry>.
    static void CreateRegistry(void* holder);
    static void DestroyRegistry(void* holder);
};
