// Fuzz target: the counts and ids scripts hand to command-buffer recording, then every replay
// pass on the null device. The input is a run of records {operation byte, name id i32, count i32,
// kind i32}; array operations take their values from the input that follows when it holds them,
// and otherwise only counts whose record could never fit the 4 GB stream (which must be refused
// before a value is read). Operations: 0-2 global float, vector and matrix arrays, 3 render
// targets (count colour targets of the kind and name id), 4 instanced mesh draws (count
// matrices), 5 a global vector (tagged ids included), 6 a global matrix, 7 one render target, 8 a
// global texture, 9 a temporary target (count as its size, kind as its antialiasing).

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input_reader.h"
#include "fuzz/fuzz_log_capture.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "render/command_buffer.h"
#include "render/render_node.h"

namespace {

constexpr uint64_t StreamLimit = UINT32_MAX;

// The values of an array of count elements: the input's next bytes when they hold them (copied to
// aligned memory), a single element when the count can only be refused, else none (skipped).
template <class Element>
bool ArrayValues(FuzzInputReader& reader, int32_t count, std::vector<Element>& values)
{
    const uint64_t bytes = count > 0 ? uint64_t(count) * sizeof(Element) : 0;
    if (count <= 0) {
        values.resize(1);
        return true;
    }
    if (bytes <= reader.Remaining()) {
        values.resize(size_t(count));
        std::memcpy(values.data(), reader.data + reader.at, size_t(bytes));
        reader.at += size_t(bytes);
        return true;
    }
    if (bytes + 12 > StreamLimit) {
        values.resize(1);
        return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    static GraphicsDevice* device = CreateNullGraphicsDevice();
    SetThreadGraphicsDevice(device);
    FuzzInputReader reader{data, size};
    CommandBuffer* buffer = CommandBuffer::Create(LabelCoreRecords);
    for (int32_t records = 0; records < 1024; ++records) {
        uint8_t operation = 0;
        int32_t nameId = 0;
        int32_t count = 0;
        int32_t kind = 0;
        if (!reader.Byte(operation) || !reader.Word(nameId) || !reader.Word(count) || !reader.Word(kind))
            break;
        const RenderTargetIdentifier target{kind, nameId, 0};
        switch (operation % 10) {
        case 0: {
            std::vector<float> values;
            if (ArrayValues(reader, count, values))
                buffer->SetGlobalFloatArray(nameId, values.data(), count);
            break;
        }
        case 1: {
            struct Vector {
                float value[4];
            };
            std::vector<Vector> values;
            if (ArrayValues(reader, count, values))
                buffer->SetGlobalVectorArray(nameId, reinterpret_cast<const float(*)[4]>(values.data()), count);
            break;
        }
        case 2: {
            std::vector<Matrix4x4f> values;
            if (ArrayValues(reader, count, values))
                buffer->SetGlobalMatrixArray(nameId, values.data(), count);
            break;
        }
        case 3: {
            RenderTargetIdentifier colors[CommandBuffer::MaxRenderTargets];
            for (RenderTargetIdentifier& color : colors)
                color = target;
            // Counts above 8 are refused before the colours are read.
            buffer->SetRenderTargets(count, colors, target, 0, -1, 0);
            break;
        }
        case 4: {
            std::vector<Matrix4x4f> matrices;
            if (ArrayValues(reader, count, matrices))
                buffer->DrawMeshInstanced(nullptr, 0, nullptr, kind, matrices.data(), count, nullptr);
            break;
        }
        case 5: {
            const float value[4] = {float(count), float(kind), 0.0f, 1.0f};
            buffer->SetGlobalVector(nameId, value);
            break;
        }
        case 6: {
            Matrix4x4f matrix;
            matrix.data[3] = float(count);
            buffer->SetGlobalMatrix(nameId, matrix);
            break;
        }
        case 7: buffer->SetRenderTarget(target, count, -1, 0); break;
        case 8: buffer->SetGlobalTexture(count, target); break;
        case 9: buffer->GetTemporaryTarget(nameId, count, count, kind, 0, 0, 0, kind); break;
        }
    }
    GlobalShaderProperties globals;
    {
        RenderNodeQueue queue;
        buffer->Prepare(globals, queue);
        buffer->Execute(globals, queue);
        buffer->ApplyGlobals(globals);
        buffer->FinishExecution();
    }
    buffer->Release();
    return 0;
}
