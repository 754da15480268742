/*
 * Sets up everything a GUI style needs to draw text and textures in a test, and takes it down
 * again. SetUp puts a time manager and a shader registry into process-wide slots, then creates the
 * font and the GUI state. Tests draw through that state and read the result back from the
 * recording device, for textured quads through DrawnQuads. TearDown must clear the slots and the
 * default font before it destroys the objects they refer to.
 */
#pragma once
// The fixture of the GUI style's text and drawing tests: the font tests' engine (the text module,
// DejaVu faces, a recording device) with a time manager, the global shader values, a shader name
// registry holding one-pass shaders under the GUI materials' names, the GUI state of display 0
// after a repaint's clip reset, and a 16-unit DejaVu Sans font as the default font.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_registry.h"
#include "modules/text/text_generator.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_style_materials.h"
#include "modules/ui/gui/gui_style_resources.h"
#include "objects/global_manager_table.h"
#include "render/screen/immediate_texture_drawing.h"
#include "runtime/time_manager.h"
#include "tests/modules/text/font_test_support.h"

class GUIStyleTest : public FontTest {
protected:
    bool UsesRenderClasses() const override { return true; }

    void SetUp() override
    {
        FontTest::SetUp();
        SetThreadGraphicsDevice(device);
        // Remembered so that TearDown destroys the global shader values only when this fixture
        // created them.
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
        time = Produce<TimeManager>();
        time->ResetToDefaults();
        time->Reset(true);
        previousTime = GetGlobalManager(TimeManager::GlobalManagerSlot);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        names = Produce<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        for (const char* name : {GUIStyleMaterials::TextureShaderName, GUIStyleMaterials::TextShaderName})
            names->Add(MakeOnePassShader(name)->GetInstanceId(), name);
        // The font is not made through Produce, so it is not in objects and TearDown destroys it
        // by itself.
        font = MakeDynamicFont({"DejaVu Sans"}, 16);
        GUIStyleResources::SetDefaultFont(font->GetInstanceId());
        ASSERT_TRUE(GUIState::Create(0));
        state = GUIState::At(0);
        state->clipStack.Reset(state->Event());
        // Drops whatever the setup recorded, so that a test counts only its own draws and calls.
        device->draws.clear();
        device->calls.clear();
    }
    void TearDown() override
    {
        GUIState::Destroy(0);
        GUIStyleResources::SetDefaultFont(0);
        TextGeneratorCache::Clear();
        ReleaseDefaultTextureMaterial();
        // Both slots let go of their managers before the loop below destroys them, since time and
        // names are also in objects. The time slot gets back what it held before SetUp.
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        SetGlobalManager(TimeManager::GlobalManagerSlot, previousTime);
        for (NativeObject* object : objects)
            NativeObject::Destroy(object);
        NativeObject::Destroy(font);
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
        FontTest::TearDown();
    }

    // Makes an object that the fixture owns: it is recorded in objects and destroyed in TearDown,
    // so callers must not destroy it. T has to derive from NativeObject and have a typeRecord.
    template <class T>
    T* Produce()
    {
        T* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, Label50, CreateMode::Normal));
        objects.push_back(object);
        return object;
    }
    // A stored shader of one plain pass that reads positions only.
    Shader* MakeOnePassShader(const char* name)
    {
        auto& passes = shaderPasses.emplace_back(std::make_unique<PlainPass>());
        passes->stage.Finalize();
        passes->pass.stages[0] = &passes->stage;
        passes->pass.channelMask = 1u;
        Shader* shader = Produce<Shader>();
        shader->SetName(name);
        shader->AddPass(&passes->pass);
        return shader;
    }
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->Reset();
        // EXPECT is used because a gtest ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(texture->InitTexture(width, height, 4, 0, 1, -1));
        return texture;
    }
    static GUIText Text(const char* text)
    {
        GUIText out;
        // Each byte becomes one UTF-16 unit, with no UTF-8 decoding. The step through uint8_t
        // prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9, where char is signed.
        for (const char* c = text; *c != 0; ++c)
            out.push_back(char16_t(uint8_t(*c)));
        return out;
    }
    // The vertices of each chunk drawn, in order.
    std::vector<std::vector<ImmediateTextureVertex>> DrawnQuads() const
    {
        std::vector<std::vector<ImmediateTextureVertex>> out;
        for (const RecordingGraphicsDevice::Draw& draw : device->draws) {
            // The vertex count comes from the byte count, so each draw must hold whole
            // ImmediateTextureVertex records.
            std::vector<ImmediateTextureVertex>& vertices = out.emplace_back(draw.bytes.size() / sizeof(ImmediateTextureVertex));
            std::memcpy(static_cast<void*>(vertices.data()), draw.bytes.data(),
                        vertices.size() * sizeof(ImmediateTextureVertex));
        }
        return out;
    }

    struct PlainPass {
        ShaderProgramParameters stage;
        ShaderPass pass;
    };
    // Shaders are given raw pointers to these passes, and each pass points to its own stage.
    // Holding them by unique_ptr keeps the addresses fixed while the vector grows, and they
    // outlive the shaders, which TearDown destroys first.
    std::vector<std::unique_ptr<PlainPass>> shaderPasses;
    std::vector<NativeObject*> objects;
    bool hadGlobals = false;
    TimeManager* time = nullptr;
    NativeObject* previousTime = nullptr;
    ShaderNameRegistry* names = nullptr;
    Font* font = nullptr;
    GUIState* state = nullptr;
};
