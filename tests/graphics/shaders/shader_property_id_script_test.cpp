// Shader property ids of managed strings on the fake runtime: null, texts on both sides of the
// 256-unit limit, and short texts of two- and three-byte UTF-8.

#include "graphics/shaders/shader_property_id_script.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/script_fake/script_fake_runtime.h"

namespace {

// Property ids are process state, so the registry is down before and after each test. The fake
// runtime stands in for the managed one, and TearDown fails a test that leaves a string copy
// unfreed.
class ShaderPropertyIdFromScriptStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CleanupShaderPropertyIds();
        ASSERT_TRUE(fake.Install());
    }
    void TearDown() override
    {
        EXPECT_EQ(fake.OutstandingCopies(), 0) << "every runtime copy is freed";
        CleanupShaderPropertyIds();
    }

    ScriptFakeRuntime fake;
};

TEST_F(ShaderPropertyIdFromScriptStringTest, NullGivesTheEmptyId)
{
    EXPECT_EQ(ShaderPropertyIdFromScriptString(nullptr), NoShaderPropertyId);
    // Null is answered before the runtime is asked to convert anything.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::StringToUtf8), 0u);
}

TEST_F(ShaderPropertyIdFromScriptStringTest, TextsGiveTheIdsOfTheirUtf8)
{
    struct Case {
        const char* what;
        std::u16string units;
        std::string utf8;
    };
    std::string accentedUtf8;
    std::string wideUtf8;
    for (int i = 0; i < 100; ++i) {
        // Each pass adds one character: two bytes for é, three for €. 100 units of € thus make 300
        // bytes, so a text under the unit limit can still take more than 256 bytes.
        accentedUtf8 += "\xc3\xa9";
        wideUtf8 += "\xe2\x82\xac";
    }
    std::string longAccentedUtf8;
    for (int i = 0; i < 257; ++i)
        longAccentedUtf8 += "\xc3\xa9";
    const Case cases[] = {
        {"255 units", std::u16string(255, u'a'), std::string(255, 'a')},
        {"256 units", std::u16string(256, u'b'), std::string(256, 'b')},
        {"257 units of two-byte UTF-8", std::u16string(257, u'\u00e9'), longAccentedUtf8},
        {"a built-in name", u"_MainTex", "_MainTex"},
        {"two-byte UTF-8", std::u16string(100, u'\u00e9'), accentedUtf8},
        {"three-byte UTF-8", std::u16string(100, u'\u20ac'), wideUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptStringPtr string = fake.NewString(c.units);
        const ShaderPropertyId id = ShaderPropertyIdFromScriptString(string);
        // Without this check two empty ids would count as equal; the comparison after it then
        // shows that both routes reach the same name.
        EXPECT_NE(id, NoShaderPropertyId);
        EXPECT_EQ(id, ShaderPropertyNameToID(c.utf8));
    }
}

}  // namespace
