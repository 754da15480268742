// The passes a draw walks: a shader with a runtime binds its active sub-shader's passes through
// the runtime binding, ahead of any plain pass; a shader made in code binds its plain list.

#include "graphics/shaders/shader_draw_passes.h"

#include <gtest/gtest.h>

#include <memory>

#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "tests/graphics/shaders/shader_program_test_support.h"

namespace {

// The passes, stages and globals are fixture members, so they outlive the shaders that the tests
// build locally and hand pointers to.
class ShaderDrawPassesTest : public ShaderProgramDeviceTest {
protected:
    // Describes a pass with one vertex and one fragment sub-program. The mask has a bit for each
    // of those two slots and must agree with the slots filled below it.
    static ShaderPassDescription DrawnPass(const char* name)
    {
        ShaderPassDescription pass;
        pass.programMask = (1u << VertexStageSlot) | (1u << FragmentStageSlot);
        pass.programs[VertexStageSlot].subPrograms = {Description({})};
        pass.programs[FragmentStageSlot].subPrograms = {Description({})};
        pass.state.name = name;
        return pass;
    }

    ShaderProgramParameters plainStage;
    ShaderPass plainPass;
    ShaderParameterState state;
    GlobalShaderProperties globals;
};

TEST_F(ShaderDrawPassesTest, ARuntimeShaderBindsTheActiveSubShadersPasses)
{
    plainStage.Finalize();
    plainPass.stages[0] = &plainStage;
    // A recognisable mask: seeing it on a bound state means that the plain pass was used.
    plainPass.channelMask = 0x80;
    ShaderDescription description;
    description.name = "Drawn";
    SubShaderDescription subShader;
    subShader.passes = {DrawnPass("First"), DrawnPass("Second")};
    description.subShaders = {subShader};
    // A shader made in code does not own a runtime it is handed.
    const std::unique_ptr<ShaderRuntime> runtime = ShaderRuntime::Create(description, nullptr);
    ASSERT_NE(runtime, nullptr);
    Shader shader;
    shader.AddPass(&plainPass);
    shader.SetRuntime(runtime.get());
    // The count is that of the active sub-shader's two passes; the plain pass added above is not
    // counted, or it would be 3.
    ASSERT_EQ(GetShaderDrawPassCount(shader), 2u);

    ShaderInstancingRecord instancing;
    ShaderPassBoundState bound;
    const ShaderPassBoundState* answered =
        ShaderParameters::BindDrawPass(*device, shader, 1, state, nullptr, &globals, &instancing, bound);
    // On the runtime path the answer is the caller's own record, filled in for pass 1, so it is
    // valid only as long as that record is.
    ASSERT_EQ(answered, &bound);
    EXPECT_EQ(bound.passIndex, 1);
    EXPECT_NE(bound.channelMask, 0x80u);
    EXPECT_NE(instancing.stages[VertexStageSlot], nullptr);
    EXPECT_NE(instancing.stages[FragmentStageSlot], nullptr);
    // The instancing record is filled just for the stages that the pass has, so slot 0 stays null.
    EXPECT_EQ(instancing.stages[0], nullptr);
    // Pass indices run from 0 to 1 here; an index equal to the count answers null. The instancing
    // record may be null as well.
    EXPECT_EQ(ShaderParameters::BindDrawPass(*device, shader, 2, state, nullptr, &globals, nullptr, bound), nullptr);
}

TEST_F(ShaderDrawPassesTest, AShaderWithoutARuntimeBindsItsPlainPasses)
{
    plainStage.Finalize();
    plainPass.stages[0] = &plainStage;
    plainPass.channelMask = 0x80;
    Shader shader;
    shader.AddPass(&plainPass);
    EXPECT_EQ(GetShaderDrawPassCount(shader), 1u);
    ShaderPassBoundState unused;
    const ShaderPassBoundState* answered =
        ShaderParameters::BindDrawPass(*device, shader, 0, state, nullptr, &globals, nullptr, unused);
    ASSERT_NE(answered, nullptr);
    // Without a runtime the state comes from the plain pass, as its mask shows. Read the returned
    // pointer and not the record passed in, which this test leaves unchecked.
    EXPECT_EQ(answered->channelMask, 0x80u);
    EXPECT_EQ(ShaderParameters::BindDrawPass(*device, shader, 1, state, nullptr, &globals, nullptr, unused), nullptr);
}

}  // namespace
