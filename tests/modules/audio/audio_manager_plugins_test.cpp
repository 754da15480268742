// The manager's list of plugin effect definitions, fed by a fake plugin source: refreshes keep
// their handles, vanished definitions go unless instantiated, refused definitions are never
// listed, and the spatializer lookup by the setting's name.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "modules/audio/audio_effect_plugin.h"
#include "tests/modules/audio/audio_test_support.h"

namespace {

using namespace AudioEngine;

// What the fake plugins offer: one plugin per inner list.
std::vector<std::vector<const AudioEffectPluginDefinition*>> offered;
// Tells a test whether the manager asked the plugins at all, which the returned handles alone
// cannot show.
int32_t countAsked = 0;

int32_t FakePluginCount()
{
    ++countAsked;
    return int32_t(offered.size());
}
// Hands out a pointer into the inner list itself, so it holds only until a test assigns `offered`
// again. The returned count includes null entries.
int32_t FakeDefinitions(int32_t plugin, const AudioEffectPluginDefinition* const** definitions)
{
    *definitions = offered[size_t(plugin)].data();
    return int32_t(offered[size_t(plugin)].size());
}

// Fills in both structure sizes correctly, so a definition is accepted unless a test spoils one of
// its fields.
AudioEffectPluginDefinition Definition(const char* name, uint32_t flags = 0)
{
    AudioEffectPluginDefinition definition{};
    definition.structureSize = sizeof(AudioEffectPluginDefinition);
    definition.parameterStructureSize = sizeof(AudioEffectPluginParameter);
    definition.flags = flags;
    // Copies at most one byte less than the array holds. The last byte keeps the zero from the
    // initialisation above, so a long name is cut but still terminated.
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    return definition;
}

// Swaps the global plugin source for the fake one once the manager is loaded, and puts the default
// back afterwards. Tests change what is offered by assigning `offered` and then refreshing.
class AudioManagerPluginsTest : public AudioManagerFixture {
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        Make().OnLoaded(LoadMode::AfterRead);
        ASSERT_NE(manager->GetSystem(), nullptr);
        SetAudioEffectPluginSource(AudioEffectPluginSource{&FakePluginCount, &FakeDefinitions});
        // Cleared last, so that a test counts only the refreshes it causes itself.
        countAsked = 0;
    }
    void TearDown() override
    {
        // The definitions are locals of the test body and are gone by now, so the source that
        // leads to them is replaced before anything else is torn down.
        SetAudioEffectPluginSource(DefaultAudioEffectPluginSource());
        offered.clear();
        AudioManagerFixture::TearDown();
    }
    // Copies the handles out of the manager's array, so that the result of one refresh can be
    // compared with that of a later one. A null array becomes an empty list.
    std::vector<AudioEffectPluginHandle*> Refresh()
    {
        uint32_t count = 0;
        AudioEffectPluginHandle* const* handles = manager->RefreshEffectPlugins(&count);
        return handles != nullptr ? std::vector<AudioEffectPluginHandle*>(handles, handles + count)
                                  : std::vector<AudioEffectPluginHandle*>{};
    }
};

TEST_F(AudioManagerPluginsTest, RefreshingTwiceKeepsEveryHandleAndAVanishedOneGoesUnlessInstantiated)
{
    const AudioEffectPluginDefinition echo = Definition("Echoes");
    const AudioEffectPluginDefinition gate = Definition("Gate");
    const AudioEffectPluginDefinition room = Definition("Room");
    offered = {{&echo, &gate}, {&room}};
    const std::vector<AudioEffectPluginHandle*> first = Refresh();
    ASSERT_EQ(first.size(), 3u);
    // Compares the pointers, so the second refresh must return the same handles in the same order
    // and not equal new ones.
    EXPECT_EQ(Refresh(), first) << "nothing new is made";

    // A unit made from Gate keeps it listed after its plugin stops offering it.
    Unit* unit = first[1]->Instantiate(manager->GetSystem(), nullptr, &GetAudioDspHostClock());
    ASSERT_NE(unit, nullptr);
    // Gate and Room both vanish here, but only Room is dropped, since no unit was ever made from
    // it.
    offered = {{&echo}};
    const std::vector<AudioEffectPluginHandle*> after = Refresh();
    ASSERT_EQ(after.size(), 2u);
    // The names are gathered and searched because the order after a removal is not part of what is
    // checked.
    std::vector<std::string> names;
    for (AudioEffectPluginHandle* handle : after)
        names.push_back(handle->Definition().name);
    EXPECT_NE(std::find(names.begin(), names.end(), "Echoes"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Gate"), names.end());
    unit->Release();

    offered.clear();
    // The unit is already released at this point, and Gate stays listed all the same. Echoes never
    // made a unit and goes.
    EXPECT_EQ(Refresh().size(), 1u) << "only the instantiated handle stays";
    // With audio disabled the refresh answers with nothing, not even the handle that survived
    // above.
    manager->disableAudio = 1;
    EXPECT_TRUE(Refresh().empty());
    manager->disableAudio = 0;
}

TEST_F(AudioManagerPluginsTest, ARefusedDefinitionIsNeverListedAndNamesItsPlugin)
{
    AudioEffectPluginDefinition wrong = Definition("Shrunk");
    // Differs from the size of the real structure, which is reason enough to refuse the
    // definition.
    wrong.structureSize = 80;
    AudioEffectPluginDefinition many = Definition("Many");
    // Both structure sizes are right here, so the parameter count alone causes the refusal.
    many.parameterCount = 300;
    const AudioEffectPluginDefinition fine = Definition("Fine");
    // The null entry in the middle is passed over and does not end the list: Many is still
    // reported and Fine is still listed after it.
    offered = {{&wrong, nullptr, &many, &fine}};
    ReportCapture reports;
    const std::vector<AudioEffectPluginHandle*> listed = Refresh();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_STREQ(listed[0]->Definition().name, "Fine");
    EXPECT_EQ(reports.CountContaining({"'Shrunk'"}), 1u);
    EXPECT_EQ(reports.CountContaining({"'Many'"}), 1u);
}

TEST_F(AudioManagerPluginsTest, TheSpatializerIsFoundByTheSettingsNameAmongSpatializersOnly)
{
    EXPECT_EQ(manager->FindSpatializerPlugin(), nullptr);
    EXPECT_EQ(countAsked, 0) << "an empty name answers without a refresh";
    EXPECT_FALSE(manager->HasSpatializerPlugin());

    const AudioEffectPluginDefinition plain = Definition("Binaural");
    const AudioEffectPluginDefinition spatial = Definition("Binaural", AudioEffectPluginDefinition::SpatializerFlag);
    const AudioEffectPluginDefinition other = Definition("Binaural2", AudioEffectPluginDefinition::SpatializerFlag);
    // Binaural2 comes first, so a lookup that matched only the beginning of a name would return
    // the wrong handle.
    offered = {{&other}, {&spatial}};
    manager->spatializerPluginName = "Binaural";
    EXPECT_TRUE(manager->HasSpatializerPlugin());
    AudioEffectPluginHandle* found = manager->FindSpatializerPlugin();
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->Definition().name, "Binaural");
    DynamicArray<AudioEffectPluginHandle*> spatializers{Label68};
    manager->GetSpatializerPlugins(spatializers);
    // This list goes by the spatializer flag and ignores the setting's name, so both definitions
    // are in it.
    EXPECT_EQ(spatializers.Size(), 2u);

    offered = {{&other}};
    // The lookup refreshes by itself: the new offer takes effect without a separate call, and the
    // handle found before is no longer returned.
    EXPECT_EQ(manager->FindSpatializerPlugin(), nullptr) << "the spatializer of that name went";
    // A plain effect of the name is no spatializer.
    offered = {{&plain}};
    EXPECT_EQ(manager->FindSpatializerPlugin(), nullptr);
    manager->spatializerPluginName = "";
}

}  // namespace
