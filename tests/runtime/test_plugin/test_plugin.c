/* A plugin library for the plugin loader's tests, in C so that the test executable's source
 * glob leaves it to its own targets, and so that the registry is reached through the plain C
 * ABI only.
 *
 * Every variant answers device events by appending "<its name>:<device type>:<event>" to the
 * log the test hands it through PluginSetLog, and counts them. With TEST_PLUGIN_FULL it also
 * exports the load, dispatcher-binding, render-event and audio entries: the load entry finds
 * the test's text log and the engine's graphics interface in the registry, registers a
 * device-event callback there and registers an interface of its own. Every entry writes a line
 * to the text log when there is one. */
#include <stdint.h>
#include <stdio.h>

#ifndef TEST_PLUGIN_NAME
#error TEST_PLUGIN_NAME names the plugin
#endif

#define EXPORT __attribute__((visibility("default")))

typedef void (*LogFunction)(const char* plugin, int32_t deviceType, int32_t eventType);

typedef struct {
    uint64_t high;
    uint64_t low;
} Guid;

typedef struct {
    void* (*GetInterface)(Guid guid);
    void (*RegisterInterface)(Guid guid, void* pointer);
    void* table;
} Registry;

typedef void (*DeviceEventCallback)(int32_t eventType);

typedef struct {
    int32_t (*GetRenderer)(void);
    void (*RegisterDeviceEventCallback)(DeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(DeviceEventCallback callback);
} GraphicsInterface;

/* The test's interface: a line writer and a hook run after each render event. */
typedef struct {
    void (*Write)(const char* line);
    void (*AfterRenderEvent)(const char* plugin, int32_t eventId);
} TextLog;

static LogFunction logFunction = 0;
static int32_t eventCount = 0;
static TextLog* textLog = 0;

static void WriteLine(const char* line)
{
    if (textLog != 0 && textLog->Write != 0)
        textLog->Write(line);
}

EXPORT void PluginSetLog(LogFunction function) { logFunction = function; }

/* The device events received since the library was loaded. */
EXPORT int32_t PluginEventCount(void) { return eventCount; }

EXPORT void PluginDeviceEvent(void* device, int32_t deviceType, int32_t eventType)
{
    char line[128];
    ++eventCount;
    if (logFunction != 0)
        logFunction(TEST_PLUGIN_NAME, deviceType, eventType);
    snprintf(line, sizeof(line), "%s:device:%p:%d:%d", TEST_PLUGIN_NAME, device, (int)deviceType, (int)eventType);
    WriteLine(line);
}

#ifdef TEST_PLUGIN_FULL

static const Guid TextLogGuid = {0x7E57000000000000ull, 0x1ull};
static const Guid GraphicsGuid = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

/* What this plugin registers under its own GUID: its name's first byte in the low half. */
EXPORT int32_t PluginOwnInterface = 0;
static GraphicsInterface* graphics = 0;
static void* boundDispatcher = 0;

static void OnGraphicsEvent(int32_t eventType)
{
    char line[64];
    snprintf(line, sizeof(line), "%s:callback:%d", TEST_PLUGIN_NAME, (int)eventType);
    WriteLine(line);
}

EXPORT void PluginLoad(Registry* registry)
{
    char line[64];
    const Guid own = {0x7E57000000000001ull, (uint64_t)(unsigned char)TEST_PLUGIN_NAME[0]};
    if (registry->GetInterface != 0) {
        textLog = (TextLog*)registry->GetInterface(TextLogGuid);
        graphics = (GraphicsInterface*)registry->GetInterface(GraphicsGuid);
    }
    snprintf(line, sizeof(line), "%s:load:renderer=%d", TEST_PLUGIN_NAME,
             graphics != 0 ? (int)graphics->GetRenderer() : -1);
    WriteLine(line);
    if (graphics != 0)
        graphics->RegisterDeviceEventCallback(&OnGraphicsEvent);
    if (registry->RegisterInterface != 0)
        registry->RegisterInterface(own, &PluginOwnInterface);
}

/* Takes the callback back out of the graphics interface's list. */
EXPORT void PluginUnregisterCallback(void)
{
    if (graphics != 0)
        graphics->UnregisterDeviceEventCallback(&OnGraphicsEvent);
}

EXPORT void PluginBindDispatcher(void* dispatcher)
{
    char line[64];
    boundDispatcher = dispatcher;
    snprintf(line, sizeof(line), "%s:dispatcher:%s", TEST_PLUGIN_NAME, dispatcher != 0 ? "set" : "null");
    WriteLine(line);
}

EXPORT void* PluginBoundDispatcher(void) { return boundDispatcher; }

EXPORT void PluginRenderEvent(int32_t eventId)
{
    char line[64];
    snprintf(line, sizeof(line), "%s:render:%d", TEST_PLUGIN_NAME, (int)eventId);
    WriteLine(line);
    if (textLog != 0 && textLog->AfterRenderEvent != 0)
        textLog->AfterRenderEvent(TEST_PLUGIN_NAME, eventId);
}

/* One more than the value the argument points at. */
EXPORT int32_t PluginAudioEntry(void* argument) { return argument != 0 ? *(const int32_t*)argument + 1 : -1; }

#endif
