#pragma once
// Internal to the OpenGL back end: the device's GPU programs. Type 2 programs are compiled from a
// blob of two GLSL 4.50 texts (vertex, a zero byte, fragment) by MakeOpenGLProgram, the maker
// that the back end's creation path publishes for the shared program type; a blob that is
// empty, cut short or fails to compile or link gives one report with the driver's log and no
// object. The helper keeps the program that ApplyShaderParameters applied and its parameter
// table, and the small built-in program (world, view and projection; vertex colour) that draws
// while none is applied.

#include <cstdint>
#include <vector>

#include "math/matrix4x4.h"

class GraphicsDevice;
class PropertySheet;
struct BuiltinValueBlock;
class ShaderProgramParameters;
struct GpuProgram;
struct GpuProgramCreation;
struct GLProgram;

// The maker of programs of OpenGLProgramType from a blob of two stage texts; null (reported)
// for any other type or a blob that does not build. With a reflection in result, a linked program
// that lacks a reflected uniform location, uniform block binding or sampler unit is reported
// once and comes back invalid: values sent there would go nowhere without a word.
GpuProgram* MakeOpenGLProgram(int32_t programType, const void* blob, uint32_t blobSize,
                              GpuProgramCreation* result);

class GLDevicePrograms {
public:
    // Builds the built-in program; the device's context is current.
    GLDevicePrograms();
    ~GLDevicePrograms();
    GLDevicePrograms(const GLDevicePrograms&) = delete;
    GLDevicePrograms& operator=(const GLDevicePrograms&) = delete;

    // Deletes a program made by MakeOpenGLProgram; the applied program goes back to the built-in.
    void Destroy(GpuProgram* program);
    // Labels a program made by MakeOpenGLProgram for the driver's debug output.
    static void SetName(GpuProgram* program, const char* name);
    // program: null goes back to the built-in program; parameters: its parameter table.
    void Apply(const void* program, const void* parameters);
    // Sets the applied program's values from a value buffer of byteCount bytes: the global values
    // at their uniform locations, each constant buffer as a std140 uniform block at its binding
    // point, then its textures at the units their parameters name, through the device's
    // BindTextures.
    void ApplyParameterBuffer(const void* valueBuffer, uint32_t byteCount, GraphicsDevice& device);
    // Sets the values the sheet holds over what the applied program was given; the others stay.
    void ApplyPropertySheet(const PropertySheet& sheet, GraphicsDevice& device);
    // Makes the applied program current for a draw with the device's built-in values as they
    // are now (a draw's world matrix is set after its pass was bound); the built-in program
    // takes worldViewProjection.
    void UseForDraw(const Matrix4x4f& worldViewProjection, const BuiltinValueBlock& builtins, GraphicsDevice& device);

private:
    uint32_t builtinProgram = 0;
    // The uniform buffer behind each block binding point, made on first use.
    uint32_t uniformBuffers[32] = {};
    // The bytes last written to each binding point's block.
    std::vector<uint8_t> blockBytes[32];
    GLProgram* applied = nullptr;
    const ShaderProgramParameters* appliedParameters = nullptr;
};
