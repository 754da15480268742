/*
 * Runs network manager tests against an engine started as far as the global manager slots, with
 * the outside world replaced by static hooks. Managers report through Keep, which appends to one
 * event list shared by the managers of a test, and read their time from a variable the test moves.
 * SetUp installs the hooks before a manager exists; a test then picks a peer kind, updates its
 * managers and queries the list through Count and Last. TearDown destroys the managers first and
 * takes the hooks away after.
 */
#pragma once
// Test helper: the object system started with the network manager's class, managers made on
// a peer of the test's choice (a recording peer or the packet library on 127.0.0.1), and the
// connection events kept instead of broadcast. Everything it changes is restored.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/network/multiplayer/host_list_client.h"
#include "modules/network/multiplayer/network_manager.h"
#include "objects/message_descriptor.h"
#include "objects/native_object.h"
#include "tests/modules/network/support/recording_packet_peer.h"
#include "tests/support/engine_test_startup.h"

struct NetworkEvent {
    std::string name;
    bool hasArgument = false;
    int32_t argument = 0;
    const NetworkManager* manager = nullptr;
};

class NetworkManagerFixture : public ::testing::Test {
protected:
    static inline std::vector<NetworkEvent> events;
    // Null except inside UpdateAs, so an event raised by a direct call such as StartServer carries
    // no manager.
    static inline const NetworkManager* sinkOwner = nullptr;
    static inline double now = 100.0;
    // Called for each event before it is kept; a test may act on it.
    static inline void (*onEvent)(const NetworkEvent&) = nullptr;

    static void Keep(const MessageDescriptor& message, bool hasArgument, int32_t argument)
    {
        NetworkEvent event{message.name, hasArgument, argument, sinkOwner};
        events.push_back(event);
        // The hook gets the local copy, not the list element, so it may clear the list or cause
        // further events without its reference dangling.
        if (onEvent != nullptr)
            onEvent(event);
    }
    static double Now() { return now; }
    static void RegisterManagerClasses()
    {
        NetworkManager::RegisterClass();
        HostListClient::RegisterClass();
    }

    void SetUp() override
    {
        EngineTestLibrary library;
        library.registerClasses = &RegisterManagerClasses;
        EngineTestStartupOptions options;
        options.libraries = {library};
        startup.Start(EngineTestStage::GlobalManagerSlots, std::move(options));
        // Copied before the bind address is changed, as the settings are shared by the whole
        // process and TearDown puts this copy back.
        savedSettings = NetworkManager::PeerSettings();
        NetworkManager::PeerSettings().bindAddress = "127.0.0.1";
        NetworkManager::SetEventSink(&Keep);
        NetworkManager::SetRealTimeSource(&Now);
        events.clear();
        onEvent = nullptr;
        now = 100.0;
    }
    void TearDown() override
    {
        for (NetworkManager* manager : made)
            NativeObject::Destroy(manager);
        made.clear();
        NetworkManager::SetPeerMaker(nullptr, nullptr);
        NetworkManager::SetEventSink(nullptr);
        NetworkManager::SetRealTimeSource(nullptr);
        NetworkManager::PeerSettings() = savedSettings;
        NetworkManager::DefaultServiceHosts() = NetworkManager::ServiceHosts{};
        startup.Stop();
    }

    NetworkManager* MakeOnRecordingPeer(RecordingPacketPeer*& peer)
    {
        NetworkManager::SetPeerMaker(&RecordingPacketPeer::Make, &RecordingPacketPeer::Destroy);
        NetworkManager* manager = Make();
        // The cast holds because the recording maker was installed before this manager was made.
        peer = static_cast<RecordingPacketPeer*>(&manager->Peer());
        return manager;
    }
    NetworkManager* MakeOnLibraryPeer()
    {
        NetworkManager::SetPeerMaker(nullptr, nullptr);
        return Make();
    }

    // With a manager given, events raised outside UpdateAs are not counted, since they carry null.
    size_t Count(const char* name, const NetworkManager* manager = nullptr) const
    {
        size_t count = 0;
        for (const NetworkEvent& event : events)
            count += event.name == name && (manager == nullptr || event.manager == manager) ? 1 : 0;
        return count;
    }
    // Searches from the newest event back. The pointer goes into the list and is good until the
    // next event or clear; null means no such event.
    const NetworkEvent* Last(const char* name) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->name == name)
                return &*it;
        }
        return nullptr;
    }

    // Updates the manager with the events it raises marked as its own.
    static void UpdateAs(NetworkManager& manager)
    {
        sinkOwner = &manager;
        manager.Update();
        sinkOwner = nullptr;
    }

    EngineTestStartup startup;
    PacketPeerSettings savedSettings;
    std::vector<NetworkManager*> made;

private:
    NetworkManager* Make()
    {
        made.push_back(static_cast<NetworkManager*>(
            ProduceObject(&NetworkManager::typeRecord, 0, Label50, CreateMode::Normal)));
        return made.back();
    }
};
