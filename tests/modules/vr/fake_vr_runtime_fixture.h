#pragma once
// A VR test whose data folder holds the fake VR runtime in its plugin directory under the
// runtime provider's library name, loaded once through the plugin loader so that the test
// steers, through the fake's own controls, the copy the runtime device talks to.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "modules/vr/vr_settings.h"
#include "runtime/native_plugins.h"
#include "tests/modules/vr/fakes/fake_vr_runtime_controls.h"
#include "tests/modules/vr/vr_test_support.h"

class FakeVRRuntimeTest : public VRTest {
protected:
    void SetUp() override
    {
        VRTest::SetUp();
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        const std::string plugins = folder + "/" + NativePlugins::PluginSubfolder;
        ASSERT_TRUE(FileSystem::CreateDirectoryRecursive(plugins.c_str()));
        libraryPath = plugins + "/" + VRSettings::RuntimeLibrary + ".so";
        const std::vector<uint8_t> bytes = ReadAll(FAKE_VR_RUNTIME);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), libraryPath.c_str()));
        FindOrLoadPlugin(VRSettings::RuntimeLibrary, &library);
        ASSERT_NE(library, nullptr);
        Control<FakeVRRuntimeResetControl>(FAKE_VR_RUNTIME_RESET)();
    }

    void TearDown() override
    {
        VRTest::TearDown();
        ForgetLoadedPlugins();
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
    }

    template <class Entry>
    Entry Control(const char* name) const
    {
        auto entry = reinterpret_cast<Entry>(dlsym(library, name));
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }

    // The runtime calls the engine made, by name, in order.
    std::vector<std::string> RuntimeCalls() const
    {
        std::vector<std::string> calls;
        const auto count = Control<FakeVRRuntimeCountControl>(FAKE_VR_RUNTIME_EVENT_COUNT)();
        const auto at = Control<FakeVRRuntimeEventAtControl>(FAKE_VR_RUNTIME_EVENT_AT);
        for (int32_t index = 0; index < count; ++index)
            calls.emplace_back(at(index));
        return calls;
    }

    void* library = nullptr;
    std::string libraryPath;
    char folderBuffer[64] = "/tmp/fake_vr_runtime_test_XXXXXX";
    std::string folder;
};
