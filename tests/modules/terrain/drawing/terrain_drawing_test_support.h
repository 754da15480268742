#pragma once
// A small world for the terrain's drawing side: the engine started with the runtime, graphics
// and render classes (the render library's registers the graphics classes too) and the
// terrain module's classes (with the wind data and the tree component), a recording device, the shader
// tables, a shader name registry in its slot, shaders made in code (the splat properties
// declared, or a chosen few), terrain data with layers, and a time manager whose frame count a
// test sets.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_declaration.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/texture2d.h"
#include "math/color_space.h"
#include "modules/terrain/data/terrain_component_hooks.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/detail_renderer.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "modules/terrain/drawing/terrain_material_properties.h"
#include "modules/terrain/drawing/terrain_shader_names.h"
#include "modules/terrain/manager/terrain_manager.h"
#include "modules/terrain/trees/tree_component.h"
#include "modules/terrain/wind/wind_data.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "runtime/time_manager.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/engine_test_libraries.h"

class TerrainDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary terrain;
        terrain.registerClasses = [] {
            TerrainData::RegisterClass();
            Terrain::RegisterClass();
            WindData::RegisterClass();
            TreeComponent::Register();
        };
        terrain.registerTransfers = [] {
            TerrainData::RegisterTransfers();
            Terrain::RegisterTransfers();
            WindData::RegisterTransfers();
            TreeComponent::RegisterTransfers();
        };
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), RenderTestLibrary(), terrain};
        startup.Start(startStage, std::move(options));
        ColorSpace::SetActive(ColorSpace::Gamma);
        device = CreateRecordingGraphicsDevice();
        device->ReportCapabilities();
        SetRealGraphicsDevice(device);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        GlobalShaderProperties::Create();
        names = static_cast<ShaderNameRegistry*>(
            ProduceObject(&ShaderNameRegistry::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        previousNames = GetGlobalManager(ShaderNameRegistry::Slot);
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        previousTime = GetGlobalManager(TimeManager::GlobalManagerSlot);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        previousManager = GetTerrainManagerSlot();
        SetTerrainManagerSlot(&manager);
        Terrain::InstallHooks();
    }
    void TearDown() override
    {
        Terrain::UninstallHooks();
        SetTerrainManagerSlot(previousManager);
        SetGlobalManager(TimeManager::GlobalManagerSlot, previousTime);
        SetGlobalManager(ShaderNameRegistry::Slot, previousNames);
        startup.Stop();
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
        if (!hadTables)
            CleanupShaderSystem();
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        ColorSpace::SetActive(ColorSpace::NoProjectSettings);
    }

    static ShaderPropertyDeclaration Declare(const std::string& name, int32_t type)
    {
        ShaderPropertyDeclaration declaration;
        declaration.name = name.c_str();
        declaration.type = type;
        return declaration;
    }
    // Every splat property of the pass and base-map materials.
    static std::vector<ShaderPropertyDeclaration> SplatDeclarations(bool metallic = true)
    {
        std::vector<ShaderPropertyDeclaration> out;
        for (int i = 0; i < 4; ++i) {
            const std::string index = std::to_string(i);
            for (const char* texture : {"_LayerTexture", "_LayerNormal"})
                out.push_back(Declare(texture + index, ShaderPropertyType::Texture));
            out.push_back(Declare("_LayerSpecular" + index, ShaderPropertyType::Vector));
            if (metallic)
                out.push_back(Declare("_LayerMetallic" + index, ShaderPropertyType::Float));
            out.push_back(Declare("_LayerSmoothness" + index, ShaderPropertyType::Float));
        }
        for (const char* texture : {"_LayerWeights", "_BaseMap", "_MetallicBaseMap", "_SpecularBaseMap"})
            out.push_back(Declare(texture, ShaderPropertyType::Texture));
        out.push_back(Declare("_LegacySpecularColor", ShaderPropertyType::Vector));
        out.push_back(Declare("_LegacyShininess", ShaderPropertyType::Float));
        return out;
    }

    // A shader of the object store with the declarations, registered under name (when given),
    // naming the dependencies (dependency name, shader name).
    Shader* MakeShader(const char* name, const std::vector<ShaderPropertyDeclaration>& declarations,
                       const std::vector<std::pair<const char*, const char*>>& dependencies = {})
    {
        auto* shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label20, CreateMode::Normal));
        shader->SetName(name);
        auto runtime = std::make_unique<ShaderRuntime>();
        runtime->defaultProperties = BuildDefaultPropertySheet(declarations);
        runtime->subShaders.push_back(std::make_unique<SubShaderRuntime>());
        for (const auto& [dependency, shaderName] : dependencies)
            runtime->dependencies.emplace_back(CoreString(dependency), CoreString(shaderName));
        shader->SetRuntime(runtime.release());
        names->Add(shader->GetInstanceId(), name);
        return shader;
    }

    // The lit set's three shaders, the fallback and the detail shaders, without properties:
    // terrains of kind 0 and their detail renderers find every shader they look for.
    void MakeLitShaders()
    {
        for (const char* name : {TerrainShaderSets::Lit.firstPass, TerrainShaderSets::Lit.addPass,
                                 TerrainShaderSets::Lit.baseMap, TerrainShaderSets::FallbackShader,
                                 DetailRendererNames::QuadShader, DetailRendererNames::OwnNormalsShader,
                                 DetailRendererNames::TerrainNormalsShader})
            MakeShader(name, {});
    }

    // A terrain data asset of 33 x 33 samples and size (64, 8, 32) with the layers.
    static TerrainData* MakeData(const std::vector<SplatPrototype>& layers = {})
    {
        auto* data = static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        data->heightmap.SetResolution(33);
        data->heightmap.SetSize(Vector3f(64.0f, 8.0f, 32.0f));
        data->splatMaps.alphamapResolution = 8;
        data->splatMaps.baseMapResolution = 8;
        if (!layers.empty())
            data->splatMaps.SetPrototypes(layers.data(), uint32_t(layers.size()));
        return data;
    }
    static Texture2D* MakeTexture(TextureFormatCode format)
    {
        auto* texture = static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        EXPECT_TRUE(texture->InitTexture(4, 4, format, 0, 1, 1));
        return texture;
    }
    static ObjectRef Ref(const NativeObject* object) { return ObjectRef{NativeObject::InstanceIdOrZero(object)}; }

    // An active entity with a transform and a terrain, at position on layer.
    static Terrain* MakeTerrain(TerrainData* data, const Vector3f& position = Vector3f(), int32_t layer = 0)
    {
        Entity* entity = Entity::CreateWithComponents("terrain", {"Transform", "Terrain"});
        entity->SetLayer(layer);
        entity->GetTransform()->SetPosition(position);
        auto* terrain = static_cast<Terrain*>(entity->QueryComponentByTypeRange(Terrain::typeRecord));
        terrain->SetTerrainData(Ref(data));
        return terrain;
    }
    static Camera* MakeCamera(uint32_t cullingMask = 0xFFFFFFFFu)
    {
        Entity* entity = Entity::CreateWithComponents("camera", {"Transform", "Camera"});
        auto* camera = static_cast<Camera*>(entity->QueryComponentByTypeRange(Camera::typeRecord));
        camera->SetCullingMask(cullingMask);
        return camera;
    }
    // Frames pass until the time manager counts frame.
    void SetFrame(int32_t frame)
    {
        while (time->GetFrameCount() < frame)
            time->Update();
    }

    // A fixture that draws whole frames starts the libraries too (the render library's scene
    // and pools).
    EngineTestStage startStage = EngineTestStage::ClassTransfers;
    EngineTestStartup startup;
    RecordingGraphicsDevice* device = nullptr;
    bool hadTables = false;
    bool hadGlobals = false;
    ShaderNameRegistry* names = nullptr;
    NativeObject* previousNames = nullptr;
    TimeManager* time = nullptr;
    NativeObject* previousTime = nullptr;
    TerrainManager manager;
    TerrainInterface* previousManager = nullptr;
};
