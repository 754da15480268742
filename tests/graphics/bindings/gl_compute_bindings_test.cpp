// A compute shader driven through its script calls on the OpenGL device over Mesa, on the fake
// runtime: the kernel found by name, a 64-element buffer made and bound by its wrapper, one
// group of 64 dispatched, and GetData reading i * 2 back into a managed int array. The test
// skips, naming the step, only when no context can be made.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/compute/compute_shader_asset.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"
#include "tests/graphics/golden_image.h"

namespace {

// Equal to local_size_x in the kernel, so a single group runs invocations 0 to 63 and writes each
// element once. Change the two together.
constexpr uint32_t ElementCount = 64;

// Binding 0 has to agree with the bindPoint the test sets below. Under std430 the uints lie 4
// bytes apart, which matches the stride given to the buffer.
const char* const DoublingKernel = R"(#version 450 core
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Result { uint values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[i] = i * 2u;
}
)";

// Puts an OpenGL device beside the recording device of the base fixture and brings the recording
// one back before the base TearDown runs.
class GLComputeBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        PrepareOpenGLTestEnvironment();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        // Skipping leaves SetUp at once and the test body does not run. TearDown still does, with
        // gl null.
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        EngineClass("ComputeShader", engineObject);
        bufferClass = EngineClass("ComputeBuffer", root);
        fake.AddField(bufferClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        core->RebuildNativeClassIndex();
        // Drops whatever was reported while the context was made, since the test ends by expecting
        // no reports.
        reports.Clear();
    }
    // The buffer and the asset are released while their device still exists. Only then is the
    // device unset and destroyed, and the thread handed back to the recording device.
    void TearDown() override
    {
        if (gl != nullptr) {
            if (buffer != nullptr)
                Call<void>("Engine.Core.ComputeBuffer::Release", buffer);
            if (asset != nullptr)
                NativeObject::Destroy(asset);
            SetRealGraphicsDevice(nullptr);
            DestroyGraphicsDevice(gl);
            SetThreadGraphicsDevice(device);
            GetGraphicsCaps() = savedCaps;
        }
        GraphicsBindingsTest::TearDown();
    }

    GraphicsDevice* gl = nullptr;
    // Initialised when the fixture is constructed, before SetUp creates any device, so it holds
    // the capabilities as they were before the test.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    ScriptClassPtr bufferClass = nullptr;
    ComputeShaderAsset* asset = nullptr;
    ScriptObjectPtr buffer = nullptr;
};

TEST_F(GLComputeBindingsTest, ADispatchFillsTheBufferThatGetDataReadsBack)
{
    ASSERT_NE(GetGraphicsCaps().supportsComputePrograms, 0);
    ComputeKernel kernel;
    kernel.kernelName = ShaderPropertyNameToID("Double");
    ComputeResourceBinding result;
    result.name = ShaderPropertyNameToID("Result");
    result.bindPoint = 0;
    kernel.outputBindings = {result};
    kernel.code.Assign(DoublingKernel, uint32_t(std::strlen(DoublingKernel)));
    kernel.threadGroupSize.values[0] = 64;
    ComputeShaderVariant variant;
    // Device type and level describe the device that is running, with the level read from its
    // capabilities instead of fixed here.
    variant.rendererKind = int32_t(GraphicsDeviceType::OpenGLCore);
    variant.level = GetGraphicsCaps().deviceLevel;
    variant.kernels.push_back(kernel);
    asset = static_cast<ComputeShaderAsset*>(
        ProduceObject(&ComputeShaderAsset::typeRecord, 0, Label20, CreateMode::Normal));
    asset->SetName("Doubling");
    asset->GetVariants().push_back(variant);
    // The asset is filled in memory, so the load step is called by hand, after the variant is in
    // place.
    asset->OnLoaded(LoadMode::AfterRead);
    ScriptObjectPtr shader = WrapperOf(asset);

    const int32_t index = Call<int32_t>("Engine.Core.ComputeShader::FindKernel", shader, Text("Double"));
    ASSERT_EQ(Raised(), "");
    buffer = fake.NewObject(bufferClass);
    Call<void>("Engine.Core.ComputeBuffer::Construct", buffer, int32_t(ElementCount), int32_t(4), int32_t(0));
    ASSERT_EQ(Raised(), "");
    EXPECT_TRUE(Call<bool>("Engine.Core.ComputeShader::SetBuffer", shader, index, result.name, buffer));
    EXPECT_TRUE(Call<bool>("Engine.Core.ComputeShader::Dispatch", shader, index, int32_t(1), int32_t(1), int32_t(1)));

    // Filled with -1, which no i * 2 can give, so an element that GetData leaves untouched counts
    // as wrong.
    ScriptArrayPtr values = Array(intClass, std::vector<int32_t>(ElementCount, -1));
    Call<void>("Engine.Core.ComputeBuffer::GetData", buffer, values, int32_t(sizeof(int32_t)));
    ASSERT_EQ(Raised(), "");
    const std::vector<int32_t> read = Elements<int32_t>(values, ElementCount);
    // Mismatches are counted so that a failure prints one line, not up to 64. Correct values for
    // the two elements shown are 10 and 126.
    size_t wrong = 0;
    for (uint32_t i = 0; i < ElementCount; ++i)
        wrong += read[i] != int32_t(i * 2) ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << "element 5 is " << read[5] << ", element 63 is " << read[63];
    EXPECT_TRUE(reports.Reports().empty());
}

}  // namespace
