#include "objects/global_manager_table.h"

#include <gtest/gtest.h>

#include <utility>

#include "objects/type_registry.h"
#include "tests/objects/object_test_support.h"
#include "tests/objects/test_class_registration.h"
#include "tests/support/engine_test_startup.h"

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
    // Slots 0 and 27 hold the same object, so a removal that stopped at the first match would
    // leave slot 27 filled.
    SetGlobalManager(27, twice);
    SetGlobalManager(8, other);
    GlobalManagerTable::RemoveManager(twice);
    EXPECT_FALSE(HasGlobalManager(0));
    EXPECT_FALSE(HasGlobalManager(27));
    EXPECT_EQ(GetGlobalManager(8), other);
    // Removing null must not disturb filled slots: slot 8 keeps its object.
    GlobalManagerTable::RemoveManager(nullptr);
    EXPECT_EQ(GetGlobalManager(8), other);
    GlobalManagerTable::RemoveManager(other);
    NativeObject::Destroy(twice);
    NativeObject::Destroy(other);
}

namespace {

// Stand-ins registered under two slot class names: one exactly, one in another letter case.
struct InputManagerStandIn {
    // The record is static because the table refers to it by address, and the test compares slot
    // types by that address.
    static inline TypeRecord typeRecord{};
};
struct QualityStandIn {
    static inline TypeRecord typeRecord{};
};

class SlotTypeTest : public ::testing::Test {
protected:
    // Numbered but without slot types: the test fills them.
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.coreClasses = false;  // no class but the stand-ins may match a slot
        options.registerClasses = [] {
            RegisterRecord(InputManagerStandIn::typeRecord, &NativeObject::typeRecord, "InputManager", 13);
            RegisterRecord(QualityStandIn::typeRecord, &NativeObject::typeRecord, "qualitysettings", 47);
        };
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
    }
    void TearDown() override { startup.Stop(); }

    EngineTestStartup startup;
};

}  // namespace

TEST_F(SlotTypeTest, SlotTypesFollowTheExactClassNameAndStayNullForUnregisteredClasses)
{
    GlobalManagerTable& table = GlobalManagerTable::Get();
    table.slotTypes[5] = &InputManagerStandIn::typeRecord;  // a stale type is cleared
    GlobalManagerTable::InitialiseSlotTypes();
    EXPECT_EQ(table.slotTypes[1], &InputManagerStandIn::typeRecord);
    EXPECT_EQ(table.slotTypes[11], nullptr);  // "QualitySettings" is not "qualitysettings"
    for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot) {
        // Slot 1 is the one match; slot 5, filled beforehand with the same record, has to come out
        // null.
        if (slot != 1) {
            EXPECT_EQ(table.slotTypes[slot], nullptr) << "slot " << slot;
        }
    }
}
