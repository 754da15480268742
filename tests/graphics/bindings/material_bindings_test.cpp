// The material's script calls on the fake runtime, over a shader of two subshaders (a tag only
// in the second): blending clamps its factor, a texture offset without a stored scale keeps
// scale (1, 1), a bad pass reports, keywords come back sorted and an equal set changes
// nothing, the queue falls back to the shader's, tags without fallbacks stay in the active
// subshader, absent matrices are the identity, and the counts of arrays are checked.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_declaration.h"
#include "graphics/shaders/shader_runtime.h"
#include "math/vector2.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// A macro and not a constant, because the compiler joins adjacent string literals: MATERIAL "Lerp"
// becomes a single full entry name.
#define MATERIAL "Engine.Core.Material::"

// Fixture with one shader, one material made from it and the material's script wrapper in self.
// Materials that script constructors create go through Made, which lists them for TearDown. The
// shader has to outlive all of them.
class MaterialBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        materialClass = EngineClass("Material", engineObject);
        shaderClass = EngineClass("Shader", engineObject);
        stringClass = fake.CoreClass("String");
        // Runs after the Material and Shader classes are set up and before WrapperOf first needs a
        // wrapper for a native object.
        core->RebuildNativeClassIndex();
        shader = MakeShader();
        material = Material::CreateWithShader(shader);
        ASSERT_NE(material, nullptr);
        self = WrapperOf(material);
        gloss = ShaderPropertyNameToID("_Gloss");
    }
    void TearDown() override
    {
        // Materials go first and the shader last, since the materials were built from it.
        for (NativeObject* object : made)
            NativeObject::Destroy(object);
        if (material != nullptr)
            NativeObject::Destroy(material);
        if (shader != nullptr)
            NativeObject::Destroy(shader);
        GraphicsBindingsTest::TearDown();
    }

    // Builds the shader by hand, with one float property, a render queue and two subshaders of one
    // pass each. The local variable hides the member list of the same name, so the shader is not
    // listed there; TearDown destroys it through the shader field.
    Shader* MakeShader()
    {
        auto* made = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label20, CreateMode::Normal));
        made->SetName("Two Subshaders");
        auto runtime = std::make_unique<ShaderRuntime>();
        ShaderPropertyDeclaration declaration;
        declaration.name = "_Gloss";
        declaration.type = ShaderPropertyType::Float;
        declaration.defaultValue[0] = 0.25f;
        runtime->defaultProperties = BuildDefaultPropertySheet({declaration});
        // The value GetRenderQueue has to return when the material has no queue of its own.
        runtime->renderQueue = 2450;
        for (int32_t index = 0; index < 2; ++index) {
            auto sub = std::make_unique<SubShaderRuntime>();
            auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
            pass->name = "Base";
            sub->AppendPass(pass);
            // Only the second subshader carries the tag, so a lookup that stays in the first one
            // cannot find it.
            if (index == 1)
                sub->tags.tags[ShaderNameToIndex("LaterOnly")] = ShaderNameToIndex("Found");
            runtime->subShaders.push_back(std::move(sub));
        }
        // release gives up the unique_ptr's ownership, so the shader holds the runtime from here
        // on.
        made->SetRuntime(runtime.release());
        return made;
    }
    // Returns the native material behind a wrapper and lists it for destruction, or returns null
    // and lists nothing if the constructor attached none. Call it once per wrapper: a second call
    // would list the same object again and TearDown would destroy it twice.
    Material* Made(ScriptObjectPtr wrapper)
    {
        auto* native = Binding::ObjectOrNull<Material>(wrapper);
        if (native != nullptr)
            made.push_back(native);
        return native;
    }
    // Builds a script string array. Its elements are references, so the element size is that of a
    // pointer and SetRef stores each string.
    ScriptArrayPtr Names(std::vector<const char*> names)
    {
        ScriptArrayPtr array = ScriptArray::New(stringClass, int32_t(sizeof(ScriptObjectPtr)), names.size());
        for (size_t i = 0; i < names.size(); ++i)
            ScriptArray::SetRef(array, i, static_cast<ScriptObjectPtr>(ScriptString::NewFromUtf8(names[i])));
        return array;
    }
    // The way back from Names: copies each string out of the script array, keeping the order so
    // that sorting can be checked.
    std::vector<std::string> Texts(ScriptArrayPtr array)
    {
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < ScriptArray::Length(array); ++i)
            texts.push_back(TextOf(static_cast<ScriptStringPtr>(ScriptArray::GetRef(array, i))));
        return texts;
    }

    ScriptClassPtr materialClass = nullptr;
    ScriptClassPtr shaderClass = nullptr;
    ScriptClassPtr stringClass = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    ScriptObjectPtr self = nullptr;
    ShaderPropertyId gloss = NoShaderPropertyId;
    // Materials made by script constructors during a test, owned by the fixture; material and
    // shader are kept out of it.
    std::vector<NativeObject*> made;
};

TEST_F(MaterialBindingsTest, LerpClampsItsFactorToTheStartAndTheEnd)
{
    ScriptObjectPtr start = fake.NewObject(materialClass);
    Call<void>(MATERIAL "ConstructWithShader", start, WrapperOf(shader));
    ScriptObjectPtr end = fake.NewObject(materialClass);
    // The copy takes the start's shader, so both ends have the _Gloss property before they get
    // different values.
    Call<void>(MATERIAL "ConstructCopy", end, start);
    ASSERT_NE(Made(start), nullptr);
    ASSERT_NE(Made(end), nullptr);
    Call<void>(MATERIAL "SetFloat", start, gloss, 2.0f);
    Call<void>(MATERIAL "SetFloat", end, gloss, 6.0f);

    // Between 2 and 6, the factor 0.5 gives 4. Unclamped, -0.5 would give 0 and 1.5 would give 8,
    // so the expected 2 and 6 show the clamp at both ends.
    const struct {
        float factor;
        float expected;
    } cases[] = {{-0.5f, 2.0f}, {1.5f, 6.0f}, {0.5f, 4.0f}};
    for (const auto& c : cases) {
        Call<void>(MATERIAL "Lerp", self, start, end, c.factor);
        EXPECT_EQ(Raised(), "") << c.factor;
        EXPECT_EQ(Call<float>(MATERIAL "GetFloat", self, gloss), c.expected) << c.factor;
    }
    // The start is tested first, then the end, then the destination.
    Call<void>(MATERIAL "Lerp", DeadWrapper(materialClass), ScriptObjectPtr{}, end, 0.5f);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // The refused call left the end material's value as it was.
    EXPECT_EQ(Call<float>(MATERIAL "GetFloat", end, gloss), 6.0f);
}

TEST_F(MaterialBindingsTest, ValuesQueuePassesAndTagsFollowTheirRules)
{
    // Only the offset is set; the scale is never stored, so the x and y read back below are the
    // default.
    Call<void>(MATERIAL "SetTextureOffset", self, Text("_MainTex"), 0.5f, 0.25f);
    Vector4f scaleOffset;
    Call<void>(MATERIAL "GetTextureScaleOffset", self, Text("_MainTex"), &scaleOffset);
    EXPECT_EQ(scaleOffset.x, 1.0f);
    EXPECT_EQ(scaleOffset.y, 1.0f);
    EXPECT_EQ(scaleOffset.z, 0.5f);
    EXPECT_EQ(scaleOffset.w, 0.25f);

    Call<void>(MATERIAL "SetRenderQueue", self, int32_t(3000));
    EXPECT_EQ(Call<int32_t>(MATERIAL "GetRenderQueue", self), 3000);
    // A queue of -1 drops the material's own 3000, and the shader's 2450 shows through again.
    Call<void>(MATERIAL "SetRenderQueue", self, int32_t(-1));
    EXPECT_EQ(Call<int32_t>(MATERIAL "GetRenderQueue", self), 2450);

    // Cleared so that the single report counted below is the one SetPass makes for the bad index.
    reports.Clear();
    EXPECT_FALSE(Call<bool>(MATERIAL "SetPass", self, int32_t(-1)));
    EXPECT_EQ(reports.Count(), 1u);

    // The active subshader is the first one, which lacks the tag. Without fallbacks the given
    // default comes back; with them the second subshader's value is found.
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(MATERIAL "GetTag", self, Text("LaterOnly"), false, Text("none"))), "none");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(MATERIAL "GetTag", self, Text("LaterOnly"), true, Text("none"))), "Found");

    Matrix4x4f matrix;
    // Spoils the matrix first, so the identity found afterwards must have been written by the call
    // and is not left over from construction.
    matrix.data[0] = 9.0f;
    Call<void>(MATERIAL "GetMatrix", self, ShaderPropertyNameToID("_Absent"), &matrix);
    EXPECT_TRUE(matrix.IsIdentity(0.0f));
    EXPECT_EQ(Raised(), "");
}

TEST_F(MaterialBindingsTest, KeywordsComeBackSortedAndAnEqualSetChangesNothing)
{
    Call<void>(MATERIAL "SetShaderKeywords", self, Names({"ZED", "ALPHA", "MID"}));
    EXPECT_EQ(Texts(Call<ScriptArrayPtr>(MATERIAL "GetShaderKeywords", self)),
              (std::vector<std::string>{"ALPHA", "MID", "ZED"}));
    // Kept only to compare the address: if the data were replaced, the pointer would change.
    const MaterialSharedData* before = material->PeekSharedData();
    const std::string text = material->GetKeywordString();
    // The same three keywords in another order and with MID twice. Sorted and without the repeat
    // they equal the stored set, so neither the shared data nor the keyword text may change.
    Call<void>(MATERIAL "SetShaderKeywords", self, Names({"MID", "ZED", "ALPHA", "MID"}));
    EXPECT_EQ(material->PeekSharedData(), before);
    EXPECT_EQ(material->GetKeywordString(), text);
    EXPECT_TRUE(Call<bool>(MATERIAL "IsKeywordEnabled", self, Text("MID")));
    Call<void>(MATERIAL "DisableKeyword", self, Text("MID"));
    EXPECT_FALSE(Call<bool>(MATERIAL "IsKeywordEnabled", self, Text("MID")));
    EXPECT_EQ(Raised(), "");
}

TEST_F(MaterialBindingsTest, ArrayCountsAreCheckedAndDeadMaterialsRaise)
{
    // A list whose count runs one past its items raises before anything is written.
    const ShaderPropertyId weights = ShaderPropertyNameToID("_Weights");
    // The list claims 3 items but holds 2.
    Call<void>(MATERIAL "SetFloatArrayFromList", self, weights, List<float>(floatClass, {1, 2}, 3));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    // No array was stored under the name, so the count was checked before the write and not
    // halfway through it.
    EXPECT_EQ(Call<ScriptArrayPtr>(MATERIAL "GetFloatArray", self, weights), nullptr);
    Call<void>(MATERIAL "SetFloatArray", self, weights, Array<float>(floatClass, {1, 2, 3}));
    ScriptArrayPtr read = Call<ScriptArrayPtr>(MATERIAL "GetFloatArray", self, weights);
    EXPECT_EQ(Elements<float>(read, ScriptArray::Length(read)), (std::vector<float>{1, 2, 3}));

    for (const char* entry : {MATERIAL "GetRenderQueue", MATERIAL "GetPassCount"}) {
        Call<int32_t>(entry, DeadWrapper(materialClass));
        EXPECT_EQ(RaisedKind(), "NullReferenceException") << entry;
    }
    // A null shader raises in the constructor as well. The wrapper is not passed to Made, as no
    // material is expected behind it.
    Call<void>(MATERIAL "ConstructWithShader", fake.NewObject(materialClass), ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
