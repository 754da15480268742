#pragma once
// What the node benchmarks share: their own renderer kind, the rendering start-up with it
// registered, and a shader the null device accepts.

#include <cstdint>

#include <memory>

#include "bench/render/render_bench_startup.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_runtime.h"
#include "objects/native_class_registration.h"
#include "render/renderers/renderer.h"

// A renderer of kind 4, the kind the preparation benchmark registers.
class BenchRenderer final : public Renderer {
public:
    static constexpr uint32_t Kind = 4;
    static constexpr int32_t PersistentId = 9110;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<BenchRenderer, Renderer>("BenchRenderer"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BenchRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, Kind) {}
};

inline void StartNodeBenchEngineOnce() { StartRenderBenchEngineOnce(&BenchRenderer::RegisterClass); }

// A shader of one sub-shader holding one pass of passType whose vertex program has no code,
// which the null device accepts. Its runtime stays the caller's, to point more slots at the
// sub-shader.
inline ShaderRuntime* MakeEmptyProgramShader(Shader& shader, int32_t passType, const char* programName)
{
    auto* runtime = new ShaderRuntime();
    auto sub = std::make_unique<SubShaderRuntime>();
    auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
    pass->passType = passType;
    auto* programs = new ShaderProgramSet(1, VertexStageSlot);
    programs->AddProgram(
        new ShaderProgram(CoreString(programName), 0, DynamicArray<uint8_t>(Label20), nullptr, ShaderKeywordSet{}));
    pass->SetStageProgramSet(VertexStageSlot, programs);
    programs->Release();
    sub->AppendPass(pass);
    runtime->subShaders.push_back(std::move(sub));
    runtime->slotSubShader[0] = 0;
    shader.SetRuntime(runtime);
    return runtime;
}

template <class T>
T* ProduceForBench()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}
