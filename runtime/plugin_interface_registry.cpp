#include "runtime/plugin_interface_registry.h"

#include <map>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/stl_allocator.h"

namespace {

PluginInterfaceRegistry registry{};

}  // namespace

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
    registry.table->interfaces.emplace(guid, pointer);
}

}  // namespace

bool PluginInterfaceRegistry::Init()
{
    if (registry.table == nullptr) {
        registry.table = NewLabelled<PluginInterfaceTable>(Label6);
        if (registry.table == nullptr)
            return false;
    }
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
