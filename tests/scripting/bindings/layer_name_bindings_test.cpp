/*
 * Checks both directions of the layer lookup that scripts use, index to name and name to index,
 * against a layer registered in the fixture's tag manager.
 */
#include <gtest/gtest.h>

#include "objects/tag_layer_manager.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

using LayerNameBindingsTest = BindingTest;

}  // namespace

TEST_F(LayerNameBindingsTest, LayerIndicesOutsideTheRangeAreReportedAndGiveTheEmptyName)
{
    tags->RegisterLayer(8, "Water", 5);
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.Layers::LayerToName", 8)), "Water");
    // 32 and -1 lie just outside the range. Each costs one error report and gives an empty text,
    // with no exception.
    for (int32_t layer : {32, -1}) {
        reports.Clear();
        EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.Layers::LayerToName", layer)), "") << layer;
        EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u) << layer;
        EXPECT_EQ(Raised(), "") << layer;
    }
}

TEST_F(LayerNameBindingsTest, NamesFindTheirLayerOnlyExactly)
{
    tags->RegisterLayer(8, "Water", 5);
    // Case and length both count, so neither "water" nor "Waterfall" finds layer 8.
    const struct {
        const char* name;
        int32_t layer;
    } cases[] = {{"Water", 8}, {"water", -1}, {"WATER", -1}, {"", -1}, {"Waterfall", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Call<int32_t>("Engine.Core.Layers::NameToLayer", Text(c.name)), c.layer) << c.name;
    EXPECT_EQ(Call<int32_t>("Engine.Core.Layers::NameToLayer", NullText()), -1);
}
