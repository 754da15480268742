/*
 * Gives command buffer tests objects to record against and a renderer that logs its draws. Replay
 * prepares a buffer into a queue, where FixtureRenderer builds a node and points its draw callback
 * at Record; executing the buffer then appends a NodeDraw per callback to a static list that the
 * tests read. That list, the draw hook and the globals pointer are shared by all fixture
 * renderers, so SetUp resets them for each test. The fixture's own steps run inside the base
 * class's: base set-up comes first and base tear-down last.
 */
#pragma once
// Fixture of the command buffer tests: the render test start-up with the material (21) and render
// texture (84) classes, a small mesh class under id 43 and a renderer class whose node records
// its draws; a three-pass shader whose passes read channels 1, 2 and 4; the global properties;
// and the report-once registry, emptied per test.

#include <gtest/gtest.h>

#include <vector>

#include "core/log/report_once.h"
#include "core/startup/priority_init_table.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/graphics_caps.h"
#include "graphics/materials/material.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/mesh/mesh.h"
#include "render/command_buffer.h"
#include "render/camera/renderable_registry.h"
#include "render/renderers/renderer.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

// One call of a node's draw callback.
struct NodeDraw {
    uint32_t nodeIndex;
    uint32_t submesh;
    uint32_t channelMask;
    uint8_t executingFlag;  // the global flag byte seen while drawing
    int32_t rendererId;
};

class FixtureRenderer final : public Renderer {
public:
    static constexpr int32_t PersistentId = 9025;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        ClassDescriptor descriptor;
        descriptor.base = &Renderer::typeRecord;
        descriptor.factory = &ConstructObject<FixtureRenderer>;
        descriptor.name = "FixtureRenderer";
        descriptor.persistentId = PersistentId;
        descriptor.size = sizeof(FixtureRenderer);
        descriptor.record = &typeRecord;
        TypeRegistry::RegisterClass(descriptor);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FixtureRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, 1) {}

    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override
    {
        // Counted before the check below, so a refused build counts too.
        ++builds;
        // With buildsNode off, the result is -1 and the queue gets no node, which lets a test
        // replay a renderer that has nothing to draw.
        if (!buildsNode)
            return -1;
        const uint32_t index = BuildRenderNode(queue, context);
        queue.Node(index).draw = &Record;
        return int32_t(index);
    }

    // Static because it is stored in the node as a plain function pointer; the renderer is found
    // again through the node.
    static void Record(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t submesh)
    {
        const RenderNode& node = nodes[nodeIndex];
        Renderer& renderer = node.rendererNode->GetRenderer();
        // A mask of 0 stands for a draw without a pass and a flag of 0xFF for missing globals. The
        // fixture's passes have non-zero masks, so 0 cannot be mistaken for one of them.
        draws.push_back(NodeDraw{nodeIndex, submesh, pass != nullptr ? pass->channelMask : 0,
                                 globals != nullptr ? globals->flags[1] : uint8_t(0xFF), renderer.GetInstanceId()});
        // Runs after the entry is stored, so the hook finds its own draw at the end of draws.
        if (onDraw)
            onDraw();
    }

    bool buildsNode = true;
    int32_t builds = 0;
    static inline std::vector<NodeDraw> draws;
    static inline GlobalShaderProperties* globals = nullptr;
    static inline void (*onDraw)() = nullptr;
};

class CommandBufferTest : public RenderTest {
protected:
    static constexpr int32_t PassCount = 3;

    void RegisterTestClasses() override
    {
        Material::RegisterClass();
        FixtureRenderer::RegisterClass();
    }

    void SetUp() override
    {
        RenderTest::SetUp();
        // Copied before ReportCapabilities runs, so TearDown can put back the values from before
        // the test.
        savedCaps = GetGraphicsCaps();
        device->ReportCapabilities();
        PriorityInitTable::RunInits();
        ReportOnce::Clear();
        for (int32_t pass = 0; pass < PassCount; ++pass) {
            stages[pass].Finalize();
            passes[pass].stages[0] = &stages[pass];
            // Gives 1, 2 and 4 for passes 0, 1 and 2: one distinct bit each, so a recorded mask
            // tells which pass drew.
            passes[pass].channelMask = 1u << pass;
            shader.AddPass(&passes[pass]);
        }
        FixtureRenderer::draws.clear();
        FixtureRenderer::globals = &globals;
        FixtureRenderer::onDraw = nullptr;
        RenderTexturePool::CreateGlobal();
        buffer = CommandBuffer::Create(LabelCoreRecords);
        material = Produce<Material>();
        material->SetShader(&shader);
    }

    void TearDown() override
    {
        // A test may release the buffer itself if it then sets this pointer to null.
        if (buffer != nullptr)
            buffer->Release();
        // The pool's textures go while the pool still exists, so this has to come before
        // DestroyGlobal.
        RenderTexturePool::Get()->DestroyAll();
        RenderTexturePool::DestroyGlobal();
        GetRenderableRegistry().SetCurrentCamera(nullptr);
        // The pointer is static and would otherwise outlive the fixture member it points to.
        FixtureRenderer::globals = nullptr;
        GetGraphicsCaps() = savedCaps;
        RenderTest::TearDown();
    }

    FixtureRenderer* MakeRenderer()
    {
        FixtureRenderer* renderer = Produce<FixtureRenderer>();
        return renderer;
    }

    RenderTexture* MakeTexture(int32_t format = 0)
    {
        RenderTexture* texture = Produce<RenderTexture>();
        texture->colorFormat = format;
        return texture;
    }

    // A mesh of one triangle (positions only) whose vertices have not gone to the device yet.
    static Mesh* MakeMesh()
    {
        Mesh* mesh = Produce<Mesh>();
        // Zeroed, so only the position channel is described: 3 floats for each of 3 vertices, the
        // 9 values below.
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const uint16_t indices[3] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetVertexData(layout, positions, 3));
        EXPECT_TRUE(mesh->AddSubMesh(0, indices, 3));
        return mesh;
    }

    // Prepare, Execute and FinishExecution on one queue.
    void Replay(CommandBuffer& commands)
    {
        RenderNodeQueue queue;
        // Prepare fills the queue that Execute draws from, so both need the same one, and it stays
        // alive until FinishExecution has run.
        commands.Prepare(globals, queue);
        commands.Execute(globals, queue);
        commands.FinishExecution();
    }

    // The offsets of the records of a stream and their types.
    static std::vector<std::pair<uint32_t, uint32_t>> Records(const CommandBuffer& commands)
    {
        std::vector<std::pair<uint32_t, uint32_t>> records;
        const uint8_t* data = commands.GetStream().Data();
        uint32_t position = 0;
        while (position + 4 <= commands.GetSizeInBytes()) {
            uint32_t type = 0;
            std::memcpy(&type, data + position, 4);
            records.emplace_back(position, type);
            uint64_t payload = CommandPayloadSize(type);
            // Non-zero for array commands, whose payload is a header followed by count elements.
            // The product is taken in 64 bits, so a large count cannot wrap.
            if (const uint32_t element = CommandArrayElementSize(type)) {
                const auto header = ReadPayload<SetGlobalArrayHeader>(data, position + 4);
                payload += uint64_t(header.count) * element;
            }
            // A record is its 4-byte type and the payload, rounded up to a multiple of 4. From
            // position 0, a payload of 5 gives (0 + 4 + 5 + 3) & ~3 = 12, and a payload of 8 also
            // gives 12.
            position = uint32_t((position + 4 + payload + 3) & ~uint64_t(3));
        }
        return records;
    }

    GraphicsCaps savedCaps;
    ShaderProgramParameters stages[PassCount];
    ShaderPass passes[PassCount];
    Shader shader;
    GlobalShaderProperties globals;
    CommandBuffer* buffer = nullptr;
    Material* material = nullptr;
};
