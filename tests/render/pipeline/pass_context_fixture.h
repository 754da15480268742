#pragma once
// What the pass context and state cache tests share: a shader made in code with one plain pass,
// a material block, a global state, nodes whose callbacks log what they drew ("draw<node>",
// "custom<node>", "A<count>" and "B<count>" for the two batched callbacks), and a pass whose
// programs declare per-instance world matrices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/global_shader_properties.h"
#include "render/batched_node_draw.h"
#include "render/instancing_batch.h"
#include "render/render_node.h"
#include "tests/render/render_test_support.h"

class PassContextFixture : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        pass.stages[0] = &vertex;
        shader.AddPass(&pass);
        material = MaterialSharedData::Create();
        draws.clear();
        lastSubmesh = 0;
        lastRequest = RenderNodeRun{};
    }

    void TearDown() override
    {
        material->Release();
        RenderTest::TearDown();
    }

    static uint32_t AddNode(RenderNodeQueue& queue, RenderNodeBatchedDrawFunction batched, uint32_t batchWord, float fade)
    {
        const uint32_t index = queue.AddNode();
        RenderNode& node = queue.Node(index);
        node.draw = &DrawNode;
        node.batchedDraw = batched;
        node.batchWord = batchWord;
        node.fadeValue = fade;
        return index;
    }

    static void DrawNode(const RenderNode*, uint32_t nodeIndex, const ShaderPassBoundState*, uint32_t submesh)
    {
        draws.push_back("draw" + std::to_string(nodeIndex));
        lastSubmesh = submesh;
    }
    static void CustomDraw(const RenderNode*, uint32_t nodeIndex, const ShaderPassBoundState*, uint32_t)
    {
        draws.push_back("custom" + std::to_string(nodeIndex));
    }
    static void BatchedA(const RenderNode*, const RenderNodeRun& run, const InstancedPassState&)
    {
        draws.push_back("A" + std::to_string(run.itemCount));
        lastRequest = run;
    }
    static void BatchedB(const RenderNode*, const RenderNodeRun& run, const InstancedPassState&)
    {
        draws.push_back("B" + std::to_string(run.itemCount));
        lastRequest = run;
    }

    // The device's instancing support on for the scope.
    struct InstancingSupportScope {
        InstancingSupportScope() : saved(GetGraphicsCaps().supportsInstancing)
        {
            GetGraphicsCaps().supportsInstancing = 1;
            UpdateInstancingSupport();
        }
        ~InstancingSupportScope()
        {
            GetGraphicsCaps().supportsInstancing = saved;
            UpdateInstancingSupport();
        }
        uint8_t saved;
    };

    // A shader whose one pass has per-instance world matrices (up to 100 instances).
    struct InstancedShader {
        InstancedShader()
        {
            const int32_t buffer = vertex.AddConstantBuffer("perInstance", 0, ConstantBufferModeFill, true);
            vertex.AddMatrix("instanceWorldMatrices", 0, 100, 0, 4, 4, buffer, nullptr);
            pass.stages[0] = &vertex;
            shader.AddPass(&pass);
        }
        ShaderProgramParameters vertex;
        ShaderPass pass;
        Shader shader;
    };

    static inline std::vector<std::string> draws;
    static inline uint32_t lastSubmesh = 0;
    static inline RenderNodeRun lastRequest;

    ShaderProgramParameters vertex;
    ShaderPass pass;
    Shader shader;
    MaterialSharedData* material = nullptr;
    GlobalShaderProperties globals;
};
