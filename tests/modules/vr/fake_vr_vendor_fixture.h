#pragma once
// A VR test whose data folder holds a form of the fake vendor library in its plugin directory
// under the vendor provider's library name, with a detached signature made in process by a
// fresh three-level chain that the test makes the provider's trust. The test loads the library
// itself once it is in place, so that it steers, through the fake's own controls, the copy the
// provider talks to.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "modules/vr/plugin_device.h"
#include "modules/vr/vr_builtin_providers.h"
#include "modules/vr/vr_settings.h"
#include "runtime/native_plugins.h"
#include "tests/modules/vr/fakes/fake_vr_vendor_controls.h"
#include "tests/modules/vr/vr_test_support.h"
#include "tests/platform/trust/signing_chain.h"

class FakeVRVendorTest : public VRTest {
protected:
    enum class Signing { Signed, Unsigned, Altered, FourCertificates };

    void SetUp() override
    {
        VRTest::SetUp();
        FileSystem::Create();
        UseFreshDataFolder();
        PluginDevice::SetTrust({SigningTest::Pem(chain.root), {SigningTest::StandardNames()}});
    }

    void TearDown() override
    {
        VRTest::TearDown();
        PluginDevice::SetTrust({});
        ForgetLoadedPlugins();
        FileSystem::Destroy();
        for (const std::string& used : folders)
            FileSystem::DeleteRecursive(used.c_str());
    }

    // A new data folder with an empty plugin directory. Libraries are never unloaded and the
    // system loader knows a loaded one by its path, so each library copy gets a folder of its own.
    void UseFreshDataFolder()
    {
        char buffer[64] = "/tmp/fake_vr_vendor_test_XXXXXX";
        ASSERT_NE(mkdtemp(buffer), nullptr);
        folders.emplace_back(buffer);
        ForgetLoadedPlugins();
        FileSystem::SetDataFolder(buffer);
        const std::string plugins = folders.back() + "/" + NativePlugins::PluginSubfolder;
        ASSERT_TRUE(FileSystem::CreateDirectoryRecursive(plugins.c_str()));
        libraryPath = plugins + "/" + VRSettings::PluginLibraryLibrary + ".so";
        library = nullptr;
    }

    // The library at path copied into a fresh data folder and signed as asked, then loaded by
    // the test.
    void Install(const char* path = FAKE_VR_VENDOR, Signing signing = Signing::Signed)
    {
        UseFreshDataFolder();
        std::vector<uint8_t> bytes = ReadAll(path);
        ASSERT_FALSE(bytes.empty());
        std::vector<uint8_t> signature;
        if (signing == Signing::FourCertificates) {
            const SigningTest::Identity extra = SigningTest::MakeIdentity("Test Other", &chain.intermediate);
            const SigningTest::Identity* signers[] = {&chain.leaf};
            const SigningTest::Identity* carried[] = {&chain.intermediate, &chain.root, &extra};
            signature = SigningTest::Sign(signers, carried, bytes);
        } else if (signing != Signing::Unsigned) {
            signature = chain.Sign(bytes);
        }
        // Altered after signing: one byte more at the end still loads, but is not what was signed.
        if (signing == Signing::Altered)
            bytes.push_back(0);
        ASSERT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), libraryPath.c_str()));
        if (!signature.empty()) {
            ASSERT_TRUE(FileSystem::WriteAllBytes(signature.data(), signature.size(), (libraryPath + ".sig").c_str()));
        }
        FindOrLoadPlugin(VRSettings::PluginLibraryLibrary, &library);
        ASSERT_NE(library, nullptr);
    }

    VRDevice* Load() { return LoadDevice(VRSettings::PluginLibraryName); }
    void Unload() { UnloadDevice(); }

    template <class Entry>
    Entry Control(const char* name) const
    {
        auto entry = reinterpret_cast<Entry>(dlsym(library, name));
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }
    void SetResult(int32_t slot, int32_t result) const
    {
        Control<FakeVRVendorSetResultControl>(FAKE_VR_VENDOR_SET_RESULT)(slot, result);
    }

    // The vendor entries the engine called, in order.
    std::vector<FakeVRVendorCall> Calls() const
    {
        std::vector<FakeVRVendorCall> calls;
        const int32_t count = Control<FakeVRVendorCallCountControl>(FAKE_VR_VENDOR_CALL_COUNT)();
        const auto at = Control<FakeVRVendorCallAtControl>(FAKE_VR_VENDOR_CALL_AT);
        for (int32_t index = 0; index < count; ++index) {
            FakeVRVendorCall call{};
            at(index, &call);
            calls.push_back(call);
        }
        return calls;
    }
    std::vector<int32_t> CalledSlots() const
    {
        std::vector<int32_t> slots;
        for (const FakeVRVendorCall& call : Calls())
            slots.push_back(call.slot);
        return slots;
    }
    std::vector<FakeVRVendorCall> CallsOf(int32_t slot) const
    {
        std::vector<FakeVRVendorCall> calls;
        for (const FakeVRVendorCall& call : Calls())
            if (call.slot == slot)
                calls.push_back(call);
        return calls;
    }

    SigningTest::StandardChain chain;
    void* library = nullptr;
    std::string libraryPath;
    std::vector<std::string> folders;
};
