/*
 * Prepares everything a render binding test needs before its first script call, and takes it down
 * again afterwards. SetUp runs the core fixture first, then places the device and the two settings
 * objects, registers script classes, rebuilds the class index and finally registers the bindings.
 * Derived fixtures call it first, add their own classes and rebuild the index again. TearDown
 * empties the slots before the core teardown and destroys the device last. Produce and MakeLight
 * build the native objects that tests work on.
 */
#pragma once
// The fixture of the render classes' script calls on the fake runtime: the core binding fixture
// with the render library started, a recording device on the test's thread, render and lighting
// settings in their slots, the script classes the calls hand out, and the render tables
// registered.

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "objects/global_manager_table.h"
#include "render/bindings/render_bindings.h"
#include "render/bindings/render_script_classes.h"
#include "render/lighting/light.h"
#include "render/lighting/lighting_settings.h"
#include "render/render_settings.h"
#include "tests/scripting/bindings/binding_fixture.h"
#include "tests/support/engine_test_libraries.h"

class RenderBindingsTest : public BindingTest {
protected:
    void AddLibraries(std::vector<EngineTestLibrary>& libraries) override { libraries.push_back(RenderTestLibrary()); }

    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal gtest failure only leaves the function it happens in, so the caller has to ask
        // and stop here itself. Derived fixtures repeat this check for the same reason.
        if (HasFatalFailure())
            return;
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
        renderSettings = Produce<RenderSettings>();
        // The slot only refers to the object, so TearDown has to clear it; otherwise the next test
        // would find the settings of this one.
        SetGlobalManager(RenderSettings::Slot, renderSettings);
        lighting = Produce<LightingSettings>();
        lighting->Reset();
        SetGlobalManager(LightingSettings::Slot, lighting);

        const ScriptTypePtr objectType = ScriptFakeRuntime::TypeOf(engineObject);
        lightClass = EngineClass("Light", behaviour);
        volumeClass = EngineClass("LightProbeVolume", behaviour);
        probesClass = EngineClass("LightProbes", engineObject);
        textureClass = EngineClass("Texture", engineObject);
        // Value types have no parent class here and state their size, taken from the native struct
        // so that both sides agree on the layout's length.
        vectorClass = EngineClass("Vector3f", nullptr, {.isValueType = true, .valueSize = sizeof(Vector3f)});
        coefficientClass = EngineClass("SphericalHarmonicsL2", nullptr,
                                       {.isValueType = true, .valueSize = sizeof(SphericalHarmonicsL2)});
        lightmapClass = EngineClass("LightmapData", root);
        // The field names come from the cache's own constants, so the fake class has exactly the
        // fields the cache will look for.
        fake.AddField(lightmapClass, RenderScriptClassCache::LightmapColorField, objectType);
        fake.AddField(lightmapClass, RenderScriptClassCache::LightmapAuxiliaryField, objectType);
        commandBufferClass = EngineClass("CommandBuffer", root);
        fake.AddField(commandBufferClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        core->RebuildNativeClassIndex();
        // Drops class handles cached earlier, which belong to another runtime's classes, before
        // the bindings can use them.
        RenderScriptClassCache::Free();
        RenderBindings::RegisterAll();
        reports.Clear();
    }
    void TearDown() override
    {
        RenderScriptClassCache::Free();
        SetGlobalManager(LightingSettings::Slot, nullptr);
        SetGlobalManager(RenderSettings::Slot, nullptr);
        BindingTest::TearDown();
        // Destroyed after the core teardown, so the device still exists while that runs.
        DestroyGraphicsDevice(device);
    }

    template <class T>
    static T* Produce()
    {
        // The cast is unchecked but holds, because the object is made from the type record of T
        // itself.
        return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    // A reset, linked light of the type on an active entity.
    static Light* MakeLight(LightType type)
    {
        Entity* entity = Produce<Entity>();
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        Light* light = Produce<Light>();
        light->Reset();
        entity->AddComponentInternal(light);
        // Activated only once the transform and the light are both attached, so the light becomes
        // active on a complete entity. The type is set afterwards, on a light that is already
        // live.
        entity->SetActive(true);
        light->SetType(int32_t(type));
        return light;
    }

    GraphicsDevice* device = nullptr;
    RenderSettings* renderSettings = nullptr;
    LightingSettings* lighting = nullptr;
    ScriptClassPtr lightClass = nullptr;
    ScriptClassPtr volumeClass = nullptr;
    ScriptClassPtr probesClass = nullptr;
    ScriptClassPtr textureClass = nullptr;
    ScriptClassPtr vectorClass = nullptr;
    ScriptClassPtr coefficientClass = nullptr;
    ScriptClassPtr lightmapClass = nullptr;
    ScriptClassPtr commandBufferClass = nullptr;
};
