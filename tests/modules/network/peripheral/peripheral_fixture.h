/*
 * Gives a peripheral test a running device manager and registry and steps them frame by frame in
 * real time. A test puts records into the manager through Configure, then calls registry->Update
 * directly or through UpdateUntil, since subscriptions and reports travel over sockets and take an
 * unknown number of frames. The manager, registry and server members are shared with the test
 * body, and the first two are valid only between SetUp and TearDown.
 */
#pragma once
// Test helper: the object system started with the device manager's class, a manager in slot 18,
// the registry, and a fake peripheral server on 127.0.0.1. Everything is undone in TearDown.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/services/module_interface_slots.h"
#include "modules/network/peripheral/peripheral_module.h"
#include "modules/network/peripheral/vrpn_device_manager.h"
#include "modules/network/peripheral/vrpn_device_registry.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "tests/modules/network/support/fake_peripheral_server.h"
#include "tests/support/engine_test_startup.h"

// A synchronisation node with fixed answers.
class FixedSyncNode : public FrameSyncNode {
public:
    FixedSyncNode(bool master, bool desynchronised) : master(master), desynchronised(desynchronised) {}
    bool IsMaster() const override { return master; }
    bool IsDesynchronised() const override { return desynchronised; }

private:
    bool master;
    bool desynchronised;
};

class PeripheralFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestLibrary library;
        library.registerClasses = &PeripheralModule::RegisterClasses;
        library.registerTransfers = &PeripheralModule::RegisterTransfers;
        EngineTestStartupOptions options;
        options.libraries = {library};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        manager = static_cast<VrpnDeviceManager*>(
            ProduceObject(&VrpnDeviceManager::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(VrpnDeviceManager::GlobalManagerSlot, manager);
        // Tests keep references to the records they configure.
        manager->Configured().reserve(16);
        // With room for sixteen entries, push_back moves no record, so references returned by
        // Configure stay valid. A seventeenth record in a list could reallocate it and leave them
        // dangling.
        manager->Added().reserve(16);
        VrpnDeviceRegistry::Create();
        registry = VrpnDeviceRegistry::Get();
    }
    void TearDown() override
    {
        // A test's sync node is a local of its body and is already gone here, so the global
        // pointer is dropped before anything can read it.
        SetFrameSyncNode(nullptr);
        VrpnDeviceRegistry::Destroy();
        // The slot is emptied before the manager is destroyed, so the global table does not hold a
        // pointer to a dead object.
        SetGlobalManager(VrpnDeviceManager::GlobalManagerSlot, nullptr);
        NativeObject::Destroy(manager);
        startup.Stop();
    }

    // Returns the stored copy, not the local record, so a test can watch the fields that later
    // refreshes write.
    VrpnDevice& Configure(const char* name, const char* device, const std::string& host, int32_t channel,
                          VrpnDeviceKind kind)
    {
        VrpnDevice record;
        record.name = name;
        record.device = device;
        record.host = CoreString(host);
        record.channel = channel;
        record.kind = int32_t(kind);
        manager->Configured().push_back(record);
        return manager->Configured().back();
    }

    // Updates (one frame each) until the condition holds or two seconds pass.
    bool UpdateUntil(const std::function<bool()>& condition)
    {
        // The condition is checked after an Update, so even one that already holds costs a frame.
        // A condition with side effects, such as sending a report, repeats them on every round.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            registry->Update();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Frames until the server holds a subscriber for the device.
    bool Subscribed(const char* device)
    {
        // Matches on the device name alone. When two kinds share a device, the first subscriber is
        // enough and the second may still be on its way.
        return UpdateUntil([&] {
            for (const auto& subscriber : server.Subscribers())
                if (subscriber.device == device)
                    return true;
            return false;
        });
    }

    EngineTestStartup startup;
    VrpnDeviceManager* manager = nullptr;
    VrpnDeviceRegistry* registry = nullptr;
    FakePeripheralServer server;
};
