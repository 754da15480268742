/*
 * Ties the loading of the configured native plugins to the end of start-up phase 1; the
 * configuration is looked up when the listener runs, so registration may come before it exists.
 */
#include "runtime/build_plugin_loading.h"

#include "core/startup/global_callbacks.h"
#include "objects/build_configuration.h"
#include "runtime/native_plugins.h"

void LoadBuildPlugins()
{
    if (const BuildConfiguration* configuration = BuildConfiguration::Get())
        LoadPreloadPlugins(configuration->pluginNames);
}

void RegisterBuildPluginListener()
{
    // Static storage, like GlobalCallbacks itself: one registration for the process.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    GlobalCallbacks::Get().Register<GlobalList::Phase1Done>(&LoadBuildPlugins);
}
