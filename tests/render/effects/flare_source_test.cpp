/*
 * Follows flare sources and flare layers as they enter and leave the shared flare list. A source
 * takes a slot in the list when it is added to an active entity and gives it back when disabled; a
 * layer does the same with a row of brightness values, stored under its camera's instance id. The
 * tests change components through their setters and then look at the list, which must already be
 * up to date without a separate update step.
 */
#include "render/effects/flare_source.h"

#include <gtest/gtest.h>

#include "render/effects/flare_asset.h"
#include "render/flare_list.h"
#include "tests/render/camera/camera_test_support.h"

namespace {

class FlareSourceTest : public CameraTest {
protected:
    void TearDown() override
    {
        CameraTest::TearDown();
        // The sources' last removals may have made the list again.
        FlareList::Destroy();
    }
    // An active entity with a reset transform at the position and a flare source of the asset.
    FlareSource* MakeSource(const FlareAsset* asset, const Vector3f& position = {}, bool directional = false)
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        auto* source = Produce<FlareSource>();
        source->Reset();
        // Direction mode and asset are set before the source joins the entity, so its first list
        // entry is built from them.
        source->SetDirectional(directional);
        source->SetFlare(asset);
        entity->AddComponentInternal(source);
        return source;
    }
    const FlareItem& ItemOf(const FlareSource& source) const
    {
        // The source must be listed: after a disable its index is -1, which would become a huge
        // unsigned index here.
        return (*FlareList::Get())[uint32_t(source.GetListIndex())];
    }
};

TEST_F(FlareSourceTest, AFreedSlotGoesToTheNextSourceWithItsBrightnessCleared)
{
    Camera* camera = MakeEntityCamera();
    auto* layer = Produce<FlareLayer>();
    camera->GetEntity()->AddComponentInternal(layer);
    // The row is looked up once and kept. It grows as sources are added, from empty to two entries
    // below, while the pointer to it stays good because no other camera joins.
    FlareList::Brightness* values = FlareList::Get()->FindBrightness(camera->GetInstanceId());
    ASSERT_NE(values, nullptr);

    auto* asset = Produce<FlareAsset>();
    asset->Reset();
    FlareSource* first = MakeSource(asset);
    FlareSource* second = MakeSource(asset);
    EXPECT_EQ(first->GetListIndex(), 0);
    EXPECT_EQ(second->GetListIndex(), 1);
    ASSERT_EQ(values->size(), 2u);
    (*values)[0] = 0.75f;
    // Gives slot 0 back but leaves the second source in slot 1; entries are not moved up, since
    // sources remember their own index.
    first->SetEnabled(false);
    EXPECT_EQ(first->GetListIndex(), -1);
    FlareSource* third = MakeSource(asset);
    EXPECT_EQ(third->GetListIndex(), 0);
    // The 0.75 written above belonged to the first source. Without the clearing, the new flare
    // would begin its fade already partly lit.
    EXPECT_EQ((*values)[0], 0.0f);
    EXPECT_EQ(ItemOf(*third).flare, asset->GetInstanceId());

    layer->SetEnabled(false);
    EXPECT_EQ(FlareList::Get()->FindBrightness(camera->GetInstanceId()), nullptr);
}

TEST_F(FlareSourceTest, ALayerWithoutACameraHoldsTheNoneEntryUntilItGoes)
{
    Entity* entity = Produce<Entity>();
    entity->SetActive(true);
    auto* layer = Produce<FlareLayer>();
    entity->AddComponentInternal(layer);
    // With no camera on the entity the row is stored under id 0, which no live camera uses.
    EXPECT_NE(FlareList::Get()->FindBrightness(0), nullptr);
    layer->SetEnabled(false);
    EXPECT_EQ(FlareList::Get()->FindBrightness(0), nullptr);
}

TEST_F(FlareSourceTest, ACameraGoneBeforeItsLayerLeavesNothingForTheNextCamera)
{
    Camera* camera = MakeEntityCamera();
    Entity* entity = camera->GetEntity();
    auto* layer = Produce<FlareLayer>();
    entity->AddComponentInternal(layer);
    // Read while the camera exists; the object cannot be asked for it after the next line.
    const int32_t id = camera->GetInstanceId();
    // The layer can no longer find its camera through the entity when it is disabled, yet it has
    // to remove the row stored under the old id. A row left behind would be picked up by a later
    // camera given the same id.
    NativeObject::Destroy(camera);
    layer->SetEnabled(false);
    EXPECT_EQ(FlareList::Get()->FindBrightness(id), nullptr);
    EXPECT_TRUE(FlareList::Get()->GetCameraBrightness().empty());
}

TEST_F(FlareSourceTest, ItemsHoldWhatTheDrawingNeedsAndNothingElse)
{
    FlareSource* unresolved = MakeSource(nullptr);
    EXPECT_EQ(ItemOf(*unresolved).flare, 0) << "no asset: flare 0, nothing drawn";

    FlareSource* directional = MakeSource(nullptr, Vector3f(1, 2, 3), true);
    // For a directional source the position field holds a direction: (0, 0, 1), the forward axis
    // of an unrotated transform. The position (1, 2, 3) plays no part.
    const Vector3f direction = ItemOf(*directional).position;
    EXPECT_EQ(direction, Vector3f(0, 0, 1));
    directional->GetEntity()->GetTransform()->SetPosition(Vector3f(40, 50, 60));
    EXPECT_EQ(ItemOf(*directional).position, direction) << "moving a directional source changes nothing";

    FlareSource* point = MakeSource(nullptr, Vector3f(1, 2, 3));
    // Moving the transform alone must refresh the entry of a point source, as nothing else is
    // called before the check.
    point->GetEntity()->GetTransform()->SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(ItemOf(*point).position, Vector3f(4, 5, 6));
    EXPECT_EQ(ItemOf(*point).ignoreLayers, FlareSource::DefaultIgnoreLayers);
}

}  // namespace
