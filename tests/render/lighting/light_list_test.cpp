// The light list and its queries: linking, collection by type and layer, and the choice of
// the brightest directional light.

#include "render/lighting/light_list.h"

#include <gtest/gtest.h>

#include "tests/render/lighting/light_test_support.h"

namespace {

using LightListTest = LightTest;

// Checks how lights enter, move within and leave the shared light list, and how the queries over
// it choose. MakeLight links each light as it is made, so creation order is list order, and that
// order settles ties. Conditions are set by writing into a light's data or by disabling lights
// that would win the next query.
TEST_F(LightListTest, AppendingALinkedLightMovesItToTheEnd)
{
    Light* a = MakeLight(LightType::Point);
    Light* b = MakeLight(LightType::Spot);
    Light* c = MakeLight(LightType::Directional);
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{a, b, c}));
    LightList::Append(*a);
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{b, c, a}));
    LightList::Remove(*c);
    LightList::Remove(*c);  // not linked: nothing
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{b, a}));
    EXPECT_FALSE(c->IsLinked());
    EXPECT_EQ(LightList::Count(), 2u);
}

TEST_F(LightListTest, CollectionByTypeAndLayerTakesTheLayerModuloThirtyTwo)
{
    Light* lit = MakeLight(LightType::Point);
    lit->UnshareData()->cullingMask.bits = 1u << 5;
    Light* otherLayer = MakeLight(LightType::Point);
    otherLayer->UnshareData()->cullingMask.bits = 1u << 6;
    MakeLight(LightType::Spot);
    DynamicArray<Light*> found(Label52);
    // Layer 37 is 37 - 32 = 5, the bit in lit's mask. The second point fails on its layer alone,
    // and the spot is of another type.
    LightList::CollectByTypeAndLayer(LightType::Point, 37, found);
    ASSERT_EQ(found.Size(), 1u);
    EXPECT_EQ(found[0], lit);
    found.ClearAndFree();
}

TEST_F(LightListTest, TheBrightestDirectionalLight)
{
    EXPECT_EQ(LightList::FindBrightestDirectional(true), nullptr);

    // Two equally bright lights: the earlier one.
    Light* first = MakeLight(LightType::Directional);
    Light* second = MakeLight(LightType::Directional);
    EXPECT_EQ(LightList::FindBrightestDirectional(false), first);
    // Each case disables its lights when it is done, so that they cannot win the next one.
    second->SetEnabled(false);
    first->SetEnabled(false);

    // NeverPixel alone: none.
    Light* never = MakeLight(LightType::Directional);
    never->UnshareData()->renderMode = static_cast<int32_t>(LightRenderMode::NeverPixel);
    EXPECT_EQ(LightList::FindBrightestDirectional(false), nullptr);
    never->SetEnabled(false);

    // Baked with bake mode 2: the sun only when realtime-only is clear.
    Light* baked = MakeLight(LightType::Directional);
    baked->SetBakeResultIndex(0);
    baked->UnshareData()->bakeMode = 2;
    EXPECT_EQ(LightList::FindBrightestDirectional(false), baked);
    EXPECT_EQ(LightList::FindBrightestDirectional(true), nullptr);
    // Mode 1 is taken even with realtime-only set, so a bake result alone does not rule a light
    // out.
    baked->UnshareData()->bakeMode = 1;
    EXPECT_EQ(LightList::FindBrightestDirectional(true), baked);
    baked->SetEnabled(false);

    // The shadow boost outweighs a slightly brighter light without shadows.
    Light* bright = MakeLight(LightType::Directional);
    bright->SetIntensity(1.2f);
    Light* shadowed = MakeLight(LightType::Directional);
    shadowed->SetShadowType(1);
    EXPECT_EQ(LightList::FindBrightestDirectional(true), shadowed);
    // The list order cannot explain the win, since shadowed was made later and ties go to the
    // earlier light.
    EXPECT_GT(BrightestLightScore(*shadowed->GetSharedData()), BrightestLightScore(*bright->GetSharedData()));
}

TEST_F(LightListTest, UsabilityAndContribution)
{
    Light* spot = MakeLight(LightType::Spot);
    EXPECT_TRUE(Light::IsUsable(*spot));
    EXPECT_TRUE(Light::ContributesTo(*spot, 1u));
    spot->UnshareData()->range = 0.0f;
    EXPECT_FALSE(Light::IsUsable(*spot));
    Light* area = MakeLight(LightType::Area);
    EXPECT_TRUE(Light::IsUsable(*area));
    // Being usable and contributing are separate questions: the area light passes the first and
    // fails the second.
    EXPECT_FALSE(Light::ContributesTo(*area, 1u));
    Light* point = MakeLight(LightType::Point);
    point->UnshareData()->cullingMask.bits = 2u;
    EXPECT_FALSE(Light::ContributesTo(*point, 1u));
    // The masks 2 and 3 share bit 1, while 2 and 1 share nothing.
    EXPECT_TRUE(Light::ContributesTo(*point, 3u));
    // The mask still overlaps, so it is the bake result that takes the contribution away.
    point->SetBakeResultIndex(0);
    EXPECT_FALSE(Light::ContributesTo(*point, 3u));
}

}  // namespace
