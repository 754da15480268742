#include "objects/global_manager_table.h"

#include <gtest/gtest.h>

#include "tests/objects/object_test_support.h"

namespace {

using GlobalManagerTableTest = ObjectSystemTest;

}  // namespace

TEST_F(GlobalManagerTableTest, SlotsStartEmptyAndHoldWhatIsSet)
{
    for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot) {
        EXPECT_FALSE(HasGlobalManager(slot));
        EXPECT_EQ(GlobalManagerTable::Get().slotTypes[slot], nullptr);
    }
    Widget* manager = MakeWidget();
    SetGlobalManager(2, manager);
    EXPECT_EQ(GetGlobalManager(2), manager);
    EXPECT_TRUE(HasGlobalManager(2));
    EXPECT_EQ(GlobalManagerTable::Get().managers[2], manager);
    SetGlobalManager(2, nullptr);
    EXPECT_FALSE(HasGlobalManager(2));
    NativeObject::Destroy(manager);
}

TEST_F(GlobalManagerTableTest, RemoveManagerClearsEverySlotHoldingTheObject)
{
    Widget* twice = MakeWidget();
    Widget* other = MakeWidget();
    SetGlobalManager(0, twice);
    SetGlobalManager(27, twice);
    SetGlobalManager(8, other);
    GlobalManagerTable::RemoveManager(twice);
    EXPECT_FALSE(HasGlobalManager(0));
    EXPECT_FALSE(HasGlobalManager(27));
    EXPECT_EQ(GetGlobalManager(8), other);
    GlobalManagerTable::RemoveManager(nullptr);
    EXPECT_EQ(GetGlobalManager(8), other);
    GlobalManagerTable::RemoveManager(other);
    NativeObject::Destroy(twice);
    NativeObject::Destroy(other);
}
