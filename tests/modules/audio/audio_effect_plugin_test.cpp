// The effect plugin bridge on the memory output: which definitions are taken, the parameters
// a handle keeps, the side-chain slice around each block, a failing create, and the
// spatializer's data.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "modules/audio/audio_effect_plugin.h"
#include "tests/modules/audio/audio_test_support.h"

namespace {

using namespace AudioEngine;

// Builds the smallest definition that is accepted: both record sizes are right, with no
// parameters, flags or callbacks. The copy leaves out the last byte of the name, which stays zero
// from the initialization, so a name that is too long is cut but still terminated.
AudioEffectPluginDefinition Definition(const char* name)
{
    AudioEffectPluginDefinition definition{};
    definition.structureSize = sizeof(AudioEffectPluginDefinition);
    definition.parameterStructureSize = sizeof(AudioEffectPluginParameter);
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    return definition;
}

class AudioEffectPluginUnitTest : public AudioManagerFixture {
protected:
    // Loading the manager's settings creates the audio system, so the block size can be asked for
    // only afterwards. Without a system the assertion stops here and the test body does not run.
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        Make().OnLoaded(LoadMode::AfterRead);
        ASSERT_NE(manager->GetSystem(), nullptr);
        int32_t count = 0;
        manager->GetSystem()->GetDSPBufferSize(&block, &count);
    }
    // Frames in one mix block. Mixing exactly this many calls a unit once, which the side-chain
    // test depends on.
    uint32_t block = 0;
};

TEST_F(AudioEffectPluginUnitTest, DefinitionsOfOtherSizesOrTooManyParametersAreRefused)
{
    AudioEffectPluginParameter parameter{};
    // The text serves twice: it must appear in the report, and it names the row when a check
    // fails. The damage functions capture nothing, so they convert to plain function pointers.
    struct Case {
        const char* what;
        void (*damage)(AudioEffectPluginDefinition&);
    };
    // Each row breaks one thing in a definition that is otherwise good. 257 parameters is a count
    // too many, and a count of 1 with a null pointer promises a record that is not there.
    const Case cases[] = {
        {"definition record", [](AudioEffectPluginDefinition& d) { d.structureSize = 80; }},
        {"parameter record", [](AudioEffectPluginDefinition& d) { d.parameterStructureSize = 48; }},
        {"too many", [](AudioEffectPluginDefinition& d) { d.parameterCount = 257; }},
        {"without their records",
         [](AudioEffectPluginDefinition& d) {
             d.parameterCount = 1;
             d.parameters = nullptr;
         }},
    };
    for (const Case& c : cases) {
        AudioEffectPluginDefinition definition = Definition("Echoes");
        definition.parameterCount = 1;
        definition.parameters = &parameter;
        // The undamaged definition has to pass first, so the refusal below can only come from the
        // damage.
        EXPECT_TRUE(AudioEffectPluginHandle::Accepts(definition, "libechoes"));
        c.damage(definition);
        ReportCapture reports;
        EXPECT_FALSE(AudioEffectPluginHandle::Accepts(definition, "libechoes")) << c.what;
        // The report must name both the library and the reason, and the next check makes sure that
        // no second message comes with it.
        EXPECT_EQ(reports.CountContaining({"'libechoes'", c.what}), 1u) << c.what;
        EXPECT_EQ(reports.Count(), 1u);
    }
}

TEST_F(AudioEffectPluginUnitTest, AHandleKeepsItsOwnCopyOfTheParameters)
{
    AudioEffectPluginDefinition none = Definition("None");
    AudioEffectPluginHandle* empty = AudioEffectPluginHandle::Create(none);
    // With no parameters the pointer is null, not the address of an empty array, so callers have
    // to look at the count first.
    EXPECT_EQ(empty->ParameterCount(), 0);
    EXPECT_EQ(empty->Parameters(), nullptr);
    empty->Release();

    // Only the second record is filled in. Checking index 1 shows that the copy steps through the
    // records correctly, beyond the first one.
    std::vector<AudioEffectPluginParameter> parameters(2);
    std::strcpy(parameters[1].name, "Gain");
    std::strcpy(parameters[1].unit, "dB");
    parameters[1].minimum = -80.0f;
    parameters[1].maximum = 20.0f;
    parameters[1].defaultValue = -3.0f;
    AudioEffectPluginDefinition two = Definition("Two");
    two.parameterCount = 2;
    two.parameters = parameters.data();
    AudioEffectPluginHandle* handle = AudioEffectPluginHandle::Create(two);
    // Overwrites the source records with zeros while the handle lives. A handle that had kept the
    // pointer would now show an empty name and zero ranges.
    parameters.assign(2, AudioEffectPluginParameter{});  // the plugin's memory changes
    ASSERT_EQ(handle->ParameterCount(), 2);
    EXPECT_STREQ(handle->Parameters()[1].name, "Gain");
    // The plugin's unit text appears under the name label in the handle's own records.
    EXPECT_STREQ(handle->Parameters()[1].label, "dB");
    EXPECT_EQ(handle->Parameters()[1].minimum, -80.0f);
    EXPECT_EQ(handle->Parameters()[1].maximum, 20.0f);
    EXPECT_EQ(handle->Parameters()[1].defaultValue, -3.0f);
    EXPECT_EQ(handle->Definition().parameters, nullptr) << "the plugin's records are not kept";
    handle->Release();
}

// Seen: what the side-chain slice held when the process callback was called.
std::vector<float>& Seen()
{
    // The process callback is a plain function pointer with no room for a test object, so its
    // results go into a static. It outlives a test, and so the test clears it before it starts.
    static std::vector<float> seen;
    return seen;
}

// Notes the first side-chain sample of the block and then writes silence, as the output buffer
// must be filled on every call. The size is frames times channels times the size of a float.
int32_t RecordSideChain(AudioEffectPluginState* state, const float*, float* output, uint32_t length, int32_t,
                        int32_t channels)
{
    Seen().push_back(state->sideChainBuffer[0]);
    std::memset(output, 0, sizeof(float) * length * uint32_t(channels));
    return 0;
}

// Data written into the slice between two blocks that follow each other is seen; after a gap
// in the mixing clock the slice is cleared first; after every block it is cleared.
TEST_F(AudioEffectPluginUnitTest, SideChainDataIsSeenOnlyWhenTheBlockFollowsTheLastOne)
{
    Seen().clear();
    AudioEffectPluginDefinition definition = Definition("Reader");
    definition.flags = AudioEffectPluginDefinition::SideChainFlag;
    definition.process = &RecordSideChain;
    AudioEffectPluginHandle* handle = AudioEffectPluginHandle::Create(definition);
    // The unit is given the address of this buffer and the test writes to it between blocks, so it
    // must not be resized or go away before the unit is released.
    std::vector<float> slice(size_t(block) * 8, 0.0f);
    Unit* unit = handle->Instantiate(manager->GetSystem(), nullptr, &GetAudioDspHostClock(), slice.data());
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(manager->GetSystem()->PlayUnit(unit, manager->GetMainGroup(), false, nullptr), Result::Ok);
    // The first block only sets the point in the mixing clock that the next block is compared
    // with. What it saw is not checked.
    Mix(block);
    // Written right after a block with the clock untouched, so the next block follows on directly
    // and the callback sees 5.
    slice[0] = 5.0f;
    Mix(block);
    EXPECT_EQ(slice[0], 0.0f) << "cleared after the block";
    slice[0] = 6.0f;
    // Moves the clock on without mixing, which makes the next block look late. The 6 written above
    // is then stale and must be gone before the callback runs.
    GetAudioDspHostClock().tick.fetch_add(12345, std::memory_order_relaxed);
    Mix(block);
    // Three mixes must give three calls, and this has to hold before the entries are indexed.
    ASSERT_EQ(Seen().size(), 3u);
    EXPECT_EQ(Seen()[1], 5.0f);
    EXPECT_EQ(Seen()[2], 0.0f) << "after a gap the stale samples are gone";
    unit->Release();
    handle->Release();
}

TEST_F(AudioEffectPluginUnitTest, AFailingCreateGivesNoUnitAndASpatializerStartsWithIdentityMatrices)
{
    AudioEffectPluginDefinition failing = Definition("Failing");
    // A create callback returns 0 for success. Anything else, here 1, must make Instantiate return
    // null instead of a half-made unit.
    failing.create = [](AudioEffectPluginState*) { return int32_t(1); };
    AudioEffectPluginHandle* handle = AudioEffectPluginHandle::Create(failing);
    EXPECT_EQ(handle->Instantiate(manager->GetSystem(), nullptr, &GetAudioDspHostClock()), nullptr);
    handle->Release();

    AudioEffectPluginDefinition spatializer = Definition("Spatial");
    spatializer.flags = AudioEffectPluginDefinition::SpatializerFlag;
    // Succeeds only when the spatializer data is already in the state, so getting a unit at all
    // proves that the data is attached before create is called.
    spatializer.create = [](AudioEffectPluginState* state) {
        return state->spatializerData != nullptr ? int32_t(0) : int32_t(1);
    };
    handle = AudioEffectPluginHandle::Create(spatializer);
    AudioSpatializerData* data = nullptr;
    Unit* unit = handle->Instantiate(manager->GetSystem(), nullptr, &GetAudioDspHostClock(), nullptr, &data);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(data, nullptr);
    // The matrices are 16 floats in a row. In a 4 by 4 matrix the diagonal lies at 0, 5, 10 and
    // 15, the multiples of 5, so those are 1 and the rest 0.
    for (int32_t index = 0; index < 16; ++index) {
        EXPECT_EQ(data->listenerMatrix[index], index % 5 == 0 ? 1.0f : 0.0f) << index;
        EXPECT_EQ(data->sourceMatrix[index], index % 5 == 0 ? 1.0f : 0.0f) << index;
    }
    unit->Release();
    handle->Release();
}

}  // namespace
