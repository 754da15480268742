/*
 * Lets plugins and engine modules find each other's services through two function pointers backed
 * by one ordered map. Init must run before anything registers, since the map exists only from then
 * until Shutdown. The graphics interface, published through the same slot as other services,
 * passes device-event callbacks on to the global callback list.
 */
#include "runtime/plugin_interface_registry.h"

#include <map>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/stl_allocator.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "runtime/native_plugins.h"

namespace {

PluginInterfaceRegistry registry{};

}  // namespace

// Defined outside the unnamed namespace because the header declares this class for the registry's
// table pointer.
class PluginInterfaceTable {
public:
    using Entry = std::pair<const PluginInterfaceGuid, void*>;
    std::map<PluginInterfaceGuid, void*, std::less<PluginInterfaceGuid>, StlAllocator<Entry, Label6>> interfaces;
};

namespace {

void* GetInterfaceSlot(PluginInterfaceGuid guid)
{
    if (registry.table == nullptr)
        return nullptr;
    const auto& interfaces = registry.table->interfaces;
    // lower_bound gives the first key not less than guid, so equality must still be checked: with
    // only {2, 0} stored, a search for {1, 7} lands on {2, 0} and answers null.
    const auto found = interfaces.lower_bound(guid);
    return found != interfaces.end() && found->first == guid ? found->second : nullptr;
}

void RegisterInterfaceSlot(PluginInterfaceGuid guid, void* pointer)
{
    if (registry.table == nullptr) {
        ReportAt("An interface was registered before the plugin interface registry was initialised; it is ignored",
                 ReportMode::Error);
        return;
    }
    // emplace leaves an existing entry untouched and answers false, which is how the first
    // registration wins.
    if (registry.table->interfaces.emplace(guid, pointer).second)
        return;
    const char* engineName = guid == PluginInterfaceGuids::Graphics     ? "graphics"
                             : guid == PluginInterfaceGuids::Dispatcher ? "dispatcher"
                             : guid == PluginInterfaceGuids::VRModule   ? "VR module"
                                                                        : nullptr;
    // A GUID that is not one of the engine's three has no name here, so its repeat is dropped
    // silently.
    if (engineName != nullptr)
        ReportAt(FormatString("The %s interface {%016llX, %016llX} was registered again; the first registration stays",
                              engineName, static_cast<unsigned long long>(guid.high),
                              static_cast<unsigned long long>(guid.low))
                     .c_str(),
                 ReportMode::Error);
}

void RegisterDeviceEventCallbackSlot(PluginGraphicsInterface::DeviceEventCallback callback)
{
    if (callback != nullptr)
        GlobalCallbacks::Get().Register<GlobalList::PluginDeviceEvent>(callback);
}

void UnregisterDeviceEventCallbackSlot(PluginGraphicsInterface::DeviceEventCallback callback)
{
    if (callback != nullptr)
        GlobalCallbacks::Get().Unregister<GlobalList::PluginDeviceEvent>(callback);
}

PluginGraphicsInterface graphicsInterface{};

}  // namespace

bool PluginInterfaceRegistry::Init()
{
    if (registry.table == nullptr) {
        registry.table = NewLabelled<PluginInterfaceTable>(Label6);
        if (registry.table == nullptr)
            return false;
    }
    // The slots stay filled after Shutdown; each checks the table itself, so a late lookup answers
    // null and a late registration is reported.
    registry.GetInterface = &GetInterfaceSlot;
    registry.RegisterInterface = &RegisterInterfaceSlot;
    return true;
}

void PluginInterfaceRegistry::Shutdown()
{
    DeleteLabelled(registry.table, Label6);
    registry.table = nullptr;
}

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    return &registry;
}

void RegisterGraphicsInterface()
{
    graphicsInterface.GetRenderer = &GetCurrentPluginDeviceType;
    graphicsInterface.RegisterDeviceEventCallback = &RegisterDeviceEventCallbackSlot;
    graphicsInterface.UnregisterDeviceEventCallback = &UnregisterDeviceEventCallbackSlot;
    // The slot is null until the first Init. The interface is filled before this call, so whoever
    // looks it up finds its functions set.
    if (registry.RegisterInterface != nullptr)
        registry.RegisterInterface(PluginInterfaceGuids::Graphics, &graphicsInterface);
}

const PluginGraphicsInterface& GetPluginGraphicsInterface()
{
    return graphicsInterface;
}
