/* A plugin library for the plugin loader's tests, in C so that the test executable's source
 * glob leaves it to its own targets. It answers device events by appending
 * "<its name>:<device type>:<event>" to the log the test hands it through PluginSetLog, and
 * counts them. */
#include <stdint.h>

#ifndef TEST_PLUGIN_NAME
#error TEST_PLUGIN_NAME names the plugin
#endif

typedef void (*LogFunction)(const char* plugin, int32_t deviceType, int32_t eventType);

static LogFunction logFunction = 0;
static int32_t eventCount = 0;

__attribute__((visibility("default"))) void PluginSetLog(LogFunction function) { logFunction = function; }

/* The device events received since the library was loaded. */
__attribute__((visibility("default"))) int32_t PluginEventCount(void) { return eventCount; }

__attribute__((visibility("default"))) void PluginDeviceEvent(void* device, int32_t deviceType, int32_t eventType)
{
    (void)device;
    ++eventCount;
    if (logFunction != 0)
        logFunction(TEST_PLUGIN_NAME, deviceType, eventType);
}
