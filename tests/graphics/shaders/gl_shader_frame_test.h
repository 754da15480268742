#pragma once
// The OpenGL frame fixture with the shader name tables as a fresh process has them (made when
// missing, and put away again afterwards).

#include <functional>

#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_system.h"
#include "tests/graphics/opengl_frame_test.h"

// Four quads over a frame cleared to blue, each bound through the pass with a fresh material:
// top left textured without the keyword TINT, top right textured with it (the tint from
// tintColor), bottom left an opaque colour over the default texture, bottom right half-transparent
// white. setTexture puts the test's texture into the material's _MainTex.
inline void DrawFourShaderQuads(GraphicsDevice& device, ShaderPassRuntime& pass, const Shader* shader,
                                const float (&tintColor)[4], const std::function<void(PropertySheet&)>& setTexture)
{
    GlobalShaderProperties globals;
    const uint32_t tint = uint32_t(ShaderNameTable::Lookup("TINT"));
    struct Quad {
        float left, top;
        bool tinted;
        bool textured;
        float color[4];
    };
    const Quad quads[] = {
        {-1.0f, 1.0f, false, true, {1, 1, 1, 1}},
        {0.0f, 1.0f, true, true, {1, 1, 1, 1}},
        {-1.0f, 0.0f, false, false, {0.2f, 0.6f, 1.0f, 1.0f}},
        {0.0f, 0.0f, false, false, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    device.BeginFrameRendering();
    const ColorRGBAf background{0.1f, 0.2f, 0.7f, 1.0f};
    device.Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    for (const Quad& quad : quads) {
        PropertySheet material;
        material.SetVector(ShaderPropertyNameToID("_Color"), quad.color);
        material.SetVector(ShaderPropertyNameToID("_Tint"), tintColor);
        if (quad.textured)
            setTexture(material);
        if (quad.tinted)
            globals.keywords.Enable(tint);
        else
            globals.keywords.Disable(tint);
        ShaderPassPrograms programs;
        ASSERT_TRUE(ShaderParameters::BindPass(device, pass, 0, &material, &globals, shader, &programs, nullptr));
        EXPECT_EQ(programs.programs[VertexStageSlot]->GetKeywords().IsEnabled(tint), quad.tinted);
        EXPECT_TRUE(programs.programs[VertexStageSlot]->HasValidDeviceProgram());
        const float right = quad.left + 0.9f;
        const float bottom = quad.top - 0.9f;
        device.ImmediateBegin(GeometryTopology::Quads, 0);
        device.ImmediateTexCoordAll(0, 0, 0);
        device.ImmediateVertex(quad.left, bottom, 0);
        device.ImmediateTexCoordAll(1, 0, 0);
        device.ImmediateVertex(right, bottom, 0);
        device.ImmediateTexCoordAll(1, 1, 0);
        device.ImmediateVertex(right, quad.top, 0);
        device.ImmediateTexCoordAll(0, 1, 0);
        device.ImmediateVertex(quad.left, quad.top, 0);
        device.ImmediateEnd();
    }
    device.PresentFrame();
}

class GLShaderFrameTest : public OpenGLFrameTest {
protected:
    void SetUp() override
    {
        OpenGLFrameTest::SetUp();
        if (device == nullptr)
            return;
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
    }
    // Derived fixtures call it last in their ReleaseDeviceObjects.
    void ReleaseShaderTables()
    {
        if (!hadTables)
            CleanupShaderSystem();
    }

    bool hadTables = false;
};
