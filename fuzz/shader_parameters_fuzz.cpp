// Fuzz target: program parameter descriptions as a compiled blob gives them. The input is a run
// of records {kind byte, name length byte, name, index i32, array size i32, columns byte, buffer
// byte}; each adds a parameter (kind 0 a value, 1 a matrix, 2 a texture, 3 a buffer, 4 a constant
// buffer, 5 a read-write resource). The table is finalized and its value buffer written from a
// sheet that holds every value it has room for; the buffer must stay within the reserved size
// and read back as its layout says, ending with the buffer section's end word.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_input_reader.h"
#include "fuzz/fuzz_log_capture.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shader_program_parameters.h"

namespace {

uint32_t ReadWord(const DynamicArray<uint8_t>& buffer, size_t& at)
{
    if (at + 4 > buffer.Size())
        std::abort();
    uint32_t word = 0;
    std::memcpy(&word, buffer.Data() + at, 4);
    at += 4;
    return word;
}

// Walks one value list: headers with increasing positions below the list's size, then the end.
void WalkList(const DynamicArray<uint8_t>& buffer, size_t& at, const ShaderValueList& list)
{
    static constexpr uint32_t GroupBytes[3] = {4, 16, 64};
    uint32_t position = 0;
    for (int32_t group = 0; group < 3; ++group)
        for (uint32_t k = 0; k < list.groupCounts[group]; ++k, ++position) {
            const uint32_t header = ReadWord(buffer, at);
            if ((header & 0xFFFFu) != position)
                std::abort();
            at += size_t(header >> 16) * GroupBytes[group];
        }
    if (ReadWord(buffer, at) != ValueListEnd)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    FuzzInputReader reader{data, size};
    ShaderProgramParameters parameters;
    PropertySheet sheet;
    PropertyIdSet ids;
    for (int32_t records = 0; records < 4096; ++records) {
        uint8_t kind = 0;
        uint8_t length = 0;
        std::string_view name;
        int32_t index = 0;
        int32_t arraySize = 0;
        uint8_t columns = 0;
        uint8_t buffer = 0;
        if (!reader.Byte(kind) || !reader.Byte(length) || !reader.Text(length, name) || !reader.Word(index) ||
            !reader.Word(arraySize) || !reader.Byte(columns) || !reader.Byte(buffer))
            break;
        const int32_t bufferIndex = buffer == 0xFF ? -1 : int32_t(buffer);
        switch (kind % 6) {
        case 0: parameters.AddValue(name, index, arraySize, 0, columns, bufferIndex, &ids); break;
        case 1: parameters.AddMatrix(name, index, arraySize, 0, columns & 7, 4, bufferIndex, &ids); break;
        case 2: parameters.AddTexture(name, index, arraySize, columns, &ids); break;
        case 3: parameters.AddBuffer(name, index, arraySize, 0, &ids); break;
        case 4: parameters.AddConstantBuffer(name, index, columns & 2); break;
        default: parameters.AddReadWriteResource(name, index, arraySize, &ids); break;
        }
        const ShaderPropertyId id = ShaderPropertyNameToID(name);
        const uint32_t count = arraySize > 0 ? uint32_t(arraySize) % 2048 : 1;
        sheet.SetArray(PropertyKind::Float, id, nullptr, count);
        sheet.SetArray(PropertyKind::Vector, id, nullptr, count);
        sheet.SetArray(PropertyKind::Matrix, id, nullptr, count % 64 + 1);
        sheet.SetTexture(id, uint32_t(index), columns);
        sheet.SetBuffer(id, uint32_t(index));
    }
    parameters.Finalize();

    const PropertySheet* sheets[] = {&sheet};
    const PropertyLookup lookup(sheets, 1, nullptr);
    for (int32_t pass = 0; pass < 2; ++pass) {
        DynamicArray<uint8_t> values(Label68);
        bool missing = false;
        ParameterSourceList sources;
        const bool written = pass == 0 ? WriteParameterValues(parameters, lookup, values, 0, &sources, &missing)
                                       : WriteSheetParameterValues(parameters, sheet, values);
        if (!written)
            continue;
        if (values.Size() > parameters.GetTotalSize())
            std::abort();
        if (pass == 1)
            continue;  // the sheet writer leaves out absent values; its lists hold no fixed count
        size_t at = 0;
        WalkList(values, at, parameters.GetGlobals());
        for (uint32_t index = 0; index < parameters.ConstantBufferCount(); ++index) {
            const ShaderConstantBuffer& constant = parameters.GetConstantBuffer(index);
            if (constant.mode == ConstantBufferModeSkip) {
                if (ReadWord(values, at) != ValueListEnd)
                    std::abort();
            } else {
                WalkList(values, at, constant.list);
            }
        }
        const uint32_t textures = ReadWord(values, at);
        if (textures != parameters.GetTextures().Size())
            std::abort();
        at += size_t(textures) * sizeof(DeviceTextureBinding);
        // A buffer the lookup cannot find has no entry; a sheet past its 1 MiB of values refuses
        // the properties set after that, so not every buffer the input names is found.
        for (uint32_t buffer = 0; buffer < parameters.GetBuffers().Size(); ++buffer) {
            if (lookup.FindBuffer(parameters.GetBuffers()[buffer].propertyId).status == PropertyLookupStatus::NotFound)
                continue;
            if (ReadWord(values, at) != buffer)
                std::abort();
            at += sizeof(uintptr_t);
        }
        if (ReadWord(values, at) != uint32_t(BufferSectionEnd) || at != values.Size())
            std::abort();
    }
    CleanupShaderPropertyIds();
    return 0;
}
