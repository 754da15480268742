#include "core/containers/callback_array.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/log/log.h"

namespace {

std::vector<int> calls;

void PlainA() { calls.push_back(1); }
void PlainB() { calls.push_back(2); }
void WithUserData(void* userData) { calls.push_back(*static_cast<int*>(userData)); }
void PlainWithArgument(int value) { calls.push_back(100 + value); }
void UserDataWithArgument(void* userData, int value) { calls.push_back(*static_cast<int*>(userData) * 1000 + value); }

class CallbackArrayTest : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    CallbackArray64 list{};
};

TEST_F(CallbackArrayTest, SameFunctionTwiceIsCalledTwiceAndUnregisterRemovesTheFirst)
{
    int first = 1;
    int second = 2;
    list.Register(&PlainA, nullptr, &first);
    list.Register(&PlainA, nullptr, &second);
    list.InvokeAll();
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));

    list.Unregister(&PlainA, nullptr);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0].userData, &second);
    EXPECT_EQ(list[1].function, nullptr);  // entries beyond count are zero
}

TEST_F(CallbackArrayTest, PlainEntryIgnoresUserDataAndAnyUserDataRemovesIt)
{
    int stored = 7;
    int other = 8;
    list.Register(&PlainWithArgument, nullptr, &stored);
    list.InvokeWith(5);
    EXPECT_EQ(calls, (std::vector<int>{105}));

    list.Unregister(&PlainWithArgument, &other);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(CallbackArrayTest, UserDataEntryIsRemovedOnlyWithItsOwnUserData)
{
    int stored = 3;
    int other = 4;
    list.Register(nullptr, &UserDataWithArgument, &stored);
    list.InvokeWith(9);
    EXPECT_EQ(calls, (std::vector<int>{3009}));

    list.Unregister(&UserDataWithArgument, &other);
    list.Unregister(&UserDataWithArgument, nullptr);
    EXPECT_EQ(list.Count(), 1u);
    list.Unregister(&UserDataWithArgument, &stored);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(CallbackArrayTest, UnregisterKeepsTheOrderOfLaterEntriesAndIgnoresAbsentOnes)
{
    int values[3] = {10, 20, 30};
    for (int& value : values)
        list.Register(nullptr, &WithUserData, &value);
    list.Unregister(&PlainB, nullptr);
    list.Unregister(&WithUserData, &values[0]);
    list.InvokeAll();
    EXPECT_EQ(calls, (std::vector<int>{20, 30}));

    CallbackArray64 empty{};
    empty.Unregister(&PlainA, nullptr);
    EXPECT_EQ(empty.Count(), 0u);
}

namespace fullList {
uint32_t reportedMode = 0;
int reports = 0;
void CountReport(const char*, int32_t, const char*, int32_t, uint32_t mode, int32_t, uint32_t, uint32_t)
{
    reportedMode = mode;
    ++reports;
}
bool Silence(int32_t, const char*, va_list) { return false; }
}  // namespace fullList

TEST_F(CallbackArrayTest, SixtyFifthRegistrationIsReportedAndRefused)
{
    fullList::reports = 0;
    fullList::reportedMode = 0;
    Log::SetReportHook(&fullList::CountReport);
    Log::SetPrintHook(&fullList::Silence);
    for (uint32_t i = 0; i < CallbackArray64::Capacity; ++i)
        list.Register(&PlainA, nullptr, nullptr);
    EXPECT_EQ(fullList::reports, 0);

    list.Register(&PlainB, nullptr, nullptr);
    EXPECT_EQ(fullList::reports, 1);
    EXPECT_EQ(fullList::reportedMode, 0x11u);
    EXPECT_EQ(list.Count(), 64u);
    list.InvokeAll();
    EXPECT_EQ(calls, std::vector<int>(64, 1));
    Log::SetReportHook(nullptr);
    Log::SetPrintHook(nullptr);
}

namespace duringPass {
CallbackArray64* list = nullptr;
void Added() { calls.push_back(2); }
void AddsAnother()
{
    calls.push_back(1);
    list->Register(&Added, nullptr, nullptr);
}
void RemovesFirst()
{
    calls.push_back(3);
    list->Unregister(&PlainA, nullptr);
}
}  // namespace duringPass

TEST_F(CallbackArrayTest, CallbackAddedDuringAPassRunsInThatPass)
{
    duringPass::list = &list;
    list.Register(&duringPass::AddsAnother, nullptr, nullptr);
    list.InvokeAll();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(CallbackArrayTest, UnregisteringAnEarlierEntryDuringAPassSkipsTheEntryThatMovesUp)
{
    duringPass::list = &list;
    list.Register(&PlainA, nullptr, nullptr);
    list.Register(&duringPass::RemovesFirst, nullptr, nullptr);
    list.Register(&PlainB, nullptr, nullptr);
    list.InvokeAll();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    list.InvokeAll();
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 3, 2}));
}

}  // namespace
