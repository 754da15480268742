// The renderer's script calls on the fake runtime: a read material becomes the renderer's own
// copy once, material slots replaced and emptied, probe and lightmap reads, the 16-bit sorting
// order and its sort key, unknown sorting layers reported and kept, and the property block.

#include <gtest/gtest.h>

#include <string>

#include "core/startup/global_run_flag.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "render/renderers/mesh_renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

#define RENDERER "Engine.Core.Renderer::"

class RendererScriptCallsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        materialClass = EngineClass("Material", engineObject);
        rendererClass = EngineClass("MeshRenderer", component);
        blockClass = EngineClass("MaterialPropertyBlock", root);
        fake.AddField(blockClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        core->RebuildNativeClassIndex();
        formerRunFlag = GetGlobalFlag();
        SetGlobalFlag(true);
        renderer = Produce<MeshRenderer>();
        renderer->Reset();
        self = WrapperOf(renderer);
        shared = Material::CreateWithShader(nullptr);
        shared->SetName("Shared");
    }
    void TearDown() override
    {
        SetGlobalFlag(formerRunFlag);
        RenderBindingsTest::TearDown();
    }
    ScriptObjectPtr NewBlock(PropertySheet*& sheet)
    {
        ScriptObjectPtr block = fake.NewObject(blockClass);
        sheet = PropertySheet::Construct(Label20);
        HandleStyle::SetRecordWord(block, sheet);
        return block;
    }

    ScriptClassPtr materialClass = nullptr;
    ScriptClassPtr rendererClass = nullptr;
    ScriptClassPtr blockClass = nullptr;
    bool formerRunFlag = false;
    MeshRenderer* renderer = nullptr;
    ScriptObjectPtr self = nullptr;
    Material* shared = nullptr;
};

TEST_F(RendererScriptCallsTest, AReadMaterialIsTheRenderersOwnCopyAndSlotsAreReplacedOrEmptied)
{
    Call<void>(RENDERER "SetMaterial", self, WrapperOf(shared));
    ScriptObjectPtr copy = Call<ScriptObjectPtr>(RENDERER "GetMaterial", self);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, WrapperOf(shared));
    EXPECT_EQ(Call<ScriptObjectPtr>(RENDERER "GetMaterial", self), copy);
    EXPECT_EQ(std::string(Binding::ObjectOrNull<Material>(copy)->GetName()), "Shared (Instance)");
    EXPECT_STREQ(shared->GetName(), "Shared");

    ScriptArrayPtr three = ScriptArray::New(materialClass, int32_t(sizeof(ScriptObjectPtr)), 3);
    for (uint32_t i = 0; i < 3; ++i)
        ScriptArray::SetRef(three, i, WrapperOf(shared));
    Call<void>(RENDERER "SetMaterials", self, three);
    Material* other = Material::CreateWithShader(nullptr);
    Call<void>(RENDERER "SetMaterial", self, WrapperOf(other));
    ASSERT_EQ(renderer->GetMaterialCount(), 3u);
    EXPECT_EQ(renderer->GetMaterialRefAt(0).instanceId, other->GetInstanceId());
    EXPECT_EQ(renderer->GetMaterialRefAt(2).instanceId, shared->GetInstanceId());
    ScriptArrayPtr read = Call<ScriptArrayPtr>(RENDERER "GetSharedMaterials", self);
    ASSERT_EQ(ScriptArray::Length(read), 3u);
    EXPECT_EQ(ScriptArray::GetRef(read, 1), WrapperOf(shared));

    Call<void>(RENDERER "SetMaterials", self, ScriptArray::New(materialClass, int32_t(sizeof(ScriptObjectPtr)), 0));
    EXPECT_EQ(renderer->GetMaterialCount(), 0u);
    EXPECT_EQ(Raised(), "");
    Call<void>(RENDERER "SetMaterials", DeadWrapper(rendererClass), ScriptArrayPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(RendererScriptCallsTest, ProbesLightmapsAndSortingReadBackAsStored)
{
    Call<void>(RENDERER "SetLightProbeMode", self, int32_t(2));
    Call<void>(RENDERER "SetUsesLightProbes", self, true);
    EXPECT_EQ(Call<int32_t>(RENDERER "GetLightProbeMode", self), 1);
    EXPECT_EQ(Call<int32_t>(RENDERER "GetLightmapIndex", self), -1);

    Call<void>(RENDERER "SetSortingOrder", self, int32_t(70000));
    EXPECT_EQ(Call<int32_t>(RENDERER "GetSortingOrder", self), 4464);
    const uint32_t layerValue = 0;
    EXPECT_EQ(renderer->GetSortKey(), ((layerValue + 32768u) << 16) | (4464u + 32768u));

    const int32_t layer = renderer->GetSortingLayerId();
    const uint32_t key = renderer->GetSortKey();
    Call<void>(RENDERER "SetSortingLayerId", self, int32_t(123456));
    Call<void>(RENDERER "SetSortingLayerName", self, Text("No Such Layer"));
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(renderer->GetSortingLayerId(), layer);
    EXPECT_EQ(renderer->GetSortKey(), key);
    EXPECT_EQ(Raised(), "");
}

TEST_F(RendererScriptCallsTest, ARendererWithoutABlockEmptiesTheGivenOneAndANullBlockRaises)
{
    PropertySheet* sheet = nullptr;
    ScriptObjectPtr block = NewBlock(sheet);
    sheet->SetFloat(7, 2.0f);
    Call<void>(RENDERER "GetPropertyBlock", self, block);
    EXPECT_EQ(sheet->EntryCount(), 0u);

    sheet->SetFloat(7, 3.0f);
    Call<void>(RENDERER "SetPropertyBlock", self, block);
    PropertySheet* other = nullptr;
    ScriptObjectPtr read = NewBlock(other);
    Call<void>(RENDERER "GetPropertyBlock", self, read);
    EXPECT_EQ(other->EntryCount(), 1u);
    EXPECT_EQ(Raised(), "");

    Call<void>(RENDERER "GetPropertyBlock", DeadWrapper(rendererClass), fake.NewObject(blockClass));
    EXPECT_EQ(Raised(), "NullReferenceException: The property block is null");
    sheet->Release();
    other->Release();
}

}  // namespace
