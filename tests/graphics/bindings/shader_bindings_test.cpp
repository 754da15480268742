// The shader's script calls on the fake runtime: lookups of unknown names, the shader's own
// level of detail, the defaults of a shader without runtime, and the receiver test.

#include <gtest/gtest.h>

#include "graphics/shader.h"
#include "graphics/shaders/shader_runtime.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// Adds a script class for shaders to the shared fixture, so that native shaders can be given
// wrappers and script calls can be made on them.
class ShaderBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        shaderClass = EngineClass("Shader", engineObject);
        // Runs after the class is made, so that the index takes it in.
        core->RebuildNativeClassIndex();
    }
    ScriptClassPtr shaderClass = nullptr;
};

TEST_F(ShaderBindingsTest, UnknownNamesFindNothing)
{
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Shader::Find", Text("No/Such Shader")), nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Shader::Find", NullText()), nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Shader::FindBuiltin", Text("No/Such Shader")), nullptr);
    EXPECT_EQ(Raised(), "");
}

TEST_F(ShaderBindingsTest, AShaderKeepsItsOwnLevelOfDetailAndADeadOneRaises)
{
    auto* shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label20, CreateMode::Normal));
    ASSERT_NE(shader, nullptr);
    ScriptObjectPtr wrapper = WrapperOf(shader);
    ASSERT_NE(wrapper, nullptr);
    // The expected queue depends on whether this bare shader has a runtime: the runtime's queue if
    // so, else the default.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Shader::GetRenderQueue", wrapper),
              shader->GetRuntime() != nullptr ? shader->GetRuntime()->renderQueue : DefaultRenderQueue);
    Call<void>("Engine.Core.Shader::SetMaximumLod", wrapper, int32_t(250));
    // Compared with the native getter, not with 250, so the test asks only that script and native
    // code agree.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Shader::GetMaximumLod", wrapper), shader->GetMaximumLOD());
    EXPECT_EQ(Raised(), "");

    // A wrapper whose native object is gone and a null receiver raise the same kind of exception.
    Call<int32_t>("Engine.Core.Shader::GetMaximumLod", DeadWrapper(shaderClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<bool>("Engine.Core.Shader::IsSupported", ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // The test produced the shader itself, so it also has to destroy it.
    NativeObject::Destroy(shader);
}

}  // namespace
