// The batch link against the generator library: packages added once per generator name and
// batch, failures that leave only their material out, the link cache of a material linked
// alone, id discovery, and batch bookkeeping reset however the batch ends.

#include "graphics/generated/batch_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/graphics/generated/generated_test_files.h"
#include "tests/support/report_capture.h"

namespace {

// Links batches of checker materials through the generator library and checks what each state
// holds afterwards. Every state made by the fixture shares one archive content, which carries the
// package bytes, the cached link results and the bookkeeping of the running batch. A test adds
// states, may change their inputs, outputs or flags, and then links them all as one batch. Results
// are read from the states and from the library's call counts, which start from zero in each test.
// Clearing the states between two links keeps the content, so the second link sees what the first
// one cached.
class BatchLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GeneratorCalls::Reset();
        ASSERT_EQ(GeneratorContext::Create(&context, nullptr, GeneratorContextVersion, 0), GeneratorOk);
        content = CreateRefCounted<GeneratorArchiveContent>(Label77);
        const std::vector<uint8_t> package = GeneratorFormat::Write(GeneratedTestFiles::CheckerPackage(8, 8));
        ASSERT_TRUE(content->Package().Resize(uint32_t(package.size())));
        std::memcpy(content->Package().Data(), package.data(), package.size());
    }
    void TearDown() override
    {
        // The states go first, while the content they share and the context their packages were
        // linked with still exist.
        states.clear();
        content->Release();
        GeneratorContext::Destroy(context);
        GeneratorCalls::Reset();
    }
    // A state of the checker graph: inputs tint (1) and cells (2), one RGBA output of 10.
    GeneratorState& Add(int32_t ownerId, uint32_t flags = 0)
    {
        // The state lives on the heap, so the returned reference stays valid when a later Add
        // grows the vector. It ends at states.clear().
        auto state = std::make_unique<GeneratorState>();
        state->ownerId = ownerId;
        state->generatorName = "Checker";
        state->flags = flags;
        state->ShareContent(content);
        state->inputs.resize(2);
        state->inputs[0].name = "tint";
        state->inputs[0].archiveId = 1;
        state->inputs[0].valueType = InputValueType::Float4;
        state->inputs[1].name = "cells";
        state->inputs[1].archiveId = 2;
        state->inputs[1].valueType = InputValueType::Integer1;
        OutputRecord output;
        output.SetArchiveId(10);
        output.activeFormat = 4;
        // Derived from the owner so that states differ: owner 1 gets texture 101, owner 2 gets
        // 102.
        output.textureId = uint32_t(ownerId + 100);
        state->outputs.push_back(output);
        states.push_back(std::move(state));
        return *states.back();
    }
    void Link()
    {
        // The batch holds plain pointers in the order of the Add calls; the fixture keeps
        // ownership.
        GeneratorStateBatch batch;
        for (auto& state : states)
            batch.push_back(state.get());
        LinkGeneratedMaterials(batch, context);
    }
    // Both the added mark and the linked names belong to a single batch. Left behind, they would
    // make the next batch on this content start from stale state, so this is checked after
    // successes and failures alike.
    void ExpectBookkeepingReset()
    {
        EXPECT_FALSE(content->added);
        EXPECT_TRUE(content->linkedNames.empty());
    }

    GeneratorHandle context = nullptr;
    GeneratorArchiveContent* content = nullptr;
    std::vector<std::unique_ptr<GeneratorState>> states;
};

TEST_F(BatchLinkTest, OneGeneratorNameAddsItsPackageTwiceButNotAThirdTime)
{
    GeneratorState& first = Add(1);
    GeneratorState& second = Add(2);
    GeneratorState& third = Add(3);
    Link();
    // Three states share the name, yet the package is added for only two of them.
    EXPECT_EQ(GeneratorCalls::Count("Linker::AddPackage"), 2u);
    for (GeneratorState* state : {&first, &second, &third}) {
        EXPECT_EQ(state->flags & GeneratorStateFlags::Failed, 0u) << state->ownerId;
        EXPECT_NE(state->flags & GeneratorStateFlags::Attached, 0u);
        // The batch yields one package for all its materials, not one each.
        EXPECT_EQ(state->package, first.package);
        EXPECT_GE(state->inputs[0].index, 0);
    }
    ASSERT_NE(first.package, nullptr);
    // Each of the three states counts once as a user and once as a reference.
    EXPECT_EQ(first.package->users.load(), 3);
    EXPECT_EQ(first.package->references.load(), 3) << "the creation reference is gone";
    // The second copy's ids collided and were renumbered; each output was declared anew.
    EXPECT_NE(second.inputs[0].runtimeId, first.inputs[0].runtimeId);
    EXPECT_NE(first.outputs[0].RuntimeId(), second.outputs[0].RuntimeId());
    // Renumbering changes runtime ids only; the archive id stays the 10 that Add set.
    EXPECT_EQ(first.outputs[0].ArchiveId(), 10u);
    ExpectBookkeepingReset();
}

TEST_F(BatchLinkTest, AFailedSelectionOrAMissingInputLeavesOnlyItsMaterialOut)
{
    GeneratorState& kept = Add(1);
    GeneratorState& unselected = Add(2);
    // Must exist before Link so that it sees the report of the failed call.
    ReportCapture reports;
    // Kind 2 is the first call; the last state's output is selected next.
    GeneratorCalls::FailNext("Linker::SetOption", 9, 1);
    Link();
    EXPECT_EQ(kept.flags & GeneratorStateFlags::Failed, 0u);
    EXPECT_NE(kept.package, nullptr);
    EXPECT_NE(unselected.flags & GeneratorStateFlags::Failed, 0u);
    EXPECT_EQ(unselected.package, nullptr);
    EXPECT_EQ(reports.CountContaining({"code 9"}), 1u);
    ExpectBookkeepingReset();

    // Ends the states behind kept and unselected, so neither reference may be used below.
    states.clear();
    GeneratorState& whole = Add(3);
    GeneratorState& lacking = Add(4);
    // The checker package has inputs 1 and 2 only, so id 77 cannot be found in the link.
    lacking.inputs.resize(3);
    lacking.inputs[2].name = "ghost";
    lacking.inputs[2].archiveId = 77;
    // Also has an input the package lacks, but both the flag and the reserved name are set, so the
    // material still links.
    GeneratorState& fixed = Add(5, GeneratorStateFlags::FixedLinkInputs);
    fixed.inputs.resize(3);
    fixed.inputs[2].name = GeneratorInputConstants::ReservedSeedName;
    fixed.inputs[2].archiveId = 78;
    Link();
    EXPECT_NE(whole.package, nullptr);
    EXPECT_NE(lacking.flags & GeneratorStateFlags::Failed, 0u) << "an input missing from the link";
    EXPECT_NE(fixed.package, nullptr) << "a reserved input of a fixed material may be missing";
    // An index of -1 marks the input as absent; inputs that were found have an index of 0 or more.
    EXPECT_EQ(fixed.inputs[2].index, -1);
}

TEST_F(BatchLinkTest, AMaterialLinkedAloneUsesTheLinkCache)
{
    GeneratorState& first = Add(1, GeneratorStateFlags::UseLinkCache);
    Link();
    ASSERT_NE(first.package, nullptr);
    EXPECT_EQ(GeneratorCalls::Count("Linker::Link"), 1u);
    // The link result is stored in the content as a block under the generator's name.
    EXPECT_TRUE(content->HasBlock("Checker"));
    EXPECT_EQ(first.package->bytes, content->FindBlock("Checker"));
    // The package points straight into the content's block, so it must not free those bytes, and
    // the block outlives it.
    EXPECT_EQ(first.package->bytesNotOwned, 1);

    states.clear();  // the package and its instance go; the cached bytes stay
    GeneratorState& again = Add(2, GeneratorStateFlags::UseLinkCache);
    Link();
    // The counts were not reset after the first link, so a total of 1 means the second material
    // came from the cached block.
    EXPECT_EQ(GeneratorCalls::Count("Linker::Link"), 1u) << "no second link";
    ASSERT_NE(again.package, nullptr);
    EXPECT_EQ(again.package->bytes, content->FindBlock("Checker"));
    // Inputs must still be resolved when the linker is skipped.
    EXPECT_GE(again.inputs[1].index, 0);
}

TEST_F(BatchLinkTest, UnknownInputIdsAreDiscoveredAndFailedBatchesStillResetTheirBookkeeping)
{
    GeneratorState& unknown = Add(1);
    // An archive id of 0 means not yet known; the link fills in 1 for tint and 2 for cells.
    unknown.inputs[0].archiveId = 0;
    unknown.inputs[1].archiveId = 0;
    Link();
    EXPECT_EQ(unknown.inputs[0].archiveId, 1);
    EXPECT_EQ(unknown.inputs[1].archiveId, 2);
    EXPECT_NE(unknown.package, nullptr);

    // A format this generator cannot declare fails every material of the batch.
    states.clear();
    GeneratorState& compressed = Add(2);
    compressed.outputs[0].activeFormat = 12;
    ReportCapture reports;
    Link();
    EXPECT_NE(compressed.flags & GeneratorStateFlags::Failed, 0u);
    ExpectBookkeepingReset();
}

TEST(BatchLinkFormatTest, ActiveFormatsMapToGeneratorFormatCodes)
{
    struct Case {
        int32_t textureFormat, code;
    };
    // Several formats may share a code: 32 and 33 both give 7, 4 and 5 both give 0, so a code
    // cannot be turned back into one format.
    for (const Case& c : {Case{10, 1}, Case{12, 17}, Case{32, 7}, Case{33, 7}, Case{34, 11}, Case{4, 0}, Case{5, 0}})
        EXPECT_EQ(GeneratorFormatCodeForTexture(c.textureFormat), c.code) << c.textureFormat;
}

}  // namespace
