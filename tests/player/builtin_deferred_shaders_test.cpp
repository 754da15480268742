// The deferred path on a real data folder: the sample started as the player starts it, over the
// built-in resources the build writes beside the player, finds the deferred shading and
// reflections shaders in slots 0 and 1 of its built-in shader settings, and the stencil-marking
// shader and the cube-map passes' blend, convolution and copy shaders by name, each read from the built-in resources with its OpenGL programs. The test skips, naming the step, only when
// no OpenGL context can be made.

#include <gtest/gtest.h>

#include <string>

#include "graphics/graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "render/deferred/deferred_lights.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/effects/builtin_material.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/effects/cube_map_filtering.h"
#include "tests/graphics/golden_image.h"
#include "tests/player/player_start_fixture.h"

namespace {

using BuiltinDeferredShadersTest = PlayerStartFixture;

TEST_F(BuiltinDeferredShadersTest, TheSampleFindsTheDeferredShadersInTheBuiltinResources)
{
    if (const std::string failure = OpenGLContextFailure(); !failure.empty())
        GTEST_SKIP() << "making an OpenGL context: " << failure;
    const std::string playerPath = ENGINE_PLAYER_PATH;
    GraphicsDevice* device = StartOnOpenGL(ENGINE_SAMPLE_WITHOUT_SCRIPTS, playerPath.substr(0, playerPath.rfind('/')));
    ASSERT_NE(device, nullptr);
    if (device->GetDeviceType() != GraphicsDeviceType::OpenGLCore)
        GTEST_SKIP() << "start-up phase 2 made no OpenGL device";

    BuiltinShaderSettings* settings = GetManager6();
    ASSERT_NE(settings, nullptr);
    struct Case {
        uint32_t slot;
        const char* name;
        int32_t passes;  // each pass draws on this device
    };
    const Case cases[] = {{DeferredShaderSlot::Shading, "Hidden/Internal-DeferredShading", 2},
                          {DeferredShaderSlot::Reflections, "Hidden/Internal-DeferredReflections", 2}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(settings->GetSlot(row.slot)->mode, 0) << "the slot's feature is on";
        NativeObject* object = settings->GetSlot(row.slot)->shader.Dereference();
        ASSERT_NE(object, nullptr) << "the slot names no shader that loads";
        ASSERT_TRUE(object->IsDerivedFrom(Shader::typeRecord));
        auto* shader = static_cast<Shader*>(object);
        EXPECT_STREQ(shader->GetName(), row.name);
        shader->EnsurePrepared();
        EXPECT_EQ(ActiveShaderPassCount(*shader), row.passes);
    }

    for (const char* name : {StencilMarkingShaderName, CubeMapFiltering::BlendShaderName,
                             CubeMapFiltering::ConvolutionShaderName, CubeMapFiltering::CopyShaderName}) {
        SCOPED_TRACE(name);
        Shader* shader = FindShaderByName(name);
        ASSERT_NE(shader, nullptr) << "the shader name registry";
        shader->EnsurePrepared();
        EXPECT_GE(ActiveShaderPassCount(*shader), 1);
    }
}

}  // namespace
