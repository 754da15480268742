#include "core/startup/priority_init_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test runs in its own process, but the table may already hold entries that other
// units register statically; the tests only look at their own entries.
std::vector<int> runs;

void RecordUserData(void* userData) { runs.push_back(*static_cast<int*>(userData)); }

int minusOne = -1;
int fiveA = 5;
int fiveB = 50;

TEST(PriorityInitTableTest, RunsInitsInAscendingOrder)
{
    PriorityInitTable::Register(&RecordUserData, nullptr, 5, &fiveA);
    PriorityInitTable::Register(&RecordUserData, nullptr, -1, &minusOne);
    PriorityInitTable::Register(&RecordUserData, nullptr, 5, &fiveB);
    PriorityInitTable::RunInits();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], -1);
    EXPECT_TRUE((runs[1] == 5 && runs[2] == 50) || (runs[1] == 50 && runs[2] == 5));
}

int late = 2;
void RegistersSmallerOrder(void*)
{
    runs.push_back(1);
    PriorityInitTable::Register(&RecordUserData, nullptr, -100, &late);
}
int after = 3;

TEST(PriorityInitTableTest, EntryRegisteredDuringTheWalkRunsLaterInTheSameWalk)
{
    PriorityInitTable::Register(&RegistersSmallerOrder, nullptr, 10, nullptr);
    PriorityInitTable::Register(&RecordUserData, nullptr, 20, &after);
    PriorityInitTable::RunInits();
    EXPECT_EQ(runs, (std::vector<int>{1, 3, 2}));
}

TEST(PriorityInitTableTest, SecondRunInitsRunsNothingAgain)
{
    PriorityInitTable::Register(&RecordUserData, nullptr, 1, &fiveA);
    PriorityInitTable::RunInits();
    PriorityInitTable::Register(&RecordUserData, nullptr, 0, &fiveB);
    PriorityInitTable::RunInits();
    PriorityInitTable::RunInits();
    EXPECT_EQ(runs, (std::vector<int>{5, 50}));
}

TEST(PriorityInitTableTest, CleanupsRunInReverseTableOrderEvenWithoutInit)
{
    int first = 1;
    int second = 2;
    int third = 3;
    PriorityInitTable::Register(nullptr, &RecordUserData, 0, &first);
    PriorityInitTable::Register(&RecordUserData, &RecordUserData, 1, &second);
    PriorityInitTable::RunInits();
    // Registered after the last sort, with a smaller order: cleaned up first all the same.
    PriorityInitTable::Register(nullptr, &RecordUserData, -50, &third);
    runs.clear();
    PriorityInitTable::RunCleanups();
    EXPECT_EQ(runs, (std::vector<int>{3, 2, 1}));
}

TEST(PriorityInitTableTest, StaticRegistrationObjectRegisters)
{
    const int32_t before = PriorityInitTable::Count();
    const PriorityInitRegistration registration(&RecordUserData, nullptr, 0, &fiveA);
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
