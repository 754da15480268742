#pragma once
// The OpenGL device of a renderer's golden-frame test: made in place of the fixture's recording
// device (real and thread device) at the frame's size with the shader system started, and the
// passes of test programs whose two stages come from one blob, drawn without culling. Stop gives
// the fixture's device back and leaves the process as it was: the shader tables, the property
// ids and the capability record that making the device filled.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_pass_description.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "tests/graphics/golden_image.h"
#include "tools/compiled_program_writer.h"

class GLFrameDevice {
public:
    // False when no OpenGL context can be made (GetOpenGLContextFailure names the step).
    bool Start(int32_t width, int32_t height)
    {
        PrepareOpenGLTestEnvironment();
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            return false;
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, width, height);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        return true;
    }
    // Nothing when Start failed. What the test drew with on the device goes before this.
    void Stop(GraphicsDevice* fixtureDevice)
    {
        if (gl == nullptr)
            return;
        for (ShaderPassRuntime* pass : passes)
            pass->Release();
        passes.clear();
        gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
        DestroyVertexFormatCache();
        if (!hadTables)
            CleanupShaderSystem();
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(fixtureDevice);
        DestroyGraphicsDevice(gl);
        gl = nullptr;
        if (!hadPropertyIds)
            CleanupShaderPropertyIds();
        GetGraphicsCaps() = savedCaps;
    }

    // The shader holds the one program blob; the pass runs it in both stages, culling off. The
    // device keeps the pass until Stop.
    ShaderPassRuntime* MakePass(Shader& shader, const char* name, const std::vector<uint8_t>& blob)
    {
        shader.SetName(name);
        const std::vector<uint8_t> data = WriteProgramData({blob});
        shader.GetProgramData().Resize(uint32_t(data.size()));
        std::memcpy(shader.GetProgramData().Data(), data.data(), data.size());
        ShaderPassDescription description;
        description.programMask = (1u << VertexStageSlot) | (1u << FragmentStageSlot);
        for (int32_t slot : {VertexStageSlot, FragmentStageSlot}) {
            SubProgramDescription variant;
            variant.blobIndex = 0;
            variant.programType = OpenGLProgramType;
            description.programs[slot].subPrograms.push_back(variant);
        }
        description.state.cullMode = ShaderStateValue{0.0f, NoShaderPropertyId};
        ShaderPassRuntime* pass = ShaderPassRuntime::CreateFromDescription(description, &shader);
        if (pass != nullptr)
            passes.push_back(pass);
        return pass;
    }

    GraphicsDevice* gl = nullptr;

private:
    std::vector<ShaderPassRuntime*> passes;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    bool hadTables = false;
    bool hadPropertyIds = false;
};
