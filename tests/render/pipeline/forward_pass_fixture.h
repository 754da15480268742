/*
 * Builds small forward-rendering scenes and records what they draw. A test makes shaders and
 * materials, adds nodes and lights to the prepared set, then makes the loop and builds its item
 * lists from that set. Draw and callback functions append to shared static logs under one lock,
 * and the test compares those logs with what it expects. Teardown gives back the objects in an
 * order that keeps shaders alive until the materials pointing at them are released.
 */
#pragma once
// What the dispatcher and forward pass tests share: the render fixture with the process's global
// shader properties, a camera with its render loop over prepared nodes, shaders whose one
// sub-shader has passes of given lighting kinds, nodes whose draws log {node, pass} (under
// a lock, as the draw jobs may run on workers}, and visible lights.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads/job_queue.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/forward_render_loop.h"
#include "render/render_node.h"
#include "tests/render/render_test_support.h"

class ForwardPassFixture : public RenderTest {
protected:
    // One logged draw. The pass is the bound pass's index, -1 when a node was drawn without a
    // pass, or -2 for a custom callback.
    struct Drawn {
        uint32_t node;
        int32_t pass;
        bool operator==(const Drawn&) const = default;
        // Orders by node and then by pass, so {1, 2} comes before {2, 0}. Draws made on workers
        // can be logged in varying order, and sorting makes such logs comparable.
        bool operator<(const Drawn& other) const { return node != other.node ? node < other.node : pass < other.pass; }
    };

    void SetUp() override
    {
        RenderTest::SetUp();
        // The global properties belong to the process. They are created, and later destroyed, only
        // when none existed before this test.
        ownsGlobals = GlobalShaderProperties::Get() == nullptr;
        if (ownsGlobals)
            GlobalShaderProperties::Create();
        // The logs are static and outlive the fixture object, so entries of the previous test
        // would otherwise still be in them.
        drawn.clear();
        callbacks.clear();
        camera = MakeCamera();
        prepared = CreateRefCounted<PreparedRenderNodes>(LabelTempShared);
        results.parameters.renderingPath = 1;
    }

    void TearDown() override
    {
        // The camera owns the pass state, so its targets are released before the camera is
        // destroyed. The null checks cover a set-up that stopped early.
        if (camera != nullptr)
            camera->GetPassState().ReleaseTargets();
        if (prepared != nullptr)
            prepared->Release();
        // This drops the reference that MakeMaterial kept. Materials hold plain pointers to their
        // shaders, so they go before the shader runtimes do.
        for (MaterialSharedData* material : materials)
            material->Release();
        NativeObject::Destroy(camera);
        for (auto& shader : shaders)
            shader->DestroyOwnRuntime();
        if (ownsGlobals)
            GlobalShaderProperties::Destroy();
        // Only a queue started through UseJobQueue is stopped here; one that was already running
        // is left to its owner.
        if (JobQueue::Get() != nullptr && ownsQueue)
            DestroyMainJobQueue();
        RenderTest::TearDown();
    }

    // A shader whose one sub-shader has a pass per kind, drawing in the forward slot (or the
    // vertex-lit slot), at the queue.
    Shader& MakeShader(std::vector<int32_t> kinds, int32_t queue = 2000, bool vertexLitSlot = false)
    {
        // The list holds pointers, so the returned reference stays valid when later shaders make
        // the list grow.
        shaders.push_back(std::make_unique<Shader>());
        shaders.back()->SetRuntime(MakeRuntime(kinds, queue, vertexLitSlot));
        return *shaders.back();
    }

    // The runtime MakeShader gives its shader, for a shader made elsewhere (which frees it).
    static ShaderRuntime* MakeRuntime(const std::vector<int32_t>& kinds, int32_t queue = 2000,
                                      bool vertexLitSlot = false)
    {
        // The runtime is returned as a plain pointer, and whoever receives it has to free it; for
        // MakeShader that happens through DestroyOwnRuntime in the teardown.
        auto* runtime = new ShaderRuntime();
        auto sub = std::make_unique<SubShaderRuntime>();
        // Passes are appended in the order of the kinds, so kinds {4, 5} give pass 0 of kind 4 and
        // pass 1 of kind 5. The pass indices in the draw log can be read against that list.
        for (int32_t kind : kinds) {
            auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
            pass->passType = kind;
            // A pass binds only with a vertex program; this one holds no code.
            auto* programs = new ShaderProgramSet(1, VertexStageSlot);
            programs->AddProgram(new ShaderProgram(CoreString("forward test"), 0, DynamicArray<uint8_t>(Label20),
                                                   nullptr, ShaderKeywordSet{}));
            pass->SetStageProgramSet(VertexStageSlot, programs);
            // Drops the creating reference once the pass has the set, so the set does not outlive
            // its pass.
            programs->Release();
            sub->AppendPass(pass);
        }
        runtime->subShaders.push_back(std::move(sub));
        // The slot stores an index into the sub-shader list, and 0 is the only one there. The
        // other slot keeps its default.
        runtime->slotSubShader[vertexLitSlot ? 1 : 0] = 0;
        runtime->renderQueue = queue;
        return runtime;
    }

    // The material starts with one reference, kept in the fixture's list until teardown, so it
    // outlives the nodes that use it.
    MaterialSharedData* MakeMaterial(Shader& shader, int32_t id)
    {
        MaterialSharedData* material = MaterialSharedData::Create();
        material->shader = &shader;
        material->ownerMaterialId = id;
        materials.push_back(material);
        return material;
    }

    // A node at the position drawing the materials (one reference each, dropped by the queue).
    uint32_t AddNode(std::vector<MaterialSharedData*> slots, const Vector3f& position = {0, 0, -5},
                     uint32_t batchWord = 0)
    {
        RenderNodeQueue& queue = prepared->mainQueue;
        const uint32_t index = queue.AddNode();
        RenderNode& node = queue.Node(index);
        node.worldAABB = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        node.draw = &LogDraw;
        node.batchWord = batchWord;
        // The entries live in the queue's own node storage and are not freed separately. The size
        // is in bytes, one entry for each slot.
        auto* entries = static_cast<RenderNodeMaterialEntry*>(
            queue.AllocateNodeData(uint32_t(sizeof(RenderNodeMaterialEntry) * slots.size())));
        for (size_t slot = 0; slot < slots.size(); ++slot) {
            // Each slot takes its own reference, so a material given twice is counted twice,
            // matching the one drop per slot.
            slots[slot]->AddRef();
            entries[slot] = RenderNodeMaterialEntry{slots[slot], -1};
        }
        node.materialEntries = entries;
        node.materialCount = uint32_t(slots.size());
        return index;
    }

    // A custom-callback node after the visible ones, logging its name when it runs.
    void AddCallbackNode(int32_t queuePosition)
    {
        RenderNodeQueue& queue = prepared->mainQueue;
        const uint32_t index = queue.AddNode();
        RenderNode& node = queue.Node(index);
        node.callbackKind = 1;
        node.callbackQueue = queuePosition;
        node.callback = &LogCallback;
        // The count has to grow with each callback node, as it tells the queue how many of its
        // nodes are custom. Visible nodes should therefore be added first.
        queue.SetCustomCount(queue.GetCustomCount() + 1);
    }

    // The light's type and render mode are stored both in the light and in its shared data, and
    // both copies are set to the same values here.
    void AddPointLight(const Vector3f& position, float range = 100.0f)
    {
        ActiveLight* light = prepared->visibleLights.Push();
        *light = ActiveLight();
        light->sharedData = CreateRefCounted<LightSharedData>(Label52);
        light->sharedData->type = int32_t(LightType::Point);
        light->sharedData->renderMode = int32_t(LightRenderMode::AlwaysPixel);
        light->type = int32_t(LightType::Point);
        light->renderMode = int32_t(LightRenderMode::AlwaysPixel);
        // All bits are set, so no layer is left out of the light.
        light->cullingMask = ~0u;
        light->onScreen = 1;
        light->brightness = 1.0f;
        // Both vectors hold the position in xyz and the range in w.
        light->sphere = Vector4f(position.x, position.y, position.z, range);
        light->positionRange = Vector4f(position.x, position.y, position.z, range);
    }

    CameraRenderLoop& MakeLoop()
    {
        // The loop takes the prepared set and the camera's pass state, so SetUp must have run;
        // BuildLists in turn uses this loop and needs MakeLoop first.
        loop = CameraRenderLoop::Create(*camera, prepared, camera->GetPassState());
        loop->SetupFromCamera(false, false);
        return *loop;
    }

    // The loop's items as the dispatcher builds them.
    void BuildLists()
    {
        // The default replacement shader stands for no replacement, so the nodes' own shaders
        // supply the passes.
        BuildRenderPassLists(loop->opaqueItems, loop->transparentItems, *loop, ReplacementShader{});
    }

    void UseJobQueue(int32_t workers)
    {
        JobQueue::CreateMain("Test.Forward", workers);
        // Tells the teardown that this fixture started the queue and has to stop it.
        ownsQueue = true;
    }

    static void LogDraw(const RenderNode*, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t)
    {
        // Draw jobs can call this from several workers at once, and appending to a vector is not
        // thread-safe.
        const std::lock_guard<std::mutex> hold(logLock);
        drawn.push_back(Drawn{nodeIndex, pass != nullptr ? pass->passIndex : -1});
    }
    static void LogCallback(RenderNodeQueue&, uint32_t nodeIndex, GlobalShaderProperties&)
    {
        const std::lock_guard<std::mutex> hold(logLock);
        callbacks.push_back("callback" + std::to_string(nodeIndex));
        // The callback also goes into the draw log, so a test can see where it ran among the
        // draws.
        drawn.push_back(Drawn{nodeIndex, -2});
    }

    // Nodes hold plain function pointers that receive no fixture, so the logs and their lock have
    // to be static.
    static inline std::mutex logLock;
    static inline std::vector<Drawn> drawn;
    static inline std::vector<std::string> callbacks;

    bool ownsGlobals = false;
    bool ownsQueue = false;
    Camera* camera = nullptr;
    PreparedRenderNodes* prepared = nullptr;
    CameraRenderLoop* loop = nullptr;
    CameraCullingResults results;
    std::vector<std::unique_ptr<Shader>> shaders;
    std::vector<MaterialSharedData*> materials;
};
