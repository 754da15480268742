#pragma once
// PluginInterfaceRegistry: the table through which native plugins and engine modules
// exchange services keyed by 128-bit GUIDs. One static instance; its address is what a
// plugin's load entry receives. Plugins use only the two function slots; the interface
// table behind them is the engine's.
//
// Rules: the first registration of a GUID stays; a later one is dropped, without a report
// except for the engine's own GUIDs below, whose later registration (a plugin trying to shadow
// the engine) is reported naming the GUID;
// a registered pointer is never removed on its own and must stay valid until Shutdown; a
// null pointer may be registered and then looks the same as an unknown GUID.
//
// Threads: no lock. Registration and lookup happen on the main thread or inside a plugin's
// load entry, which the main thread calls.
//
// Calling convention: the slots use the platform's C convention (System V on x86-64, which
// passes the 16-byte GUID in two registers) in place of a callee-pops convention.

#include <cstdint>

// A GUID as two unsigned 64-bit halves, high half first. Each half is little-endian, so in
// memory the four 32-bit words are: low and high word of the high half, then low and high
// word of the low half. Ordered by the high half, then the low half, both unsigned.
struct PluginInterfaceGuid {
    uint64_t high;
    uint64_t low;

    // From the four 32-bit words in their memory order.
    static constexpr PluginInterfaceGuid FromWords(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3)
    {
        return PluginInterfaceGuid{(static_cast<uint64_t>(word1) << 32) | word0,
                                   (static_cast<uint64_t>(word3) << 32) | word2};
    }

    friend constexpr bool operator==(const PluginInterfaceGuid&, const PluginInterfaceGuid&) = default;
    friend constexpr bool operator<(const PluginInterfaceGuid& a, const PluginInterfaceGuid& b)
    {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};
static_assert(sizeof(PluginInterfaceGuid) == 16, "a GUID is 16 bytes passed by value");

class PluginInterfaceTable;

struct PluginInterfaceRegistry {
    // The registered pointer, or null when the GUID is unknown (or the registry is not
    // initialised).
    void* (*GetInterface)(PluginInterfaceGuid guid);
    // Registers pointer under guid unless the GUID is registered already.
    void (*RegisterInterface)(PluginInterfaceGuid guid, void* pointer);
    // Engine-internal: the ordered dictionary, nodes under Label6.
    PluginInterfaceTable* table;

    // Creates the empty table and fills the two slots; false, with the table left null, when
    // the allocation fails. Once at start-up, before anything registers; a second call keeps
    // the existing table.
    static bool Init();
    // Destroys every node, frees the table and clears the pointer.
    static void Shutdown();
};

// The process's registry table (slots null until Init).
PluginInterfaceRegistry* GetPluginInterfaceRegistry();

// The GUIDs of the engine's own interfaces. The start-up registers the graphics interface in
// the same step as Init, so the engine's entries come before any plugin's.
namespace PluginInterfaceGuids {
inline constexpr PluginInterfaceGuid Graphics{0x7CBA0A9CA4DDB544, 0x8C5AD4926EB17B11};
inline constexpr PluginInterfaceGuid Dispatcher{0x9959C347F5AE374D, 0x9BADE6FC8EF49E7F};
inline constexpr PluginInterfaceGuid VRModule{0x3C1FEEFF22F14E65, 0x80CCBA4F19682DF3};
}  // namespace PluginInterfaceGuids

// What a plugin finds under PluginInterfaceGuids::Graphics. A device-event callback receives
// the event type of each device event (0 = initialise).
struct PluginGraphicsInterface {
    using DeviceEventCallback = void (*)(int32_t eventType);
    // The device type of the last device event 0.
    int32_t (*GetRenderer)();
    // Add to and remove from GlobalCallbacks list 50; removing an unknown callback does nothing.
    void (*RegisterDeviceEventCallback)(DeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(DeviceEventCallback callback);
};

// Fills the graphics interface and registers it; nothing when the registry is not initialised.
void RegisterGraphicsInterface();
const PluginGraphicsInterface& GetPluginGraphicsInterface();
