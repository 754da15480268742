// The shader variant set's script calls on the fake runtime: one variant added twice, pass types
// outside 0-12 refused without a change, the warmed-up mark set by a warm-up and cleared by an
// add, and the receiver test.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/shader.h"
#include "graphics/shaders/shader_variant_list.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// Adjacent string literals are joined, so VARIANTS "Add" becomes the full name of the call.
#define VARIANTS "Engine.Core.ShaderVariantSet::"

// Each test gets a script object whose native set was made by the Construct call, plus a bare
// shader to build variants from. Both native objects belong to the fixture.
class ShaderVariantSetBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        setClass = EngineClass("ShaderVariantSet", engineObject);
        shaderClass = EngineClass("Shader", engineObject);
        // Both classes have to exist before the index is rebuilt, and the index before the set is
        // constructed.
        core->RebuildNativeClassIndex();
        self = fake.NewObject(setClass);
        Call<void>(VARIANTS "Construct", self);
        // Fetches the native object that Construct tied to the wrapper.
        set = Binding::ObjectOrNull<ShaderVariantList>(self);
        ASSERT_NE(set, nullptr);
        shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label20, CreateMode::Normal));
    }
    void TearDown() override
    {
        // SetUp can stop before either object is made, so each pointer is tested.
        if (set != nullptr)
            NativeObject::Destroy(set);
        if (shader != nullptr)
            NativeObject::Destroy(shader);
        GraphicsBindingsTest::TearDown();
    }
    // Builds a script string array; an empty list gives an array of length zero, not null.
    ScriptArrayPtr Names(std::vector<const char*> names)
    {
        ScriptArrayPtr array =
            ScriptArray::New(fake.CoreClass("String"), int32_t(sizeof(ScriptObjectPtr)), names.size());
        for (size_t i = 0; i < names.size(); ++i)
            ScriptArray::SetRef(array, i, static_cast<ScriptObjectPtr>(ScriptString::NewFromUtf8(names[i])));
        return array;
    }

    ScriptClassPtr setClass = nullptr;
    ScriptClassPtr shaderClass = nullptr;
    ScriptObjectPtr self = nullptr;
    ShaderVariantList* set = nullptr;
    Shader* shader = nullptr;
};

TEST_F(ShaderVariantSetBindingsTest, AVariantIsAddedOnceAndBadPassTypesChangeNothing)
{
    ScriptObjectPtr wrapper = WrapperOf(shader);
    EXPECT_TRUE(Call<bool>(VARIANTS "Add", self, wrapper, int32_t(1), Names({"FOG", " SHADOWS "})));
    // The same two keywords in another order and without the spaces are the same variant, so the
    // add returns false and the count stays at 1.
    EXPECT_FALSE(Call<bool>(VARIANTS "Add", self, wrapper, int32_t(1), Names({"SHADOWS", "FOG"})));
    EXPECT_EQ(Call<int32_t>(VARIANTS "GetVariantCount", self), 1);

    // Warmed up first, so that a refused add which wrongly cleared the mark would be noticed.
    Call<void>(VARIANTS "WarmUp", self);
    ASSERT_TRUE(Call<bool>(VARIANTS "IsWarmedUp", self));
    // The values just past either end of the accepted range, 0 to 12.
    for (int32_t passType : {13, -1}) {
        EXPECT_FALSE(Call<bool>(VARIANTS "Add", self, wrapper, passType, Names({})));
        EXPECT_EQ(Call<int32_t>(VARIANTS "GetVariantCount", self), 1) << passType;
        EXPECT_TRUE(Call<bool>(VARIANTS "IsWarmedUp", self)) << passType;
    }
    EXPECT_TRUE(Call<bool>(VARIANTS "Contains", self, wrapper, int32_t(1), Names({"SHADOWS", "FOG"})));

    // An add clears the mark; a clear empties the set.
    EXPECT_TRUE(Call<bool>(VARIANTS "Add", self, wrapper, int32_t(0), ScriptArrayPtr{}));
    // A null keyword array was accepted as no keywords, and the successful add cleared the mark.
    EXPECT_FALSE(Call<bool>(VARIANTS "IsWarmedUp", self));
    Call<void>(VARIANTS "Clear", self);
    EXPECT_EQ(Call<int32_t>(VARIANTS "GetVariantCount", self), 0);
    EXPECT_EQ(Raised(), "");

    Call<int32_t>(VARIANTS "GetVariantCount", DeadWrapper(setClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

}  // namespace
