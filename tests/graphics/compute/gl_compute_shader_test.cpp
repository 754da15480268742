// A compute shader asset on the OpenGL device over Mesa: its OpenGL variant's kernel, GLSL 4.50
// compute text, writes i * i + k into a 1024-element compute buffer, k set through
// SetConstantValue into the uniform block the device described. Dispatched as 16 groups of 64,
// the buffer reads back exactly those values; a second dispatch after a new k sees it. A kernel
// whose text does not compile is reported with the driver's log and refused at dispatch. The
// test skips, naming the step, only when no context can be made.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/compute/compute_buffer.h"
#include "graphics/compute/compute_shader_asset.h"
#include "graphics/graphics_caps.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/texture_classes.h"
#include "tests/graphics/opengl_frame_test.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

constexpr uint32_t ElementCount = 1024;

const char* const SquaresKernel = R"(#version 450 core
layout(local_size_x = 64) in;
layout(std140, binding = 0) uniform Params { uint k; };
layout(std430, binding = 1) buffer Result { uint values[]; };
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[i] = i * i + k;
}
)";

ComputeResourceBinding Binding(const char* name, int32_t bindPoint)
{
    ComputeResourceBinding binding;
    binding.name = ShaderPropertyNameToID(name);
    binding.bindPoint = bindPoint;
    return binding;
}

class GLComputeShaderTest : public OpenGLFrameTest {
protected:
    void SetUp() override
    {
        OpenGLFrameTest::SetUp();
        if (device == nullptr)
            return;
        EngineTestStartupOptions options;
        EngineTestLibrary graphics;
        graphics.registerClasses = &RegisterGraphicsClasses;
        options.libraries.push_back(graphics);
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
    }
    void ReleaseDeviceObjects() override
    {
        delete buffer;
        if (asset != nullptr)
            NativeObject::Destroy(asset);
        startup.Stop();
        if (!hadTables)
            CleanupShaderSystem();
    }

    // The asset with one OpenGL variant at the device's level, its kernel made from text.
    void MakeAsset(const char* text)
    {
        ComputeKernel kernel;
        kernel.kernelName = ShaderPropertyNameToID("Squares");
        kernel.constantBufferBindings = {Binding("Params", 0)};
        kernel.outputBindings = {Binding("Result", 1)};
        kernel.code.Assign(text, uint32_t(std::strlen(text)));
        kernel.threadGroupSize.values[0] = 64;
        ComputeShaderVariant variant;
        variant.rendererKind = int32_t(GraphicsDeviceType::OpenGLCore);
        variant.level = GetGraphicsCaps().deviceLevel;
        variant.kernels.push_back(kernel);
        asset = static_cast<ComputeShaderAsset*>(
            ProduceObject(&ComputeShaderAsset::typeRecord, 0, Label20, CreateMode::Normal));
        asset->SetName("Squares");
        asset->GetVariants().push_back(variant);
        asset->OnLoaded(LoadMode::AfterRead);
    }

    std::vector<uint32_t> DispatchAndRead(int32_t kernel, uint32_t k)
    {
        EXPECT_TRUE(asset->SetConstantValue(ShaderPropertyNameToID("k"), sizeof(k), &k));
        EXPECT_TRUE(asset->SetBuffer(kernel, ShaderPropertyNameToID("Result"), buffer->GetHandle()));
        EXPECT_TRUE(asset->Dispatch(kernel, ElementCount / 64, 1, 1));
        std::vector<uint32_t> values(ElementCount, 0xFFFFFFFFu);
        buffer->GetData(values.data(), ElementCount * 4);
        return values;
    }

    EngineTestStartup startup;
    bool hadTables = false;
    ComputeShaderAsset* asset = nullptr;
    ComputeBuffer* buffer = nullptr;
};

TEST_F(GLComputeShaderTest, AKernelWritesWhatItsConstantSaysAndTheBufferReadsItBack)
{
    ASSERT_NE(GetGraphicsCaps().supportsComputePrograms, 0);
    MakeAsset(SquaresKernel);
    const int32_t kernel = asset->FindKernel(ShaderPropertyNameToID("Squares"));
    ASSERT_EQ(kernel, 0);
    ASSERT_NE(asset->GetKernelBlock(0)->kernel, nullptr);
    // The device described the kernel's uniform block: one 16-byte buffer holding k.
    const std::vector<ComputeConstantBuffer>& buffers = asset->GetVariants()[0].constantBuffers;
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].name, ShaderPropertyNameToID("Params"));
    EXPECT_EQ(buffers[0].byteSize, 16);
    EXPECT_EQ(asset->GetKernelBlock(0)->constantBufferBindPoints[0], 0);

    buffer = new ComputeBuffer(int32_t(ElementCount), 4, 0);
    ASSERT_NE(buffer->GetHandle(), 0u);
    for (const uint32_t k : {7u, 1000u}) {
        const std::vector<uint32_t> values = DispatchAndRead(kernel, k);
        size_t wrong = 0;
        for (uint32_t i = 0; i < ElementCount; ++i)
            wrong += values[i] != i * i + k ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << "k " << k << ": element 5 is " << values[5];
    }
    EXPECT_EQ(asset->GetDirtyMask(), 0u);
}

TEST_F(GLComputeShaderTest, AKernelThatDoesNotCompileIsReportedAndRefused)
{
    ReportCapture reports;
    MakeAsset("#version 450 core\nlayout(local_size_x = 1) in;\nvoid main() { undeclared = 1; }\n");
    ASSERT_EQ(reports.CountContaining({"does not compile", "undeclared"}), 1u);
    EXPECT_EQ(asset->GetKernelBlock(0)->kernel, nullptr);
    reports.Clear();
    EXPECT_FALSE(asset->Dispatch(0, 1, 1, 1));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].line, ComputeShaderReportLine::KernelNotCreated);
}

}  // namespace
