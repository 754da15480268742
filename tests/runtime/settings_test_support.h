#pragma once
// Test support of the project and quality settings: recording fakes of the runtime's upper
// services and of the preference store, the engine started up to its class transfers with
// the runtime's classes, and project settings marked off their defaults.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/core_string.h"
#include "core/services/process_service_slots.h"
#include "core/services/service_slots.h"
#include "core/text/format_string.h"
#include "objects/global_manager_table.h"
#include "runtime/project_settings.h"
#include "runtime/runtime_service_slots.h"
#include "tests/support/engine_test_libraries.h"

// Every call of a filled service slot, as text ("mip 1 reupload", "lod bias 0.5", ...).
class ServiceRecorder {
public:
    explicit ServiceRecorder(bool withVR = true, bool hasDevice = true)
    {
        Calls().clear();
        Device() = hasDevice;
        RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
        slots.HasGraphicsDevice = [] { return Device(); };
        slots.SetAnisotropicMode = [](AnisotropicMode mode) { Record(FormatString("anisotropic %d", int(mode))); };
        slots.SetGlobalMipLimit = [](int32_t limit, bool reupload) {
            Record(FormatString("mip %d%s", limit, reupload ? " reupload" : ""));
        };
        slots.HasLodManager = [] { return true; };
        slots.SetLodBias = [](float bias) { Record(FormatString("lod bias %g", double(bias))); };
        slots.SetLodMaximumLevel = [](int32_t level) { Record(FormatString("lod maximum %d", level)); };
        slots.ReconfigureScreen = [] { Record("screen"); };
        slots.ReconfigureVR = withVR ? +[] { Record("vr"); } : nullptr;
        slots.SetPlatformCursor = [](NativeObject* texture, float x, float y) {
            Record(FormatString("cursor %d %g %g", texture != nullptr ? texture->GetInstanceId() : 0, double(x),
                                double(y)));
        };
    }
    ~ServiceRecorder() { GetRuntimeServiceSlots() = RuntimeServiceSlots{}; }

    static std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    static bool& Device()
    {
        static bool device = true;
        return device;
    }
    // The calls so far, which are then forgotten.
    static std::vector<std::string> Take() { return std::exchange(Calls(), {}); }

private:
    static void Record(const CoreString& text) { Calls().emplace_back(text.c_str()); }
};

// The preference store in memory: (store name, key) to value.
class MemoryPreferenceStore {
public:
    MemoryPreferenceStore()
    {
        Values().clear();
        PreferenceStoreSlots& slots = GetPreferenceStoreSlots();
        slots.Write = [](const char* storeName, const char* key, const char* value) {
            Values()[{storeName, key}] = value;
            return true;
        };
        slots.Read = [](CoreString& out, const char* storeName, const char* key, const char* defaultValue) {
            const auto found = Values().find({storeName, key});
            out = found != Values().end() ? found->second.c_str() : defaultValue;
        };
        slots.SelectStore = [] { return int32_t(0); };
    }
    ~MemoryPreferenceStore() { GetPreferenceStoreSlots() = PreferenceStoreSlots{}; }

    static std::map<std::pair<std::string, std::string>, std::string>& Values()
    {
        static std::map<std::pair<std::string, std::string>, std::string> values;
        return values;
    }
};

// The engine with the runtime's classes, up to their class transfers.
class SettingsObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
    }
    void TearDown() override
    {
        for (NativeObject* object : produced)
            NativeObject::Destroy(object);
        startup.Stop();
        GetProjectSettingsSlots() = ProjectSettingsSlots{};
    }
    template <class T>
    T* Produce()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        produced.push_back(object);
        return object;
    }

    EngineTestStartup startup;
    std::vector<NativeObject*> produced;
};

// Project settings produced at set-up, with MarkSettings to move a few values off their
// defaults.
class ProjectSettingsObjectTest : public SettingsObjectTest {
protected:
    void SetUp() override
    {
        SettingsObjectTest::SetUp();
        settings = Produce<ProjectSettings>();
    }
    // Defaults but for a few values that show order: companyName "ab", aspect ratio 2 and
    // the others flag cleared, a hotspot, one logo, and the last flag set.
    void MarkSettings()
    {
        settings->companyName = "ab";
        settings->aspectRatios[2] = 0;
        settings->aspectRatios[0] = 0;
        settings->cursorHotspot[0] = 3.0f;
        settings->splashSettings.logos.push_back(SplashSettings::Logo{ObjectRef{-8}, 2.5f});
        settings->settingsFlag47 = 1;
    }

    ProjectSettings* settings = nullptr;
};
