// The built-in default and quad shaders as the sample writer stores them: read through their
// stored form with the OpenGL platform's programs, prepared on the OpenGL device, where their
// GLSL compiles and links and their one pass binds.

#include <gtest/gtest.h>

#include "graphics/shader.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_shared_state.h"
#include "serialize/object_copy.h"
#include "tests/graphics/shaders/gl_shader_frame_test.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"
#include "tools/builtin_shader_writer.h"

namespace {

// Stores each built-in shader in memory, reads it back into a new object and binds its pass on a
// real OpenGL device. SetUp adds the Shader class to the engine startup once the base fixture has
// a device, and ReadStored then makes the round trip through the serializer. Each shader made
// along the way is kept in one list, which ReleaseDeviceObjects destroys before the shared
// runtime, the startup and the name tables go.
class GLBuiltinShadersTest : public GLShaderFrameTest {
protected:
    void SetUp() override
    {
        GLShaderFrameTest::SetUp();
        // Without a device the rest of the setup is left out, so the startup is not started.
        if (device == nullptr)
            return;
        EngineTestStartupOptions options;
        EngineTestLibrary shaders;
        shaders.registerClasses = &Shader::RegisterClass;
        shaders.registerTransfers = &Shader::RegisterTransfers;
        options.libraries.push_back(shaders);
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
    }
    void ReleaseDeviceObjects() override
    {
        // The objects go while their class is still registered and the device is still there;
        // startup.Stop comes only later.
        for (NativeObject* shader : made)
            NativeObject::Destroy(shader);
        made.clear();
        DestroySharedShaderRuntime();
        device->ApplyShaderParameters(nullptr, nullptr, nullptr);
        startup.Stop();
        // Both service sets are global, so they go back to their default values and nothing set
        // here reaches the next test.
        GetShaderRuntimeServices() = ShaderRuntimeServices{};
        GetShaderPassServices() = ShaderPassServices{};
        ReleaseShaderTables();
    }
    // The shader as the built-in resources store it, read back and prepared.
    Shader* ReadStored(const char* name, bool blended, const std::vector<uint8_t>& programData)
    {
        Shader* source = Make();
        source->SetName(name);
        source->EditDescription() = BuiltinShaderDescription(name, blended);
        DynamicArray<uint8_t> written(LabelTempThread);
        // This helper returns a value, and the ASSERT macros work only in functions returning
        // void, so failures are recorded with EXPECT and the code runs on.
        EXPECT_TRUE(WriteObjectToBuffer(written, *source, 0));
        // The source object has no programs, so its bytes end in an empty tail of fixed size. That
        // tail is cut off, and WriteStoredShader continues from the head with the OpenGL program
        // data.
        std::vector<uint8_t> head(written.begin(), written.end() - StoredShaderEmptyTailSize);
        const std::vector<uint8_t> stored = WriteStoredShader(head, {{OpenGLShaderPlatformCode, programData}}, 1);
        DynamicArray<uint8_t> bytes(LabelTempThread);
        bytes.Resize(uint32_t(stored.size()));
        std::copy(stored.begin(), stored.end(), bytes.begin());
        Shader* shader = Make();
        EXPECT_TRUE(ReadObjectFromBuffer(*shader, bytes, 0));
        // The order follows a load: the bytes are read first, then AfterRead, then OnLoaded. The
        // test expects a runtime on the shader only after all three.
        shader->AfterRead();
        shader->OnLoaded(LoadMode{});
        return shader;
    }
    Shader* Make()
    {
        // The list owns the object; callers get a plain pointer that is valid until
        // ReleaseDeviceObjects and must not destroy it.
        made.push_back(ProduceObject(&Shader::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        return static_cast<Shader*>(made.back());
    }

    EngineTestStartup startup;
    std::vector<NativeObject*> made;
};

TEST_F(GLBuiltinShadersTest, BothPrepareSupportedAndTheirPassBindsCompiledPrograms)
{
    struct Case {
        const char* name;
        bool blended;
        std::vector<uint8_t> programData;
    };
    const Case cases[] = {
        {DefaultShaderName, false, DefaultShaderProgramData()},
        {QuadShaderName, true, QuadShaderProgramData()},
    };
    GlobalShaderProperties globals;
    for (const Case& test : cases) {
        // A capture for each shader keeps the reports of one row from counting against the next.
        ReportCapture reports;
        Shader* shader = ReadStored(test.name, test.blended, test.programData);
        ASSERT_NE(shader->GetRuntime(), nullptr) << test.name;
        EXPECT_TRUE(shader->IsSupported()) << test.name;
        EXPECT_EQ(std::string(shader->GetDisplayName().c_str()), test.name);
        const SubShaderRuntime* subShader = shader->GetRuntime()->GetActiveSubShader();
        ASSERT_NE(subShader, nullptr) << test.name;
        ASSERT_EQ(subShader->passes.size(), 1u) << test.name;
        PropertySheet material;
        ShaderPassPrograms programs;
        // The pass binds with an empty material and empty globals, so it has to work without any
        // value set by the caller.
        ASSERT_TRUE(ShaderParameters::BindPass(*device, *subShader->passes[0], 0, &material, &globals, shader,
                                               &programs, nullptr))
            << test.name;
        EXPECT_TRUE(programs.programs[VertexStageSlot]->HasValidDeviceProgram()) << test.name;
        EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    }
}

}  // namespace
