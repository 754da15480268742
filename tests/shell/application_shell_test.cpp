// The engine as the shell wires it for the player, on the sample: what the player's libraries
// do with nothing filled in by the test.

#include "shell/application_shell.h"

#include <gtest/gtest.h>

#include <string>

#include "core/startup/command_line.h"
#include "graphics/graphics_api_selection.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/null_graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/global_shader_properties.h"
#include "objects/native_object.h"
#include "render/command_buffer.h"
#include "render/render_node.h"
#include "runtime/application_lifecycle.h"
#include "runtime/engine_sequence.h"

namespace {

// The device operation that draws buffers.
constexpr int32_t SlotDrawBuffers = 69;

// The class comes from T's own type record, which is what makes the downcast valid. A null result
// passes through the cast as null, so callers check it before use.
template <class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

}  // namespace

TEST(ApplicationShellTest, ACommandBufferDrawsItsMeshCommand)
{
    // Static storage keeps the option text and the argument array in place beyond this call, so
    // the pointers given to Parse stay valid for the life of the process.
    static const std::string nullOption = std::string("-") + GraphicsCommandLineOption::NullDevice;
    static const char* arguments[] = {"shell_tests", nullOption.c_str()};
    CommandLine::Parse(2, arguments);
    InstallShell();
    // Filled before RuntimeStartup and both phases, so the hook is in place whichever of them
    // calls it.
    GetEngineSequenceSlots().RegisterRenderClasses = &RegisterShellClasses;
    RuntimeStartup();
    ASSERT_TRUE(EnginePhase1(ENGINE_SAMPLE_FOLDER, ENGINE_SAMPLE_FOLDER));
    ASSERT_TRUE(EnginePhase2(0));

    // The commands replay on a recording device as this thread's device.
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    // Kept so that the shut-down at the end runs with the device the start-up left on this thread.
    GraphicsDevice* engineDevice = GetThreadGraphicsDevice();
    SetThreadGraphicsDevice(device);
    // The stage, pass and shader are locals linked by address. They have to outlive the material
    // that is given the shader, which is why the material is destroyed explicitly before the test
    // returns.
    ShaderProgramParameters stage;
    stage.Finalize();
    ShaderPass pass;
    pass.stages[0] = &stage;
    pass.channelMask = 1;
    Shader shader;
    shader.AddPass(&pass);
    Material* material = Produce<Material>();
    ASSERT_NE(material, nullptr);
    material->SetShader(&shader);
    Mesh* mesh = Produce<Mesh>();
    ASSERT_NE(mesh, nullptr);
    ChannelInfo layout[VertexChannel::Count] = {};
    // Three floats per vertex: the nine floats below make three vertices, and the three indices
    // join them into one triangle. The other channels stay zeroed.
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetVertexData(layout, positions, 3));
    ASSERT_TRUE(mesh->AddSubMesh(0, indices, 3));

    CommandBuffer* buffer = CommandBuffer::Create(LabelCoreRecords);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->DrawMesh(Matrix4x4f(), mesh, material, 0, -1, nullptr));
    GlobalShaderProperties globals;
    {
        // Prepare and Execute share this queue and the same globals, so it has to live across both
        // calls. The block ends it before the buffer is released.
        RenderNodeQueue queue;
        buffer->Prepare(globals, queue);
        buffer->Execute(globals, queue);
        buffer->FinishExecution();
    }
    // One mesh command, one submesh and a shader with one pass come to a single draw.
    EXPECT_EQ(device->CountOf(SlotDrawBuffers), 1u);
    // Released while the mesh and material named by its recorded command still exist.
    buffer->Release();

    // The mesh's device buffers go back to the device that made them.
    DestroyObjectById(mesh->GetInstanceId());
    DestroyObjectById(material->GetInstanceId());
    // The engine's device goes back first, so the thread is never left pointing at a destroyed
    // one.
    SetThreadGraphicsDevice(engineDevice);
    DestroyGraphicsDevice(device);
    ASSERT_TRUE(Quit(true));
    FinalTeardown();
}
