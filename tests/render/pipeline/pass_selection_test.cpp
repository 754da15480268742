// The quality gate of passes and the sub-shader a replacement shader draws a material with, over
// hand-built shader runtimes: the pass flag against the current quality level, and the tag
// lookups (the material's override before its shader's own tag).

#include "render/pipeline/pass_selection.h"

#include <gtest/gtest.h>

#include <memory>

#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_system.h"
#include "objects/global_manager_table.h"
#include "runtime/quality_settings.h"
#include "tests/render/render_test_support.h"

namespace {

// Gives the two functions under test hand-built input, so each test decides the flags and tags
// they read. MakeSubShader builds the parts, MakeShader puts them into one of the two fixture
// shaders, and SetQualityPassFlag registers quality settings. Tag names and values are name
// indices, so the name table must exist before a test calls ShaderNameToIndex.
class PassSelectionTest : public RenderTest {
protected:
    void RegisterTestClasses() override
    {
        QualitySettings::RegisterClass();
    }

    void SetUp() override
    {
        RenderTest::SetUp();
        // A name table that is already there is used and left alone. hadTables remembers this, so
        // TearDown cleans up only a shader system that this SetUp started.
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
    }

    void TearDown() override
    {
        // The slot is emptied so that a later test does not find this test's settings; the gate
        // test begins with a check that needs the slot empty.
        SetGlobalManager(QualitySettings::Slot, nullptr);
        // The runtimes MakeShader allocated are destroyed while the shader system is still up,
        // which is why its cleanup comes last.
        for (Shader& shader : shaders)
            shader.DestroyOwnRuntime();
        RenderTest::TearDown();
        if (!hadTables)
            CleanupShaderSystem();
    }

    // A sub-shader with one tag (value -1: none) and passes of the flags.
    static std::unique_ptr<SubShaderRuntime> MakeSubShader(int32_t tagName, int32_t tagValue,
                                                           std::initializer_list<uint32_t> passFlags = {})
    {
        auto subShader = std::make_unique<SubShaderRuntime>();
        // A negative value leaves the tag map without an entry, which is not the same as a tag
        // whose value is 0.
        if (tagValue >= 0)
            subShader->tags.tags[tagName] = tagValue;
        for (uint32_t flags : passFlags) {
            auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
            pass->flags = flags;
            // Passes are appended in the order of the flags, so the position in passFlags is the
            // pass index the tests ask about.
            subShader->AppendPass(pass);
        }
        return subShader;
    }

    // Shader index with the sub-shaders, the active one chosen.
    Shader& MakeShader(int32_t index, std::vector<std::unique_ptr<SubShaderRuntime>> subShaders, int32_t active = 0)
    {
        auto* runtime = new ShaderRuntime();
        runtime->subShaders = std::move(subShaders);
        runtime->activeSubShader = active;
        shaders[index].SetRuntime(runtime);
        return shaders[index];
    }

    // Each call makes and registers a new settings object. The pointer stays in quality, so a test
    // can change the current level later without registering again.
    void SetQualityPassFlag(bool on)
    {
        quality = Produce<QualitySettings>();
        quality->Reset();
        SetGlobalManager(QualitySettings::Slot, quality);
        quality->CurrentLevel()->renderOptionB = on ? 1 : 0;
    }

    // In the replacement test, index 0 is the material's own shader and index 1 the replacement.
    Shader shaders[2];
    QualitySettings* quality = nullptr;
    bool hadTables = false;
};

TEST_F(PassSelectionTest, PassesThatNeedTheQualityFlagDrawOnlyWithIt)
{
    const int32_t tag = ShaderNameToIndex("RenderType");
    std::vector<std::unique_ptr<SubShaderRuntime>> subShaders;
    subShaders.push_back(MakeSubShader(tag, -1, {0}));
    // Only the active sub-shader has a pass 1. A gate that looked at sub-shader 0 would find no
    // such pass and allow it, so the refusals below also show which sub-shader is read.
    subShaders.push_back(MakeSubShader(tag, -1, {0, PassNeedsQualityFlagBit}));
    Shader& shader = MakeShader(0, std::move(subShaders), 1);
    Material* material = Produce<Material>();
    material->SetShader(&shader);

    // Must come before SetQualityPassFlag: with no settings registered, the flag counts as off.
    EXPECT_FALSE(IsQualityPassFlagEnabled()) << "no quality settings";
    EXPECT_FALSE(IsPassAllowedByQuality(1, *material));
    EXPECT_TRUE(IsPassAllowedByQuality(0, *material));
    EXPECT_TRUE(IsPassAllowedByQuality(2, *material)) << "no such pass is not gated";
    SetQualityPassFlag(false);
    EXPECT_FALSE(IsPassAllowedByQuality(1, *material));
    // The level is changed in place, so an answer remembered from the refusal just above would
    // fail here.
    quality->CurrentLevel()->renderOptionB = 1;
    EXPECT_TRUE(IsQualityPassFlagEnabled());
    EXPECT_TRUE(IsPassAllowedByQuality(1, *material));
    NativeObject::Destroy(material);
}

TEST_F(PassSelectionTest, AReplacementPicksTheSubShaderOfTheMaterialsTagValue)
{
    const int32_t tag = ShaderNameToIndex("RenderType");
    const int32_t opaque = ShaderNameToIndex("Opaque");
    const int32_t transparent = ShaderNameToIndex("Transparent");
    const int32_t cutout = ShaderNameToIndex("Cutout");
    std::vector<std::unique_ptr<SubShaderRuntime>> own;
    own.push_back(MakeSubShader(tag, transparent));
    // The active sub-shader (1) is Opaque and the other Transparent. Without an override the
    // lookup must therefore give 2, the replacement's Opaque entry; reading sub-shader 0 would
    // give 1.
    own.push_back(MakeSubShader(tag, opaque));
    Shader& shader = MakeShader(0, std::move(own), 1);
    std::vector<std::unique_ptr<SubShaderRuntime>> replacing;
    replacing.push_back(MakeSubShader(tag, cutout));
    replacing.push_back(MakeSubShader(tag, transparent));
    replacing.push_back(MakeSubShader(tag, opaque));
    const Shader& replacementShader = MakeShader(1, std::move(replacing));
    MaterialSharedData* data = MaterialSharedData::Create();
    ASSERT_NE(data, nullptr);

    struct Case {
        const char* what;
        const Shader* replacement;
        int32_t tagName;
        int32_t overrideValue;  // -1: none
        int32_t expected;
    };
    // An override that matches nothing gives -1 and does not fall back to the shader's own Opaque,
    // which would give 2. With tag -1 the answer is 0 even though Transparent would match
    // sub-shader 1.
    const Case cases[] = {
        {"no replacement: the shader's active sub-shader", nullptr, tag, -1, 1},
        {"the shader's own value", &replacementShader, tag, -1, 2},
        {"the material's override wins", &replacementShader, tag, transparent, 1},
        {"a negative tag selects sub-shader 0", &replacementShader, -1, transparent, 0},
        {"a value no sub-shader has", &replacementShader, tag, ShaderNameToIndex("Sky"), -1},
        {"a tag the shader lacks", &replacementShader, ShaderNameToIndex("Queue"), -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one data object, so the override of the case before is removed first.
        data->overrideTags.clear();
        if (c.overrideValue >= 0)
            data->SetOverrideTag(c.tagName, c.overrideValue);
        EXPECT_EQ(FindReplacementSubShader(shader, ReplacementShader{c.replacement, c.tagName}, *data), c.expected);
    }
    data->Release();
}

}  // namespace
