// The parameter values of a bind of a 40-parameter program (floats, vectors, matrices and two
// textures) over two sheets, against the baseline of copying a buffer of the resulting size with
// memcpy. WriteValues searches the sheets for every parameter; PlannedWriteValues is what a bind
// does, through the thread's plan of the program over the sheets' layouts. The figure that counts
// is PlannedWriteValues against MemcpyBaseline: at most five times.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/parameter_value_buffer.h"
#include "graphics/parameter_value_plan.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shader_program_parameters.h"

namespace {

struct Program {
    ShaderProgramParameters parameters;
    PropertySheet material;
    PropertySheet global;

    Program()
    {
        for (int32_t index = 0; index < 38; ++index) {
            const std::string name = "_Value" + std::to_string(index);
            const ShaderPropertyId id = ShaderPropertyNameToID(name);
            PropertySheet& sheet = index % 2 == 0 ? material : global;
            if (index % 3 == 0) {
                parameters.AddValue(name, index, 0, 0, 1, -1, nullptr);
                sheet.SetFloat(id, float(index));
            } else if (index % 3 == 1) {
                parameters.AddValue(name, index, index % 4 == 1 ? 4 : 0, 0, 4, -1, nullptr);
                sheet.SetArray(PropertyKind::Vector, id, nullptr, 4);
            } else {
                parameters.AddMatrix(name, index, 0, 0, 4, 4, -1, nullptr);
                sheet.SetMatrix(id, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
            }
        }
        parameters.AddTexture("_MainTex", 0, 0, 2, nullptr);
        parameters.AddTexture("_Detail", 1, 1, 2, nullptr);
        material.SetTexture(ShaderPropertyNameToID("_MainTex"), 5, 2);
        global.SetTexture(ShaderPropertyNameToID("_Detail"), 6, 2);
        parameters.Finalize();
    }
};

Program& SharedProgram()
{
    static Program* program = new Program();
    return *program;
}

void WriteValues(benchmark::State& state)
{
    Program& program = SharedProgram();
    const PropertySheet* sheets[] = {&program.material, &program.global};
    const PropertyLookup lookup(sheets, 2, nullptr);
    DynamicArray<uint8_t> buffer(LabelNewDelete);
    for (auto _ : state) {
        buffer.Resize(0);
        bool missing = false;
        WriteParameterValues(program.parameters, lookup, buffer, 0, nullptr, &missing);
        benchmark::DoNotOptimize(buffer.Data());
    }
    state.counters["bytes"] = double(buffer.Size());
}
BENCHMARK(WriteValues);

void PlannedWriteValues(benchmark::State& state)
{
    Program& program = SharedProgram();
    DynamicArray<uint8_t> buffer(LabelNewDelete);
    for (auto _ : state) {
        buffer.Resize(0);
        WriteParameterValuesPlanned(program.parameters, &program.material, &program.global, nullptr, buffer);
        benchmark::DoNotOptimize(buffer.Data());
    }
    state.counters["bytes"] = double(buffer.Size());
}
BENCHMARK(PlannedWriteValues);

void MemcpyBaseline(benchmark::State& state)
{
    Program& program = SharedProgram();
    const PropertySheet* sheets[] = {&program.material, &program.global};
    const PropertyLookup lookup(sheets, 2, nullptr);
    DynamicArray<uint8_t> written(LabelNewDelete);
    bool missing = false;
    WriteParameterValues(program.parameters, lookup, written, 0, nullptr, &missing);
    std::vector<uint8_t> source(written.Data(), written.Data() + written.Size());
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(source.size());
}
BENCHMARK(MemcpyBaseline);

}  // namespace
