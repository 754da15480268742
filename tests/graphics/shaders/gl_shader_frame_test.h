#pragma once
// The OpenGL frame fixture with the shader name tables as a fresh process has them (made when
// missing, and put away again afterwards).

#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_system.h"
#include "tests/graphics/opengl_frame_test.h"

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
