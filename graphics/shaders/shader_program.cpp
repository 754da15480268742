/*
 * Turns stored sub-program descriptions into shader programs the device can run, and owns each
 * program's code, parameter table and device object. Create filters by tier and program type,
 * prefers the compiled blob the description points to, and passes the result to
 * CreateFromDescription, which fills the parameter table and checks it against device limits. The
 * device object is usually made later, through EnsureDeviceProgram, and may bring a parameter
 * table that replaces the first one. Creation can race between threads: the program's lock guards
 * the swap, and the device program pointer is published after everything that belongs to it.
 */
#include "graphics/shaders/shader_program.h"

#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/gpu_program_types.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/compiled_program_blob.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/sub_program_description.h"

namespace {

// Stored binding targets count vertex inputs from this value, so targets 12 to 27 stand for inputs
// 0 to 15.
constexpr int32_t FirstChannelInput = 12;
constexpr int32_t ChannelInputCount = 16;
constexpr uint32_t WarningMode = ReportMode::Warning;

// The calling thread's device comes first and the main device is the fallback; the answer can
// still be null, so callers check it.
GraphicsDevice* CurrentDevice()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    return device != nullptr ? device : GetMainGraphicsDevice();
}

int32_t CurrentRendererKind()
{
    const GraphicsDevice* device = CurrentDevice();
    return device != nullptr ? int32_t(device->GetDeviceType()) : int32_t(GraphicsDeviceType::Null);
}

int32_t MainRendererKind()
{
    const GraphicsDevice* device = GetMainGraphicsDevice();
    return device != nullptr ? int32_t(device->GetDeviceType()) : int32_t(GraphicsDeviceType::Null);
}

const char* NameOf(const Shader* shader) { return shader != nullptr ? shader->GetName() : ""; }
int32_t ContextOf(const Shader* shader) { return shader != nullptr ? shader->GetInstanceId() : 0; }

void ReportLine(const char* message, int32_t line, const Shader* shader)
{
    Report(message, 0, "", line, WarningMode, ContextOf(shader), 0, 0);
}

// Adds vectors and then matrices to one table. A bufferIndex of -1 marks values that lie outside a
// constant buffer; otherwise it is the index AddConstantBuffer returned.
void AddValueParameters(const std::vector<VectorParameterDescription>& vectors, ShaderProgramParameters& parameters,
                        const std::vector<MatrixParameterDescription>& matrices, int32_t bufferIndex,
                        PropertyIdSet* ids)
{
    for (const VectorParameterDescription& vector : vectors)
        parameters.AddValue(std::string_view(vector.name.c_str(), vector.name.size()), vector.index,
                            vector.arraySize, vector.type, vector.dimension, bufferIndex, ids);
    for (const MatrixParameterDescription& matrix : matrices)
        parameters.AddMatrix(std::string_view(matrix.name.c_str(), matrix.name.size()), matrix.index,
                             matrix.arraySize, matrix.type, matrix.rowCount, 4, bufferIndex, ids);
}

// True when the buffer is a built-in one of the size the device lays out; a built-in buffer of
// another size is reported.
bool CheckBuiltinConstantBufferSize(ShaderPropertyId id, const Shader* shader, int32_t size)
{
    struct Builtin {
        const char* name;
        int32_t size;
        int32_t line;
    };
    static const Builtin builtins[] = {
        {BuiltinConstantBuffer::CameraName, BuiltinConstantBuffer::CameraSize, ShaderProgramReportLine::CameraBufferSize},
        {BuiltinConstantBuffer::TimeName, BuiltinConstantBuffer::TimeSize, ShaderProgramReportLine::TimeBufferSize},
        {BuiltinConstantBuffer::FogName, BuiltinConstantBuffer::FogSize, ShaderProgramReportLine::FogBufferSize},
    };
    for (const Builtin& builtin : builtins) {
        // Ids are compared rather than text, so each built-in name is resolved to its id on every
        // call.
        if (id != ShaderPropertyNameToID(builtin.name))
            continue;
        if (size == builtin.size)
            return true;
        char message[320];
        std::snprintf(message, sizeof(message),
                      "The constant buffer %s must be %d bytes but is %d bytes in shader '%s'", builtin.name,
                      builtin.size, size, NameOf(shader));
        ReportLine(message, builtin.line, shader);
        // A built-in of the wrong size gets the same answer as an ordinary buffer, so the caller
        // goes on to add it as one, after the warning.
        return false;
    }
    return false;
}

}  // namespace

// An answer of 0 means usable. An answer of 2 is refused with a warning naming the shader, and
// other values are refused silently, so a null program does not imply that something was logged.
bool IsProgramTypeSupported(int32_t programType, const Shader* shader)
{
    const int32_t answer = IsGpuProgramTypeUsable(programType);
    if (answer == 0)
        return true;
    if (answer == 2) {
        char message[320];
        std::snprintf(message, sizeof(message), "Shader '%s' holds a program of type %d that this device refuses",
                      NameOf(shader), programType);
        ReportLine(message, ShaderProgramReportLine::ProgramTypeRefused, shader);
    }
    return false;
}

void ReleaseShaderProgram(ShaderProgram* program) { delete program; }

// Copies the code, but keeps ids as a borrowed pointer that CreateDeviceProgram may add to much
// later, so the set must outlive that use.
ShaderProgram::ShaderProgram(const CoreString& shaderName, int32_t type, const DynamicArray<uint8_t>& programCode,
                             PropertyIdSet* ids, const ShaderKeywordSet& keywordSet)
    : parameters(std::make_unique<ShaderProgramParameters>()),
      keywords(keywordSet),
      programType(type),
      name(shaderName),
      passPropertyIds(ids)
{
    // Relaxed order is enough because no other thread can see the object yet; the later swap in
    // CreateDeviceProgram uses release order.
    readParameters.store(parameters.get(), std::memory_order_relaxed);
    if (programCode.Size() != 0 && code.Resize(programCode.Size()))
        std::memcpy(code.Data(), programCode.Data(), programCode.Size());
}

ShaderProgram::~ShaderProgram()
{
    // The acquire pairs with the release store in CreateDeviceProgram, so the object is seen
    // complete before it is destroyed.
    if (GpuProgram* program = deviceProgram.load(std::memory_order_acquire)) {
        if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
            device->DestroyGpuProgram(program);
    }
}

// Returns a program the caller owns, or null when the tier or type does not fit this device or
// CreateFromDescription rejects it.
ShaderProgram* ShaderProgram::Create(const SubProgramDescription& description, PropertyIdSet* passPropertyIds,
                                     const Shader* shader)
{
    // A tier below AnyTier must equal the device's tier exactly: a tier 1 description is dropped
    // without a report on a tier 2 device. AnyTier itself skips the comparison.
    if (description.tier < SubProgramDescription::AnyTier && description.tier != GetGraphicsCaps().tier)
        return nullptr;
    if (description.blobIndex != SubProgramDescription::NoBlob) {
        // The declared type is tested before the blob is fetched, and a type of 0 skips the test.
        // The type inside the blob is then peeked and tested before the costlier full parse.
        if (description.programType != 0 && !IsProgramTypeSupported(description.programType, shader))
            return nullptr;
        const uint8_t* start = nullptr;
        uint32_t size = 0;
        if (shader != nullptr && shader->GetCompiledProgram(description.blobIndex, &start, &size)) {
            const int32_t peeked = CompiledProgramBlob::PeekProgramType(start, start + size);
            if (peeked != 0 && !IsProgramTypeSupported(peeked, shader))
                return nullptr;
            if (const auto parsed = CompiledProgramBlob::Parse(start, start + size)) {
                // The parsed blob keeps the tier and blob index the description gives it.
                return CreateFromDescription(*parsed, passPropertyIds, shader);
            }
            char message[320];
            std::snprintf(message, sizeof(message), "The compiled program %u of shader '%s' is unreadable",
                          description.blobIndex, NameOf(shader));
            ReportLine(message, ShaderProgramReportLine::UnreadableBlob, shader);
        } else if (MainRendererKind() != int32_t(GraphicsDeviceType::Null)) {
            // MainRendererKind also answers Null when there is no main device, so a run without
            // graphics does not warn about each absent program.
            char message[320];
            std::snprintf(message, sizeof(message),
                          "Shader '%s' has no compiled program %u for the current graphics platform",
                          NameOf(shader), description.blobIndex);
            ReportLine(message, ShaderProgramReportLine::MissingBlob, shader);
        }
    }
    // Reached when the description has no blob, or when its blob was missing or unreadable; the
    // program is then built from what the description itself holds.
    return CreateFromDescription(description, passPropertyIds, shader);
}

// The program stays in a unique_ptr until it is complete, so every early null return frees the
// partly built one. Release hands ownership to the caller.
ShaderProgram* ShaderProgram::CreateFromDescription(const SubProgramDescription& description,
                                                    PropertyIdSet* passPropertyIds, const Shader* shader)
{
    if (!IsProgramTypeSupported(description.programType, shader))
        return nullptr;
    auto program = std::make_unique<ShaderProgram>(shader != nullptr ? CoreString(shader->GetName()) : CoreString(),
                                                   description.programType, description.code, passPropertyIds,
                                                   description.keywordSet);
    const int32_t kind = CurrentRendererKind();
    // This device type gets the program with its code, type, keywords and name only; no channels
    // or parameters are filled in from the description.
    if (kind == int32_t(GraphicsDeviceType::Type15))
        return program.release();
    if (kind == int32_t(GraphicsDeviceType::Type13)) {
        // Here the device object is made at once, so an invalid one rejects the variant now. If no
        // object came back at all, building continues.
        program->EnsureDeviceProgram();
        if (program->GetDeviceProgram() != nullptr && !program->HasValidDeviceProgram())
            return nullptr;
    }

    for (const ChannelBinding& binding : description.channels.bindings) {
        // The source indexes channelTargets, so a value outside the array must be skipped before
        // the write below. When a source appears twice, its last usable target stays.
        if (binding.source < 0 || binding.source >= GpuProgramChannelTargetCount)
            continue;
        // In 64 bits: a stored target near INT32_MIN must not wrap into the input range.
        const int64_t input = int64_t(binding.target) - FirstChannelInput;
        if (input >= 0 && input < ChannelInputCount)
            program->channelTargets[binding.source] = int32_t(input);
    }
    // A description without a source mask counts as reading the first channel, so the mask stored
    // here is never 0.
    program->channelMask = description.channels.sourceMask != 0 ? description.channels.sourceMask : 1;

    // Taken only after EnsureDeviceProgram above, which may have swapped the table; a reference
    // taken earlier would fill the retired one.
    ShaderProgramParameters& parameters = *program->parameters;
    AddValueParameters(description.vectorParams, parameters, description.matrixParams, -1, passPropertyIds);
    if (!program->AddConstantBuffers(description, shader))
        return nullptr;

    for (const TextureParameterDescription& texture : description.textureParams)
        parameters.AddTexture(std::string_view(texture.name.c_str(), texture.name.size()), texture.index,
                              texture.samplerIndex, texture.dimension, passPropertyIds);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The table's own count is checked after adding, not the description's. Both sides are widened
    // to 64 bits so that a negative limit is not converted to a huge unsigned one. With a limit of
    // 16, a table of 17 textures rejects the program.
    if (int64_t(parameters.GetTextures().Size()) > int64_t(caps.maxTextureParameters)) {
        char message[320];
        std::snprintf(message, sizeof(message), "Shader '%s' uses %u textures; this device binds at most %d",
                      NameOf(shader), parameters.GetTextures().Size(), caps.maxTextureParameters);
        ReportOnce(message, WarningMode, ContextOf(shader));
        return nullptr;
    }
    for (const ResourceParameterDescription& resource : description.resourceParams)
        parameters.AddReadWriteResource(std::string_view(resource.name.c_str(), resource.name.size()),
                                        resource.index, resource.secondIndex, passPropertyIds);
    if (int64_t(parameters.GetResources().Size()) > int64_t(caps.maxUAVParameters)) {
        char message[320];
        std::snprintf(message, sizeof(message),
                      "Shader '%s' uses %u read-write resources; this device binds at most %d", NameOf(shader),
                      parameters.GetResources().Size(), caps.maxUAVParameters);
        ReportOnce(message, WarningMode, ContextOf(shader));
        return nullptr;
    }
    for (const BufferParameterDescription& buffer : description.bufferParams)
        parameters.AddBuffer(std::string_view(buffer.name.c_str(), buffer.name.size()), buffer.index, -1, -1,
                             passPropertyIds);
    // Comes after the last addition, since the table has to hold every parameter of the
    // description by then.
    parameters.Finalize();
    return program.release();
}

// Adds each constant buffer together with the values inside it. False means the table refused a
// buffer, and the caller then drops the whole program.
bool ShaderProgram::AddConstantBuffers(const SubProgramDescription& description, const Shader* shader)
{
    const int32_t kind = CurrentRendererKind();
    GraphicsDevice* device = CurrentDevice();
    for (const ConstantBufferDescription& buffer : description.constantBuffers) {
        const std::string_view bufferName(buffer.name.c_str(), buffer.name.size());
        const ShaderPropertyId id = ShaderPropertyNameToID(bufferName);
        // Rounded in 64 bits: a stored size near the top of int32 must not wrap to a small one.
        const int64_t rounded = (int64_t(buffer.size) + 15) & ~int64_t(15);
        // A size of 20 becomes 32. Sizes of zero or less become 0, and so does 2147483640, which
        // would round up to 2147483648, one past INT32_MAX.
        const int32_t size = rounded > 0 && rounded <= INT32_MAX ? int32_t(rounded) : 0;
        int32_t mode = ConstantBufferModeFill;
        bool instancing = false;
        // The unrounded size is compared, so a built-in must match exactly. On two device types a
        // matching built-in is marked to be skipped instead of filled.
        if (CheckBuiltinConstantBufferSize(id, shader, buffer.size)) {
            if (kind == int32_t(GraphicsDeviceType::Type2) || kind == int32_t(GraphicsDeviceType::Type13))
                mode = ConstantBufferModeSkip;
        } else {
            instancing = id == ShaderPropertyNameToID(BuiltinConstantBuffer::InstancedName) ||
                         bufferName.starts_with(BuiltinConstantBuffer::InstancedPrefix);
        }
        const int32_t index = parameters->AddConstantBuffer(bufferName, size, mode, instancing);
        if (index < 0)
            return false;
        int32_t bindPoint = -1;
        for (const BufferParameterDescription& binding : description.constantBufferBindings) {
            // Bindings are matched by name without stopping at the first, so the last match wins;
            // with no match the bind point stays -1.
            if (binding.name == buffer.name)
                bindPoint = binding.index;
        }
        parameters->SetConstantBufferBindPoint(uint32_t(index), bindPoint);
        if (device != nullptr)
            device->RegisterConstantBuffer(uint32_t(id), uint32_t(size), 0);
        AddValueParameters(buffer.vectorParams, *parameters, buffer.matrixParams, index, passPropertyIds);
    }
    return true;
}

// A cheap test without the lock. Threads that both see null may both enter CreateDeviceProgram,
// which settles the race itself.
void ShaderProgram::EnsureDeviceProgram()
{
    if (GetDeviceProgram() == nullptr)
        CreateDeviceProgram();
}

// Works in three steps: copy the inputs under the read lock, call the device with no lock held,
// then publish under the write lock. The spin lock is therefore not held during a possibly slow
// compile.
void ShaderProgram::CreateDeviceProgram()
{
    int32_t type = 0;
    GpuProgramCreation result;
    DynamicArray<uint8_t> codeCopy(Label68);
    {
        ReadSpinLockScope scope(lock);
        if (GetDeviceProgram() != nullptr)
            return;
        type = programType;
        result.name = name;
        result.reflection = parameters.get();
        // The device call runs unlocked, and another thread that publishes first empties the code
        // array, so the call needs its own copy.
        if (code.Size() != 0 && codeCopy.Resize(code.Size()))
            std::memcpy(codeCopy.Data(), code.Data(), code.Size());
    }
    GraphicsDevice* device = CurrentDevice();
    // Nothing has been changed yet, so a later call can try again once a device exists.
    if (device == nullptr)
        return;
    GpuProgram* created = device->CreateGpuProgram(type, codeCopy.Data(), codeCopy.Size(), &result);
    // The table was only lent to the device for the call and still belongs to the program.
    result.reflection = nullptr;
    if (created != nullptr) {
        if (created->IsValid())
            device->SetGpuProgramName(created, result.name.c_str());
        std::memcpy(created->channelTargets, channelTargets, sizeof(channelTargets));
    }
    bool stored = false;
    {
        WriteSpinLockScope scope(lock);
        // Tested again because another thread may have published while the lock was free. The
        // first one to get here wins, and the loser leaves stored false.
        if (GetDeviceProgram() == nullptr) {
            stored = true;
            name = result.name;
            if (passPropertyIds != nullptr)
                for (ShaderPropertyId id : result.propertyIds)
                    passPropertyIds->Add(id);
            if (result.parameters != nullptr) {
                // Other threads may still read the reflected table (a device call in flight, a
                // bind that looked it up); it stays until the program goes.
                replacedParameters = std::move(parameters);
                parameters = std::move(result.parameters);
                readParameters.store(parameters.get(), std::memory_order_release);
            }
            if (result.hasChannelMask)
                channelMask = result.channelMask;
            // Once an object exists, even an invalid one, EnsureDeviceProgram will not create
            // another, so the code and name can go. When creation gave null they are kept for
            // another attempt.
            if (created != nullptr) {
                code.Resize(0);
                name = CoreString();
            }
            // Published last: a draw job that sees the program also sees what came with it.
            deviceProgram.store(created, std::memory_order_release);
        }
    }
    // The losing thread destroys its own duplicate, after the write lock has been released.
    if (!stored && created != nullptr)
        device->DestroyGpuProgram(created);
}
