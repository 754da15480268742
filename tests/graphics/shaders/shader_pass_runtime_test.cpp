// Runtime passes: creation from a pass description (state copy, tags, program sets), grab passes,
// the trace of a bind on the recording device, retries of variants that fail on the device and
// the fall back to the default pass, and placeholders that bind nothing.

#include "graphics/shaders/shader_pass_runtime.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/parameter_value_buffer.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_description.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_program_set.h"
#include "tests/graphics/shaders/shader_program_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Adds to the device fixture the pass services, which are global, and a counter that their
// callbacks can reach.
class ShaderPassRuntimeTest : public ShaderProgramDeviceTest {
protected:
    void TearDown() override
    {
        // The callbacks installed by a test refer to its own passes, which are released by now, so
        // they are removed before the next test can call them.
        GetShaderPassServices() = ShaderPassServices{};
        queuedForReevaluation = 0;
        ShaderProgramDeviceTest::TearDown();
    }
    // A normal pass with the descriptions in its vertex and fragment slots.
    static ShaderPassDescription PassWith(const std::vector<SubProgramDescription>& variants)
    {
        ShaderPassDescription description;
        // The mask decides which slots get a program set; descriptions in a slot whose bit is
        // clear are ignored, as the vertex-only pass further down shows.
        description.programMask = (1u << VertexStageSlot) | (1u << FragmentStageSlot);
        // Both stages get the same variants, so a keyword choice or a device failure in one stage
        // has its counterpart in the other.
        description.programs[VertexStageSlot].subPrograms = variants;
        description.programs[FragmentStageSlot].subPrograms = variants;
        description.state.name = "Main";
        return description;
    }
    // Static because the service callbacks are lambdas without captures. It outlives each fixture
    // object, which is why TearDown sets it back to zero.
    static inline int32_t queuedForReevaluation = 0;
};

// Gives up one reference to the pass at the end of the scope, and accepts null for a creation that
// failed. It must not be copied, since each copy would release the same pass again.
struct PassHolder {
    ShaderPassRuntime* pass;
    ~PassHolder()
    {
        if (pass != nullptr)
            pass->Release();
    }
    ShaderPassRuntime* operator->() const { return pass; }
};

TEST_F(ShaderPassRuntimeTest, TheStateIsCopiedWithPropertiesAsZeroValues)
{
    const ShaderPropertyId property = ShaderPropertyNameToID("_Factor");
    const ShaderPropertyId reference = ShaderPropertyNameToID("_StencilRef");
    ShaderPassDescription description;
    // A value driven by a property: the copy keeps the property id and drops the 2.5 to 0, while
    // the next line's value has no property and keeps its 2.5.
    description.state.blendTargets[0].srcColorFactor = ShaderStateValue{2.5f, property};
    description.state.blendTargets[0].dstColorFactor = ShaderStateValue{2.5f, NoShaderPropertyId};
    // Set on the second target while separateBlendTargets is still 0, so the copy must leave that
    // target at its default of 0.
    description.state.blendTargets[1].colorBlendOp = ShaderStateValue{3.0f, NoShaderPropertyId};
    description.state.stencilValue = ShaderStateValue{0.0f, reference};
    description.state.stageSetValue = 4;
    description.state.name = "Copied";
    description.extraFlag = 1;
    PassHolder pass{ShaderPassRuntime::CreateFromDescription(description, nullptr)};
    ASSERT_NE(pass.pass, nullptr);
    EXPECT_EQ(pass->state.targets[0].sourceColor, (ShaderStateValue{0.0f, property}));
    EXPECT_EQ(pass->state.targets[0].destinationColor, (ShaderStateValue{2.5f, NoShaderPropertyId}));
    EXPECT_EQ(pass->state.targets[1].colorOperation, (ShaderStateValue{0.0f, NoShaderPropertyId}));  // one target
    // Properties used by the state are collected too, so a change of _StencilRef can be traced to
    // this pass.
    EXPECT_TRUE(pass->propertyIds.Contains(reference));
    EXPECT_EQ(pass->descriptionWord, 4);
    EXPECT_EQ(pass->name, "Copied");
    EXPECT_EQ(pass->creationFlag, 1);
    EXPECT_EQ(pass->preparedStates.Size(), 1u);  // the first record is prepared at creation
    for (const ShaderProgramSet* set : pass->stageSets)
        EXPECT_EQ(set, nullptr);  // programMask 0 makes no sets

    // The same description with separate targets now carries the second target's 3.0 across.
    description.state.separateBlendTargets = 1;
    PassHolder eight{ShaderPassRuntime::CreateFromDescription(description, nullptr)};
    EXPECT_EQ(eight->state.targets[1].colorOperation.value, 3.0f);
}

TEST_F(ShaderPassRuntimeTest, TagsAreCopiedAndTheForcedPassTypeNeverReplacesOne)
{
    ShaderPassDescription description;
    // The forced tag only fills a gap: with no pass type present it writes Direct, and with one
    // present, as below, it changes nothing.
    description.state.forcePassTypeTag = 1;
    PassHolder forced{ShaderPassRuntime::CreateFromDescription(description, nullptr)};
    EXPECT_EQ(forced->tags.Find(ShaderTagWord::PassType), ShaderTagWord::Direct);
    description.state.tags.tags[ShaderTagWord::PassType] = ShaderTagWord::Fragment;
    PassHolder kept{ShaderPassRuntime::CreateFromDescription(description, nullptr)};
    EXPECT_EQ(kept->tags.Find(ShaderTagWord::PassType), ShaderTagWord::Fragment);
}

TEST_F(ShaderPassRuntimeTest, GrabPassesNameTheirTextureProperty)
{
    ShaderPassDescription description;
    description.kind = ShaderPassKind::GrabPass;
    description.name = "Grab";
    PassHolder plain{ShaderPassRuntime::CreateGrabPass(description)};
    // With no texture name given, the pass has no property of its own to grab into.
    EXPECT_EQ(plain->grabProperty, NoShaderPropertyId);
    EXPECT_EQ(plain->kind, ShaderPassRuntime::KindGrab);
    description.textureName = "_Behind";
    PassHolder named{ShaderPassRuntime::CreateGrabPass(description)};
    EXPECT_EQ(named->grabProperty, ShaderPropertyNameToID("_Behind"));
}

TEST_F(ShaderPassRuntimeTest, AStageWithoutProgramsMakesThePassUnsupported)
{
    // The device is at tier 2 and the only variant is for tier 1, so it is filtered out and both
    // stages end up with no program to choose.
    GetGraphicsCaps().tier = 2;
    SubProgramDescription otherTier = Description({});
    otherTier.tier = 1;
    PassHolder pass{ShaderPassRuntime::CreateFromDescription(PassWith({otherTier}), nullptr)};
    EXPECT_EQ(pass->unsupported, 1);
    EXPECT_FALSE(pass->IsSupported("NoPrograms"));
    PassHolder good{ShaderPassRuntime::CreateFromDescription(PassWith({Description({})}), nullptr)};
    EXPECT_TRUE(good->IsSupported("Programs"));
    ShaderPassDescription vertexOnly = PassWith({Description({})});
    // The fragment variants are still described, but without their mask bit no fragment set is
    // made, and a normal pass with only a vertex stage is not supported.
    vertexOnly.programMask = 1u << VertexStageSlot;
    PassHolder half{ShaderPassRuntime::CreateFromDescription(vertexOnly, nullptr)};
    EXPECT_FALSE(half->IsSupported("HalfAPass"));
}

TEST_F(ShaderPassRuntimeTest, ABindSetsEachStageThenTheRenderState)
{
    PassHolder pass{ShaderPassRuntime::CreateFromDescription(PassWith({Description({})}), nullptr)};
    GlobalShaderProperties globals;
    // Creating the pass already made device calls, so the trace starts at the current end of the
    // list.
    const size_t from = device->calls.size();
    ShaderPassPrograms programs;
    ShaderPassVertexInput input;
    EXPECT_TRUE(ShaderParameters::BindPass(*device, *pass.pass, 0, nullptr, &globals, nullptr, &programs, &input));
    std::vector<int32_t> slots;
    for (size_t index = from; index < device->calls.size(); ++index)
        slots.push_back(device->calls[index].slot);
    // The order is part of the contract: 78 is the notification before the pass, the pair 57 and
    // 228 comes once for each of the two stages, and the four state calls follow only after both
    // stages are set.
    const std::vector<int32_t> expected = {78, 57, 228, 57, 228, 14, 16, 15, 17};
    EXPECT_EQ(slots, expected) << device->Trace(from);
    EXPECT_NE(programs.programs[VertexStageSlot], nullptr);
    EXPECT_EQ(input.channelMask, 1u);

    // The stencil state waits while the pipeline drives the stencil itself.
    globals.passStencilEnabled = 0;
    const size_t second = device->calls.size();
    // The outputs for programs and vertex input are optional; null is passed for both here.
    ShaderParameters::BindPass(*device, *pass.pass, 0, nullptr, &globals, nullptr, nullptr, nullptr);
    EXPECT_EQ(device->calls.back().slot, 18);
    // CountOf looks at all calls so far, so the 1 is the first bind's call and this second bind
    // added none.
    EXPECT_EQ(device->CountOf(17), 1u) << device->Trace(second);
}

TEST_F(ShaderPassRuntimeTest, ADeviceThatRecordsCommandsGetsOneValueBufferForThePass)
{
    SubProgramDescription tinted = Description({});
    VectorParameterDescription tint;
    tint.name = "_Tint";
    tint.dimension = 4;
    tinted.vectorParams.push_back(tint);
    PassHolder pass{ShaderPassRuntime::CreateFromDescription(PassWith({tinted}), nullptr)};
    GlobalShaderProperties globals;
    PropertySheet material;
    material.SetVector(ShaderPropertyNameToID("_Tint"), {0.25f, 0.5f, 0.75f, 1.0f});
    // Switched on after the pass is made, so it is the bind, not the creation, that has to look at
    // the device's mode.
    device->SetRecordsCommands(true);
    const size_t from = device->calls.size();
    ShaderPassPrograms programs;
    EXPECT_TRUE(ShaderParameters::BindPass(*device, *pass.pass, 0, &material, &globals, nullptr, &programs, nullptr));
    std::vector<int32_t> slots;
    for (size_t index = from; index < device->calls.size(); ++index)
        slots.push_back(device->calls[index].slot);
    // A single call to 75 stands where the immediate bind had a 57 and 228 pair for each stage;
    // the notification before and the state calls after stay the same.
    const std::vector<int32_t> expected = {78, 75, 14, 16, 15, 17};
    EXPECT_EQ(slots, expected) << device->Trace(from);

    // Both programs' blocks, in slot order, with the material's value in each.
    const PropertySheet* sheets[2] = {&material, &globals.sheet};
    // The sheets are searched in order, so the material comes before the globals, and the device's
    // built-in values are the last resort.
    const PropertyLookup lookup(sheets, 2, &device->GetBuiltinValues());
    DynamicArray<uint8_t> buffer(Label68);
    ASSERT_TRUE(PrepareValueBuffer(programs, lookup, buffer));
    DynamicArray<uint8_t> one(Label68);
    ASSERT_TRUE(WriteParameterValues(programs.programs[VertexStageSlot]->GetParameters(), lookup, one, 0, nullptr,
                                     nullptr));
    // Both stages chose the same variant and so write blocks of equal size; the whole is two
    // blocks with no padding between them.
    ASSERT_EQ(buffer.Size(), 2 * one.Size());
    EXPECT_EQ(std::memcmp(buffer.Data(), one.Data(), one.Size()), 0);
    // The call right after the notification is the one that hands over the values, and its
    // recorded arguments must name the full size of both blocks.
    const std::string& arguments = device->calls[from + 1].arguments;
    EXPECT_NE(arguments.find(", " + std::to_string(buffer.Size())), std::string::npos) << arguments;
    float value[4];
    // The vector starts 4 bytes into the block. It is copied out because the buffer holds plain
    // bytes, and element 2 is the 0.75 given as the third component above.
    std::memcpy(value, one.Data() + 4, sizeof(value));
    EXPECT_EQ(value[2], 0.75f);
}

TEST_F(ShaderPassRuntimeTest, AVariantThatFailsOnTheDeviceIsRetriedWithTheNextBest)
{
    // With KA and KB both on, the first variant scores 1 and the second 2, so the failing one is
    // tried first and the retry has to settle for KA alone.
    PassHolder pass{ShaderPassRuntime::CreateFromDescription(
        PassWith({Description({"KA"}), Description({"KA", "KB"}, ShaderProgramTestMaker::FailByte)}), nullptr)};
    GlobalShaderProperties globals;
    globals.keywords.Enable(uint32_t(ShaderNameTable::Lookup("KA")));
    globals.keywords.Enable(uint32_t(ShaderNameTable::Lookup("KB")));
    ShaderPassPrograms programs;
    // A single call covers the failure and the retry: the caller sees success and never learns of
    // the failed variant.
    ASSERT_TRUE(pass->SelectPrograms(nullptr, &globals, programs));
    ASSERT_NE(programs.programs[VertexStageSlot], nullptr);
    EXPECT_EQ(programs.programs[VertexStageSlot]->GetKeywords().Count(), 1);
    // The failed variant is gone from both stages.
    EXPECT_EQ(pass->stageSets[VertexStageSlot]->GetProgramCount(), 1u);
    // The fragment stage loses the variant as well, so both stages keep offering the same keyword
    // sets.
    EXPECT_EQ(pass->stageSets[FragmentStageSlot]->GetProgramCount(), 1u);
}

TEST_F(ShaderPassRuntimeTest, AfterTenFailedAttemptsTheDefaultPassDrawsAndTheShaderIsQueued)
{
    std::vector<SubProgramDescription> failing;
    // With no keywords on, each of these scores -16 for its one unwanted keyword, and ties go to
    // the earlier variant, so they are tried in the order FAIL_0, FAIL_1 and so on.
    for (int32_t variant = 0; variant < 12; ++variant) {
        const std::string keyword = "FAIL_" + std::to_string(variant);
        failing.push_back(Description({keyword.c_str()}, ShaderProgramTestMaker::FailByte));
    }
    // The first variant's device program is made at once; keep it usable so the set is kept.
    failing.insert(failing.begin(), Description({"FIRST_OK", "NEVER_CHOSEN"}));
    PassHolder pass{ShaderPassRuntime::CreateFromDescription(PassWith(failing), nullptr)};
    // Static so that the lambda below can return it without a capture.
    static ShaderPassRuntime* defaultPass = nullptr;
    PassHolder fallback{ShaderPassRuntime::CreateFromDescription(PassWith({Description({})}), nullptr)};
    defaultPass = fallback.pass;
    GetShaderPassServices().GetDefaultPass = [] { return defaultPass; };
    GetShaderPassServices().QueueReevaluation = [](const Shader*) { ++queuedForReevaluation; };

    GlobalShaderProperties globals;
    ShaderPassPrograms programs;
    // False means that the pass's own programs were not found, yet the output is still filled,
    // with the default pass's programs, so something can be drawn.
    EXPECT_FALSE(pass->SelectPrograms(nullptr, &globals, programs));
    EXPECT_EQ(programs.programs[VertexStageSlot], fallback->stageSets[VertexStageSlot]->GetProgramAt(0));
    // Queued once for the whole selection, not once for each failed attempt.
    EXPECT_EQ(queuedForReevaluation, 1);
}

TEST_F(ShaderPassRuntimeTest, ParallelRenderingKeepsFailedVariantsWithAWarning)
{
    // With KA on, the failing variant scores 1 against 0 for the one without keywords, so it is
    // chosen first.
    PassHolder pass{ShaderPassRuntime::CreateFromDescription(
        PassWith({Description({}), Description({"KA"}, ShaderProgramTestMaker::FailByte)}), nullptr)};
    GlobalShaderProperties globals;
    // Other threads may be reading the program sets in this mode, so a failed variant must stay in
    // its set instead of being removed during selection.
    globals.parallelRendering = 1;
    globals.keywords.Enable(uint32_t(ShaderNameTable::Lookup("KA")));
    ReportCapture reports;
    ShaderPassPrograms programs;
    // Keeping the failed variant does not stop the selection from succeeding; what differs is the
    // count of 2 and the warning below.
    EXPECT_TRUE(pass->SelectPrograms(nullptr, &globals, programs));
    EXPECT_EQ(pass->stageSets[VertexStageSlot]->GetProgramCount(), 2u);
    ASSERT_GE(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].line, ShaderPassReportLine::RemovalDuringParallelRendering);
    EXPECT_TRUE(pass->HasFailedVariants());
    // The removal put off during selection is done here as a separate step, which takes the count
    // from 2 to 1.
    pass->RemoveFailedVariants();
    EXPECT_EQ(pass->stageSets[VertexStageSlot]->GetProgramCount(), 1u);
}

TEST_F(ShaderPassRuntimeTest, AFragmentProgramOfThePairedTypeFailsWithoutAVertexProgram)
{
    // The paired type is added to the device's list of types, otherwise its variant could be
    // dropped at creation and the test would not reach the selection.
    GetGraphicsCaps().programTypes[1] = VertexPairedFragmentProgramType;
    GetGraphicsCaps().programTypeCount = 2;
    static int32_t queuedForReset = 0;
    // A static keeps its value when the test is repeated in one process, so it is cleared on each
    // run.
    queuedForReset = 0;
    GetShaderPassServices().QueueReset = [](const Shader*) { ++queuedForReset; };
    // The order matters because the reset counter is never cleared between the types: type 2 runs
    // first and must leave it at 0, then the paired type raises it to 1.
    for (int32_t type : {2, VertexPairedFragmentProgramType}) {
        SubProgramDescription fragment = Description({});
        fragment.programType = type;
        ShaderPassDescription description;
        // No vertex set exists at all, which is allowed for type 2 but not for a fragment program
        // that relies on its vertex partner.
        description.programMask = 1u << FragmentStageSlot;
        description.programs[FragmentStageSlot].subPrograms = {fragment};
        PassHolder pass{ShaderPassRuntime::CreateFromDescription(description, nullptr)};
        ASSERT_NE(pass.pass, nullptr);
        GlobalShaderProperties globals;
        ShaderPassPrograms programs;
        const bool drawn = pass->SelectPrograms(nullptr, &globals, programs);
        EXPECT_EQ(drawn, type == 2) << "type " << type;
        EXPECT_EQ(queuedForReset, type == 2 ? 0 : 1) << "type " << type;
    }
}

TEST_F(ShaderPassRuntimeTest, TheParameterHashFollowsWhatTheChosenProgramsRead)
{
    // The variant with KA reads _Tint; the one without reads nothing.
    SubProgramDescription tinted = Description({"KA"});
    VectorParameterDescription tint;
    tint.name = "_Tint";
    tint.dimension = 4;
    tinted.vectorParams.push_back(tint);
    PassHolder pass{ShaderPassRuntime::CreateFromDescription(PassWith({Description({}), tinted}), nullptr)};
    // Built from the same description as the other pass, so only the identity of the pass can make
    // their hashes differ.
    PassHolder twin{ShaderPassRuntime::CreateFromDescription(PassWith({Description({}), tinted}), nullptr)};
    const ShaderKeywordSet plain;
    ShaderKeywordSet withTint;
    withTint.Enable(uint32_t(ShaderNameTable::Lookup("KA")));
    PropertySheet material;
    GlobalShaderProperties globals;
    const ShaderPropertyId tintId = ShaderPropertyNameToID("_Tint");
    const ShaderPropertyId otherId = ShaderPropertyNameToID("_Other");

    const uint32_t first = pass->ComputeParameterHash(withTint, &material, &globals);
    EXPECT_EQ(pass->ComputeParameterHash(withTint, &material, &globals), first);
    // Equal contents must not give equal hashes across passes, or draws from different passes
    // could be taken for the same one.
    EXPECT_NE(twin->ComputeParameterHash(withTint, &material, &globals), first);
    const uint32_t plainFirst = pass->ComputeParameterHash(plain, &material, &globals);
    EXPECT_NE(plainFirst, first);

    // Neither variant reads _Other, so setting it must leave the hash alone; a hash over the whole
    // sheet would change here.
    material.SetVector(otherId, {1, 2, 3, 4});
    EXPECT_EQ(pass->ComputeParameterHash(withTint, &material, &globals), first);
    // A global value counts until the material gives its own.
    globals.sheet.SetVector(tintId, {0.5f, 0, 0, 1});
    const uint32_t fromGlobal = pass->ComputeParameterHash(withTint, &material, &globals);
    EXPECT_NE(fromGlobal, first);
    // The same value now comes from the material instead of the globals. The hash stays equal
    // because it covers the value read and not the sheet it came from.
    material.SetVector(tintId, {0.5f, 0, 0, 1});
    EXPECT_EQ(pass->ComputeParameterHash(withTint, &material, &globals), fromGlobal);
    // The global still holds 0.5, so the change shows that the material's 0.25 hides it.
    material.SetVector(tintId, {0.25f, 0, 0, 1});
    EXPECT_NE(pass->ComputeParameterHash(withTint, &material, &globals), fromGlobal);
    // The variant without the keyword reads none of them.
    EXPECT_EQ(pass->ComputeParameterHash(plain, &material, &globals), plainFirst);
}

TEST_F(ShaderPassRuntimeTest, PlaceholdersBindNothingAndClearThePrograms)
{
    for (int32_t kind : {ShaderPassRuntime::KindGrab, ShaderPassRuntime::KindUsePass}) {
        auto* pass = new ShaderPassRuntime(kind);
        ShaderPassPrograms programs;
        // Any non-null pointer will do: it is never followed and is there only to show that the
        // bind clears old entries.
        programs.programs[1] = reinterpret_cast<ShaderProgram*>(&programs);
        const size_t from = device->calls.size();
        // The globals may be null here, since a placeholder returns before it selects programs.
        EXPECT_FALSE(ShaderParameters::BindPass(*device, *pass, 0, nullptr, nullptr, nullptr, &programs, nullptr));
        EXPECT_EQ(programs.programs[1], nullptr);
        EXPECT_EQ(device->calls.size() - from, 1u);  // only the before-pass notification
        // A new pass starts with one reference held by its creator, and this gives it up.
        pass->Release();
    }
}

TEST_F(ShaderPassRuntimeTest, PassTypesAndFlagsComeFromTheTags)
{
    ReportCapture reports;
    auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
    // Tag words ignore case, so the lower-case spelling still finds the known pass type. The tags
    // are set by hand because this pass has no description to copy them from.
    pass->tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex("shadowdepth");
    pass->tags.tags[ShaderTagWord::DeferredShaded] = ShaderNameToIndex("with lighting");
    pass->ParseTags();
    EXPECT_EQ(pass->passType, TypedPassType);
    EXPECT_EQ(pass->flags, PassFlagDeferredWord);
    pass->tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex("NoSuchType");
    // Parsing again replaces the earlier result: the type falls back to 0 instead of keeping the
    // one from the first parse.
    pass->ParseTags();
    EXPECT_EQ(pass->passType, 0);
    // The capture also covers the first parse, so a count of 1 shows that known words are accepted
    // without a report.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].line, ShaderPassReportLine::UnknownPassType);
    pass->Release();
}

}  // namespace
