#include "objects/enabled_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/objects/lifecycle_test_support.h"

namespace {

class EnabledComponentTest : public LifecycleTest {};

}  // namespace

TEST_F(EnabledComponentTest, JoinsItsManagerExactlyWhileEnabledAndItsEntityIsActive)
{
    Entity* entity = MakeEntity("Owner", false);
    Recorder* recorder = MakeRecorder("r");
    // Without an entity nothing is added, whatever the flag.
    recorder->SetEnabled(false);
    recorder->SetEnabled(true);
    recorder->OnLoaded(LoadMode::InPlace);
    EXPECT_EQ(recorder->addCalls, 0);

    // On an inactive entity, enabling only stores the flag.
    entity->AddComponentInternal(recorder);
    recorder->SetEnabled(false);
    recorder->SetEnabled(true);
    EXPECT_EQ(recorder->addCalls, 0);
    EXPECT_FALSE(recorder->IsAddedToManager());

    // Activating the entity adds it, with the flag already set inside the call.
    entity->Activate();
    EXPECT_EQ(recorder->addCalls, 1);
    EXPECT_TRUE(recorder->flagSeenByAdd);
    EXPECT_TRUE(recorder->IsAddedToManager());

    recorder->SetEnabled(false);
    EXPECT_EQ(recorder->removeCalls, 1);
    EXPECT_FALSE(recorder->flagSeenByRemove);
    recorder->SetEnabled(true);
    EXPECT_EQ(recorder->addCalls, 2);

    // Deactivating the entity removes it; a second Deactivate does nothing.
    entity->Deactivate(DeactivateMode::EntityDeactivated);
    EXPECT_EQ(recorder->removeCalls, 2);
    recorder->Deactivate(DeactivateMode::EntityDeactivated);
    EXPECT_EQ(recorder->removeCalls, 2);
}

TEST_F(EnabledComponentTest, SettingTheSameValueCallsNothingEvenAfterTheEntityChanged)
{
    Entity* entity = MakeEntity("Owner");
    Recorder* recorder = MakeRecorder("r");
    entity->AddComponentInternal(recorder);
    ASSERT_EQ(recorder->addCalls, 1);
    // The entity goes inactive behind the component's back (its own flag, no pass).
    EntityTestAccess::SetActiveSelf(*entity, false);
    recorder->SetEnabled(true);
    EXPECT_EQ(recorder->removeCalls, 0);
    EXPECT_TRUE(recorder->IsAddedToManager());
    // The load callback brings the state up to date.
    recorder->OnLoaded(LoadMode::InPlace);
    EXPECT_EQ(recorder->removeCalls, 1);
}

