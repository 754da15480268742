#pragma once
// The script bridge's part in the test start-up (tests/support/engine_test_startup.h): its
// classes and their transfers, and a start-up with a script core in slot 5.

#include <gtest/gtest.h>

#include <utility>

#include "objects/native_object.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/scripting_classes.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"

inline EngineTestLibrary ScriptingTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &RegisterScriptingClasses;
    library.registerTransfers = &RegisterScriptingClassTransfers;
    return library;
}

// The engine up to its class transfers with the serialization, runtime and bridge classes,
// and a script core whose assembly 0, the core assembly, is the given image. A runtime
// table must be installed first. Stop forgets the core class record and its cache callbacks.
class ScriptCoreTestStartup {
public:
    void Start(ScriptImagePtr engineImage)
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(core, nullptr);
        core->Images().assign(1, engineImage);
        ScriptCore::AssemblyNames names;
        names.emplace_back(ScriptCore::CoreAssemblyName);
        core->SetAssemblyNames(std::move(names));
    }
    void Stop()
    {
        ScriptClassCache::BuildList().Unregister(&CoreScriptClasses::Build);
        ScriptClassCache::DropList().Unregister(&CoreScriptClasses::Drop);
        CoreScriptClasses::Drop();
        if (core != nullptr)
            NativeObject::Destroy(core);
        core = nullptr;
        startup.Stop();
    }

    ScriptCore* core = nullptr;
    EngineTestStartup startup;
};
