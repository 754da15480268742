#pragma once
// Cameras that clear and draw a sky on the recording device: the global shader properties,
// the temporary pool, render settings in their slot, shaders of the object store with a given
// number of plain passes (each reading its own vertex channel bits) and materials of them, and
// the capability record put back after each test.

#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture_pool.h"
#include "objects/global_manager_table.h"
#include "render/render_settings.h"
#include "render/sky/sky_component.h"
#include "render/sky/skybox.h"
#include "tests/render/camera/camera_test_support.h"

class SkyTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        savedCaps = GetGraphicsCaps();
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        globals = hadGlobals ? GlobalShaderProperties::Get() : GlobalShaderProperties::Create();
        RenderTexturePool::CreateGlobal();
        settings = Produce<RenderSettings>();
        settings->Reset();
        SetGlobalManager(RenderSettings::Slot, settings);
    }

    void TearDown() override
    {
        ReleaseSkyboxMeshes();
        SetGlobalManager(RenderSettings::Slot, nullptr);
        RenderTexturePool::Get()->DestroyAll();
        RenderTexturePool::DestroyGlobal();
        GetGraphicsCaps() = savedCaps;
        CameraTest::TearDown();
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
    }

    // A stored shader with passCount plain passes; pass i reads channel mask 1 << i.
    Shader* MakeShader(int32_t passCount, const char* name = "Sky")
    {
        auto& passes = shaderPasses.emplace_back(std::make_unique<PlainPasses>());
        passes->stages = std::make_unique<ShaderProgramParameters[]>(size_t(passCount));
        passes->passes = std::make_unique<ShaderPass[]>(size_t(passCount));
        Shader* shader = Produce<Shader>();
        shader->SetName(name);
        for (int32_t pass = 0; pass < passCount; ++pass) {
            passes->stages[size_t(pass)].Finalize();
            passes->passes[size_t(pass)].stages[0] = &passes->stages[size_t(pass)];
            passes->passes[size_t(pass)].channelMask = 1u << pass;
            shader->AddPass(&passes->passes[size_t(pass)]);
        }
        return shader;
    }

    Material* MakeMaterial(int32_t passCount)
    {
        Material* material = Produce<Material>();
        material->Reset();
        material->SetShader(MakeShader(passCount));
        return material;
    }

    // The trace lines of the device calls from index from on whose names start with prefix.
    std::vector<std::string> CallsNamed(const char* prefix, size_t from = 0) const
    {
        std::vector<std::string> out;
        for (size_t index = from; index < device->calls.size(); ++index) {
            const RecordingGraphicsDevice::Call& call = device->calls[index];
            if (std::string(call.name).rfind(prefix, 0) == 0)
                out.push_back(std::string(call.name) + "(" + call.arguments + ")");
        }
        return out;
    }

    struct PlainPasses {
        std::unique_ptr<ShaderProgramParameters[]> stages;
        std::unique_ptr<ShaderPass[]> passes;
    };
    std::vector<std::unique_ptr<PlainPasses>> shaderPasses;
    GraphicsCaps savedCaps;
    bool hadGlobals = false;
    GlobalShaderProperties* globals = nullptr;
    RenderSettings* settings = nullptr;
};
