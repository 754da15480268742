#pragma once
// A camera of the deferred path over the forward-pass fixture: the built-in shader settings in
// their slot, the render-texture pool for the geometry buffers, the deferred shading shader made
// on demand, and the recording device's calls read back by name.

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "render/camera/camera_registry.h"
#include "render/deferred/deferred_geometry_buffer.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/lighting/lighting_settings.h"
#include "render/pipeline/render_pass_dispatcher.h"
#include "runtime/builtin_resources.h"
#include "runtime/quality_settings.h"
#include "serialize/object_store.h"
#include "tests/render/pipeline/forward_pass_fixture.h"

class DeferredPassFixture : public ForwardPassFixture {
protected:
    void RegisterTestClasses() override { QualitySettings::RegisterClass(); }

    void SetUp() override
    {
        ForwardPassFixture::SetUp();
        savedCaps = GetGraphicsCaps();
        builtins = Produce<BuiltinShaderSettings>();
        SetGlobalManager(BuiltinShaderSettings::Slot, builtins);
        results.parameters.renderingPath = RenderingPathValue::Deferred;
        // The geometry buffers are the pool's temporaries of the current camera's size.
        RenderTexturePool::CreateGlobal();
        GetCameraRegistry()->SetCurrentCamera(camera);
    }
    void TearDown() override
    {
        for (Mesh* mesh : meshes)
            NativeObject::Destroy(mesh);
        if (!meshes.empty()) {
            device->FrameHook();  // the uploads' block references go back
            DestroyVertexFormatCache();
        }
        if (store != nullptr) {
            BuiltinResources::DestroyInstance();
            ObjectStore::Destroy();
        }
        if (names != nullptr)
            SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        if (quality != nullptr)
            SetGlobalManager(QualitySettings::Slot, nullptr);
        if (buildConfiguration != nullptr)
            SetGlobalManager(BuildConfiguration::Slot, nullptr);
        if (lightingSettings != nullptr)
            SetGlobalManager(LightingSettings::Slot, nullptr);
        GetCameraRegistry()->SetCurrentCamera(nullptr);
        if (camera != nullptr)
            camera->GetPassState().ReleaseTargets();
        RenderTexturePool::Get()->DestroyAll();
        RenderTexturePool::DestroyGlobal();
        SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
        GetGraphicsCaps() = savedCaps;
        ForwardPassFixture::TearDown();
    }

    // A shader object of the store whose one sub-shader has a pass per kind, its GBuffer passes
    // making it the geometry-buffer sub-shader.
    Shader* StoredShader(std::vector<int32_t> kinds, const char* name)
    {
        Shader* shader = Produce<Shader>();
        shader->SetName(name);
        shader->SetRuntime(MakeRuntime(kinds));
        return shader;
    }

    void UseDeferredShader(int32_t passes)
    {
        Shader* shader = StoredShader(std::vector<int32_t>(size_t(passes), 0), "Deferred shading test");
        builtins->GetSlot(DeferredShaderSlot::Shading)->shader.instanceId = shader->GetInstanceId();
    }

    // A material whose shader draws the geometry buffer (or not, and only forward).
    MaterialSharedData* GeometryMaterial(int32_t id, bool geometryBuffer = true)
    {
        Shader& shader =
            MakeShader(geometryBuffer ? std::vector<int32_t>{GeometryBufferPassType} : std::vector<int32_t>{4});
        shader.GetRuntime()->slotSubShader[2] = geometryBuffer ? 0 : -1;
        return MakeMaterial(shader, id);
    }

    void Render(DynamicArray<RenderPassItem>& leftovers)
    {
        MakeLoop();
        BuildLists();
        RenderDeferredShading(*loop, loop->opaqueItems, leftovers, results, outputs);
    }

    std::vector<std::string> CallsNamed(const char* prefix, size_t from = 0) const
    {
        std::vector<std::string> out;
        for (size_t index = from; index < device->calls.size(); ++index) {
            const RecordingGraphicsDevice::Call& call = device->calls[index];
            if (std::string(call.name).rfind(prefix, 0) == 0)
                out.push_back(std::string(call.name) + "(" + call.arguments + ")");
        }
        return out;
    }

    // The references of the stencil sets, in order.
    std::vector<std::string> StencilReferences(size_t from = 0) const
    {
        std::vector<std::string> out;
        for (const std::string& call : CallsNamed("SetStencilState", from))
            out.push_back(call.substr(call.rfind(',') + 2, call.size() - call.rfind(',') - 3));
        return out;
    }

    // A mesh of the built-in row of that name (the built-in resources made on first use): one
    // triangle per submesh, so that the number of draws tells the meshes apart.
    Mesh* AddBuiltinMesh(const char* name, int32_t subMeshes)
    {
        if (store == nullptr) {
            store = ObjectStore::Create();
            BuiltinResources::CreateInstance();
            InitializeBuiltinResources();
        }
        int32_t instanceId = 0;
        for (const BuiltinResourceEntry& entry : GetBuiltinResourceManager()->Entries())
            if (std::string(entry.name) == name)
                instanceId = entry.instanceId;
        EXPECT_NE(instanceId, 0) << name;
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, instanceId, LabelCoreRecords, CreateMode::Normal));
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        EXPECT_TRUE(mesh->SetVertexData(layout, positions, 3));
        const uint16_t triangle[3] = {0, 1, 2};
        for (int32_t index = 0; index < subMeshes; ++index)
            EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, triangle, 3));
        mesh->UploadGpuBuffers();
        meshes.push_back(mesh);
        return mesh;
    }

    // A shader of that many passes found by name (the name registry made on first use).
    Shader* AddNamedShader(const char* name, int32_t passes = 1)
    {
        if (names == nullptr) {
            names = Produce<ShaderNameRegistry>();
            SetGlobalManager(ShaderNameRegistry::Slot, names);
        }
        Shader* shader = StoredShader(std::vector<int32_t>(size_t(passes), 0), name);
        names->Add(shader->GetInstanceId(), name);
        return shader;
    }

    // Quality settings whose current level has every shadow on within the distance.
    void UseShadows(float distance)
    {
        quality = Produce<QualitySettings>();
        quality->Reset();
        quality->CurrentLevel()->shadowMode = 2;
        quality->CurrentLevel()->shadowDistance = distance;
        SetGlobalManager(QualitySettings::Slot, quality);
    }

    // A build configuration in its slot, its switches at their defaults.
    BuildConfiguration& UseBuildConfiguration()
    {
        buildConfiguration = Produce<BuildConfiguration>();
        SetGlobalManager(BuildConfiguration::Slot, buildConfiguration);
        return *buildConfiguration;
    }

    // Lighting settings in their slot whose shared block holds these lightmaps.
    LightingSettingsSharedData& UseLightmaps(std::vector<LightmapTexturePair> baked, int32_t lightmapsMode)
    {
        lightingSettings = Produce<LightingSettings>();
        lightingSettings->Reset();
        SetGlobalManager(LightingSettings::Slot, lightingSettings);
        LightingSettingsSharedData& block = *lightingSettings->UnshareData();
        block.lightmapTextureIds = std::move(baked);
        block.lightmapsMode = lightmapsMode;
        return block;
    }

    // The draws of a kind from call index from on.
    size_t Count(const char* name, size_t from) const { return CallsNamed(name, from).size(); }

    GraphicsCaps savedCaps;
    BuiltinShaderSettings* builtins = nullptr;
    DeferredShadingOutputs outputs;  // of the last Render
    ObjectStore* store = nullptr;
    ShaderNameRegistry* names = nullptr;
    QualitySettings* quality = nullptr;
    BuildConfiguration* buildConfiguration = nullptr;
    LightingSettings* lightingSettings = nullptr;
    std::vector<Mesh*> meshes;
};
