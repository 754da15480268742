/*
 * Picks the maker for a program type on a device and runs the function registered for it.
 * GpuProgramMakerFor holds the whole rule; object creation asks it about the main device, the
 * usability test about the calling thread's device. The registered functions sit in one
 * process-wide table without a lock, so a maker has to be registered before other threads create
 * programs.
 */
#include "graphics/gpu_program_types.h"

#include <cstdio>

#include "core/log/report.h"
#include "graphics/device_support.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

namespace {

// "At most 2" and "at least 3" of shader levels kept in tens.
constexpr int32_t HighShaderLevel = 30;

// Indexed by the maker's enum value, and all null until a back end registers. Slot 0 stays null
// because the setter refuses it. A new enum value needs a larger GpuProgramMakerCount, or the
// lookup in CreateGpuProgramObject would run past the end.
GpuProgramMakeFunction makeFunctions[GpuProgramMakerCount] = {};

}  // namespace

GpuProgramMaker GpuProgramMakerFor(int32_t programType, GraphicsDeviceType deviceType, const GraphicsCaps& caps)
{
    if (programType < GpuProgramTypeFirst || programType > GpuProgramTypeLast ||
        deviceType == GraphicsDeviceType::Null)
        return GpuProgramMaker::None;
    const bool type2 = deviceType == GraphicsDeviceType::Type2;
    const bool type14 = deviceType == GraphicsDeviceType::Type14;
    // Splits types 13 to 18 on device type 2: level 25 takes 13 and 14, level 30 takes 15 to 18.
    // Device type 14 takes both groups at any level.
    const bool lowLevel = caps.shaderLevel < HighShaderLevel;
    // Has to precede the switch, whose cases for 13 to 22 do not know this device type and would
    // answer None.
    if (deviceType == GraphicsDeviceType::Type18 && programType >= 13 && programType <= 22)
        return GpuProgramMaker::Type18Factory;
    switch (programType) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        return IsSharedBackendDeviceType(deviceType) && caps.SupportsProgramType(programType) ? GpuProgramMaker::SharedBackend
                                                                                         : GpuProgramMaker::None;
    case 9: case 10:
        return deviceType == GraphicsDeviceType::Type1 ? GpuProgramMaker::Type1First : GpuProgramMaker::None;
    case 11: case 12:
        return deviceType == GraphicsDeviceType::Type1 ? GpuProgramMaker::Type1Second : GpuProgramMaker::None;
    case 13: return (type2 && lowLevel) || type14 ? GpuProgramMaker::ClassC : GpuProgramMaker::None;
    case 14: return (type2 && lowLevel) || type14 ? GpuProgramMaker::ClassD : GpuProgramMaker::None;
    case 15: case 16: return (type2 && !lowLevel) || type14 ? GpuProgramMaker::ClassC : GpuProgramMaker::None;
    case 17: case 18: return (type2 && !lowLevel) || type14 ? GpuProgramMaker::ClassD : GpuProgramMaker::None;
    case 19: case 20: return type2 || type14 ? GpuProgramMaker::ClassE : GpuProgramMaker::None;
    case 21: return type2 || type14 ? GpuProgramMaker::ClassF : GpuProgramMaker::None;
    case 22: return type2 || type14 ? GpuProgramMaker::ClassG : GpuProgramMaker::None;
    case 25: return deviceType == GraphicsDeviceType::Type21 ? GpuProgramMaker::Type21Factory : GpuProgramMaker::None;
    default: return GpuProgramMaker::None;  // 1, 23 and 24
    }
}

void SetGpuProgramMakeFunction(GpuProgramMaker maker, GpuProgramMakeFunction function)
{
    const int32_t index = static_cast<int32_t>(maker);
    if (index > 0 && index < GpuProgramMakerCount)
        makeFunctions[index] = function;
}

GpuProgram* CreateGpuProgramObject(int32_t programType, const void* blob, uint32_t blobSize,
                                   GpuProgramCreation* result)
{
    // Tested before the device, so types 0 or 26 warn even when there is no device, while an
    // in-range type without a maker, such as 23, gives null silently.
    if (programType < GpuProgramTypeFirst || programType > GpuProgramTypeLast) {
        char message[96];
        std::snprintf(message, sizeof(message), "GPU program type %d is not supported", programType);
        ReportAt(message, ReportMode::Warning);
        return nullptr;
    }
    GraphicsDevice* device = GetMainGraphicsDevice();
    if (device == nullptr)
        return nullptr;
    const GpuProgramMaker maker = GpuProgramMakerFor(programType, device->GetDeviceType(), GetGraphicsCaps());
    const GpuProgramMakeFunction function = makeFunctions[static_cast<int32_t>(maker)];
    if (maker == GpuProgramMaker::None || function == nullptr)
        return nullptr;
    return function(programType, blob, blobSize, result);
}

int32_t IsGpuProgramTypeUsable(int32_t programType)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return 1;
    // Answered before the table is asked, since the table gives None for the null device and that
    // would read as unusable.
    if (device->GetDeviceType() == GraphicsDeviceType::Null)
        return 0;
    // Registration is not consulted, so a usable type can still give no object.
    return GpuProgramMakerFor(programType, device->GetDeviceType(), GetGraphicsCaps()) != GpuProgramMaker::None ? 0
                                                                                                                : 1;
}
