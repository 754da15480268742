// The slot records' install registry: installs recorded in order and undone in reverse by the
// shut-down, one owner per record, and the list of slots the owners left empty.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services/slot_install_registry.h"
#include "tests/support/report_capture.h"

namespace {

// Two records of function slots, as the lower libraries declare them.
struct FirstSlots {
    void (*Step)() = nullptr;
    int (*Count)() = nullptr;
};
struct SecondSlots {
    bool (*Query)(int) = nullptr;
    const char* name = nullptr;
};
FirstSlots first;
SecondSlots second;

std::vector<std::string> uninstalled;

void Step() {}
int Count() { return 1; }
bool Query(int value) { return value > 0; }

void FirstEmpty(EmptySlotList& list)
{
    list.Expect(first.Step, "Step");
    list.Expect(first.Count, "Count");
}
void SecondEmpty(EmptySlotList& list)
{
    list.Expect(second.Query, "Query");
    list.Expect(second.name, "name");
}

extern const SlotRecordOwner firstOwner;
extern const SlotRecordOwner secondOwner;

void UninstallFirst()
{
    first = FirstSlots{};
    uninstalled.push_back("first");
    RecordSlotUninstall(firstOwner);
}
void UninstallSecond()
{
    second = SecondSlots{};
    uninstalled.push_back("second");
    RecordSlotUninstall(secondOwner);
}

const SlotRecordOwner firstOwner{"FirstSlots", "lower", &UninstallFirst, &FirstEmpty};
const SlotRecordOwner secondOwner{"SecondSlots", "upper", &UninstallSecond, &SecondEmpty};
// A library that tries to fill a record another one owns.
const SlotRecordOwner rivalOwner{"FirstSlots", "rival", &UninstallFirst, &FirstEmpty};

void InstallFirst()
{
    if (!RecordSlotInstall(firstOwner))
        return;
    first.Step = &Step;
    first.Count = &Count;
}
void InstallSecond()
{
    if (!RecordSlotInstall(secondOwner))
        return;
    second.Query = &Query;
    second.name = "second";
}

std::vector<std::string> EmptyLines()
{
    std::vector<std::string> lines;
    for (const CoreString& line : ListEmptyExpectedSlots())
        lines.emplace_back(line.c_str());
    return lines;
}

class SlotInstallRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UninstallSlotRecords();
        uninstalled.clear();
    }
    void TearDown() override
    {
        UninstallSlotRecords();
        first = FirstSlots{};
        second = SecondSlots{};
    }
};

}  // namespace

TEST_F(SlotInstallRegistryTest, TheShutDownUninstallsInReverseOrderOfInstallAndOnlyWhatIsStillInstalled)
{
    InstallSecond();
    InstallFirst();
    InstallSecond();  // installed again: keeps its place
    EXPECT_TRUE(IsSlotRecordInstalled(firstOwner));
    UninstallSlotRecords();
    EXPECT_EQ(uninstalled, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.Step, nullptr);
    EXPECT_EQ(second.Query, nullptr);
    EXPECT_FALSE(IsSlotRecordInstalled(firstOwner));

    // An owner that uninstalled itself during the run is not uninstalled again.
    uninstalled.clear();
    InstallFirst();
    InstallSecond();
    UninstallSecond();
    uninstalled.clear();
    UninstallSlotRecords();
    EXPECT_EQ(uninstalled, std::vector<std::string>{"first"});
    UninstallSlotRecords();
    EXPECT_EQ(uninstalled, std::vector<std::string>{"first"});
}

TEST_F(SlotInstallRegistryTest, ListsEachEmptySlotOfTheDeclaredAndInstalledOwners)
{
    EXPECT_TRUE(EmptyLines().empty());
    // Declared by its library, never installed: every slot it fills is listed.
    DeclareSlotOwner(secondOwner);
    EXPECT_EQ(EmptyLines(), (std::vector<std::string>{"SecondSlots.Query (upper)", "SecondSlots.name (upper)"}));
    InstallSecond();
    EXPECT_TRUE(EmptyLines().empty());
    // A slot emptied behind its owner's back shows.
    InstallFirst();
    first.Count = nullptr;
    EXPECT_EQ(EmptyLines(), std::vector<std::string>{"FirstSlots.Count (lower)"});
    {
        ReportCapture reports;
        EXPECT_EQ(ReportEmptyExpectedSlots(), 1u);
        EXPECT_EQ(reports.CountContaining({"FirstSlots.Count (lower)"}), 1u);
    }
    // The shut-down forgets the declarations: a fresh start-up expects nothing yet.
    UninstallSlotRecords();
    EXPECT_TRUE(EmptyLines().empty());
}

TEST_F(SlotInstallRegistryTest, ASecondOwnerOfARecordIsRefusedWithOneReportNamingBoth)
{
    InstallFirst();
    ReportCapture reports;
    EXPECT_FALSE(RecordSlotInstall(rivalOwner));
    DeclareSlotOwner(rivalOwner);
    EXPECT_EQ(reports.CountContaining({"FirstSlots", "lower", "rival"}), 2u);
    EXPECT_FALSE(IsSlotRecordInstalled(rivalOwner));
    EXPECT_TRUE(IsSlotRecordInstalled(firstOwner));
    // The owner itself installs again without a word.
    reports.Clear();
    EXPECT_TRUE(RecordSlotInstall(firstOwner));
    EXPECT_EQ(reports.Count(), 0u);
}
