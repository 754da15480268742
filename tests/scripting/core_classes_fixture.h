#pragma once
// Test fixture: the fake runtime, the engine start-up with the script bridge's classes, and a
// script core in slot 5 whose core assembly declares every entry of the core script class
// record. A test gives the methods it calls their parameters and bodies before Build.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "objects/native_object.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/core_script_class_entries.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

class CoreClassesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.Install());
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(core, nullptr);
        engineImage = fake.AddImage("EngineCore");
        core->Images().assign(1, engineImage);
        ScriptCore::AssemblyNames names;
        names.emplace_back(ScriptCore::CoreAssemblyName);
        core->SetAssemblyNames(std::move(names));
        stringType = ScriptFakeRuntime::TypeOf(fake.CoreClass("String"));
        intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
        objectType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Object"));
    }
    void TearDown() override
    {
        ScriptClassCache::BuildList().Unregister(&CoreScriptClasses::Build);
        ScriptClassCache::DropList().Unregister(&CoreScriptClasses::Drop);
        CoreScriptClasses::Drop();
        NativeObject::Destroy(core);
        startup.Stop();
    }

    // Declares every entry but those left out, the given methods with their declarations and
    // every other method static and empty, then builds the record. Build's own reports (the
    // entries left out) are not the test's.
    void Build(std::map<int32_t, ScriptFakeMethodDeclaration> declared = {}, std::set<int32_t> leftOut = {})
    {
        for (const CoreScriptClassEntry& entry : CoreScriptClassEntries) {
            if (leftOut.count(entry.word) != 0)
                continue;
            ScriptClassPtr klass = ClassNamed(entry.nameSpace, entry.className);
            if (entry.kind != CoreScriptClassEntry::Kind::Method)
                continue;
            auto found = declared.find(entry.word);
            ScriptFakeMethodDeclaration declaration;
            declaration.isStatic = true;
            fake.AddMethod(klass, entry.methodName, found != declared.end() ? found->second : declaration);
        }
        CoreScriptClasses::Build();
        reports.Clear();
    }
    ScriptClassPtr ClassNamed(const char* nameSpace, const char* name)
    {
        ScriptClassPtr& klass = classes[std::string(nameSpace) + "." + name];
        if (klass == nullptr) {
            // The engine exception must be an exception for the runtime to give it a message.
            const bool exception = std::string(name) == "EngineException";
            klass = fake.AddClass(engineImage, nameSpace, name, fake.CoreClass(exception ? "Exception" : "Object"));
        }
        return klass;
    }
    static ScriptFakeMethodDeclaration Static(std::vector<ScriptTypePtr> parameters, ScriptFakeBody body)
    {
        ScriptFakeMethodDeclaration declaration;
        declaration.isStatic = true;
        declaration.parameters = std::move(parameters);
        declaration.body = std::move(body);
        return declaration;
    }

    // The managed string a method body received as its argument.
    static std::string TextArgument(void** arguments, int index)
    {
        return ScriptString::ToStdString(static_cast<ScriptStringPtr>(static_cast<ScriptObjectPtr>(arguments[index])));
    }

    ReportCapture reports;
    ScriptFakeRuntime fake;
    EngineTestStartup startup;
    ScriptCore* core = nullptr;
    ScriptImagePtr engineImage = nullptr;
    ScriptTypePtr stringType = nullptr;
    ScriptTypePtr intType = nullptr;
    ScriptTypePtr objectType = nullptr;
    std::map<std::string, ScriptClassPtr> classes;
};
