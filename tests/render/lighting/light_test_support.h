/*
 * Builds the world that the light tests run in: a render settings object in its global slot, and
 * lights on entities that hold a transform. SetUp fills the slot after the base fixture is up, and
 * TearDown empties it before the base goes down. The cookie texture lets a test choose size,
 * dimension and id, which are what the light's cookie checks and the texture binding look at. Its
 * class has to be registered before a test produces one, which the fixture does through the base's
 * registration hook.
 */
#pragma once
// Test fixture of the lights: the render fixture with the render settings in their slot, lights
// on active entities with a transform, and cookie textures of any size and dimension.

#include <gtest/gtest.h>

#include "graphics/texture/texture.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "render/lighting/light.h"
#include "render/lighting/light_list.h"
#include "render/render_settings.h"
#include "tests/render/render_test_support.h"

// A texture of a given size and dimension, enough for a light's cookie.
class TestCookie : public Texture {
public:
    static constexpr int32_t PersistentId = 9108;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<TestCookie, Texture>("TestCookie"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TestCookie(MemoryLabel label, CreateMode mode) : Texture(label, mode) {}

    uint32_t GetUnscaledTextureId() const override { return GetTextureId(); }
    int32_t GetGLWidth() const override { return width; }
    int32_t GetGLHeight() const override { return height; }
    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }
    int32_t GetImageCount() const override { return 1; }
    TextureDimension GetDimension() const override { return dimension; }
    void UnloadFromGfxDevice(bool) override {}
    void ReloadToGfxDevice() override {}
    // Stands in for an upload, since this texture never creates anything on the device. A test
    // that checks which texture is bound sets a recognisable id here.
    void SetStoredId(uint32_t id) { textureId = id; }

    int32_t width = 64;
    int32_t height = 64;
    TextureDimension dimension = TextureDimension::Tex2D;
};

class LightTest : public RenderTest {
protected:
    void RegisterTestClasses() override { TestCookie::RegisterClass(); }

    void SetUp() override
    {
        RenderTest::SetUp();
        settings = Produce<RenderSettings>();
        SetGlobalManager(RenderSettings::Slot, settings);
    }

    void TearDown() override
    {
        // The slot is emptied first, so the global table does not keep pointing at the settings
        // while the base tears the objects down.
        SetGlobalManager(RenderSettings::Slot, nullptr);
        // The active colour space is global state that some tests change, and a value left behind
        // would alter the colours of the next test.
        ColorSpace::SetActive(ColorSpace::NoProjectSettings);
        RenderTest::TearDown();
    }

    static TestCookie* MakeCookie(int32_t width, int32_t height, TextureDimension dimension = TextureDimension::Tex2D)
    {
        TestCookie* cookie = Produce<TestCookie>();
        cookie->width = width;
        cookie->height = height;
        cookie->dimension = dimension;
        return cookie;
    }

    // A reset light of the type on an entity at position (active unless asked otherwise).
    static Light* MakeLight(LightType type, const Vector3f& position = {}, bool active = true,
                            const Quaternionf& rotation = Quaternionf::Identity())
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(active);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        // The transform is attached and placed before the light is added, so on an active entity
        // the light finds its final position when it joins.
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        Light* light = Produce<Light>();
        light->Reset();
        entity->AddComponentInternal(light);
        light->SetType(static_cast<int32_t>(type));
        // Brings the light's block in line with the transform. On an inactive entity the light
        // ignores the message and keeps its reset matrix until it is activated.
        light->OnTransformChanged();
        return light;
    }

    static std::vector<Light*> ListedLights()
    {
        std::vector<Light*> lights;
        // The result keeps the order in which ForEach visits the list, so a test can compare the
        // order as well as the contents.
        LightList::ForEach([&](Light& light) { lights.push_back(&light); });
        return lights;
    }

    RenderSettings* settings = nullptr;
};
