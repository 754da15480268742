// The built-in shader settings' script calls on the fake runtime: a type outside 0-7 is type 0,
// a custom shader set and cleared, and the fresh answers while slot 6 is empty.

#include <gtest/gtest.h>

#include "graphics/shader.h"
#include "render/effects/builtin_shader_settings.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Adjacent string literals are joined, so SETTINGS "GetShaderMode" is the full name of the script
// call.
#define SETTINGS "Engine.Core.BuiltinShaderSettings::"

class BuiltinShaderSettingsBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so this one has to stop
        // by itself.
        if (HasFatalFailure())
            return;
        shaderClass = EngineClass("Shader", engineObject);
        // Runs after the Shader class is added, so the index includes it.
        core->RebuildNativeClassIndex();
        settings = Produce<BuiltinShaderSettings>();
        ASSERT_NE(settings, nullptr);
        settings->Reset();
        // The manager slot is global, so its former content is kept and put back by TearDown.
        formerSettings = GetGlobalManager(BuiltinShaderSettings::Slot);
        SetGlobalManager(BuiltinShaderSettings::Slot, settings);
    }
    void TearDown() override
    {
        // The slot is restored before the settings are destroyed, so it never points at a dead
        // object.
        SetGlobalManager(BuiltinShaderSettings::Slot, formerSettings);
        // TearDown also runs when SetUp stopped early, and then there may be nothing to destroy.
        if (settings != nullptr)
            NativeObject::Destroy(settings);
        RenderBindingsTest::TearDown();
    }
    ScriptClassPtr shaderClass = nullptr;
    BuiltinShaderSettings* settings = nullptr;
    NativeObject* formerSettings = nullptr;
};

TEST_F(BuiltinShaderSettingsBindingsTest, ATypeOutsideTheTableIsTypeZeroAndANullShaderClears)
{
    // Type 9 writes slot 0, and -1 reads the same slot. Type 3 is inside the table and keeps the
    // default mode 1.
    Call<void>(SETTINGS "SetShaderMode", int32_t(9), int32_t(2));
    EXPECT_EQ(settings->GetSlot(0)->mode, 2);
    EXPECT_EQ(Call<int32_t>(SETTINGS "GetShaderMode", int32_t(0)), 2);
    EXPECT_EQ(Call<int32_t>(SETTINGS "GetShaderMode", int32_t(-1)), 2);
    EXPECT_EQ(Call<int32_t>(SETTINGS "GetShaderMode", int32_t(3)), 1);

    auto* shader = Produce<Shader>();
    ASSERT_NE(shader, nullptr);
    Call<void>(SETTINGS "SetCustomShader", int32_t(4), WrapperOf(shader));
    // The slot refers to the shader by instance id, and id 0 means no custom shader.
    EXPECT_EQ(settings->GetSlot(4)->shader.instanceId, shader->GetInstanceId());
    EXPECT_EQ(Call<ScriptObjectPtr>(SETTINGS "GetCustomShader", int32_t(4)), WrapperOf(shader));
    Call<void>(SETTINGS "SetCustomShader", int32_t(4), ScriptObjectPtr{});
    EXPECT_EQ(Call<ScriptObjectPtr>(SETTINGS "GetCustomShader", int32_t(4)), nullptr);
    EXPECT_EQ(settings->GetSlot(4)->shader.instanceId, 0);
    // A wrapper whose shader is gone clears it too.
    Call<void>(SETTINGS "SetCustomShader", int32_t(4), WrapperOf(shader));
    Call<void>(SETTINGS "SetCustomShader", int32_t(4), DeadWrapper(shaderClass));
    EXPECT_EQ(settings->GetSlot(4)->shader.instanceId, 0);
    EXPECT_EQ(Call<ScriptObjectPtr>(SETTINGS "GetSettingsObject"), WrapperOf(settings));
    EXPECT_EQ(Raised(), "");
    NativeObject::Destroy(shader);
}

TEST_F(BuiltinShaderSettingsBindingsTest, WithoutTheSettingsTheGettersAnswerAFreshSlotAndTheSettersDoNothing)
{
    // Only the manager slot is emptied; the settings object lives on, so the test can check it was
    // not written.
    SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
    Call<void>(SETTINGS "SetShaderMode", int32_t(1), int32_t(0));
    // Mode 1 comes from a fresh slot: the 0 set just before was dropped.
    EXPECT_EQ(Call<int32_t>(SETTINGS "GetShaderMode", int32_t(1)), 1);
    EXPECT_EQ(Call<ScriptObjectPtr>(SETTINGS "GetCustomShader", int32_t(1)), nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>(SETTINGS "GetSettingsObject"), nullptr);
    EXPECT_EQ(settings->GetSlot(1)->mode, 1);
    EXPECT_EQ(Raised(), "");
}

}  // namespace
