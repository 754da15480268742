#pragma once
// Choosing and creating the real graphics device. SelectGraphicsApiFromCommandLine reads the
// device options; CreateGraphicsDevice (start-up passes a flag word of 0) tries the requested
// type, then the project's list of device types (BuildConfiguration::graphicsApis), then type 2,
// then type 1, through the creation entry (graphics/graphics_backends.h). The device it makes
// becomes the real device, with its id maps, the back buffer as active target and frame hook 61.
//
// Command-line values are outside input: a device type outside 0..21 counts as none, an adapter
// value converts as strtol does (a text that is no number gives 0, an out-of-range number the
// nearest 32-bit value), and an unknown type gets the fixed display name. Main thread.

#include <cstdint>

#include "graphics/graphics_device_types.h"

class GraphicsDevice;

// Option names, without the leading '-'. Where several device-type options are given, the
// last of this list that is present wins (the type-4 option comes first, so any other wins).
namespace GraphicsCommandLineOption {
constexpr const char* ThreadingMode0 = "device-threads-0";
constexpr const char* ThreadingMode2 = "dev-thread-2";
constexpr const char* ThreadingMode1 = "dev-thread-1";
// The headless player passes it: requests the null device.
constexpr const char* NullDevice = "null-graphics";
constexpr const char* DeviceType1 = "api-type-1";
// Type 17 at levels 5 to 12, in order; the two last also give level 12.
constexpr const char* CoreLevels[8] = {"api17-level-05", "api17-level-06", "api17-level-07", "api17-level-08",
                                       "api17-level-09", "api17-level-10", "api17-level-11", "api17-level-12"};
constexpr const char* CoreLatest[2] = {"api17-latest", "api17-level-max"};
constexpr const char* DeviceType8 = "api8-level-1";
// Type 11 at levels 2, 3, 4 and 4.
constexpr const char* FamilyLevels[4] = {"api11-level2", "api11-level3", "api11-level4-ex", "api11-lvl4"};
constexpr const char* DeviceType2 = "api-type-02";
constexpr const char* DeviceType18 = "api-type-18";
constexpr const char* ExtraDeviceFlag = "extra-dev-flag";
constexpr const char* DeviceType21 = "api21-device";
// Takes a value: the adapter for the back end.
constexpr const char* Adapter = "gpu";
// Takes a value: one of the RendererModeWord texts.
constexpr const char* RendererMode = "renderer-style";
// Tries a requested type that the project's list lacks.
constexpr const char* IgnoreProjectList = "ignore-project-api-list";
// Every option above: the ones a shell passes on to the engine untouched.
constexpr const char* All[] = {ThreadingMode0, ThreadingMode2, ThreadingMode1, NullDevice, DeviceType1,
                               CoreLevels[0], CoreLevels[1], CoreLevels[2], CoreLevels[3], CoreLevels[4],
                               CoreLevels[5], CoreLevels[6], CoreLevels[7], CoreLatest[0], CoreLatest[1],
                               DeviceType8, FamilyLevels[0], FamilyLevels[1], FamilyLevels[2], FamilyLevels[3],
                               DeviceType2, DeviceType18, ExtraDeviceFlag, DeviceType21, Adapter, RendererMode,
                               IgnoreProjectList};
}  // namespace GraphicsCommandLineOption

// The values of the renderer-mode option: the first two turn the project's graphics option
// flag on with renderer mode 0 or 1; any other value turns it on unless it is Off.
namespace RendererModeWord {
constexpr const char* Mode0 = "mode0";
constexpr const char* Mode1 = "mode1";
constexpr const char* Off = "off";
}  // namespace RendererModeWord

// Bits of the creation flag word.
namespace GraphicsCreationFlag {
constexpr uint32_t Threaded = 1u << 0;
constexpr uint32_t ExtraDevice = 1u << 1;
constexpr uint32_t SingleQueue = 1u << 2;
// The caller's secondary-device flag: the device is made and returned, nothing is registered.
constexpr uint32_t Secondary = 1u << 5;
}  // namespace GraphicsCreationFlag

// What SelectGraphicsApiFromCommandLine found.
struct GraphicsApiSelection {
    static constexpr int32_t NoType = -1;
    static constexpr int32_t NoThreadingMode = -1;
    int32_t requestedType = NoType;
    int32_t apiLevel = 0;
    int32_t threadingMode = NoThreadingMode;
    bool extraDeviceFlag = false;
    bool adapterGiven = false;
    int32_t adapter[2] = {0, 0};
};

// The fixed text handed to the fatal-error path when no device can be made.
constexpr const char* NoGraphicsDeviceMessage = "No graphics device could be initialised";
// The display name of a type outside 0..21.
constexpr const char* UnknownGraphicsDeviceTypeName = "Unknown device type";

// Reads the options into the selection (replacing what an earlier call found). Device creation
// runs it once before the first device is made unless it ran already.
void SelectGraphicsApiFromCommandLine();
const GraphicsApiSelection& GetGraphicsApiSelection();
// Forgets what SelectGraphicsApiFromCommandLine read (the selection and the renderer mode), so
// that the next device creation reads the command line again: an engine started again in the
// same process may have other options. The platform shut-down (DestroyGraphicsDevices) calls it.
void ResetGraphicsApiSelection();

// The display name of a type; the fixed name for any value outside 0..21.
const char* GetGraphicsDeviceTypeName(int32_t type);

// True for the types that get bit 2: those outside 1..21 and 3, 4, 5, 6, 7, 9, 10, 15, 18, 19.
bool GraphicsDeviceTypeNeedsSingleQueue(int32_t type);
// The threading part of the flag word: mode 1 gives bit 0, mode 2 nothing; any other mode gives
// bit 0 on several processors when interactive, and mode 0 adds bit 2.
uint32_t GraphicsThreadingFlags(int32_t threadingMode, uint32_t processorCount, bool interactive);

// The renderer mode the renderer-mode option set (0 until it sets one).
int32_t GetGraphicsRendererMode();

// The new real device, or null (start-up then fails). With GraphicsCreationFlag::Secondary the
// device is only made and returned.
GraphicsDevice* CreateGraphicsDevice(uint32_t flags);
// The first device the project's list yields, in list order, or null.
GraphicsDevice* CreateGraphicsDeviceFromProjectList(uint32_t flags);

// Frame hook 61: GraphicsDevice::FrameHook of the calling thread's device.
void GraphicsFrameHook();
