#pragma once
// ShaderProgram: one compiled variant of one stage of a pass, with the reflection of its
// parameters that binding feeds. Create checks that the sub-program fits the device (tier,
// program type), takes the parsed blob in place of a description that only names one, records
// the vertex channel targets, fills the parameter table, registers the constant buffers and
// enforces the device's texture and read-write limits. The device program is made on first use
// (EnsureDeviceProgram); the code and the name are kept only until then.
//
// Threads: Create runs on the thread that prepares the shader. EnsureDeviceProgram may run on
// several rendering threads for one program: the device call runs outside the program's lock
// and exactly one object is published; the others are destroyed.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/base/read_write_spin_lock.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "graphics/gpu_program.h"
#include "graphics/shaders/shader_keyword_set.h"

class PropertyIdSet;
class Shader;
class ShaderProgramParameters;
struct ConstantBufferDescription;
struct SubProgramDescription;

// The built-in constant buffers whose size the device's layout fixes, and the name that marks a
// buffer of per-instance values.
namespace BuiltinConstantBuffer {
constexpr const char* CameraName = "BuiltinCameraValues";
constexpr int32_t CameraSize = 1088;
constexpr const char* TimeName = "BuiltinTimeValues";
constexpr int32_t TimeSize = 16;
constexpr const char* FogName = "BuiltinFogValues";
constexpr int32_t FogSize = 16;
constexpr const char* InstancedPrefix = "InstancedValues";
constexpr const char* InstancedName = "InstancedValuesArray";
}  // namespace BuiltinConstantBuffer

// The report lines of program creation, which tests and logs name.
namespace ShaderProgramReportLine {
constexpr int32_t ProgramTypeRefused = 429;
constexpr int32_t CameraBufferSize = 442;
constexpr int32_t TimeBufferSize = 451;
constexpr int32_t FogBufferSize = 460;
constexpr int32_t UnreadableBlob = 547;
constexpr int32_t MissingBlob = 556;
}  // namespace ShaderProgramReportLine

class ShaderProgram {
public:
    // The program of the description, or null when it does not fit the device or is refused.
    static ShaderProgram* Create(const SubProgramDescription& description, PropertyIdSet* passPropertyIds,
                                 const Shader* shader);

    ShaderProgram(const CoreString& shaderName, int32_t programType, const DynamicArray<uint8_t>& code,
                  PropertyIdSet* passPropertyIds, const ShaderKeywordSet& keywords);
    // Destroys the device program (on the calling thread's device, else the main one).
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Creates the device program when there is none yet.
    void EnsureDeviceProgram();

    // The reflected table, or the one the device gave in its place.
    const ShaderProgramParameters& GetParameters() const { return *readParameters.load(std::memory_order_acquire); }
    uint32_t GetChannelMask() const { return channelMask; }
    const GpuProgram* GetDeviceProgram() const { return deviceProgram.load(std::memory_order_acquire); }
    bool HasValidDeviceProgram() const
    {
        const GpuProgram* program = GetDeviceProgram();
        return program != nullptr && program->IsValid();
    }
    const int32_t* GetChannelTargets() const { return channelTargets; }
    const ShaderKeywordSet& GetKeywords() const { return keywords; }
    int32_t GetProgramType() const { return programType; }
    // Empty once the device program exists.
    uint32_t GetCodeSize() const { return code.Size(); }
    const CoreString& GetName() const { return name; }

private:
    static ShaderProgram* CreateFromDescription(const SubProgramDescription& description,
                                                PropertyIdSet* passPropertyIds, const Shader* shader);
    bool AddConstantBuffers(const SubProgramDescription& description, const Shader* shader);
    void CreateDeviceProgram();

    std::unique_ptr<ShaderProgramParameters> parameters;
    std::unique_ptr<ShaderProgramParameters> replacedParameters;
    std::atomic<const ShaderProgramParameters*> readParameters{nullptr};
    uint32_t channelMask = 0;
    // Created once by whichever thread binds the program first (draw jobs included).
    std::atomic<GpuProgram*> deviceProgram{nullptr};
    int32_t channelTargets[GpuProgramChannelTargetCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ShaderKeywordSet keywords;
    int32_t programType = 0;
    DynamicArray<uint8_t> code{Label68};
    CoreString name;
    PropertyIdSet* passPropertyIds = nullptr;
    ReadWriteSpinLock lock;
};

// Whether the device runs programs of the type; a refusal the device reports as an error (its
// answer 2) is reported naming the shader.
bool IsProgramTypeSupported(int32_t programType, const Shader* shader);

// Takes over a program that a program set drops. Sets drop programs only while no rendering
// runs, so the program goes at once.
void ReleaseShaderProgram(ShaderProgram* program);
