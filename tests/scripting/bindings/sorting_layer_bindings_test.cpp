// The sorting layer calls on the fake runtime: the ids in list order as one int32 array, names
// and values relative to the default layer, the fixed text of an unknown id, and the answers
// without a tag and layer manager.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "objects/global_manager_table.h"
#include "objects/tag_layer_manager.h"
#include "tests/scripting/bindings/binding_fixture.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/serialize/transfers/transfer_test_support.h"

namespace {

// Each test gets a tag and layer manager filled with four known layers, and common class word 9
// pointing at Int32, without which the id array cannot be made. The word belongs to the shared
// core, so TearDown puts the former value back before the base fixture goes.
class SortingLayerBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        // Has to be read before the next line overwrites the word, as TearDown restores from it.
        formerInt32 = core->CommonClasses().ClassWordRef(9);
        core->CommonClasses().ClassWordRef(9) = fake.CoreClass("Int32");
        // Back (11) below the default layer, Front (13) and Top (17) above it.
        StoredFormWriter form("TagLayerManager", 2, LabelTempThread);
        // The order here is the list order. The ids differ from the positions 0 to 3, so an answer
        // that mixed up id and position would show. A layer's value is its position less that of
        // the default layer at position 1: Back is 0 - 1 = -1 and Top is 3 - 1 = 2.
        const std::pair<const char*, uint32_t> stored[] = {{"Back", 11}, {"Base", 0}, {"Front", 13}, {"Top", 17}};
        form.Sequence(TagLayerManager::SortingLayersField, CommonString::Vector, 4,
                      [&](StoredFormWriter& writer, uint32_t index) {
                          writer.Begin(CommonString::Data, TagLayerManager::SortingLayerRecordType);
                          writer.Text(TagLayerManager::SortingLayerNameField, stored[index].first);
                          writer.UInt(TagLayerManager::SortingLayerIdField, stored[index].second);
                          writer.Align();
                          writer.End();
                      });
        form.Finish();
        // Reads the form into the manager itself, so the calls under test see these layers.
        ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*tags, form));
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, so core may still be null here.
        if (core != nullptr)
            core->CommonClasses().ClassWordRef(9) = formerInt32;
        BindingTest::TearDown();
    }

    // Copies the elements of the script array into a vector, so that tests can compare ids and
    // order in one step.
    std::vector<int32_t> Ids()
    {
        ScriptArrayPtr array = Call<ScriptArrayPtr>("Engine.Core.SortingLayer::GetSortingLayerIds");
        std::vector<int32_t> ids(ScriptArray::Length(array));
        // An empty array has no element 0 whose address could be taken, so the copy is skipped.
        if (!ids.empty())
            std::memcpy(ids.data(), ScriptArray::ElementAddress(array, 0, sizeof(int32_t)), ids.size() * sizeof(int32_t));
        EXPECT_NE(array, nullptr);
        return ids;
    }

    ScriptClassPtr formerInt32 = nullptr;
};

TEST_F(SortingLayerBindingsTest, IdsComeInListOrder)
{
    EXPECT_EQ(Ids(), (std::vector<int32_t>{11, 0, 13, 17}));
}

TEST_F(SortingLayerBindingsTest, NamesIdsAndValuesMeetAtTheDefaultLayer)
{
    // Names that are not found answer id 0 and value 0, the same as the default layer, so a caller
    // cannot tell the two apart by the result. The lookup is case-sensitive: "front" does not find
    // Front and gives 0, not 13.
    const struct {
        const char* name;
        int32_t id;
        int32_t value;
    } cases[] = {
        {"Back", 11, -1}, {"Base", 0, 0}, {"Top", 17, 2}, {"", 0, 0}, {"Nowhere", 0, 0}, {"front", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call<int32_t>("Engine.Core.SortingLayer::GetLayerIdFromName", Text(c.name)), c.id) << c.name;
        EXPECT_EQ(Call<int32_t>("Engine.Core.SortingLayer::GetLayerValueFromName", Text(c.name)), c.value) << c.name;
    }
    // A null string is treated like an unknown name and raises nothing, which the last check of
    // this test confirms.
    EXPECT_EQ(Call<int32_t>("Engine.Core.SortingLayer::GetLayerIdFromName", NullText()), 0);
    EXPECT_EQ(Call<int32_t>("Engine.Core.SortingLayer::GetLayerValueFromName", NullText()), 0);

    const struct {
        int32_t id;
        const char* name;
    } names[] = {{0, TagLayerManager::DefaultSortingLayerName}, {13, "Front"}, {12, "<unknown layer>"}, {-1, "<unknown layer>"}};
    // Id 12 lies between two stored ids and -1 below all of them; neither falls back to a
    // neighbour or to the default layer.
    for (const auto& c : names)
        EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.SortingLayer::GetLayerNameFromId", c.id)), c.name) << c.id;
    // The brackets, two words and space make 1 + 7 + 1 + 5 + 1 = 15 characters.
    EXPECT_EQ(std::strlen(TagLayerManager::UnknownSortingLayerName), 15u);
    EXPECT_EQ(Raised(), "");
}

TEST_F(SortingLayerBindingsTest, WithoutTheManagerThereAreNoLayersToFind)
{
    // Top and id 17 are both in the list SetUp stored, so the answers below can only come from the
    // empty slot.
    SetGlobalManager(TagLayerManager::GlobalManagerSlot, nullptr);
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(Call<int32_t>("Engine.Core.SortingLayer::GetLayerIdFromName", Text("Top")), 0);
    EXPECT_EQ(Call<int32_t>("Engine.Core.SortingLayer::GetLayerValueFromName", Text("Top")), 0);
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.SortingLayer::GetLayerNameFromId", int32_t(17))),
              TagLayerManager::UnknownSortingLayerName);
    EXPECT_EQ(Raised(), "");
    // The slot is global, so the manager goes back before the test ends. The checks above are
    // EXPECTs, so a failed one still reaches this line.
    SetGlobalManager(TagLayerManager::GlobalManagerSlot, tags);
}

TEST_F(SortingLayerBindingsTest, IdsRaiseWhenTheRuntimesIntegerClassIsUnknown)
{
    // The word can stay null at the end of the test because TearDown restores it.
    core->CommonClasses().ClassWordRef(9) = nullptr;
    EXPECT_EQ(Call<ScriptArrayPtr>("Engine.Core.SortingLayer::GetSortingLayerIds"), nullptr);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
}

}  // namespace
