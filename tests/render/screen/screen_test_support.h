#pragma once
// Screen elements on the recording device: the sky fixture's cameras, shaders of plain passes
// and global values, a shader name registry holding the default texture material's shader,
// RGBA textures of a given size, and elements on entities of their own at a position and scale.

#include <gtest/gtest.h>

#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/texture2d.h"
#include "objects/global_manager_table.h"
#include "render/screen/immediate_texture_drawing.h"
#include "render/screen/screen_element_layer.h"
#include "render/screen/screen_element_registry.h"
#include "render/screen/textured_screen_element.h"
#include "tests/render/sky/sky_test_support.h"

class ScreenTest : public SkyTest {
protected:
    static constexpr int32_t Rgba32Format = 4;

    void SetUp() override
    {
        SkyTest::SetUp();
        names = Produce<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        textureShader = MakeShader(1, DefaultTextureShaderName);
        names->Add(textureShader->GetInstanceId(), DefaultTextureShaderName);
    }
    void TearDown() override
    {
        ReleaseDefaultTextureMaterial();
        SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
        SkyTest::TearDown();
    }

    Texture2D* MakeTexture(int32_t width, int32_t height, bool mipmapped = false)
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, Rgba32Format, mipmapped ? Texture2D::CreateMipmapped : 0, 1,
                                         -1));
        return texture;
    }

    // An active element on an entity of its own on the layer, its transform at (x, y, depth)
    // with scale (sx, sy, 1); it asks to join the registry as it joins the entity.
    TexturedScreenElement* MakeElement(float x, float y, float depth, float sx, float sy, int32_t layer = 0)
    {
        Entity* entity = Produce<Entity>();
        entity->SetLayer(layer);
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetLocalPosition(Vector3f(x, y, depth));
        transform->SetLocalScale(Vector3f(sx, sy, 1.0f));
        TexturedScreenElement* element = Produce<TexturedScreenElement>();
        element->Reset();
        entity->AddComponentInternal(element);
        return element;
    }

    // The vertices of the last chunk drawn.
    std::vector<ImmediateTextureVertex> LastVertices() const
    {
        if (device->draws.empty())
            return {};
        const RecordingGraphicsDevice::Draw& draw = device->draws.back();
        std::vector<ImmediateTextureVertex> out(draw.bytes.size() / sizeof(ImmediateTextureVertex));
        std::memcpy(static_cast<void*>(out.data()), draw.bytes.data(), out.size() * sizeof(ImmediateTextureVertex));
        return out;
    }

    ShaderNameRegistry* names = nullptr;
    Shader* textureShader = nullptr;
};
