// The material's shared block as render code meets it: a clean acquire and its release beside a
// std::shared_ptr copy and drop, and the copy-on-write of a block with a 40-entry sheet beside a
// memcpy of the sheet's three arrays plus one allocation.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/graphics_classes_startup.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_declaration.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_system.h"

namespace {

// Times two operations on a material's shared block, each beside a baseline that does comparable
// bare work. The material is built on first use and then shared by the benchmarks that need it, so
// whichever runs first pays for the setup before its timed loop. Every loop that takes a reference
// also gives it back within the same iteration, which leaves the reference counts level however
// many iterations run.
constexpr int32_t SheetEntries = 40;

// A material whose shader declares 40 floats, made once per process.
Material& BenchMaterial()
{
    // The lambda runs once and the material is not destroyed here, so references to it stay valid
    // between benchmarks. The engine's startup calls come first because the shader and material
    // are produced on top of them.
    static Material* material = [] {
        GraphicsClassesStartup::StartOnce();
        InitShaderSystem();
        GlobalShaderProperties::Create();
        auto* shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label20, CreateMode::Normal));
        auto runtime = std::make_unique<ShaderRuntime>();
        std::vector<ShaderPropertyDeclaration> declarations;
        for (int32_t index = 0; index < SheetEntries; ++index) {
            ShaderPropertyDeclaration declaration;
            declaration.name = ("_Bench" + std::to_string(index)).c_str();
            declaration.type = ShaderPropertyType::Float;
            declarations.push_back(declaration);
        }
        runtime->defaultProperties = BuildDefaultPropertySheet(declarations);
        runtime->subShaders.push_back(std::make_unique<SubShaderRuntime>());
        shader->SetRuntime(runtime.release());
        return Material::CreateWithShader(shader);
    }();
    return *material;
}

void BM_MaterialAcquireRelease(benchmark::State& state)
{
    Material& material = BenchMaterial();
    // One untimed round, so that work done only by a first acquire stays out of the loop.
    material.AcquireSharedData()->Release();
    for (auto _ : state) {
        MaterialSharedData* block = material.AcquireSharedData();
        benchmark::DoNotOptimize(block);
        block->Release();
    }
}
BENCHMARK(BM_MaterialAcquireRelease);

void BM_SharedPtrCopyDrop(benchmark::State& state)
{
    const auto held = std::make_shared<int>(1);
    for (auto _ : state) {
        // The copy is dropped at the end of each iteration; held keeps the count above zero, so
        // the int is not freed inside the loop.
        std::shared_ptr<int> copy = held;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtrCopyDrop);

void BM_MaterialMakeSharedDataUnique(benchmark::State& state)
{
    Material& material = BenchMaterial();
    for (auto _ : state) {
        // This extra reference is what makes the block shared, so the next call has to copy it.
        // Afterwards held refers to the old block and the material to the new one, and the next
        // iteration shares that one in turn. Without it there would be no second holder to copy
        // for.
        MaterialSharedData* held = material.AcquireSharedData();
        material.MakeSharedDataUnique();
        held->Release();
    }
}
BENCHMARK(BM_MaterialMakeSharedDataUnique);

void BM_SheetArraysMemcpyBaseline(benchmark::State& state)
{
    const PropertySheet& sheet = BenchMaterial().PeekSharedData()->sheet;
    const size_t idBytes = sheet.EntryCount() * sizeof(ShaderPropertyId);
    const size_t descriptorBytes = sheet.EntryCount() * sizeof(uint32_t);
    const size_t valueBytes = sheet.ValueByteCount();
    // Filler bytes serve for ids and descriptors, since only the sizes matter to memcpy; 40
    // entries give 160 bytes of descriptors.
    std::vector<uint8_t> ids(idBytes, 1), descriptors(descriptorBytes, 2);
    for (auto _ : state) {
        auto* copy = static_cast<uint8_t*>(std::malloc(idBytes + descriptorBytes + valueBytes));
        std::memcpy(copy, ids.data(), idBytes);
        std::memcpy(copy + idBytes, descriptors.data(), descriptorBytes);
        std::memcpy(copy + idBytes + descriptorBytes, sheet.Values(), valueBytes);
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
}
BENCHMARK(BM_SheetArraysMemcpyBaseline);

}  // namespace
