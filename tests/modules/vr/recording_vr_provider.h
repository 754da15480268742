#pragma once
// A VR provider for tests that logs every engine event and every graphics event it receives,
// in order, with their values. Two of them (index 0 and 1) can be registered at once; each
// answers its own initialise (accepting or refusing), reports the headset present or absent,
// and fills the interface table from the test's settings before the engine reads it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modules/vr/abi/vr_device_interface.h"
#include "modules/vr/abi/vr_provider_record.h"

struct RecordingVRProvider {
    using Logged = std::pair<int32_t, uint32_t>;
    static constexpr int32_t Count = 2;

    struct State {
        bool accepts = true;
        bool present = true;
        int32_t initialiseCalls = 0;
        // What initialise writes into the table; the event entries are the recorder's own.
        VRDeviceInterface table{};
    };

    static State& Of(int32_t index);
    // Forgets every log and puts both providers back to accepting, present and a zero table.
    static void Reset();
    // The provider's record, ready for the provider interface.
    static VRProviderRecord Record(const char* name, int32_t index = 0);
    static std::vector<Logged>& Events();
    static std::vector<Logged>& GraphicsEvents();
    // The event types alone, in order.
    static std::vector<int32_t> EventTypes();
    static std::vector<int32_t> GraphicsEventCodes();
};
