#pragma once
// GPU program objects by program type. A compiled shader carries one program blob per program
// type (1 to 25); before a program is built the shader asks whether its type can run on the
// current device (IsGpuProgramTypeUsable) and then asks the factory for the back end's program
// object (CreateGpuProgramObject, behind operation 56).
//
// One table answers both: for a program type on a device type it names the back-end program
// maker, or none. A type is usable exactly when the table names a maker, so a shader never picks
// a program the factory would not make; device type 4 (the null device) is the exception, where
// every type is usable and none makes an object. Unknown program types are not usable, and the
// factory warns about them (mode 0x200).
//
// Back ends register the maker functions they provide; a maker the table names that no back end
// registered (the back ends absent on this platform) makes nothing. Makers allocate their
// objects with OperatorNew (LabelNewDelete); a failed allocation gives no object.
//
// Registration happens on the main thread while devices are set up; lookups from any thread.

#include <cstdint>

#include "graphics/graphics_device_types.h"

struct GraphicsCaps;

constexpr int32_t GpuProgramTypeFirst = 1;
constexpr int32_t GpuProgramTypeLast = 25;

// The back-end program classes that make program objects.
enum class GpuProgramMaker : int32_t {
    None = 0,
    SharedBackend,     // types 2 to 8 on device types 8, 11 and 17
    Type1First,        // types 9 and 10 on device type 1
    Type1Second,       // types 11 and 12 on device type 1
    ClassC,            // types 13, 15 and 16 on device types 2 and 14
    ClassD,            // types 14, 17 and 18 on device types 2 and 14
    ClassE,            // types 19 and 20
    ClassF,            // type 21
    ClassG,            // type 22
    Type18Factory,     // types 13 to 22 on device type 18
    Type21Factory,     // type 25 on device type 21
};
constexpr int32_t GpuProgramMakerCount = 11;

// The maker of a program type on a device type, with the shader level (in tens) and the
// program-type list of the capability record.
GpuProgramMaker GpuProgramMakerFor(int32_t programType, GraphicsDeviceType deviceType, const GraphicsCaps& caps);

// Makes the object of a program type from its blob; null when it cannot.
// result, when given, is the creation record the maker may check the program against and fill.
using GpuProgramMakeFunction = GpuProgram* (*)(int32_t programType, const void* blob, uint32_t blobSize,
                                               GpuProgramCreation* result);
// Registers (or, with null, removes) the function of a maker.
void SetGpuProgramMakeFunction(GpuProgramMaker maker, GpuProgramMakeFunction function);

// The object of the program type for the main device's type; null when the table names no maker,
// its maker is not registered or the maker fails. An unknown type is warned about (mode 0x200).
GpuProgram* CreateGpuProgramObject(int32_t programType, const void* blob, uint32_t blobSize,
                                   GpuProgramCreation* result = nullptr);
// 0 when the type can be used on the calling thread's device, 1 when it cannot (no device: 1).
int32_t IsGpuProgramTypeUsable(int32_t programType);
