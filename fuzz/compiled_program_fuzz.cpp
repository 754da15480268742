// Fuzz target: a shader's program data for one platform. The input is the data itself: its
// table of blobs is walked, each blob it locates is parsed, and what the parser fills must lie
// within the blob (the code no longer than the blob, every list no longer than the blob could
// describe); then each entry becomes a program on the null device, as a shader's pass makes it.

#include <cstdint>
#include <cstdlib>

#include <cstring>

#include "fuzz/fuzz_log_capture.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/compiled_program_blob.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/shaders/sub_program_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    static const bool tables = (InitShaderSystem(), SetRealGraphicsDevice(CreateNullGraphicsDevice()), true);
    (void)tables;
    Shader shader;
    shader.SetName("fuzzed");
    if (size != 0 && shader.GetProgramData().Resize(uint32_t(size)))
        std::memcpy(shader.GetProgramData().Data(), data, size);
    PropertyIdSet ids;
    for (uint32_t index = 0; index < 64; ++index) {
        const uint8_t* start = nullptr;
        uint32_t blobSize = 0;
        if (!CompiledProgramTable::Locate(data, size, index, &start, &blobSize))
            break;
        if (start < data || start + blobSize > data + size)
            std::abort();
        const int32_t peeked = CompiledProgramBlob::PeekProgramType(start, start + blobSize);
        const auto description = CompiledProgramBlob::Parse(start, start + blobSize);
        if (description == nullptr)
            continue;
        if (description->programType != peeked || description->code.Size() > blobSize)
            std::abort();
        // Each record costs at least four bytes of the blob.
        const uint64_t records = description->vectorParams.size() + description->matrixParams.size() +
                                 description->textureParams.size() + description->constantBuffers.size() +
                                 description->bufferParams.size() + description->resourceParams.size() +
                                 description->constantBufferBindings.size() + description->channels.bindings.size();
        if (records * 4 > blobSize)
            std::abort();
    }
    for (uint32_t index = 0; index < 8; ++index) {
        SubProgramDescription description;
        description.blobIndex = index;
        description.programType = 2;
        ShaderProgram* program = ShaderProgram::Create(description, &ids, &shader);
        if (program == nullptr)
            continue;
        program->EnsureDeviceProgram();
        if (program->GetParameters().GetTotalSize() < 8)
            std::abort();
        delete program;
    }
    return 0;
}
