// The shader runtime: render queues from tag texts, the sub-shader choice by level of detail and
// rendering slot, fallbacks, use-passes, the support test that drops passes or sub-shaders, and
// the default property sheet.

#include "graphics/shaders/shader_runtime.h"

#include <gtest/gtest.h>

#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "tests/graphics/shaders/shader_program_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Builds shader descriptions in memory, turns them into runtimes through ShaderRuntime::Create or
// SubShaderRuntime::Create, and checks which sub-shaders, passes, slots and render queue come out.
// The helpers nest: DrawnPass or FailingPass makes the passes, SubShader wraps them, and the test
// puts the result into a ShaderDescription. Several tests then write the runtime's public fields
// directly, to plant a state that the next choice or removal has to correct. The lookup services
// are global, so TearDown puts back default ones before the device goes.
class ShaderRuntimeTest : public ShaderProgramDeviceTest {
protected:
    void TearDown() override
    {
        // A FindRuntime hook that one test installed would otherwise still answer the lookups of
        // the next test, and with that test's static fallback.
        GetShaderRuntimeServices() = ShaderRuntimeServices{};
        lookups = 0;
        ShaderProgramDeviceTest::TearDown();
    }
    // A pass the device draws (vertex and fragment programs), typed by its pass-type text.
    static ShaderPassDescription DrawnPass(const char* name, const char* passType = nullptr)
    {
        ShaderPassDescription pass;
        // The mask holds one bit per stage slot and has to agree with the two program entries
        // filled below it.
        pass.programMask = (1u << VertexStageSlot) | (1u << FragmentStageSlot);
        pass.programs[VertexStageSlot].subPrograms = {Description({})};
        pass.programs[FragmentStageSlot].subPrograms = {Description({})};
        pass.state.name = name;
        if (passType != nullptr)
            pass.state.tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex(passType);
        return pass;
    }
    // A pass without programs: the support test drops it.
    static ShaderPassDescription FailingPass(int32_t passTypeValue)
    {
        ShaderPassDescription pass;
        pass.state.name = "Failing";
        // -1 stands for no pass-type tag at all. Other values are stored as they are, so a caller
        // can pass an index from ShaderNameToIndex or a ShaderTagWord constant.
        if (passTypeValue != -1)
            pass.state.tags.tags[ShaderTagWord::PassType] = passTypeValue;
        return pass;
    }
    static SubShaderDescription SubShader(std::vector<ShaderPassDescription> passes, int32_t lod = 0)
    {
        SubShaderDescription subShader;
        subShader.passes = std::move(passes);
        subShader.lod = lod;
        return subShader;
    }
    // Static because the FindRuntime hook is a lambda without captures and can reach nothing of
    // the test instance.
    static inline int32_t lookups = 0;
};

TEST_F(ShaderRuntimeTest, QueueTextsNameAQueueAndAnOffset)
{
    struct Case {
        const char* text;
        bool parsed;
        int32_t queue;
    };
    // The name matches in any letter case, and the signed offset is added to its base:
    // "AlphaTest+50" gives 2500, so the base is 2450. Spaces before the sign and text after the
    // digits are tolerated ("Geometry  +5x" is 2005), but letters directly after the name make the
    // text fail. A result of 0 still counts as parsed, as "Overlay-4000" shows.
    const Case cases[] = {
        {"Geometry", true, 2000},    {"geometry", true, 2000}, {"GEOMETRY+1", true, 2001},
        {"Geometry-100", true, 1900}, {"Geometry  +5x", true, 2005}, {"Geometryabc", false, 0},
        {"Transparent", true, 3000}, {"Overlay-4000", true, 0},  {"Background", true, 1000},
        {"AlphaTest+50", true, 2500}, {"Nothing", false, 0},     {"", false, 0},
    };
    for (const Case& test : cases) {
        // No case expects -7, so a parse that reports success without writing the queue fails the
        // comparison below.
        int32_t queue = -7;
        EXPECT_EQ(QueueFromText(test.text, &queue), test.parsed) << test.text;
        if (test.parsed) {
            EXPECT_EQ(queue, test.queue) << test.text;
        }
    }
}

TEST_F(ShaderRuntimeTest, SubShadersAboveTheLodLeaveSlotsEmptyAndTheFirstActive)
{
    ShaderDescription description;
    description.name = "Lod";
    description.subShaders = {SubShader({DrawnPass("A", "Main")}, 300), SubShader({DrawnPass("B", "Simple")}, 200)};
    auto runtime = ShaderRuntime::Create(description, nullptr);
    ASSERT_NE(runtime, nullptr);
    // Both levels, 300 and 200, lie above 100, so no slot finds a sub-shader. The active index
    // still has to be a usable one and stays at 0.
    runtime->SetMaximumLOD(nullptr, 100);
    EXPECT_EQ(runtime->activeSubShader, 0);
    for (int32_t slot : runtime->slotSubShader)
        EXPECT_EQ(slot, -1);
    // At 250 the first sub-shader (300) is still too high and the second (200) fits. Its pass type
    // "Simple" belongs to slot 1, which is why that slot is the one checked.
    runtime->SetMaximumLOD(nullptr, 250);
    EXPECT_EQ(runtime->activeSubShader, 1);
    EXPECT_EQ(runtime->slotSubShader[1], 1);
}

TEST_F(ShaderRuntimeTest, ALaterSlotFromALaterSubShaderThanAnEarlierSlotIsCleared)
{
    // Sub-shader 0 draws slot 1 ("Simple"), sub-shader 1 slots 0 and 4 ("Main", "ShadowDepth").
    ShaderDescription description;
    description.name = "Slots";
    description.subShaders = {SubShader({DrawnPass("A", "Simple")}),
                              SubShader({DrawnPass("B", "Main"), DrawnPass("C", "ShadowDepth")})};
    auto runtime = ShaderRuntime::Create(description, nullptr);
    ASSERT_NE(runtime, nullptr);
    runtime->ChooseSubShaders(nullptr);
    EXPECT_EQ(runtime->slotSubShader[1], 0);
    EXPECT_EQ(runtime->slotSubShader[0], 1);  // slot 0 has no earlier slot
    EXPECT_EQ(runtime->slotSubShader[4], -1);  // slot 1 chose an earlier sub-shader
    // The active sub-shader is 0 even though slot 0 chose sub-shader 1. Neither sub-shader has an
    // Order tag, so the queue is the default one.
    EXPECT_EQ(runtime->activeSubShader, 0);
    EXPECT_EQ(runtime->renderQueue, DefaultRenderQueue);
}

TEST_F(ShaderRuntimeTest, TheActiveSubShaderGivesTheQueueOrAReport)
{
    ShaderDescription description;
    description.name = "Queued";
    SubShaderDescription subShader = SubShader({DrawnPass("A")});
    // The tag stores the index of the text, not a number. The choice turns it into a queue: 3000
    // for "Transparent" plus 2.
    subShader.tags.tags[ShaderTagWord::Order] = ShaderNameToIndex("Transparent+2");
    description.subShaders = {subShader};
    auto runtime = ShaderRuntime::Create(description, nullptr);
    ASSERT_NE(runtime, nullptr);
    runtime->ChooseSubShaders(nullptr);
    EXPECT_EQ(runtime->renderQueue, 3002);
    EXPECT_EQ(runtime->GetSubShaderRenderQueue(0), 3002);

    // The tag is changed on the finished runtime, so the next choice has to read it again instead
    // of keeping the 3002 from before.
    runtime->subShaders[0]->tags.tags[ShaderTagWord::Order] = ShaderNameToIndex("Sideways");
    ReportCapture reports;
    runtime->ChooseSubShaders(nullptr);
    EXPECT_EQ(runtime->renderQueue, DefaultRenderQueue);
    // The sub-shader keeps -1 as the sign that its text gave no queue, while the runtime itself
    // falls back to a queue that can be drawn with.
    EXPECT_EQ(runtime->subShaders[0]->renderQueue, -1);
    EXPECT_EQ(reports.CountContaining({"Sideways"}), 2u);  // once per sub-shader, once for the active one
}

TEST_F(ShaderRuntimeTest, FallbacksAppendClonesAndASelfFallbackIsIgnored)
{
    // Static so that the hook below can reach it without a capture. It has to be released by hand
    // at the end of the test, since it would otherwise live until the program exits.
    static std::unique_ptr<ShaderRuntime> fallback;
    ShaderDescription fallbackDescription;
    fallbackDescription.name = "Fallback";
    fallbackDescription.subShaders = {SubShader({DrawnPass("F")})};
    fallback = ShaderRuntime::Create(fallbackDescription, nullptr);
    ASSERT_NE(fallback, nullptr);
    GetShaderRuntimeServices().FindRuntime = [](const Shader*, const char* name, bool* found) -> const ShaderRuntime* {
        ++lookups;
        *found = std::string(name) == "Fallback" || std::string(name) == "Runtimeless";
        // "Runtimeless" is reported as found but has no runtime, and any name other than these two
        // is not found at all, so the loop further down covers both ways a fallback can fail.
        return std::string(name) == "Fallback" ? fallback.get() : nullptr;
    };

    ShaderDescription description;
    description.name = "Own";
    description.fallbackName = "Fallback";
    description.subShaders = {SubShader({DrawnPass("O")})};
    auto runtime = ShaderRuntime::Create(description, nullptr);
    ASSERT_NE(runtime, nullptr);
    ASSERT_EQ(runtime->subShaders.size(), 2u);
    EXPECT_EQ(runtime->subShaders[1]->passes[0], fallback->subShaders[0]->passes[0]);  // shared
    // One reference belongs to the fallback's own sub-shader and one to the appended clone, which
    // copies the sub-shader but not its passes.
    EXPECT_EQ(fallback->subShaders[0]->passes[0]->GetReferenceCount(), 2);

    lookups = 0;
    description.fallbackName = "Own";
    EXPECT_NE(ShaderRuntime::Create(description, nullptr), nullptr);
    // The name is compared with the shader's own before any lookup, so the counter, reset just
    // above, stays at 0.
    EXPECT_EQ(lookups, 0);

    // A fallback without a runtime, or none at all: logged, the shader's own sub-shaders stay.
    for (const char* name : {"Runtimeless", "Missing"}) {
        description.fallbackName = name;
        auto alone = ShaderRuntime::Create(description, nullptr);
        ASSERT_NE(alone, nullptr);
        EXPECT_EQ(alone->subShaders.size(), 1u);
    }
    // Both runtimes release their shared pass here, while the fixture's device still exists.
    runtime.reset();
    fallback.reset();
}

TEST_F(ShaderRuntimeTest, UsePassesWithoutAShaderPartRemoveTheirSubShader)
{
    // The first two references give no shader name: one has no slash, the other nothing before it.
    // The third is well formed, but this test installs no lookup that could know a shader called
    // "Missing".
    for (const char* reference : {"NoSlash", "/Leading", "Missing/Pass"}) {
        ShaderPassDescription use;
        use.kind = ShaderPassKind::UsePass;
        use.useName = reference;
        // The drawable pass beside the use-pass shows that one unresolved reference is enough to
        // lose the whole sub-shader.
        const SubShaderDescription description = SubShader({DrawnPass("A"), use});
        EXPECT_EQ(SubShaderRuntime::Create(description, nullptr), nullptr) << reference;
    }
}

TEST_F(ShaderRuntimeTest, FailingPassesDropTheirTypeAndSlotOrTheWholeSubShader)
{
    // A failing pass tagged with value index 4 makes its sub-shader unusable.
    auto whole = SubShaderRuntime::Create(SubShader({DrawnPass("A"), FailingPass(ShaderTagWord::Fragment)}), nullptr);
    // Creation succeeds even with a failing pass; the verdict comes from IsSupported.
    ASSERT_NE(whole, nullptr);
    EXPECT_FALSE(whole->IsSupported("Whole"));
    // An untagged failing pass too.
    auto untagged = SubShaderRuntime::Create(SubShader({DrawnPass("A"), FailingPass(-1)}), nullptr);
    EXPECT_FALSE(untagged->IsSupported("Untagged"));

    // A failing typed pass goes with every pass of its slot; the others stay.
    auto typed = SubShaderRuntime::Create(
        SubShader({DrawnPass("Kept", "Main"), DrawnPass("SameSlot", "Simple"),
                   FailingPass(ShaderNameToIndex("SimpleLit"))}),
        nullptr);
    ASSERT_NE(typed, nullptr);
    // This call also removes passes, so the checks of the pass list have to follow it. "SimpleLit"
    // fails and shares its slot with "Simple", so the drawable pass "SameSlot" goes as well, and
    // of three passes just "Kept" in another slot remains.
    EXPECT_TRUE(typed->IsSupported("Typed"));
    ASSERT_EQ(typed->passes.size(), 1u);
    EXPECT_EQ(typed->passes[0]->name, "Kept");
    // The separate count has to follow the list when passes are dropped.
    EXPECT_EQ(typed->passCount, 1);
}

TEST_F(ShaderRuntimeTest, RemovingSubShadersChoosesAgain)
{
    ShaderDescription description;
    description.name = "Thinned";
    description.subShaders = {SubShader({DrawnPass("A", "Simple")}), SubShader({DrawnPass("B", "Simple")}),
                              SubShader({DrawnPass("C", "Main")})};
    auto runtime = ShaderRuntime::Create(description, nullptr);
    ASSERT_NE(runtime, nullptr);
    // Plants a choice of sub-shader 2, an index that no longer exists once the last two are
    // removed. If the removal did not choose again, both values would point past the end of the
    // list.
    runtime->activeSubShader = 2;
    runtime->slotSubShader[0] = 2;
    // The last two lose their passes' programs, as the re-evaluation finds them.
    runtime->subShaders[1]->passes[0]->unsupported = 1;
    runtime->subShaders[2]->passes[0]->unsupported = 1;
    runtime->RemoveUnsupportedSubShaders(nullptr);
    ASSERT_EQ(runtime->subShaders.size(), 1u);
    // Removed sub-shaders are moved to a second list, so they can still be counted after they
    // leave the first.
    EXPECT_EQ(runtime->unsupportedSubShaders.size(), 2u);
    EXPECT_EQ(runtime->activeSubShader, 0);
    // With one sub-shader left, a slot may hold 0 or the empty mark -1.
    for (int32_t slot : runtime->slotSubShader)
        EXPECT_LT(slot, 1);
}

TEST_F(ShaderRuntimeTest, NoSupportedSubShaderGivesNoRuntime)
{
    ShaderDescription description;
    description.name = "Nothing";
    // The untagged failing pass makes the one sub-shader unusable, and no fallback is named that
    // could supply another.
    description.subShaders = {SubShader({FailingPass(-1)})};
    EXPECT_EQ(ShaderRuntime::Create(description, nullptr), nullptr);
}

TEST_F(ShaderRuntimeTest, DeclarationsBecomeTheDefaultSheet)
{
    std::vector<ShaderPropertyDeclaration> declarations(4);
    declarations[0].name = "_Range";
    declarations[0].type = ShaderPropertyType::Range;
    declarations[1].name = "_Vector";
    declarations[1].type = ShaderPropertyType::Vector;
    declarations[2].name = "_Texture";
    declarations[2].type = ShaderPropertyType::Texture;
    declarations[2].defaultTexture.dimension = 3;
    declarations[3].name = "_Unknown";
    // Stands for a type the builder does not know; the declaration is left out of the sheet and
    // the others are still added.
    declarations[3].type = 9;
    for (int32_t index : {0, 1}) {
        declarations[size_t(index)].defaultValue[0] = 0.5f;
        declarations[size_t(index)].defaultValue[2] = 1.0f;
    }
    PropertySheet* sheet = BuildDefaultPropertySheet(declarations);
    ASSERT_NE(sheet, nullptr);
    // A range is stored as a plain float, so it is looked up under that kind and takes its value
    // from element 0 of the default.
    const int32_t range = sheet->Find(PropertyKind::Float, ShaderPropertyNameToID("_Range"));
    // Find gives a negative index for an absent property, so the test has to stop here before
    // using the index to read.
    ASSERT_GE(range, 0);
    EXPECT_EQ(sheet->GetFloatAt(range), 0.5f);
    const int32_t vector = sheet->Find(PropertyKind::Vector, ShaderPropertyNameToID("_Vector"));
    ASSERT_GE(vector, 0);
    float value[4];
    sheet->GetVectorAt(vector, value);
    EXPECT_EQ(value[0], 0.5f);
    EXPECT_EQ(value[2], 1.0f);
    const int32_t texture = sheet->Find(PropertyKind::Texture, ShaderPropertyNameToID("_Texture"));
    ASSERT_GE(texture, 0);
    EXPECT_EQ(sheet->GetTextureAt(texture).expectedDimension, 3);
    EXPECT_FALSE(sheet->HasProperty(ShaderPropertyNameToID("_Unknown")));
    // The caller owns a reference to the built sheet and has to give it back.
    sheet->Release();
}

}  // namespace
