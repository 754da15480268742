#pragma once
// The start-up that the fuzz target, seed test and benchmarks of one stored asset class share,
// once per process and kept for the whole run: quiet logs, the object system with the core
// classes and the asset, and their transfer routines. Reports still go to the report hook.

#include <cstdarg>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"

template <class Asset>
struct SingleAssetStartup {
    static bool QuietPrint(int32_t, const char*, va_list) { return false; }

    static void StartOnce()
    {
        static const bool started = [] {
            Log::SetPrintHook(&QuietPrint);
            CommonStringSet::Create();
            ObjectSystem::Startup();
            RegisterCoreClasses();
            Asset::RegisterClass();
            TypeRegistry::Finalise();
            TypeRegistry::RunInitialise();
            RegisterClassTransfers();
            Asset::RegisterTransfers();
            return true;
        }();
        (void)started;
    }

    static Asset* NewAsset()
    {
        return static_cast<Asset*>(ProduceObject(&Asset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
};
