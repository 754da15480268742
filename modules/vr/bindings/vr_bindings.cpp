#include "modules/vr/bindings/vr_bindings.h"

#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_manager.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"

namespace {

VRDevice* Device() { return VRManager::GetCurrentDevice(); }

// A copy of the device's text in a new script string.
ScriptStringPtr NewScriptString(const CoreString& text)
{
    return ScriptString::NewFromUtf8Len(text.data(), int32_t(text.size()));
}

bool GetEnabled()
{
    const VRDevice* device = Device();
    return device != nullptr && device->IsEnabled();
}

void SetEnabled(bool enabled)
{
    VRDevice* device = Device();
    if (device != nullptr && VRManager::Instance() != nullptr)
        device->SetEnabled(enabled);
}

bool IsActive()
{
    const VRDevice* device = Device();
    return device != nullptr && device->IsActive();
}

bool GetShowDeviceView()
{
    const VRDevice* device = Device();
    return device != nullptr && device->ShowsDeviceView();
}

void SetShowDeviceView(bool show)
{
    if (VRDevice* device = Device())
        device->SetShowDeviceView(show);
}

float GetEyeTextureScale()
{
    const VRDevice* device = Device();
    return device != nullptr ? device->GetEyeTextureScale() : 0.0f;
}

void SetEyeTextureScale(float scale)
{
    if (VRDevice* device = Device())
        device->SetEyeTextureScale(scale);
}

int32_t GetEyeTextureWidth()
{
    const VRDevice* device = Device();
    return device != nullptr ? device->GetEyeTextureWidth() : 0;
}

int32_t GetEyeTextureHeight()
{
    const VRDevice* device = Device();
    return device != nullptr ? device->GetEyeTextureHeight() : 0;
}

float GetViewportScale()
{
    const VRDevice* device = Device();
    return device != nullptr ? device->GetViewportScale() : 0.0f;
}

void SetViewportScale(float scale)
{
    if (VRDevice* device = Device())
        device->SetViewportScale(scale);
}

bool IsPresent()
{
    const VRDevice* device = Device();
    return device != nullptr && device->IsPresent();
}

float GetRefreshRate()
{
    const VRDevice* device = Device();
    return device != nullptr && device->IsActive() ? device->GetInterface().refreshRate : 0.0f;
}

void GetNativePtr(void** out)
{
    const VRDevice* device = Device();
    *out = device != nullptr && device->IsActive() ? device->GetInterface().nativePointer : nullptr;
}

float GetFrameTimingValue()
{
    const VRDevice* device = Device();
    return device != nullptr && device->IsActive() ? device->GetInterface().frameTimingValue : 0.0f;
}

void Recenter()
{
    if (VRDevice* device = Device())
        device->Recenter();
}

ScriptStringPtr GetLoadedDeviceName()
{
    const VRDevice* device = Device();
    return NewScriptString(device != nullptr ? device->GetDeviceName() : CoreString());
}

ScriptStringPtr GetModel()
{
    const VRDevice* device = Device();
    return NewScriptString(device != nullptr ? device->GetModel() : CoreString());
}

// Relative to nothing: the node's pose as the device tracks it.
void GetNodeLocalPosition(int32_t nodeType, Vector3f* out)
{
    const VRDevice* device = Device();
    *out = device != nullptr ? device->GetNodePosition(nodeType) : Vector3f(0.0f, 0.0f, 0.0f);
}

void GetNodeLocalRotation(int32_t nodeType, Quaternionf* out)
{
    const VRDevice* device = Device();
    *out = device != nullptr ? device->GetNodeRotation(nodeType) : Quaternionf::Identity();
}

ScriptArrayPtr GetSupportedDevices() { return Binding::StringVectorToArray(VRManager::BuildDeviceList()); }

// Null elements are skipped; a null array asks for no device, as an empty one does.
void LoadDeviceByName(ScriptArrayPtr names)
{
    CoreStringVector list;
    const uint32_t count = names != nullptr ? ScriptArray::Length(names) : 0;
    for (uint32_t index = 0; index < count; ++index) {
        const auto text = static_cast<ScriptStringPtr>(ScriptArray::GetRef(names, index));
        if (text != nullptr)
            list.push_back(CoreString(ScriptString::ToStdString(text).c_str()));
    }
    const VRDevice* device = Device();
    VRManager::RequestLoad(list, device != nullptr && device->IsEnabled());
}

#define VR_ENTRY(function) BindNativeCall<&function>("Engine.Core.VR::" #function)

const NativeCallBinding Calls[] = {
    VR_ENTRY(GetEnabled),
    VR_ENTRY(SetEnabled),
    VR_ENTRY(IsActive),
    VR_ENTRY(GetShowDeviceView),
    VR_ENTRY(SetShowDeviceView),
    VR_ENTRY(GetEyeTextureScale),
    VR_ENTRY(SetEyeTextureScale),
    VR_ENTRY(GetEyeTextureWidth),
    VR_ENTRY(GetEyeTextureHeight),
    VR_ENTRY(GetViewportScale),
    VR_ENTRY(SetViewportScale),
    VR_ENTRY(IsPresent),
    VR_ENTRY(GetRefreshRate),
    VR_ENTRY(GetNativePtr),
    VR_ENTRY(GetFrameTimingValue),
    VR_ENTRY(Recenter),
    VR_ENTRY(GetLoadedDeviceName),
    VR_ENTRY(GetModel),
    VR_ENTRY(GetNodeLocalPosition),
    VR_ENTRY(GetNodeLocalRotation),
    VR_ENTRY(GetSupportedDevices),
    VR_ENTRY(LoadDeviceByName),
    NativeCallBinding::EndMark(),
};

#undef VR_ENTRY

}  // namespace

std::span<const NativeCallBinding> VRBindings::Entries() { return Calls; }

uint32_t VRBindings::RegisterAll() { return RegisterNativeCallTable(Entries()); }
