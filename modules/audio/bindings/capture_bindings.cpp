// Engine.Core.CaptureTexture: made by its script constructor for a device name, the device
// list, the requested size and frame rate, the device's playback and state, and the pixel
// reads every video texture shares.

#include <string>
#include <vector>

#include "math/matrix4x4.h"
#include "modules/audio/audio_script_classes.h"
#include "modules/audio/bindings/audio_bindings.h"
#include "modules/audio/bindings/video_pixel_bindings.h"
#include "modules/audio/video/capture_device_registry.h"
#include "modules/audio/video/capture_texture.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_core.h"
#include "scripting/script_wrapper.h"

namespace {

using Binding::ThisOrThrow;

CaptureTexture& CaptureOf(ScriptObjectPtr self) { return ThisOrThrow<CaptureTexture>(self); }

// One element of the device list as scripts hold it: the name's reference, then the flag.
struct ScriptCaptureDeviceInfo {
    // Elements are written straight into the script array's memory, so the order and types of
    // these fields must match the script structure.
    ScriptStringPtr name;
    int32_t flag;
};

// Binds a new native texture to the script object that is being constructed. The texture is made
// first, so a failure throws before the script object is bound to anything. It is then reset and
// awakened, tied to its wrapper, told that it was made by code, and last given the requested name,
// size and frame rate.
void Construct(ScriptObjectPtr self, ScriptStringArg deviceName, int32_t width, int32_t height, float frameRate)
{
    const std::string name = deviceName.ToStdString();
    CaptureTexture* texture = CaptureTexture::MakeForDevice(name);
    if (texture == nullptr)
        ScriptException::ThrowD("The capture texture for the device '%s' could not be made", name.c_str());
    NativeObject::ResetAndAwake(texture);
    ScriptObject::GetOrCreateWrapperLocked(self, texture);
    texture->OnLoaded(LoadMode::MadeByCode);
    texture->Configure(name, width, height, frameRate);
}

ScriptArrayPtr GetDevices()
{
    ScriptClassPtr klass = AudioScriptClasses::Get().captureDeviceInfoClass;
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s is missing from %s", AudioScriptClasses::CaptureDeviceInfoClassName,
                                ScriptCore::CoreAssemblyName);
    // The list is taken once, so the array's length and the loop below agree even if a device
    // comes or goes meanwhile.
    const std::vector<CaptureDeviceInfo> devices = ListCaptureDevices();
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(ScriptCaptureDeviceInfo), devices.size());
    // A failed array allocation skips the loop and returns null, while an empty device list
    // returns an array of length 0.
    for (size_t index = 0; array != nullptr && index < devices.size(); ++index) {
        auto* element = reinterpret_cast<ScriptCaptureDeviceInfo*>(
            ScriptArray::ElementAddress(array, index, sizeof(ScriptCaptureDeviceInfo)));
        const std::string& name = devices[index].name;
        // The name is a reference to a script object, so it is stored through the runtime's own
        // call and not by plain assignment. The flag is a plain number and can be written
        // directly.
        GetScriptRuntimeApi().SetArrayRef(array, &element->name,
                                          ScriptString::NewFromUtf8Len(name.data(), int32_t(name.size())));
        element->flag = devices[index].flag;
    }
    return array;
}

ScriptStringPtr GetDeviceName(ScriptObjectPtr self)
{
    // The local string keeps the characters alive while the script string is built from their
    // address and length.
    const std::string name = CaptureOf(self).GetDeviceName();
    return ScriptString::NewFromUtf8Len(name.data(), int32_t(name.size()));
}
void SetDeviceName(ScriptObjectPtr self, ScriptStringArg name)
{
    // The receiver is checked before the name is converted, so an invalid texture throws without
    // further work.
    CaptureTexture& texture = CaptureOf(self);
    texture.SetDeviceName(name.ToStdString());
}

int32_t GetRequestedWidth(ScriptObjectPtr self) { return CaptureOf(self).requestedWidth; }
// The requested size and frame rate setters only store their value; none of them restarts or
// reconfigures the device here.
void SetRequestedWidth(ScriptObjectPtr self, int32_t value) { CaptureOf(self).requestedWidth = value; }
int32_t GetRequestedHeight(ScriptObjectPtr self) { return CaptureOf(self).requestedHeight; }
void SetRequestedHeight(ScriptObjectPtr self, int32_t value) { CaptureOf(self).requestedHeight = value; }
float GetRequestedFPS(ScriptObjectPtr self) { return CaptureOf(self).requestedFrameRate; }
void SetRequestedFPS(ScriptObjectPtr self, float value) { CaptureOf(self).requestedFrameRate = value; }

void Play(ScriptObjectPtr self) { CaptureOf(self).Play(); }
void Pause(ScriptObjectPtr self) { CaptureOf(self).Pause(); }
void Stop(ScriptObjectPtr self) { CaptureOf(self).Stop(); }
bool IsPlaying(ScriptObjectPtr self) { return CaptureOf(self).IsPlaying(); }
bool DidUpdateThisFrame(ScriptObjectPtr self) { return CaptureOf(self).DidUpdateThisFrame(); }
bool IsReady(ScriptObjectPtr self) { return CaptureOf(self).IsReady(); }
void GetVideoMatrix(ScriptObjectPtr self, Matrix4x4f* result)
{
    // The matrix comes from a static function and does not depend on the texture. This call
    // remains for its check alone, so that an invalid receiver throws before the result is
    // written.
    CaptureOf(self);
    *result = CaptureTexture::GetVideoMatrix();
}
bool GetVideoVerticallyMirrored(ScriptObjectPtr self) { return CaptureOf(self).IsVerticallyMirrored(); }

#define CAPTURE_CALL(function) BindNativeCall<&function>(AUDIO_CAPTURE_CLASS #function)
// Registers the shared pixel functions under this class's prefix: PIXEL_CALL(GetPixel) becomes
// "Engine.Core.CaptureTexture::GetPixel" but runs VideoPixelBindings::GetPixel.
#define PIXEL_CALL(function) BindNativeCall<&VideoPixelBindings::function>(AUDIO_CAPTURE_CLASS #function)

// RegisterAll hands this table to the registration directly, without the copying done for the main
// group, so it carries its own end mark as the last entry.
const NativeCallBinding Entries[] = {
    CAPTURE_CALL(Construct),
    CAPTURE_CALL(GetDevices),
    CAPTURE_CALL(GetDeviceName),
    CAPTURE_CALL(SetDeviceName),
    CAPTURE_CALL(GetRequestedWidth),
    CAPTURE_CALL(SetRequestedWidth),
    CAPTURE_CALL(GetRequestedHeight),
    CAPTURE_CALL(SetRequestedHeight),
    CAPTURE_CALL(GetRequestedFPS),
    CAPTURE_CALL(SetRequestedFPS),
    CAPTURE_CALL(Play),
    CAPTURE_CALL(Pause),
    CAPTURE_CALL(Stop),
    CAPTURE_CALL(IsPlaying),
    CAPTURE_CALL(DidUpdateThisFrame),
    CAPTURE_CALL(IsReady),
    CAPTURE_CALL(GetVideoMatrix),
    CAPTURE_CALL(GetVideoVerticallyMirrored),
    PIXEL_CALL(GetPixel),
    PIXEL_CALL(GetPixels),
    PIXEL_CALL(GetPixels32),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> AudioBindings::CaptureEntries() { return Entries; }
