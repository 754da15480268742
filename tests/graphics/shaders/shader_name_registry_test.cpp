// The shader-name registry: the last unflagged shader of a name wins, superseded names get a
// second lookup, a resolved dependency list hides what only the registry knows, and the entries
// stay home under the names-optional transfer option.

#include "graphics/shaders/shader_name_registry.h"

#include <gtest/gtest.h>

#include "graphics/shaders/shader_name_lookup.h"
#include "tests/graphics/shaders/stored_shader_support.h"

namespace {

using ShaderNames = StoredShaderTest;

constexpr uint32_t FlaggedHandling = ShaderNameRegistry::FlaggedFileBits >> NativeObject::HandlingFlagsShift;

TEST_F(ShaderNames, TheLastUnflaggedShaderOfANameWins)
{
    struct Case {
        bool flag10;
        bool flag20;
        int32_t found;
    };
    const Case cases[] = {{false, false, 20}, {false, true, 10}, {true, true, 10}, {true, false, 20}};
    for (const Case& test : cases) {
        ShaderNameRegistry* registry = MakeRegistry();
        Shader* ten = MakeShader("Twin", {}, 10);
        Shader* twenty = MakeShader("Twin", {}, 20);
        if (test.flag10)
            ten->SetHandlingFlags(FlaggedHandling);
        if (test.flag20)
            twenty->SetHandlingFlags(FlaggedHandling);
        registry->Add(20, "Twin");
        registry->Add(10, "Twin");
        registry->Add(30, "Twin");  // nothing lives under 30
        const Shader* found = FindShaderByName("Twin");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetInstanceId(), test.found) << test.flag10 << test.flag20;
        Destroy(ten);
        Destroy(twenty);
    }
}

TEST_F(ShaderNames, SupersededNamesAndDependencyLists)
{
    EXPECT_EQ(FindShaderByName("Legacy/Diffuse"), nullptr);  // no registry yet
    ShaderNameRegistry* registry = MakeRegistry();
    Shader* current = MakeShader("Legacy/Diffuse", {});
    registry->Add(current->GetInstanceId(), "Legacy/Diffuse");
    EXPECT_EQ(FindShaderByName("Diffuse"), current);
    EXPECT_EQ(FindShaderByName("Nothing"), nullptr);

    // An unresolved list takes what the registry finds, once.
    DynamicArray<ObjectRef> list(LabelTempThread);
    EXPECT_EQ(FindShaderForShader("Diffuse", list, false), current);
    EXPECT_EQ(FindShaderForShader("Legacy/Diffuse", list, false), current);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].instanceId, current->GetInstanceId());
    // A resolved list answers alone: what only the registry knows stays hidden.
    EXPECT_EQ(FindShaderForShader("Diffuse", list, true), current);
    DynamicArray<ObjectRef> other(LabelTempThread);
    other.PushBack(ObjectRef{0});
    EXPECT_EQ(FindShaderForShader("Legacy/Diffuse", other, true), nullptr);
}

TEST_F(ShaderNames, UnderTheNamesOptionalFlagOnlyTheFlagByteTravels)
{
    ShaderNameRegistry* registry = MakeRegistry();
    Shader* shader = MakeShader("Kept", {});
    registry->Add(shader->GetInstanceId(), "Kept");
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *registry, ShaderNameRegistry::NamesOptionalFlag));
    EXPECT_EQ(bytes.Size(), 4u);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *registry, 0));
    EXPECT_GT(bytes.Size(), 4u);

    // A read without the entries leaves the registry's own alone; with them, they replace it.
    ShaderNameRegistry* read = Make<ShaderNameRegistry>();
    read->Add(77, "Mine");
    DynamicArray<uint8_t> flagOnly(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(flagOnly, *registry, ShaderNameRegistry::NamesOptionalFlag));
    ASSERT_TRUE(ReadObjectFromBuffer(*read, flagOnly, ShaderNameRegistry::NamesOptionalFlag));
    ASSERT_EQ(read->ShadersById().size(), 1u);
    EXPECT_EQ(read->ShadersById()[0].shader.instanceId, 77);
    ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes, 0));
    ASSERT_EQ(read->ShadersById().size(), 1u);
    EXPECT_EQ(read->Find("Kept"), shader);
    EXPECT_EQ(read->Find("Mine"), nullptr);

    // Stored to always carry them, it does so under the flag too.
    registry->alwaysSerializeNames = 1;
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *registry, ShaderNameRegistry::NamesOptionalFlag));
    EXPECT_GT(bytes.Size(), 4u);
}

}  // namespace
