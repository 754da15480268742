// Engine.Core.SystemInfo (static): what the engine knows about the machine: values, flags and
// texts of the graphics capabilities record, the device's word and mode, format support, the
// graphics tier, the machine's own answers (processor count, operating system, processor,
// device model and name, hardware type) and the device interface's query. Only the two format
// queries raise. The render feature answers are the render bindings'.

#include <cstdint>

#include "core/services/system_info.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "runtime/runtime_service_slots.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// The device model a desktop machine answers.
constexpr const char* DesktopDeviceModel = "PC";
// The tier a record that was never given one answers from its first read on.
constexpr int32_t UnsetTier = -1;
// Written into the capabilities record itself by GetTierWithDefault, so it replaces the unset mark
// instead of merely being answered in its place.
constexpr int32_t DefaultTier = 2;

// Passes the length along with the characters, so the text's end comes from its size and not from
// a terminator. A new script string is made on every call.
ScriptStringPtr NewText(const CoreString& text)
{
    return ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size()));
}

// Hands the record out as const, so the plain getters below cannot change it. GetTierWithDefault
// fetches the record directly because it has to write to it.
const GraphicsCaps& Caps() { return GetGraphicsCaps(); }

ScriptStringPtr GetDeviceName() { return NewText(Caps().deviceName); }
ScriptStringPtr GetDeviceVendor() { return NewText(Caps().vendorName); }
ScriptStringPtr GetDeviceVersion() { return NewText(Caps().versionText); }

// The cast narrows the stored amount to the signed 32-bit integer that the script call returns;
// the unit stays megabytes.
int32_t GetVideoMemoryMegabytes() { return static_cast<int32_t>(Caps().videoMemoryMB); }
int32_t GetShaderLevel() { return Caps().shaderLevel; }
int32_t GetMaxTextureSize() { return Caps().maxTextureSize; }
int32_t GetMaxCubeMapSize() { return Caps().maxCubeMapSize; }
int32_t GetMaxRenderTargets() { return Caps().maxRenderTargets; }
int32_t GetMaxTextureArraySlices() { return Caps().maxTextureArraySlices; }
int32_t GetMaxTextureParameters() { return Caps().maxTextureParameters; }
int32_t GetNonPowerOfTwoLevel() { return Caps().npotLevel; }
int32_t GetApiVersionMajor() { return Caps().apiVersionMajor; }

// Comparing with 0 turns the stored flag into exactly 0 or 1, so a stored 4 would answer 1. The
// flags below follow the same pattern.
int32_t SupportsShadows() { return Caps().supportsShadows != 0; }
int32_t SupportsRenderTextures() { return Caps().supportsRenderTextures != 0; }
int32_t Supports3DTextures() { return Caps().supports3DTextures != 0; }
int32_t Supports2DArrayTextures() { return Caps().supports2DArrayTextures != 0; }
int32_t SupportsCubeArrayTextures() { return Caps().supportsCubeArrayTextures != 0; }
int32_t SupportsComputePrograms() { return Caps().supportsComputePrograms != 0; }
int32_t SupportsInstancing() { return Caps().supportsInstancing != 0; }
int32_t SupportsSparseTextures() { return Caps().supportsSparseTextures != 0; }

// The record holds a level here, not a flag: 0 answers 0, while 1 or anything higher answers 1.
int32_t SupportsGrabPasses() { return Caps().grabSupport >= 1; }
// Derived from a count instead of a flag of its own: a maximum of 0 answers 0 and a maximum of 8
// answers 1.
int32_t SupportsRandomWriteTargets() { return Caps().maxUAVParameters != 0; }

// Codes 0 and 62 upwards name no texture format.
int32_t SupportsTextureFormat(int32_t format)
{
    // The format indexes a fixed table below, so the range has to be settled first. Code 0 is
    // refused although the table has a slot for it; with 62 slots the last code accepted is 61.
    if (format < 1 || format >= GraphicsCapsTextureFormatCount)
        ScriptException::ThrowC("Texture format %d is not a texture format (1 to %d)", format,
                                GraphicsCapsTextureFormatCount - 1);
    return Caps().supportsTextureFormat[format] != 0;
}

int32_t SupportsRenderTextureFormat(int32_t format)
{
    // Here 0 is a valid format, unlike in the texture query above, so only negative codes and
    // those from FormatCount upwards raise before the table is indexed.
    if (format < 0 || format >= RenderTextureCaps::FormatCount)
        ScriptException::ThrowC("Render texture format %d is not a render texture format (0 to %d)", format,
                                RenderTextureCaps::FormatCount - 1);
    return Caps().renderTextures.supportsFormat[format] != 0;
}

// Answers 0 when there is no real device, so a script can ask before one exists without an
// exception.
int32_t GetDeviceWord()
{
    const GraphicsDevice* device = GetRealGraphicsDevice();
    return device != nullptr ? static_cast<int32_t>(device->GetDeviceWord()) : 0;
}

int32_t IsDeviceModeOne() { return GetGraphicsDeviceMode() == 1; }

// A getter that may write: a tier of -1 becomes 2 in the shared record, and later readers of the
// record see 2 as well. Any other stored tier, 0 included, is returned untouched.
int32_t GetTierWithDefault()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.tier == UnsetTier)
        caps.tier = DefaultTier;
    return caps.tier;
}

// The slot is a template argument, a pointer to the member that holds the query function. Each
// slot named in the table thus becomes a function of its own with no parameters, which is the
// shape the binding macro can take the address of.
template <CoreString (*SystemInfoSlots::*Slot)()>
ScriptStringPtr SystemText()
{
    // The slot is read anew on each call, so a query installed after start-up is picked up. The
    // local copy ensures that the pointer tested is the pointer called.
    CoreString (*query)() = GetSystemInfoSlots().*Slot;
    // An unfilled slot yields an empty text, not a null string, so scripts need no null check for
    // it.
    return NewText(query != nullptr ? query() : CoreString());
}

// An answer of 0 stands for an unfilled slot, so a script that divides work by this count has to
// allow for 0.
int32_t GetProcessorCount()
{
    int32_t (*query)() = GetSystemInfoSlots().processorCount;
    return query != nullptr ? query() : 0;
}

// A constant answer that asks no slot, unlike the other machine texts.
ScriptStringPtr GetDeviceModel() { return ScriptString::NewFromUtf8(DesktopDeviceModel); }

int32_t QueryDeviceInterface()
{
    bool (*query)() = GetRuntimeServiceSlots().QueryDeviceInterface;
    // The null test guards the call, and the bool result widens to 0 or 1. An unfilled slot
    // therefore reads the same as a query that answered false.
    return query != nullptr && query();
}

// Takes the script name separately because it often differs from the C++ one. The C++
// GetDeviceName serves GetGraphicsDeviceName, while the script's GetDeviceName is served by the
// deviceText slot. The name must be a string literal, since it is joined to the prefix at compile
// time, and a function argument with a bare comma in its template list would split into two macro
// arguments.
#define SYSTEM_INFO_CALL(function, name) BindNativeCall<&function>("Engine.Core.SystemInfo::" name)

const NativeCallBinding Entries[] = {
    SYSTEM_INFO_CALL(GetDeviceName, "GetGraphicsDeviceName"),
    SYSTEM_INFO_CALL(GetDeviceVendor, "GetGraphicsDeviceVendor"),
    SYSTEM_INFO_CALL(GetDeviceVersion, "GetGraphicsDeviceVersion"),
    SYSTEM_INFO_CALL(GetVideoMemoryMegabytes, "GetGraphicsMemorySize"),
    SYSTEM_INFO_CALL(GetShaderLevel, "GetGraphicsShaderLevel"),
    SYSTEM_INFO_CALL(GetMaxTextureSize, "GetMaxTextureSize"),
    SYSTEM_INFO_CALL(GetMaxCubeMapSize, "GetMaxCubeMapSize"),
    SYSTEM_INFO_CALL(GetMaxRenderTargets, "GetSupportedRenderTargetCount"),
    SYSTEM_INFO_CALL(GetMaxTextureArraySlices, "GetMaxTextureArraySlices"),
    SYSTEM_INFO_CALL(GetMaxTextureParameters, "GetMaxTextureParameters"),
    SYSTEM_INFO_CALL(GetNonPowerOfTwoLevel, "GetNonPowerOfTwoSupport"),
    SYSTEM_INFO_CALL(GetApiVersionMajor, "GetGraphicsApiVersionMajor"),
    SYSTEM_INFO_CALL(SupportsShadows, "GetSupportsShadows"),
    SYSTEM_INFO_CALL(SupportsRenderTextures, "GetSupportsRenderTextures"),
    SYSTEM_INFO_CALL(Supports3DTextures, "GetSupports3DTextures"),
    SYSTEM_INFO_CALL(Supports2DArrayTextures, "GetSupports2DArrayTextures"),
    SYSTEM_INFO_CALL(SupportsCubeArrayTextures, "GetSupportsCubeArrayTextures"),
    SYSTEM_INFO_CALL(SupportsComputePrograms, "GetSupportsComputeShaders"),
    SYSTEM_INFO_CALL(SupportsInstancing, "GetSupportsInstancing"),
    SYSTEM_INFO_CALL(SupportsSparseTextures, "GetSupportsSparseTextures"),
    SYSTEM_INFO_CALL(SupportsGrabPasses, "GetSupportsGrabPasses"),
    SYSTEM_INFO_CALL(SupportsRandomWriteTargets, "GetSupportsRandomWriteTargets"),
    SYSTEM_INFO_CALL(SupportsTextureFormat, "SupportsTextureFormat"),
    SYSTEM_INFO_CALL(SupportsRenderTextureFormat, "SupportsRenderTextureFormat"),
    SYSTEM_INFO_CALL(GetDeviceWord, "GetGraphicsDeviceWord"),
    SYSTEM_INFO_CALL(IsDeviceModeOne, "IsGraphicsDeviceModeOne"),
    SYSTEM_INFO_CALL(GetTierWithDefault, "GetGraphicsTier"),
    SYSTEM_INFO_CALL(GetProcessorCount, "GetProcessorCount"),
    SYSTEM_INFO_CALL(SystemText<&SystemInfoSlots::operatingSystem>, "GetOperatingSystem"),
    SYSTEM_INFO_CALL(SystemText<&SystemInfoSlots::processorName>, "GetProcessorType"),
    SYSTEM_INFO_CALL(GetDeviceModel, "GetDeviceModel"),
    SYSTEM_INFO_CALL(SystemText<&SystemInfoSlots::deviceText>, "GetDeviceName"),
    SYSTEM_INFO_CALL(SystemText<&SystemInfoSlots::machineType>, "GetMachineType"),
    SYSTEM_INFO_CALL(QueryDeviceInterface, "QueryDeviceInterface"),
    NativeCallBinding::EndMark(),
};

#undef SYSTEM_INFO_CALL

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::SystemInfoEntries() { return Entries; }
