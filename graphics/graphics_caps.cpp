/*
 * Holds the single capability record and answers questions from it. Device code fills the fields
 * first; FinishSetup then derives the rendering-path flags from them and tells the listeners. The
 * requirement checks compare the same fields with fixed minimums for the device kind and return a
 * message, or an empty string when the device passes.
 */
#include "graphics/graphics_caps.h"

#include <cstdarg>
#include <cstdio>

#include "core/startup/global_callbacks.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "math/color_space.h"

namespace {

// The platform's graphics version number that rendering path 2 needs (0: the platform has
// none, which Linux does not report).
constexpr int32_t PathTwoMinimumVersion = 450;
constexpr int32_t PlatformGraphicsVersion = 0;

// Declared apart from its definition because GCC does not accept the attribute on a definition; it
// lets the compiler check the arguments against the format.
CoreString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
CoreString Format(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 511 characters and a terminator, so a long device name shortens the
    // message and cannot overrun the buffer.
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return CoreString(text);
}

}  // namespace

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps caps;
    return caps;
}

bool GraphicsCaps::SupportsProgramType(int32_t programType) const
{
    // The second bound keeps the loop inside the array even if a device reports more than ten
    // types.
    for (int32_t index = 0; index < programTypeCount && index < GraphicsCapsMaxProgramTypes; ++index) {
        if (programTypes[index] == programType)
            return true;
    }
    return false;
}

bool GraphicsCaps::SupportsTextureFormat(int32_t format) const
{
    return format >= 0 && format < GraphicsCapsTextureFormatCount && supportsTextureFormat[format] != 0;
}

void GraphicsCaps::FinishSetup() { FinishSetupWithVersion(PlatformGraphicsVersion); }

void GraphicsCaps::FinishSetupWithVersion(int32_t platformVersion)
{
    const bool versionAllows = platformVersion == 0 || platformVersion >= PathTwoMinimumVersion;
    // Shader level 30 with the flag set passes at version 0 or 450 and fails at 440.
    supportsRenderingPath2 = shaderLevel >= 30 && pathTwoFlag != 0 && versionAllows ? 1 : 0;
    supportsRenderingPath3 = supportsRenderingPath2 != 0 && maxRenderTargets > 3 ? 1 : 0;
    // Raised last, so listeners already read the new path flags.
    GlobalCallbacks::Get().Invoke<GlobalList::GraphicsCapsReady>();
}

// Only the texts are emptied; the numeric fields and flags keep the last device's values.
void GraphicsCaps::ClearTexts()
{
    deviceName = CoreString();
    vendorName = CoreString();
    versionText = CoreString();
    driverText = CoreString();
    extensionsText = CoreString();
}

CoreString GraphicsCaps::CheckMinimumRequirements() const
{
    const GraphicsDevice* device = GetMainGraphicsDevice();
    // With no main device the kind becomes 4, for which none of the checks below applies, so the
    // result is empty.
    const int32_t kind = device != nullptr ? static_cast<int32_t>(device->GetDeviceType())
                                           : static_cast<int32_t>(GraphicsDeviceType::Null);
    return CheckMinimumRequirementsFor(kind);
}

CoreString GraphicsCaps::CheckMinimumRequirementsFor(int32_t kind) const
{
    const char* name = deviceName.c_str();
    // Folds the version into one number for the comparisons: 3.1 becomes 31 and 4.5 becomes 45.
    // This keeps versions in order as long as the minor number stays below 10.
    const int32_t version = apiVersionMajor * 10 + apiVersionMinor;
    const int32_t major = apiVersionMajor;
    const int32_t minor = apiVersionMinor;
    if (supportsLinearColorSpace == 0 && ColorSpace::GetActive() == ColorSpace::Linear && kind != 4)
        return Format("The graphics device %s cannot render in the linear colour space", name);
    if (kind == 17 && version < 31)
        return Format("The graphics device %s offers API version %d.%d; 3.1 or later is needed", name, major, minor);
    if (kind == 8 || kind == 11) {
        if (deviceLevel == 1 && version < 20)
            return Format("The graphics device %s offers API version %d.%d; 2.0 or later is needed", name, major,
                          minor);
        // Tested before the 3.0 minimum, which version 0 would also fail, so that an unknown
        // version gets its own message.
        if (deviceLevel == 2 && version == 0)
            return Format("The API version of the graphics device %s could not be determined", name);
        if (deviceLevel == 2 && version < 30)
            return Format("The graphics device %s offers API version %d.%d; 3.0 or later is needed", name, major,
                          minor);
        if ((deviceLevel == 3 || deviceLevel == 4) && version < 31)
            return Format("The graphics device %s offers API version %d.%d; 3.1 or later is needed", name, major,
                          minor);
    }
    if (kind == 1) {
        // A first version of 0 is skipped, while a second version of 0 fails. Version 2.0 is
        // stored as 0x200, so 0x104 would be 1.4 and too low.
        if ((firstProgramVersion != 0 && firstProgramVersion < 0x200) || secondProgramVersion < 0x200)
            return Format("The graphics device %s supports program model %d.%d; 2.0 or later is needed", name,
                          secondProgramVersion >> 8, secondProgramVersion & 0xFF);
        if (requiredProgramFlag == 0)
            return Format("The graphics device %s lacks a program feature the engine needs", name);
        if ((capabilityBitsA & (1u << 2)) == 0 || (capabilityBitsB & (1u << 8)) == 0)
            return Format("The graphics device %s lacks a blending feature the engine needs", name);
        if ((capabilityBitsC & (1u << 8)) == 0)
            return Format("The graphics device %s lacks a texture feature the engine needs", name);
    }
    return CoreString();
}

RenderTextureCaps::RenderTextureCaps()
{
    // These arrays have no initialisers in the class, so the default profile has to be written
    // here. Each mask is 2 + 4 + 16 + 256 = 278, the bits for 1, 2, 4 and 8 samples.
    for (int32_t code = 0; code < FormatCount; ++code) {
        supportsFormat[code] = 1;
        supportsExtendedUsage[code] = 1;
        colorSampleMasks[code] = UpToEightSamples;
        sRGBColorSampleMasks[code] = UpToEightSamples;
    }
    for (uint32_t& mask : depthSampleMasks)
        mask = UpToEightSamples;
}
