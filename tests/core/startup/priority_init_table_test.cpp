#include "core/startup/priority_init_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The table may already hold entries that other units register statically; the tests only
// look at their own entries, and the fixture takes them out again (the table is the
// process's: an entry left behind would run, with its user data gone, in a later test's walk).
std::vector<int> runs;

void RecordUserData(void* userData) { runs.push_back(*static_cast<int*>(userData)); }

struct Registered {
    PriorityInitFunction initFn;
    PriorityInitFunction cleanupFn;
    void* userData;
};
std::vector<Registered> registered;

void Register(PriorityInitFunction initFn, PriorityInitFunction cleanupFn, int32_t order, void* userData)
{
    registered.push_back(Registered{initFn, cleanupFn, userData});
    PriorityInitTable::Register(initFn, cleanupFn, order, userData);
}

class PriorityInitTableTest : public ::testing::Test {
protected:
    void SetUp() override { runs.clear(); }
    void TearDown() override
    {
        for (const Registered& entry : registered)
            PriorityInitTable::Unregister(entry.initFn, entry.cleanupFn, entry.userData);
        registered.clear();
        // The walks also ran the process's own entries (the report-once registry among them):
        // their clean-ups leave them pending again, as in a process that has not started.
        PriorityInitTable::RunCleanups();
        runs.clear();
    }
};

int minusOne = -1;
int fiveA = 5;
int fiveB = 50;

TEST_F(PriorityInitTableTest, RunsInitsInAscendingOrder)
{
    Register(&RecordUserData, nullptr, 5, &fiveA);
    Register(&RecordUserData, nullptr, -1, &minusOne);
    Register(&RecordUserData, nullptr, 5, &fiveB);
    PriorityInitTable::RunInits();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], -1);
    EXPECT_TRUE((runs[1] == 5 && runs[2] == 50) || (runs[1] == 50 && runs[2] == 5));
}

int late = 2;
void RegistersSmallerOrder(void*)
{
    runs.push_back(1);
    Register(&RecordUserData, nullptr, -100, &late);
}
int after = 3;

TEST_F(PriorityInitTableTest, EntryRegisteredDuringTheWalkRunsLaterInTheSameWalk)
{
    Register(&RegistersSmallerOrder, nullptr, 10, nullptr);
    Register(&RecordUserData, nullptr, 20, &after);
    PriorityInitTable::RunInits();
    EXPECT_EQ(runs, (std::vector<int>{1, 3, 2}));
}

TEST_F(PriorityInitTableTest, SecondRunInitsRunsNothingAgain)
{
    Register(&RecordUserData, nullptr, 1, &fiveA);
    PriorityInitTable::RunInits();
    Register(&RecordUserData, nullptr, 0, &fiveB);
    PriorityInitTable::RunInits();
    PriorityInitTable::RunInits();
    EXPECT_EQ(runs, (std::vector<int>{5, 50}));
}

TEST_F(PriorityInitTableTest, CleanupsRunInReverseTableOrderEvenWithoutInit)
{
    int first = 1;
    int second = 2;
    int third = 3;
    Register(nullptr, &RecordUserData, 0, &first);
    Register(&RecordUserData, &RecordUserData, 1, &second);
    PriorityInitTable::RunInits();
    // Registered after the last sort, with a smaller order: cleaned up first all the same.
    Register(nullptr, &RecordUserData, -50, &third);
    runs.clear();
    PriorityInitTable::RunCleanups();
    EXPECT_EQ(runs, (std::vector<int>{3, 2, 1}));
}

TEST_F(PriorityInitTableTest, CleanupsLeaveEveryStartUpPendingForTheNextStart)
{
    Register(&RecordUserData, nullptr, 1, &fiveA);
    PriorityInitTable::RunInits();
    PriorityInitTable::RunInits();
    PriorityInitTable::RunCleanups();
    PriorityInitTable::RunInits();
    EXPECT_EQ(runs, (std::vector<int>{5, 5}));
}

TEST_F(PriorityInitTableTest, UnregisterRemovesOnlyTheEntriesOfThePairAndUserData)
{
    const int32_t before = PriorityInitTable::Count();
    Register(&RecordUserData, nullptr, 1, &fiveA);
    Register(&RecordUserData, nullptr, 2, &fiveB);
    Register(&RecordUserData, &RecordUserData, 3, &fiveA);
    PriorityInitTable::Unregister(&RecordUserData, nullptr, &fiveA);
    EXPECT_EQ(PriorityInitTable::Count(), before + 2);
    PriorityInitTable::RunInits();
    EXPECT_EQ(runs, (std::vector<int>{50, 5}));
}

TEST_F(PriorityInitTableTest, StaticRegistrationObjectRegisters)
{
    const int32_t before = PriorityInitTable::Count();
    const PriorityInitRegistration registration(&RecordUserData, nullptr, 0, &fiveA);
    registered.push_back(Registered{&RecordUserData, nullptr, &fiveA});
    EXPECT_EQ(PriorityInitTable::Count(), before + 1);
    PriorityInitTable::RunInits();
    EXPECT_EQ(runs, (std::vector<int>{5}));
}

TEST(PriorityInitTableDeathTest, FourHundredFirstRegistrationEndsTheProcessNamingTheLimit)
{
    EXPECT_EXIT(
        {
            while (PriorityInitTable::Count() < PriorityInitTable::Capacity)
                PriorityInitTable::Register(nullptr, nullptr, 0, nullptr);
            PriorityInitTable::Register(nullptr, nullptr, 0, nullptr);
        },
        ::testing::ExitedWithCode(255), "400 entries");
}

}  // namespace
