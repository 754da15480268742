/*
 * Keeps the VR provider records in one list and publishes the two-entry table that plugins
 * register through. Add filters a record by ABI version, ends its texts, checks its name against
 * the project's names and replaces an earlier record of that name. Lookup, removal and the
 * configuration check share NamesEqual, so they agree on what the same name is.
 */
#include "modules/vr/vr_provider_registry.h"

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/vr/vr_manager.h"
#include "objects/build_configuration.h"
#include "runtime/plugin_interface_registry.h"

namespace {

// Built on first use, so a registration does not depend on the order of static initialisation.
DynamicArray<VRProviderRecord>& List()
{
    static DynamicArray<VRProviderRecord> list(Label87);
    return list;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void RequestCurrentDeviceRebuild() { VRManager::RequestEyeTextureRebuildOfCurrentDevice(); }

// The order is part of the plugin contract: entry 0 registers, entry 1 asks for an eye texture
// rebuild.
const VRProviderInterface providerInterface{&VRProviderRegistry::Add, &RequestCurrentDeviceRebuild};

// A plugin's text may fill its field without a terminator.
void TerminateTexts(VRProviderRecord& record)
{
    record.name[VR_PROVIDER_TEXT_BYTES - 1] = '\0';
    record.secondName[VR_PROVIDER_TEXT_BYTES - 1] = '\0';
    record.library[VR_PROVIDER_TEXT_BYTES - 1] = '\0';
    record.fourthText[VR_PROVIDER_TEXT_BYTES - 1] = '\0';
}

int32_t IndexOf(const char* name)
{
    const DynamicArray<VRProviderRecord>& list = List();
    for (uint32_t index = 0; index < list.Size(); ++index)
        if (VRProviderRegistry::NamesEqual(list[index].name, name))
            return static_cast<int32_t>(index);
    return -1;
}

}  // namespace

// Stops at the first difference or shared terminator, so a shorter text is not read past its end.
// "None" equals "NONE", but not "None2", which differs at index 4. Null equals nothing, not even
// null.
bool VRProviderRegistry::NamesEqual(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    for (uint32_t index = 0; index < VR_PROVIDER_TEXT_BYTES; ++index) {
        if (LowerAscii(a[index]) != LowerAscii(b[index]))
            return false;
        if (a[index] == '\0')
            return true;
    }
    return true;
}

void VRProviderRegistry::Add(VRProviderRecord record)
{
    if (record.abiVersion != VR_ABI_VERSION) {
        // The report prints the name, so the texts need their terminators on this path too.
        TerminateTexts(record);
        ReportAt(FormatString("The VR provider '%s' was built for VR ABI version %u, not %u; it is not registered",
                              record.name, record.abiVersion, VR_ABI_VERSION)
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    TerminateTexts(record);
    // Without a build configuration no name counts as configured, and nothing is registered.
    if (!IsConfigured(record.name))
        return;
    // Removing first keeps names unique in the list. The name is read from the parameter's own
    // copy, so the shift in the list cannot alter it.
    Remove(record.name);
    List().PushBack(record);
}

bool VRProviderRegistry::IsConfigured(const char* name)
{
    const BuildConfiguration* configuration = BuildConfiguration::Get();
    if (configuration == nullptr)
        return false;
    for (const CoreString& configured : configuration->vrDeviceNames)
        if (NamesEqual(configured.c_str(), name))
            return true;
    return false;
}

const VRProviderRecord* VRProviderRegistry::Find(const char* name)
{
    const int32_t index = IndexOf(name);
    return index < 0 ? nullptr : &List()[static_cast<uint32_t>(index)];
}

void VRProviderRegistry::Remove(const char* name)
{
    const int32_t found = IndexOf(name);
    if (found < 0)
        return;
    DynamicArray<VRProviderRecord>& list = List();
    const uint32_t index = static_cast<uint32_t>(found);
    // Closes the gap by moving the later records down: removing index 0 of 3 moves two, removing
    // the last moves none. The raw move requires VRProviderRecord to stay plain data.
    std::memmove(list.begin() + index, list.begin() + index + 1, (list.Size() - index - 1) * sizeof(VRProviderRecord));
    (void)list.Resize(list.Size() - 1);
}

const DynamicArray<VRProviderRecord>& VRProviderRegistry::Records() { return List(); }

void VRProviderRegistry::Clear() { List().ClearAndFree(); }

void VRProviderRegistry::PublishInterface()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry == nullptr || registry->RegisterInterface == nullptr)
        return;
    // The registry keeps a pointer to the static table, which must therefore outlive each plugin's
    // use of it.
    registry->RegisterInterface(PluginInterfaceGuids::VRModule, const_cast<VRProviderInterface*>(&providerInterface));
}

const VRProviderInterface& VRProviderRegistry::Interface() { return providerInterface; }

const VRProviderInterface* VRProviderRegistry::LookUpInterface()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry == nullptr || registry->GetInterface == nullptr)
        return nullptr;
    return static_cast<const VRProviderInterface*>(registry->GetInterface(PluginInterfaceGuids::VRModule));
}
