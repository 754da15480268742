#pragma once
// A small world for material tests: the object system with the graphics classes, the shader
// name tables, the global shader properties, and shaders of the object store whose runtime is
// made in code: declared properties (a float "_Gloss", a colour "_Color", a texture "_MainTex"),
// one sub-shader with named passes and a tag, and the ids its render state reads.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/materials/material.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_declaration.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/texture_classes.h"
#include "tests/support/engine_test_startup.h"

class MaterialWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary graphics;
        graphics.registerClasses = &RegisterGraphicsClasses;
        graphics.registerTransfers = &RegisterGraphicsClassTransfers;
        options.libraries.push_back(graphics);
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        GlobalShaderProperties::Create();
        gloss = ShaderPropertyNameToID("_Gloss");
        colour = ShaderPropertyNameToID("_Color");
        mainTexture = ShaderPropertyNameToID("_MainTex");
    }
    void TearDown() override
    {
        startup.Stop();
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
        if (!hadTables)
            CleanupShaderSystem();
    }

    static ShaderPropertyDeclaration Declare(const char* name, int32_t type, float x, float y = 0, float z = 0,
                                             float w = 0)
    {
        ShaderPropertyDeclaration declaration;
        declaration.name = name;
        declaration.type = type;
        declaration.defaultValue[0] = x;
        declaration.defaultValue[1] = y;
        declaration.defaultValue[2] = z;
        declaration.defaultValue[3] = w;
        return declaration;
    }

    // A shader of the object store with the three declared properties and passes of the names;
    // the runtime's render state reads the ids of stateIds.
    Shader* MakeShader(const char* name, std::vector<const char*> passNames = {"Base", "Extra"},
                       std::vector<ShaderPropertyId> stateIds = {})
    {
        auto* shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label20, CreateMode::Normal));
        shader->SetName(name);
        auto runtime = std::make_unique<ShaderRuntime>();
        std::vector<ShaderPropertyDeclaration> declarations = {
            Declare("_Gloss", ShaderPropertyType::Float, 0.25f),
            Declare("_Color", ShaderPropertyType::Vector, 1, 0.5f, 0.25f, 1),
            Declare("_MainTex", ShaderPropertyType::Texture, 0)};
        runtime->defaultProperties = BuildDefaultPropertySheet(declarations);
        auto sub = std::make_unique<SubShaderRuntime>();
        for (const char* passName : passNames) {
            auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
            pass->name = passName;
            sub->AppendPass(pass);
        }
        sub->tags.tags[ShaderNameToIndex(Material::ReplacementTagName)] = ShaderNameToIndex("Opaque");
        runtime->subShaders.push_back(std::move(sub));
        runtime->usedPropertyIds.assign(stateIds.begin(), stateIds.end());
        shader->SetRuntime(runtime.release());
        return shader;
    }

    static Material* MakeMaterial(Shader* shader) { return Material::CreateWithShader(shader); }

    EngineTestStartup startup;
    bool hadTables = false;
    bool hadGlobals = false;
    ShaderPropertyId gloss = NoShaderPropertyId;
    ShaderPropertyId colour = NoShaderPropertyId;
    ShaderPropertyId mainTexture = NoShaderPropertyId;
};
