#include "graphics/graphics_caps.h"

#include "core/startup/global_callbacks.h"

namespace {

// The platform's graphics version number that rendering path 2 needs (0: the platform has
// none, which Linux does not report).
constexpr int32_t PathTwoMinimumVersion = 450;
constexpr int32_t PlatformGraphicsVersion = 0;

}  // namespace

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps caps;
    return caps;
}

bool GraphicsCaps::SupportsProgramType(int32_t programType) const
{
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

void GraphicsCaps::FinishSetup()
{
    const bool versionAllows = PlatformGraphicsVersion == 0 || PlatformGraphicsVersion >= PathTwoMinimumVersion;
    supportsRenderingPath2 = shaderLevel >= 30 && pathTwoFlag != 0 && versionAllows ? 1 : 0;
    supportsRenderingPath3 = supportsRenderingPath2 != 0 && maxRenderTargets > 3 ? 1 : 0;
    GlobalCallbacks::Get().Invoke<GlobalList::GraphicsCapsReady>();
}

void GraphicsCaps::ClearTexts()
{
    deviceName = CoreString();
    vendorName = CoreString();
    versionText = CoreString();
    driverText = CoreString();
    extensionsText = CoreString();
}
