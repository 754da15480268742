#include "modules/network/bindings/peripheral_bindings.h"

#include <string>

#include "core/services/module_interface_slots.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/network/peripheral/vrpn_device_manager.h"
#include "scripting/script_api.h"

namespace {

std::string Text(ScriptStringArg text) { return text.IsNull() ? std::string() : text.ToStdString(); }

// The record of the name, or null while the feature is off or no device has that name.
VrpnDevice* Record(ScriptStringArg name)
{
    VrpnDeviceManager* manager = VrpnDeviceManager::Get();
    if (manager == nullptr || GetFrameSyncNode() == nullptr)
        return nullptr;
    return manager->Find(Text(name));
}

VrpnDevice* ScriptFedRecord(ScriptStringArg name)
{
    VrpnDevice* device = Record(name);
    return device != nullptr && device->kind == int32_t(VrpnDeviceKind::ScriptFed) ? device : nullptr;
}

float GetAnalog(ScriptStringArg name)
{
    const VrpnDevice* device = Record(name);
    return device != nullptr ? device->analog : 0.0f;
}

bool GetButton(ScriptStringArg name)
{
    const VrpnDevice* device = Record(name);
    return device != nullptr && device->button != 0;
}

void GetTrackerPosition(ScriptStringArg name, Vector3f* out)
{
    if (out == nullptr)
        return;
    const VrpnDevice* device = Record(name);
    *out = device != nullptr ? device->position : Vector3f();
}

void GetTrackerRotation(ScriptStringArg name, Quaternionf* out)
{
    if (out == nullptr)
        return;
    const VrpnDevice* device = Record(name);
    *out = device != nullptr ? device->rotation : Quaternionf::Identity();
}

void SetAnalog(ScriptStringArg name, float value)
{
    if (VrpnDevice* device = ScriptFedRecord(name))
        device->analog = value;
}

void SetButton(ScriptStringArg name, bool pressed)
{
    if (VrpnDevice* device = ScriptFedRecord(name))
        device->button = pressed ? 1 : 0;
}

void SetTrackerPosition(ScriptStringArg name, const Vector3f* value)
{
    VrpnDevice* device = ScriptFedRecord(name);
    if (device != nullptr && value != nullptr)
        device->position = *value;
}

void SetTrackerRotation(ScriptStringArg name, const Quaternionf* value)
{
    VrpnDevice* device = ScriptFedRecord(name);
    if (device != nullptr && value != nullptr)
        device->rotation = *value;
}

VrpnDeviceManager* EnabledManager()
{
    return GetFrameSyncNode() != nullptr ? VrpnDeviceManager::Get() : nullptr;
}

bool AddDevice(ScriptStringArg name, ScriptStringArg device, ScriptStringArg host, int32_t channel, int32_t kind)
{
    VrpnDeviceManager* manager = EnabledManager();
    return manager != nullptr && manager->AddDevice(Text(name), Text(device), Text(host), channel, kind);
}

bool ChangeDevice(ScriptStringArg name, ScriptStringArg device, ScriptStringArg host, int32_t channel, int32_t kind)
{
    VrpnDeviceManager* manager = EnabledManager();
    return manager != nullptr && manager->ChangeDevice(Text(name), Text(device), Text(host), channel, kind);
}

bool IsConnected(ScriptStringArg name)
{
    VrpnDeviceManager* manager = EnabledManager();
    return manager != nullptr && manager->IsConnected(Text(name));
}

}  // namespace

std::span<const NativeCallBinding> PeripheralBindings::Entries()
{
    static const NativeCallBinding entries[] = {
        BindNativeCall<&GetAnalog>("Engine.Core.Peripherals::GetAnalog"),
        BindNativeCall<&GetButton>("Engine.Core.Peripherals::GetButton"),
        BindNativeCall<&GetTrackerPosition>("Engine.Core.Peripherals::GetTrackerPosition"),
        BindNativeCall<&GetTrackerRotation>("Engine.Core.Peripherals::GetTrackerRotation"),
        BindNativeCall<&SetAnalog>("Engine.Core.Peripherals::SetAnalog"),
        BindNativeCall<&SetButton>("Engine.Core.Peripherals::SetButton"),
        BindNativeCall<&SetTrackerPosition>("Engine.Core.Peripherals::SetTrackerPosition"),
        BindNativeCall<&SetTrackerRotation>("Engine.Core.Peripherals::SetTrackerRotation"),
        BindNativeCall<&AddDevice>("Engine.Core.Peripherals::AddDevice"),
        BindNativeCall<&ChangeDevice>("Engine.Core.Peripherals::ChangeDevice"),
        BindNativeCall<&IsConnected>("Engine.Core.Peripherals::IsConnected"),
        NativeCallBinding::EndMark(),
    };
    return entries;
}

uint32_t PeripheralBindings::RegisterAll() { return RegisterNativeCallTable(Entries()); }

void PeripheralBindings::Register() { RegisterAll(); }
